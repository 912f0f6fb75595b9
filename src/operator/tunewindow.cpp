/*
 * Builds the controls of the Tune window and runs them in one circle: a signal handler calls
 * m_logic, m_logic changes its view, and render copies that view back into the widgets. Most
 * handlers therefore end in render, and m_rendering keeps the signals that render itself sets off
 * from starting the circle again. Two timers drive the refresh and the question whether to stay
 * open. Reads and writes of the unit are static coroutines that outlast the call that starts them,
 * so after each wait they check that the window still stands before touching it.
 */
#include "operator/tunewindow.h"
#include "windows/named.h"
#include "platform/uistyle.h"
#include "link/formnames.h"

#include "windows/readablecolor.h"

#include "acquisition/acquisitionstate.h"
#include "windows/leavecommitedit.h"
#include "windows/linkstatenote.h"
#include "link/programstate.h"
#include "link/services.h"
#include "windows/formregistry.h"
#include "windows/windowlife.h"
#include "platform/eventpump.h"
#include "link/door.h"
#include "link/unitwrite.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

} // namespace

// The members are built in the order the header declares them, so m_p takes its copy of parts
// before the move into m_logic empties it. Declaring m_logic ahead of m_p would break this.
TuneWindow::TuneWindow(OperatorParts parts, const LiveSampleSource *samples, TunePickHooks hooks, QWidget *owner,
                       TuneReads reads)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_p(parts), m_logic(std::move(parts), samples, std::move(hooks)), m_reads(std::move(reads))
{
    setObjectName(formName(form::Tune));
    hooks::report("TuneWindow", m_p.hooks.missing());
    setAttribute(Qt::WA_DeleteOnClose);
    auto *grid = new QGridLayout(this);

    auto *loops = new QGroupBox(this);
    auto *loopLayout = new QVBoxLayout(loops);
    const char *loopNames[5] = {"optAir", "optWater", "optRH", "optAux", "optDamper"};
    const char *loopCaptions[5] = {"Air Values", "Water Values", "Rh Values", "Aux Values", "Damper Values"};
    // The button's index is the TuneLoop value, here and in render, so both arrays must keep the
    // order of that enum. Index 4, the damper, is the button render may hide.
    for (int i = 0; i < 5; ++i) {
        auto *b = new QRadioButton(QString::fromLatin1(loopCaptions[i]), loops);
        b->setObjectName(QString::fromLatin1(loopNames[i]));
        m_loops[size_t(i)] = b;
        loopLayout->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this, i] {
            if (m_rendering)
                return;
            m_logic.selectLoop(static_cast<TuneLoop>(i));
            render();
        });
    }
    grid->addWidget(loops, 0, 0, 3, 1);

    grid->addWidget(label(QStringLiteral("Actual"), this), 0, 1);
    m_actual = label(QString(), this, QStringLiteral("lblActual"));
    m_actual->setFont(sansFont(20, true));
    grid->addWidget(m_actual, 1, 1);
    m_units[1] = label(QString(), this, QStringLiteral("lblunit2"));
    grid->addWidget(m_units[1], 1, 2);
    auto *note = new LinkStateNote(m_p.signs, this);
    note->watch({m_actual});
    grid->addWidget(note, 2, 1, 1, 2);

    const char *boxNames[TuneBoxCount] = {"txtsetpoint", "txtP", "txtI", "txtD", "txtMA"};
    const char *boxCaptions[TuneBoxCount] = {"Set Point", "Control Band", "Integration Rate", "Derivative Constant",
                                             "Manual Adjust"};
    // Box i stands in row 3 + i, so the five boxes fill rows 3 to 7 and the statistics group takes
    // row 8. The index is also the TuneBox value; 4 is Manual Adjust, whose caption is kept
    // because render hides it together with its box.
    for (int i = 0; i < TuneBoxCount; ++i) {
        QLabel *caption = label(QString::fromLatin1(boxCaptions[i]), this, i == 4 ? QStringLiteral("lblMAlbl") : QString());
        if (i == 4)
            m_maCaption = caption;
        grid->addWidget(caption, 3 + i, 0);
        auto *e = new LeaveCommitEdit(QString::fromLatin1(boxNames[i]), this);
        m_boxes[size_t(i)] = e;
        grid->addWidget(e, 3 + i, 1);
        const auto box = static_cast<TuneBox>(i);
        connect(e, &LeaveCommitEdit::entered, this, [this, box, e] { m_logic.boxFocused(box, e->text()); });
        connect(e, &LeaveCommitEdit::typed, this, [this] { m_logic.keyTyped(); });
        connect(e, &LeaveCommitEdit::entryDropped, this, [this] { m_logic.entryDropped(); });
        // Disabling or hiding the box that has the focus moves the focus on, so a commit may be
        // asked for in the middle of render. It is ignored then, as nobody entered anything.
        connect(e, &LeaveCommitEdit::commitRequested, this, [this, box, e] {
            if (!m_rendering)
                commit(box, e->text());
        });
    }
    m_units[0] = label(QString(), this, QStringLiteral("lblunit1"));
    grid->addWidget(m_units[0], 3, 2);
    m_units[2] = label(QString(), this, QStringLiteral("lblunit3"));
    grid->addWidget(m_units[2], 4, 2);

    // Statistics.
    auto *stats = new QGroupBox(QStringLiteral("Standard Deviation"), this);
    auto *sg = new QGridLayout(stats);
    sg->addWidget(label(QStringLiteral("Sample Time"), stats), 0, 0);
    m_ntime = label(QString(), stats, QStringLiteral("lblNtime"));
    sg->addWidget(m_ntime, 0, 1);
    m_ntimeBar = new QScrollBar(Qt::Vertical, stats);
    m_ntimeBar->setObjectName(QStringLiteral("vsbNtime"));
    // The value is minutes back from now, negative, so the top of the bar is the longest time:
    // -10080 is seven days, -60 one hour. Both bars get their start value before they are
    // connected, so the controller hears nothing of it.
    m_ntimeBar->setRange(tunestats::NtimeMin, tunestats::NtimeMax);
    m_ntimeBar->setValue(tunestats::NtimeDefault);
    m_ntimeBar->setToolTip(QStringLiteral("Minutes"));
    m_hoursBar = new QScrollBar(Qt::Vertical, stats);
    m_hoursBar->setObjectName(QStringLiteral("vsbHours"));
    m_hoursBar->setRange(tunestats::NtimeMin, tunestats::NtimeMax);
    // This bar counts minutes too, but steps by 60. From -60 one step down the range gives -120;
    // one step up would give 0 and is held at -1. The next step back gives -61, which the rule of
    // HoursToNtime brings to -60.
    m_hoursBar->setSingleStep(60);
    m_hoursBar->setValue(tunestats::NtimeDefault);
    m_hoursBar->setToolTip(QStringLiteral("Hours"));
    // Both bars beside the time they set, each named by the step it takes.
    auto *bars = new QHBoxLayout;
    bars->addWidget(m_ntimeBar);
    bars->addWidget(label(QStringLiteral("min"), stats));
    bars->addSpacing(6);
    bars->addWidget(m_hoursBar);
    bars->addWidget(label(QStringLiteral("h"), stats));
    bars->addStretch(1);
    sg->addLayout(bars, 0, 2, 1, 2);
    connect(m_ntimeBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_rendering)
            return;
        m_logic.setNtime(v);
        render();
    });
    connect(m_hoursBar, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_rendering)
            return;
        m_logic.setHours(v);
        render();
    });
    sg->addWidget(label(QStringLiteral("Tolerance"), stats), 1, 0);
    m_tolerance = new QComboBox(stats);
    m_tolerance->setObjectName(QStringLiteral("cmbtolerance"));
    for (double t : tunestats::ToleranceChoices)
        m_tolerance->addItem(tunestats::ToleranceItem(t));
    sg->addWidget(m_tolerance, 1, 1);
    // activated comes only from a person's choice, not from setCurrentIndex in render, so
    // m_rendering need not be looked at. The index is the position in ToleranceChoices: 2 is 0.2.
    connect(m_tolerance, &QComboBox::activated, this, [this](int i) {
        m_logic.chooseTolerance(i);
        render();
    });
    // The caption goes in the given column and its value in the next one, so column 0 fills 0 and
    // 1, and column 2 fills 2 and 3.
    const auto result = [&](const char *caption, const char *name, int row, int col) {
        sg->addWidget(label(QString::fromLatin1(caption), stats), row, col);
        QLabel *l = label(QString(), stats, QString::fromLatin1(name));
        sg->addWidget(l, row, col + 1);
        return l;
    };
    m_mean = result("Mean -", "lblMean", 2, 0);
    m_deviation = result("Deviation -", "lblDeviation", 3, 0);
    m_max = result("Max -", "lblMax", 4, 0);
    m_min = result("Min -", "lblMin", 5, 0);
    m_sd = result("Std. Dev.", "lblSD", 2, 2);
    m_sigma = result("Sigma", "lblsigma", 3, 2);
    m_sampStartCaption = label(QStringLiteral("Sample Start -"), stats, QStringLiteral("lblSampStartlbl"));
    sg->addWidget(m_sampStartCaption, 6, 0);
    m_sampStart = label(QString(), stats, QStringLiteral("lblSampStart"));
    sg->addWidget(m_sampStart, 6, 1, 1, 3);
    m_pick = new QCheckBox(QStringLiteral("Source Data From Picked Points"), stats);
    m_pick->setObjectName(QStringLiteral("chkPick"));
    sg->addWidget(m_pick, 7, 0, 1, 3);
    connect(m_pick, &QCheckBox::clicked, this, [this](bool on) {
        m_logic.setPickChecked(on);
        render();
    });
    m_pickButton = new QPushButton(QStringLiteral("Pick Points"), stats);
    m_pickButton->setObjectName(QStringLiteral("cmdPick"));
    sg->addWidget(m_pickButton, 8, 0, 1, 2);
    connect(m_pickButton, &QPushButton::clicked, this, personGivesSlot(this, [this] { pick(); }));
    grid->addWidget(stats, 8, 0, 1, 3);

    m_killMe = new QTimer(this);
    m_killMe->setObjectName(QStringLiteral("tmrKillMe"));
    m_killMe->setInterval(SelfCloseSeconds * 1000);
    queueOwnWork(m_killMe, this, [this] { selfCloseTick(); });
    m_killMe->start();
    m_timerTune = new QTimer(this);
    m_timerTune->setObjectName(QStringLiteral("Timertune"));
    // A turn never runs inside a commit: the commit reads its own value, not a refreshed one.
    queueOwnWork(m_timerTune, this, [this] {
        m_logic.refresh();
        // The sample time is in seconds and the timer takes milliseconds: 0.5 becomes 500. Setting
        // it again each turn lets a changed sample time take effect while the window is open.
        m_timerTune->setInterval(int(m_p.state.scale.SampleTime * 1000));
        render();
    });
    m_timerTune->setInterval(int(m_p.state.scale.SampleTime * 1000));

    // load must come before the first render, which shows the view it leaves. The refresh timer is
    // started nowhere else, so a view with refreshTimerOn false here is never refreshed by the
    // timer.
    m_logic.load();
    if (m_logic.view().refreshTimerOn)
        m_timerTune->start();
    render();
    // The size is taken after render because the layout leaves hidden widgets out of its hint.
    m_loadSize = sizeHint();
    setFixedSize(m_loadSize);
    m_boxes[0]->setFocus();
    // The returned task is not kept: a QCoro task starts at once and runs on without it.
    if (m_reads.set() && !m_p.state.link.CommStopped)
        readUnit(this, m_reads);
}

