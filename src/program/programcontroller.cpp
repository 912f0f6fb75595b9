/*
 * Builds the program window's parts around one shared session, directs the editor arrows to one of
 * two parts and handles the closing. QueryUnload writes the set-point limits back and then asks
 * the operator, while Unload ends the session's activity. The window's other calls are forwarded
 * inline in the header.
 */
#include "program/programcontroller.h"

#include "link/services.h"
#include "platform/dialogs.h"

namespace kv {

ProgramController::ProgramController(ProgramState &state, LinkControl link, UnitRecord unit, Services &services,
                                     CommandChannel &channel, AuditLogger &audit, ProgramHooks hooks, QObject *parent)
    : QObject(parent), m_session(state, link, services, channel, audit, std::move(hooks)), m_plot(m_session),
      m_editor(m_session, m_plot), m_monitor(m_session, unit, m_plot, m_editor),
      m_transfer(m_session, m_plot, m_editor, m_monitor), m_files(m_session, m_plot, m_editor, m_monitor, m_transfer),
      EditSegment(m_editor.EditSegment), EditingSegment(m_editor.EditingSegment), TotalSeconds(m_plot.TotalSeconds),
      SegEndX(m_plot.SegEndX), SkipPanelRead(m_plot.SkipPanelRead), Cur_Seg(m_monitor.Cur_Seg),
      Last_seg(m_monitor.Last_seg), RunState(m_monitor.RunState), Holding(m_monitor.Holding)
{
    // hooks was moved into the session by the initialisers, so the report has to read the
    // session's copy.
    hooks::report("ProgramController", m_session.hooks.missing());
    // A child, so that other windows find LongTimer1 by name.
    m_monitor.LongTimer1().setParent(this);
}

Dialogs &ProgramController::dialogs() { return m_session.sv.dialogs; }

void ProgramController::MoveEditor(bool next, bool shift)
{
    if (shift)
        m_monitor.stepRunningProgram(next);
    else
        m_editor.moveBy(next);
}

// ---- Closing ------------------------------------------------------------------------------------

bool ProgramController::QueryUnload()
{
    // Done before the question, so the limits go back even when the operator then keeps the window
    // open. The result is not looked at and does not hold up the closing.
    if (limitsToWriteBack())
        m_transfer.WriteSetPointLimits();
    return askToClose();
}

// Limits of which a read failed would go back as 0.
bool ProgramController::limitsToWriteBack() const { return model().M_RHSP != 0 && model().LimitsRead; }

bool ProgramController::askToClose()
{
    if (model().anyHoldOrStandby()) {
        const int a = m_session.ask(CloseQuestion, int(Msg::YesNo) | Msg::Information, QStringLiteral("Program"));
        // Any answer other than Yes cancels the closing.
        if (a != Msg::Yes)
            return false;
    }
    return true;
}

void ProgramController::Unload()
{
    m_session.setBusy(false);
    m_monitor.LongTimer1().stop();
    m_session.hooks.setProgramClosing();
    m_session.endPausesOnClose();
    m_session.hooks.startProgramKill();
}

} // namespace kv
