/*
 * Builds the window's four panes, copies a CurrentDataView into the widgets and carries entered
 * set points back to the logic object. The constructor wires boxes, arrows and two timers; a
 * TimerSP turn first refreshes the view and then has render() show it. An entry runs through
 * commit(), which has it judged, and on to writeSetPoint(), a coroutine that can outlive the
 * window and so checks window and session again after waiting. Closing stops the timers and closes
 * the logic, after which a write still under way shows no result.
 */
#include "operator/currentdatawindow.h"
#include "platform/uistyle.h"
#include "link/formnames.h"

#include "acquisition/acquisitionstate.h"
#include "link/door.h"
#include "link/unitwrite.h"
#include "platform/eventpump.h"
#include "windows/leavecommitedit.h"
#include "windows/linkstatenote.h"
#include "link/programstate.h"
#include "operator/operatorparts.h"
#include "link/services.h"
#include "windows/formregistry.h"
#include "windows/windowlife.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <QVBoxLayout>

namespace kv {

namespace {

// With points left at 0 the label keeps its inherited font; the large readings ask for 24.
QLabel *valueLabel(const QString &name, QWidget *parent, int points = 0)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    if (points > 0)
        l->setFont(sansFont(points, true));
    return l;
}

// The selector names the one frame by its object name, so that must be set before. A plain QFrame
// selector would also reach the labels inside, since QLabel derives from QFrame, and give each a
// border.
void setPaneFilled(QFrame *pane, bool filled)
{
    pane->setStyleSheet(filled ? QStringLiteral("QFrame#%1 { background: #808080; border: 1px solid white; border-radius: 8px; }")
                                     .arg(pane->objectName())
                               : QStringLiteral("QFrame#%1 { border: 1px solid white; border-radius: 8px; }")
                                     .arg(pane->objectName()));
}

} // namespace