// Both arguments are taken by value, so they live in the coroutine whatever becomes of the window.
QCoro::Task<> TuneWindow::readUnit(QPointer<TuneWindow> w, TuneReads reads)
{
    // The window is on screen while it reads, and the event loop runs on at its top. What it shows
    // of a read waits for a turn of its own work: a person's Esc, close box or entry given
    // meanwhile goes first, and a window gone by then reads no further.
    const auto stands = [&w] { return w && !w->m_closed; };
    // The first read once the window is on screen.
    co_await EventPump::OwnTurn{};
    if (!stands())
        co_return;
    co_await reads.controlMode();
    // setPoint takes the number of a query and returns that of the next, negative after the last.
    // If query 0 returns 1 and query 1 returns -1, the window is rendered three times: after the
    // control mode, after query 0 and after query 1. The end is tested after render, so the last
    // read is still shown.
    for (int next = 0;;) {
        co_await EventPump::OwnTurn{};
        if (!stands())
            co_return;
        w->m_logic.unitRead();
        w->render();
        if (next < 0 || w->m_p.state.link.CommStopped)
            co_return;
        next = co_await reads.setPoint(next);
    }
}

void TuneWindow::commit(TuneBox box, const QString &text)
{
    WindowHandler handler(this);
    // No value means there is nothing to write. The render that follows shows what judging the
    // entry left in the view, before any write starts.
    const std::optional<TuneWrite> entry = m_logic.entry(box, text);
    render();
    if (entry)
        writeTerm(this, m_p, *entry);
}

