#include "acquisition/unitruncontrol.h"

#include "acquisition/acquisitionstate.h"
#include "acquisition/acquisitionview.h"
#include "link/commands.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "link/memorymap.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

#include <QScopeGuard>

namespace kv {

namespace {
const QString kTitle = QStringLiteral("Kelm Vantrel");
} // namespace

UnitRunControl::UnitRunControl(CommandChannel &channel, LinkControl link, AcquisitionState &acq,
                               Services &services, AuditLogger &audit, AcquisitionView &view, AlarmReporter &alarms)
    : m_channel(channel), m_link(link), m_ls(link.state()), m_acq(acq), m_services(services), m_audit(audit), m_view(view),
      m_alarms(alarms)
{
}

bool UnitRunControl::send(const QString &cmd)
{
    QString c = cmd;
    return m_channel.SendCommand(c);
}

void UnitRunControl::TurnUnitOff()
{
    (void)send(cmd::QueryPanelWord(QString::fromLatin1(mem::StandbyByte))); // unanswered: no byte, no standby
    // The byte at B628 is the first two digits of the word; anything else counts as 0.
    const QString byte = m_ls.Reply.left(2);
    const bool standbyAllowed = mem::isHexDigits(byte, 2) && (byte.toUInt(nullptr, 16) & mem::StandbyEnable) != 0;
    if (!standbyAllowed) {
        TimedMsgBox(m_services.dialogs, StandbyDisabledNotice, 2, Msg::Information, kTitle);
        return;
    }

    PollingOff polling(m_services.timer1, PollingOff::StartAtEnd);
    const auto done = qScopeGuard([this] { m_link.setLongOperation(false); }); // a start or stop ends any hold
    (void)send(cmd::ToggleRunState()); // confirmed by the state read next, not by this answer
    // The unit's own state afterwards is the confirmation; a query it did not answer confirms nothing.
    const bool told = send(cmd::QueryRunState());
    const bool confirmed = told && m_ls.Reply == QLatin1String("OFF");
    if (confirmed)
        m_view.setRunIcons(false, true);
    m_audit.AuditEvent(confirmed ? UnitStoppedEntry : UnitStopUnconfirmedEntry);
}

void UnitRunControl::TurnUnitOn()
{
    if (m_view.alarmTimerOn()) {
        m_alarms.GetAlarmCondition();
        if (m_acq.InStat != 0) {
            TimedMsgBox(m_services.dialogs, FaultConditionNotice, 5, Msg::OkOnly, kTitle);
            return;
        }
    }

    PollingOff polling(m_services.timer1, PollingOff::StartAtEnd);
    const auto done = qScopeGuard([this] { m_link.setLongOperation(false); }); // a start or stop ends any hold
    // Its answer is the new state: no "?OO" needed.
    const bool answered = send(cmd::ToggleRunState());
    const bool confirmed = answered && m_ls.Reply == QLatin1String("ON");
    if (confirmed)
        m_view.setRunIcons(true, false);
    m_audit.AuditEvent(confirmed ? UnitStartedEntry : UnitStartUnconfirmedEntry);
}

void UnitRunControl::StopwatchDoubleClick() { m_view.showScheduleWindow(); }

void UnitRunControl::AlarmIconClick()
{
    m_view.showAlarmWindow();
    m_view.setAlarmTimer(true);
}

} // namespace kv