// m_p is declared before m_logic, so parts is copied into m_p first and moved from only
// afterwards. Swapping the two members in the header would leave m_p with moved-from hooks.
CurrentDataWindow::CurrentDataWindow(OperatorParts parts, QWidget *owner)
    : QWidget(owner, Qt::Window), m_p(parts), m_logic(std::move(parts))
{
    setObjectName(formName(form::Setpoints));
    hooks::report("CurrentDataWindow", m_p.hooks.missing());
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *note = new LinkStateNote(m_p.signs, this);
    layout->addWidget(note);

    const char *paneNames[4] = {"shpAirBack", "shpRHBack", "shpWaterBack", "shpDPBack"};
    const char *titles[3] = {"Air Temp", "Rh", "Water Temp"};
    const char *boxNames[3] = {"txtair", "txtRh", "txtWater"};
    const char *valueNames[3] = {"lblair", "lblrh", "lblwater"};
    const char *outNames[3] = {"lblAirout", "lblRhout", "lblWaterout"};
    // Pointers to the members let one loop both create the labels and store them where render()
    // finds them.
    QLabel **values[3] = {&m_air, &m_rh, &m_water};
    QLabel **outs[3] = {&m_airOut, &m_rhOut, &m_waterOut};
    for (int i = 0; i < 4; ++i) {
        auto *pane = new QFrame(this);
        pane->setObjectName(QString::fromLatin1(paneNames[i]));
        m_panes[size_t(i)] = pane;
        layout->addWidget(pane);
        auto *g = new QGridLayout(pane);
        // Panes 0 to 2 share one layout, and their index doubles as the SetPointBox value (Air 0,
        // Rh 1, Water 2). The fourth pane, the dew point, has no set point.
        if (i < 3) {
            g->addWidget(new QLabel(QString::fromLatin1(titles[i]), pane), 0, 0);
            *values[i] = valueLabel(QString::fromLatin1(valueNames[i]), pane, 24);
            g->addWidget(*values[i], 1, 0);
            // RH has a fixed percent sign that render() never touches. Air gives lblUnit0 in
            // m_units[0] and water lblUnit1 in m_units[1]; index 2 is kept for the dew point.
            QLabel *unit = i == 1 ? new QLabel(QStringLiteral("%"), pane)
                                  : valueLabel(QStringLiteral("lblUnit%1").arg(i == 0 ? 0 : 1), pane);
            if (i != 1)
                m_units[size_t(i == 0 ? 0 : 1)] = unit;
            g->addWidget(unit, 1, 1);
            g->addWidget(new QLabel(QStringLiteral("Set Point"), pane), 0, 2);
            auto *box = new LeaveCommitEdit(QString::fromLatin1(boxNames[i]), pane);
            m_setPoint[size_t(i)] = box;
            g->addWidget(box, 1, 2);
            g->addWidget(new QLabel(QStringLiteral("Output"), pane), 0, 3);
            *outs[i] = valueLabel(QString::fromLatin1(outNames[i]), pane);
            g->addWidget(*outs[i], 1, 3);
            g->addWidget(new QLabel(QStringLiteral("%"), pane), 1, 4);

            const auto which = static_cast<SetPointBox>(i);
            connect(box, &LeaveCommitEdit::entered, this, [this, which, box] { m_logic.boxFocused(which, box->text()); });
            connect(box, &LeaveCommitEdit::typed, this, [this] { m_logic.keyTyped(); });
            connect(box, &LeaveCommitEdit::entryDropped, this, [this] { m_logic.entryDropped(); });
            // render() itself fills, enables and disables the boxes. A commit request raised while
            // it does so is no entry of the person's and is dropped.
            connect(box, &LeaveCommitEdit::commitRequested, this, [this, which, box] {
                if (!m_rendering)
                    commit(which, box->text());
            });
        } else {
            g->addWidget(new QLabel(QStringLiteral("Dew Point (Calc.)"), pane), 0, 0);
            m_dp = valueLabel(QStringLiteral("lblDP"), pane, 24);
            g->addWidget(m_dp, 1, 0);
            m_units[2] = valueLabel(QStringLiteral("lblUnit2"), pane);
            g->addWidget(m_units[2], 1, 1);
            m_auxLabel = valueLabel(QStringLiteral("lblAuxlbl"), pane);
            g->addWidget(m_auxLabel, 0, 2);
            m_aux = valueLabel(QStringLiteral("lblAux"), pane, 24);
            g->addWidget(m_aux, 1, 2);
            auto *auxUnit = valueLabel(QStringLiteral("lblAuxUnit"), pane);
            auxUnit->setText(QStringLiteral("C"));
            g->addWidget(auxUnit, 1, 3);
        }
    }
    // The panes' columns line up: each as wide as its widest cell in any pane, the values as wide
    // as the widest value they show.
    {
        // The value labels are still empty here, so their size hints say nothing about the
        // readings to come. The sample text sets the width of column 0 instead.
        const int value = QFontMetrics(sansFont(24, true)).horizontalAdvance(QStringLiteral("-888.88"));
        std::array<int, 5> widest{value, 0, 0, 0, 0};
        // All panes are measured before a width is applied, since a later pane may hold the widest
        // cell of a column.
        for (QFrame *pane : m_panes)
            if (auto *g = qobject_cast<QGridLayout *>(pane->layout()))
                for (int r = 0; r < g->rowCount(); ++r)
                    for (int c = 0; c < std::min(g->columnCount(), 5); ++c)
                        if (QLayoutItem *it = g->itemAtPosition(r, c); it && it->widget())
                            widest[size_t(c)] = std::max(widest[size_t(c)], it->widget()->sizeHint().width());
        for (QFrame *pane : m_panes)
            if (auto *g = qobject_cast<QGridLayout *>(pane->layout()))
                for (int c = 0; c < 5; ++c)
                    g->setColumnMinimumWidth(c, widest[size_t(c)]);
    }
    // An arrow alone does not say what it opens or closes.
    const auto arrow = [this](const char *name, const QString &text, const QString &tip) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        return b;
    };
    m_down = arrow("cmdDown", QStringLiteral("\u25BC More"), QStringLiteral("Show the dew point"));
    m_up = arrow("cmdUp", QStringLiteral("\u25B2 Less"), QStringLiteral("Hide the dew point"));
    m_up2 = arrow("cmdUp2", QStringLiteral("\u25B2 Less"), QStringLiteral("Hide the water temperature"));
    m_down2 = arrow("cmdDown2", QStringLiteral("\u25BC More"), QStringLiteral("Show the water temperature"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_down, m_up, m_up2, m_down2})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(m_down, &QPushButton::clicked, this, [this] { showPanes(2); });
    connect(m_up, &QPushButton::clicked, this, [this] { showPanes(1); });
    connect(m_up2, &QPushButton::clicked, this, [this] { showPanes(0); });
    connect(m_down2, &QPushButton::clicked, this, [this] { showPanes(1); });

    note->watch({m_air, m_rh, m_water, m_airOut, m_rhOut, m_waterOut, m_aux, m_dp});

    m_killMe = new QTimer(this);
    m_killMe->setObjectName(QStringLiteral("tmrKillMe"));
    // 300 s gives 300000 ms. The timer repeats, so a window kept open is asked about again after
    // the next interval.
    m_killMe->setInterval(SelfCloseSeconds * 1000);
    queueOwnWork(m_killMe, this, [this] { selfCloseTick(); });
    m_killMe->start();
    m_timerSP = new QTimer(this);
    m_timerSP->setObjectName(QStringLiteral("TimerSP"));
    // A turn never runs inside a commit: a confirmed set point is not shown over by the old one.
    queueOwnWork(m_timerSP, this, [this] {
        m_logic.refresh();
        // SampleTime is in seconds: 1.5 becomes 1500 ms. It is taken anew in each turn, so a
        // changed sample time applies without reopening the window.
        m_timerSP->setInterval(int(m_p.state.scale.SampleTime * 1000));
        render();
    });

    // The view has to be filled before render() copies it, and the focus test further down needs
    // the enabled state that render() sets.
    m_logic.open();
    m_timerSP->start(int(m_p.state.scale.SampleTime * 1000));
    showPanes(1);
    render();
    if (m_setPoint[0]->isEnabled())
        m_setPoint[0]->setFocus();
}

