/*
 * Lays out the calibration controls and carries a calibration between the operator, m_cal and the
 * unit. A button press has m_cal prepare an event, startEvent writes it, and each tick of the
 * running timer shows the live value and then either sends the strobe step that is due or counts
 * the tick. The two coroutines can outlast the page, so they hold it by QPointer, work on their
 * own copy of the parts and test the page again after waiting. The sequence itself is kept in
 * m_cal; m_starting and m_stepping only stop presses and ticks from overlapping an exchange.
 */
#include "advanced/calibrationpage.h"

#include "advanced/backdoorsession.h"
#include "link/door.h"
#include "link/programstate.h"
#include "link/unitwrite.h"
#include "platform/eventpump.h"
#include "windows/leavecommitedit.h"
#include "windows/named.h"
#include "windows/windowlife.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

CalibrationPage::CalibrationPage(QWidget *window, SensorCalibration &cal, QWidget *parent)
    : SettingsPage(PageCalibration, window, parent), m_cal(cal)
{
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("frmRC"));
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    const std::pair<const char *, CalSensor> options[] = {
        {"optWater", CalSensor::Water}, {"optAux", CalSensor::Aux}, {"optAir", CalSensor::Air}, {"optRH", CalSensor::RH}};
    const char *captions[] = {"Water", "Auxiliary", "Air", "RH"};
    grid->addWidget(label(QStringLiteral("RTD"), frame), 0, 0);
    grid->addWidget(label(QStringLiteral("HC2"), frame), 1, 0);
    auto *group = new QButtonGroup(frame);
    for (int i = 0; i < 4; ++i) {
        auto *opt = new QRadioButton(QLatin1String(captions[i]), frame);
        opt->setObjectName(QLatin1String(options[i].first));
        group->addButton(opt);
        // Two options to a row, beside the row's label in column 0: i = 3 (RH) gives row 1, column
        // 2, on the HC2 line.
        grid->addWidget(opt, i / 2, 1 + i % 2);
        const CalSensor s = options[i].second;
        connect(opt, &QRadioButton::clicked, this, personGivesSlot(owner(), [this, s] {
            const WindowHandler talking(owner());
            chooseSensor(s);
        }));
        // setChecked does not emit clicked, so chooseSensor, which calls clearSensor for Water,
        // does not run while the page is built.
        if (i == 0)
            opt->setChecked(true); // chosen as designed, nothing written
    }
    grid->addWidget(label(QStringLiteral("Ref. Value (C)"), frame), 2, 1);
    m_txtZero = valueBox(QStringLiteral("txtZero"), frame);
    m_txtSpan = valueBox(QStringLiteral("txtSpan"), frame);
    grid->addWidget(m_txtZero, 3, 1);
    grid->addWidget(m_txtSpan, 4, 1);
    for (LeaveCommitEdit *box : {m_txtZero, m_txtSpan})
        connect(box, &LeaveCommitEdit::commitRequested, this,
                [box] { box->showUnitValue(SensorCalibration::CommitReference(box->text())); });
    m_cmdZero = new QPushButton(QStringLiteral("Zero"), frame);
    m_cmdZero->setObjectName(QStringLiteral("cmdZero"));
    m_cmdSpan = new QPushButton(QStringLiteral("Span"), frame);
    m_cmdSpan->setObjectName(QStringLiteral("cmdSpan"));
    auto *wipe = new QPushButton(QStringLiteral("Wipe Calibration"), frame);
    wipe->setObjectName(QStringLiteral("cmdWipe"));
    wipe->setStyleSheet(QStringLiteral("background-color: #FFC0C0;"));
    grid->addWidget(m_cmdZero, 3, 2);
    grid->addWidget(m_cmdSpan, 4, 2);
    grid->addWidget(wipe, 5, 2);
    // Each button's event, by its command's name: a second press while one waits is ignored.
    using Prepared = std::optional<SensorCalibration::Event>;
    // `prepare` is copied into the connection and runs at the press, not now, so it takes the
    // reference box's text as it stands then.
    const auto command = [this](QPushButton *b, std::function<Prepared()> prepare) {
        connect(b, &QPushButton::clicked, this, [this, b, prepare] {
            personGives(owner(), Command::of(b), [this, b, prepare] {
                const WindowHandler talking(owner(), Command::of(b));
                // Only the button whose event is on its way is held back by m_starting; the test
                // does not cover the other two.
                if (!talking || m_starting == b)
                    return;
                // The status list is refreshed before the event is tested, so it is up to date
                // even when nothing was prepared and nothing will be written.
                const Prepared e = prepare();
                showCalStatus();
                if (e)
                    startEvent(this, m_cal.parts(), *e, b);
            });
        });
    };
    command(m_cmdZero, [this] { return m_cal.zeroEvent(m_txtZero->text()); });
    command(m_cmdSpan, [this] { return m_cal.spanEvent(m_txtSpan->text()); });
    command(wipe, [this] { return m_cal.wipeEvent(); });
    m_lstCalStatus = new QListWidget(frame);
    m_lstCalStatus->setObjectName(QStringLiteral("lstCalStatus"));
    grid->addWidget(m_lstCalStatus, 6, 0, 1, 3);
    m_lblPv = label(QStringLiteral("Measured (C)"), frame, QStringLiteral("lblPv"));
    m_lblActual = label(QString(), frame, QStringLiteral("lblActual"));
    QFont big = m_lblActual->font();
    big.setPointSizeF(18);
    m_lblActual->setFont(big);
    grid->addWidget(m_lblPv, 0, 3);
    grid->addWidget(m_lblActual, 1, 3, 2, 1);

    m_longTimer1.setObjectName(QStringLiteral("LongTimer1"));
    // A second per tick gives the panel time to act on the strobe.
    m_longTimer1.setInterval(1000);
    queueOwnWork(&m_longTimer1, owner(), [this] { CalibrationTick(); });
    // A host that already has its own timer switch keeps it. Otherwise m_cal starts and stops this
    // page's timer through the hook, which captures the page and so may be called only while the
    // page exists.
    if (!m_cal.host().setTimerEnabled)
        m_cal.host().setTimerEnabled = [this](bool on) {
            if (on)
                m_longTimer1.start();
            else
                m_longTimer1.stop();
        };
}