// Works on its own copies of the parts and the entry, so a write goes on to its end when the
// window is closed meanwhile.
QCoro::Task<> TuneWindow::writeTerm(QPointer<TuneWindow> w, OperatorParts p, TuneWrite entry)
{
    const EventPump::PersonsRoutine theirs;
    // Taken before the write and compared after it: a result that belongs to an earlier session is
    // not shown as one of the present session.
    const WriteSession session = WriteSession::of(p.state);
    const ProgramState &state = p.state;
    const std::function<bool()> stands = [w, session, &state] {
        return w && !w->m_closed && WriteSession::of(state) == session;
    };
    // Recorded or told by the write itself, window or not.
    const TuneWriteEnd end = co_await TuneController::carryOut(Door::Awaited, p, entry, stands);
    // What it shows waits for a turn of the window's own work, behind what the person gave meanwhile.
    co_await EventPump::OwnTurn{};
    // A window that is closed but not yet deleted, or whose session has changed, still has its
    // controller, which is told to drop the entry. Once the window is deleted there is nothing
    // left to tell.
    if (!stands()) {
        if (w)
            w->m_logic.writeDropped(entry);
        co_return;
    }
    w->m_logic.written(entry, end);
    w->render();
}

void TuneWindow::render()
{
    // Setting the minutes bar below emits valueChanged; without this flag its handler would call
    // the controller and render again from inside render. The flag is no counter: a nested render
    // would clear it too early.
    m_rendering = true;
    const TuneView &v = m_logic.view();
    setWindowTitle(v.caption);
    m_loops[size_t(v.loop)]->setChecked(true);
    m_loops[4]->setVisible(v.damperVisible);
    m_maCaption->setVisible(v.manualAdjustVisible);
    m_boxes[size_t(TuneBox::ManualAdjust)]->setVisible(v.manualAdjustVisible);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i]->setEnabled(v.enabled[i]);
        // A box keeps what is typed into it; the table itself is not read while anyone types.
        if (v.read[i])
            m_boxes[i]->showUnitValue(v.text[i]);
        else
            m_boxes[i]->showBeingRead();
    }
    QPalette dp = m_boxes[size_t(TuneBox::Derivative)]->palette();
    dp.setColor(QPalette::Base, v.derivativeWhite ? QColor(Qt::white) : QColor(0xB4, 0xB4, 0xB4));
    m_boxes[size_t(TuneBox::Derivative)]->setPalette(dp);
    // The units are numbered by label name, not by row: 0 is beside Set Point, 1 beside Actual, 2
    // beside Control Band.
    for (size_t i = 0; i < 3; ++i)
        m_units[i]->setText(v.units[i]);
    m_actual->setText(v.actual);
    m_mean->setText(v.stats.mean);
    m_deviation->setText(v.stats.deviation);
    m_max->setText(v.stats.max);
    m_min->setText(v.stats.min);
    m_sd->setText(v.stats.sd);
    // The share-of-samples text takes a narrower label (1515 twips).
    m_sd->setMaximumWidth(v.stats.sdNarrow ? 101 : QWIDGETSIZE_MAX);
    m_sigma->setText(v.stats.sigma);
    m_ntime->setText(v.ntime);
    // Only the minutes bar follows the view; the hours bar stays where it was last moved.
    if (m_ntimeBar->value() != v.ntimeValue)
        m_ntimeBar->setValue(v.ntimeValue);
    m_tolerance->setCurrentIndex(v.toleranceIndex);
    // The loop's trace colour, as light or dark as the window needs to read it.
    const QString rule = ReadableColorRule(colorFromBgr(v.statsColor), palette().color(QPalette::Window));
    for (QWidget *w : std::initializer_list<QWidget *>{m_sd, m_sigma, m_tolerance})
        w->setStyleSheet(rule);
    m_pick->setChecked(v.pick);
    m_sampStart->setText(v.sampleStart);
    m_sampStart->setVisible(v.sampleStartVisible);
    m_sampStartCaption->setVisible(v.sampleStartVisible);
    m_rendering = false;
}