// The arrows shown must fit the height. At 1 both ways are open: m_down leads to 2 and m_up2 to 0.
// At 2 only m_up is left, back to 1, and at 0 only m_down2, also to 1. The air pane is never
// hidden.
void CurrentDataWindow::showPanes(int height)
{
    m_panes[1]->setVisible(true);
    m_panes[2]->setVisible(height >= 1);
    m_panes[3]->setVisible(height >= 2);
    m_down->setVisible(height == 1);
    m_up2->setVisible(height == 1);
    m_up->setVisible(height == 2);
    m_down2->setVisible(height == 0);
    adjustSize();
}

// Copies the whole view in one go with m_rendering raised throughout; an early return in between
// would leave the flag up and block further commits.
void CurrentDataWindow::render()
{
    m_rendering = true;
    const CurrentDataView &v = m_logic.view();
    setWindowTitle(v.caption);
    for (size_t i = 0; i < 3; ++i) {
        m_setPoint[i]->setEnabled(v.setPointEnabled[i]);
        // A box keeps what is typed into it; the table itself is not read while anyone types.
        if (v.setPointRead[i])
            m_setPoint[i]->showUnitValue(v.setPoint[i]);
        else
            m_setPoint[i]->showBeingRead();
    }
    m_air->setText(v.air);
    m_rh->setText(v.rh);
    m_water->setText(v.water);
    m_airOut->setText(v.airOut);
    m_rhOut->setText(v.rhOut);
    m_waterOut->setText(v.waterOut);
    m_auxLabel->setText(v.auxLabel);
    m_aux->setText(v.aux);
    m_dp->setText(v.dewPoint);
    m_units[0]->setText(v.unitAir);
    m_units[1]->setText(v.unitWater);
    m_units[2]->setText(v.dewPointUnit);
    setPaneFilled(m_panes[0], false);
    setPaneFilled(m_panes[1], v.rhPaneFilled);
    setPaneFilled(m_panes[2], v.waterPaneFilled);
    setPaneFilled(m_panes[3], true);
    m_rendering = false;
}

// The judged entry is drawn at once, also when it is refused, because the box may then have to
// show another text. The write is started but not awaited, so this returns while the answer may
// still be outstanding.
void CurrentDataWindow::commit(SetPointBox box, const QString &text)
{
    WindowHandler handler(this);
    const std::optional<SetPointWrite> entry = m_logic.entry(box, text);
    render();
    if (entry && !entry->command.isEmpty())
        writeSetPoint(this, m_p, *entry);
}

// Static, with its parameters by value: the coroutine keeps its own copies, and the QPointer turns
// null if the window is deleted during a wait. The references inside p still point at shared
// objects, which have to outlive the write.
QCoro::Task<> CurrentDataWindow::writeSetPoint(QPointer<CurrentDataWindow> w, OperatorParts p, SetPointWrite entry)
{
    const EventPump::PersonsRoutine theirs;
    // Taken before the first wait, as the state to compare with later. closed() is tested besides
    // the pointer because a closed window is deleted only some time after its closeEvent.
    const WriteSession session = WriteSession::of(p.state);
    const auto stands = [&] { return w && !w->m_logic.closed() && WriteSession::of(p.state) == session; };
    const auto giveBack = [&] {
        if (w)
            w->m_logic.writeDropped(entry);
    };
    UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QStringLiteral("Current Data"));
    const WriteCheck check = WriteCheck::answered();
    // Recorded or told by the write itself, window or not.
    const WriteOutcome outcome = co_await unit.write(Door::Awaited, entry.command, entry.auditEntry, check);
    std::optional<QString> unitValue;
    // The write may have landed though its answer did not come back whole: the unit is asked.
    if (outcome != WriteOutcome::Confirmed && stands())
        unitValue = co_await CurrentData::readUnitSetPoint(p.channel, p.state.link, Door::Awaited, entry.box);
    // What it shows waits for a turn of the window's own work, behind what the person gave meanwhile.
    co_await EventPump::OwnTurn{};
    if (!stands()) {
        giveBack();
        co_return;
    }
    // No wait lies between the stands() check and these two calls, so w cannot vanish in between.
    // Keep it so when adding steps.
    w->m_logic.written(entry, outcome, unitValue);
    w->render();
}

// Only Cancel keeps the window. The close is queued rather than called, so this handler ends
// before the window goes.
void CurrentDataWindow::selfCloseTick()
{
    if (AskKeepWindowOpen(m_p.services.dialogs, QStringLiteral("Current Data")))
        return;
    queueOwnClose(this);
}

bool CurrentDataWindow::event(QEvent *e)
{
    // The change of rights is consumed here and drawn at once; other events go on to QWidget.
    if (e->type() == RightsChangedEvent()) {
        m_logic.rightsChanged();
        render();
        return true;
    }
    return QWidget::event(e);
}

void CurrentDataWindow::closeEvent(QCloseEvent *e)
{
    // The timers stop before the logic closes, so no tick starts work on a closed window. close()
    // on the logic is also what makes stands() false in a write that is still waiting.
    m_timerSP->stop();
    m_killMe->stop();
    m_logic.close();
    QWidget::closeEvent(e);
}

} // namespace kv