QString CalibrationPage::zeroReference() const { return m_txtZero->text(); }
QString CalibrationPage::spanReference() const { return m_txtSpan->text(); }

void CalibrationPage::showReferences(const QString &zero, const QString &span)
{
    m_txtZero->setText(zero);
    m_txtSpan->setText(span);
}

// The choice is passed to m_cal first, so the status list filled at the end is read after it. The
// layout has no flag for showing the Span button, so only its caption changes.
void CalibrationPage::chooseSensor(CalSensor s)
{
    const CalSensorLayout &l = calSensorLayout(s);
    m_cal.choose(s);
    if (s == CalSensor::Water)
        SensorCalibration::clearSensor(m_cal.parts(), Door::Awaited);
    m_lblPv->setText(QString::fromUtf8(l.pvCaption));
    m_cmdZero->setVisible(l.zeroShown);
    m_cmdZero->setText(QLatin1String(l.zeroCaption));
    m_txtZero->setVisible(l.zeroBoxShown);
    m_txtSpan->setVisible(l.spanBoxShown);
    m_cmdSpan->setText(QLatin1String(l.spanCaption));
    showCalStatus();
}

void CalibrationPage::showCalStatus()
{
    m_lstCalStatus->clear();
    m_lstCalStatus->addItems(m_cal.status());
}

QCoro::Task<> CalibrationPage::startEvent(QPointer<CalibrationPage> page, BackdoorParts p, SensorCalibration::Event e,
                                          const QObject *button)
{
    const EventPump::PersonsRoutine theirs;
    // Taken before the wait and compared after it: if the unit or the person has changed
    // meanwhile, the sequence must not begin, even though the words were written.
    const WriteSession session = WriteSession::of(p.state);
    // The task runs at once up to its first wait, so the page is still there, and the mark is set
    // before a second press can be handled.
    page->m_starting = button;
    page->m_cal.setStarting(true);
    const bool started = co_await SensorCalibration::startEvent(p, Door::Awaited, e);
    if (!page)
        co_return;
    // Both marks are lifted before the result is looked at, so a failed write leaves the button
    // ready for another try.
    page->m_starting = nullptr;
    page->m_cal.setStarting(false);
    if (!started || WriteSession::of(p.state) != session)
        co_return;
    page->m_cal.eventStarted(e);
    page->showCalStatus();
}

void CalibrationPage::CalibrationTick()
{
    const WindowHandler talking(owner());
    // While a strobe step waits, a tick neither refreshes the live value nor counts.
    if (m_stepping)
        return;
    const SensorCalibration::LiveValue live = m_cal.liveValue();
    // With no live value to show, the tick ends here: no step is sent and nothing is counted.
    if (!live.shown)
        return;
    m_lblActual->setText(live.text);
    // Trace colours are BGR numbers, red in the low byte.
    const QColor colour(live.colour & 0xFF, (live.colour >> 8) & 0xFF, (live.colour >> 16) & 0xFF);
    // A colour of 0x0000FF has 255 in the low byte, so it becomes red 255, green 0, blue 0, and
    // name() gives #ff0000.
    m_lblActual->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    // A tick that sends a step is not counted here. strobe counts it when the step is over, so it
    // cannot count twice.
    if (const std::optional<SensorCalibration::StrobeStep> step = m_cal.dueStep())
        strobe(this, m_cal.parts(), *step);
    else
        m_cal.countTick();
}

QCoro::Task<> CalibrationPage::strobe(QPointer<CalibrationPage> page, BackdoorParts p,
                                      SensorCalibration::StrobeStep step)
{
    page->m_stepping = true;
    const bool done = co_await SensorCalibration::strobe(p, Door::Awaited, step);
    // A step given up is told in a turn of the windows' own work, never inside another's wait.
    if (!done)
        co_await EventPump::OwnTurn{};
    // One test covers both waits above, because the page is not touched between them.
    if (!page)
        co_return;
    page->m_stepping = false;
    // stepEnded is told of a failed step too, and decides whether the tick still counts.
    if (page->m_cal.stepEnded(step, done))
        page->m_cal.countTick();
}

} // namespace kv