void TuneWindow::Clear_Labels()
{
    // The view has to be cleared first, since render would otherwise write the old figures back.
    m_logic.Clear_Labels();
    render();
}

int TuneWindow::vsbNtime() const { return m_ntimeBar->value(); }

void TuneWindow::pick()
{
    WindowHandler handler(this);
    // The callback lets the controller show changes of its view while the pick is still going on;
    // the render after it shows the outcome.
    m_logic.pickPoints([this] { render(); });
    render();
}

void TuneWindow::selfCloseTick()
{
    // When the window is kept, the timer is left running, so the question can come again.
    if (AskKeepWindowOpen(m_p.services.dialogs, QStringLiteral("Tune")))
        return;
    queueOwnClose(this);
}

bool TuneWindow::event(QEvent *e)
{
    // Rights decide what may be entered, so render must follow to bring the enabled state of the
    // boxes up to date.
    if (e->type() == RightsChangedEvent()) {
        m_logic.rightsChanged();
        render();
        return true;
    }
    return QWidget::event(e);
}

void TuneWindow::closeEvent(QCloseEvent *e)
{
    // Deletion on close is deferred to the event loop, so a QPointer to the window stays set for a
    // while. This flag tells the waiting coroutines at once. The timers stop before unload, so no
    // new turn of theirs begins on an unloaded controller.
    m_closed = true;
    m_timerTune->stop();
    m_killMe->stop();
    m_logic.unload();
    QWidget::closeEvent(e);
}

} // namespace kv
