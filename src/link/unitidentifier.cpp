#include "link/unitidentifier.h"
#include "platform/eventpump.h"

#include "platform/appinfo.h"
#include "link/commands.h"
#include "link/controllermemory.h"
#include "link/door.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "link/memorymap.h"
#include "platform/msgbox.h"
#include "link/polllist.h"
#include "link/programstate.h"
#include "link/unittext.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

#include <optional>

namespace kv {

namespace {

// Text packed in memory, or "" when the read was not complete.
QString packedText(const QString &hex) { return mem::decodeAsciiHex(hex).value_or(QString()); }
// Unit text that goes into the caption, the audit trail and file names: one clean line.
QString cleanPackedText(const QString &hex) { return CleanUnitText(packedText(hex)); }
// A version read whole stays a version even when none of it is printable: its digits stand in.
QString versionText(const QString &hex)
{
    const QString packed = packedText(hex);
    const QString clean = CleanUnitText(packed);
    return clean.isEmpty() && !packed.isEmpty() ? hex.toUpper() : clean;
}
} // namespace

UnitIdentifier::UnitIdentifier(CommandChannel &channel, ControllerMemory &memory, UnitRecord unit, LinkControl link,
                               PollListKeeper &polls, const Services &services, AuditLogger &audit, UnitIdentityView *view,
                               PollMenu *menu)
    : m_channel(channel), m_memory(memory), m_unit(unit), m_link(link), m_ls(link.state()), m_polls(polls), m_timer1(services.timer1), m_dialogs(services.dialogs),
      m_audit(audit), m_view(view), m_menu(menu)
{
}

bool UnitIdentifier::sendOnce(const QString &cmd, CallSite where)
{
    QString c = cmd;
    return m_channel.SendCommand(c, where);
}

void UnitIdentifier::ReadFirmwareVersions(CallSite where) { completedNow(readFirmwareVersions(Door::Bridge, where)); }

QCoro::Task<> UnitIdentifier::readFirmwareVersions(Door door, CallSite where)
{
    // The versions reach captions, the data-file header and the settings export: one clean line.
    const QString panelAddress = QString::fromLatin1(mem::PanelVersion);
    const QString panel = co_await m_memory.readPanel(door, panelAddress, mem::PanelVersionChars, where);
    m_unit.setPanelVersion(versionText(panel));
    const QString w1 = co_await m_memory.readBoard(door, mem::BoardFirmware, where);
    const QString w2 = co_await m_memory.readBoard(door, mem::BoardFirmware2, where);
    // Half a version is no version.
    const QString board = (w1.isEmpty() || w2.isEmpty()) ? QString() : versionText(w1 + w2);
    m_unit.setBoardVersion(board.isEmpty() ? QStringLiteral("0") : board);
}

void UnitIdentifier::IdentifyUnit(CallSite where) { completedNow(identifyUnit(Door::Bridge, where)); }

QCoro::Task<> UnitIdentifier::identifyUnit(Door door, CallSite where)
{
    const UnitIdentity &u = m_unit.unit();
    m_link.forgetLost();
    if (!m_unit.beginIdentification())
        co_return;
    PollingOff polling(m_timer1, PollingOff::StartAtEnd);
    // The identification owns the link to its last read: what the operator gives meanwhile runs
    // after it, never between two of its reads. Awaited, the action that asked for it owns it.
    std::optional<EventPump::OwnLink> link;
    if (door == Door::Bridge)
        link.emplace();

    const QString serial = co_await m_memory.readPanel(door, QString::fromLatin1(mem::SerialNumber), mem::SerialNumberChars, where);
    m_unit.setSerial(cleanPackedText(serial));
    const bool announce = !u.UnitSN.isEmpty() && u.UnitSN != u.LastUnitSN;
    if (announce) {
        // The audit writer names the file after UnitSN only when it is a safe name.
        m_audit.SelectAuditTrailFile();
        m_audit.AuditEvent(QStringLiteral("Connected to unit ") + u.UnitSN + QLatin1Char('.'));
    }
    m_unit.rememberSerial();

    QString hex;
    for (int i = 0; i < mem::HC2SerialWords; ++i) {
        const QString w = co_await m_memory.readBoard(door, mem::HC2Serial1 + i, where);
        if (w.isEmpty()) {
            hex.clear();
            break;
        }
        hex += w;
    }
    const QString probe = packedText(hex);
    m_unit.setProbeSerial(IsNumericText(probe) ? probe.trimmed() : QString());

    polling.startPolling();
    m_unit.endIdentification();
    // Told once every read is done: what waits for the link runs below a standing box, and must
    // not run between two reads of the identification.
    if (announce)
        TimedMsgBox(m_dialogs, QStringLiteral(" Connected to unit ") + u.UnitSN, 1, Msg::Information,
                    QString::fromLatin1(AppTitle));
}

void UnitIdentifier::setSlot2(const QString &command, const QString &label, const QString &auditEntry)
{
    m_polls.setCommand(2, command + cmd::CR);
    m_polls.setLabel(2, label);
    m_audit.AuditEvent(auditEntry);
}

void UnitIdentifier::ReadControlMode(CallSite where) { completedNow(readControlMode(Door::Bridge, where)); }

QCoro::Task<> UnitIdentifier::readControlMode(Door door, CallSite where)
{
    const UnitIdentity &u = m_unit.unit();
    // Through the bridge no cycle may begin in the exchanges' waits; awaited, the owner orders them.
    std::optional<PollingOff> polling;
    if (door == Door::Bridge)
        polling.emplace(m_timer1, PollingOff::StartAtEnd);

    const QString reply = (co_await through(m_channel, m_ls, door, cmd::QueryControlMode(), where)).value;
    m_unit.setControlModeSupported(!reply.isEmpty());
    if (const auto mode = cmd::ControlModeFromCode(reply)) {
        const QString dryer = cmd::ControlModeName(cmd::ControlModeId::Dryer);
        const bool autoDry = m_view && m_view->AutoDryPoll();
        if (*mode == cmd::ControlModeId::Dryer) {
            if (u.ControlMode != dryer && autoDry)
                setSlot2(QStringLiteral("?RO"), QStringLiteral("Dryer Output <w>"),
                         QStringLiteral("Command line altered: ?WP->?RO"));
        } else if (u.ControlMode == dryer && autoDry) {
            setSlot2(QStringLiteral("?WP"), QStringLiteral("Water Temperature"),
                     QStringLiteral("Command line altered: ?RO->?WP"));
        }
        m_unit.setControlMode(cmd::ControlModeName(*mode));
        if (*mode == cmd::ControlModeId::TempOnly) {
            const Sent word = co_await through(m_channel, m_ls, door, cmd::QueryPanelWord(QString::fromLatin1(mem::TO_STAT)), where);
            const auto w = mem::decodeHexWord(word.value);
            m_unit.setTOFlag2005(w && (*w & mem::TODisplayRH));
        }
    }
    if (m_menu)
        m_menu->setPollItemCaption(2, m_polls.list().entries[2].label);

    const QString sm = (co_await through(m_channel, m_ls, door, cmd::QueryProgramMode(), where)).value;
    if (const auto name = cmd::ProgramModeName(sm)) {
        m_unit.setProgramMode(*name);
        const bool programmable = sm == QLatin1String(cmd::ProgrammableCode);
        if (m_view) {
            m_view->setProgramMenuEnabled(programmable);
            if (programmable)
                m_view->ApplyUserRights();
        }
    }
}

void UnitIdentifier::ReadPanelFlagB614(CallSite where)
{
    sendOnce(cmd::QueryPanelWord(QString::fromLatin1(mem::OPTIONS)), where);
    const auto b = mem::decodeHexByte(m_ls.Reply);
    m_unit.setAlarmsEnabled(b && (*b & mem::OptAlarmsEnabled));
}

} // namespace kv
