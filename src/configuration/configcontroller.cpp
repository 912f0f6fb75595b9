#include "configuration/configcontroller.h"

#include "link/commands.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/memorymap.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "link/unitidentifier.h"
#include "link/unitrunentries.h"
#include "link/unitwrite.h"
#include "platform/pollingoff.h"
#include "link/longoperation.h"

namespace kv::conf {
namespace {

struct ControlModeRow {
    const char *name; // ControlMode as the unit identification keeps it
    ModeButton button;
    const char *text;
};
constexpr ControlModeRow ControlModeRows[] = {
    {"Rh Cascade Mode", ModeButton::RC, " Rh Cascade"},   {"Two Temperature Mode", ModeButton::TT, " Two Temperature"},
    {"Dryer Mode", ModeButton::DY, " Dryer"},             {"Slow Damper Mode", ModeButton::SD, " Slow Damper"},
    {"Temp Only Mode", ModeButton::TO, " Temp Only"},
};

// MODE_EN bit of each button; 0 = always enabled.
quint16 modeEnableMask(ModeButton b)
{
    switch (b) {
    case ModeButton::SS: return 0;
    case ModeButton::PG: return mem::modeEnableBit(mem::ModeEnable::Programmable);
    case ModeButton::RC: return mem::modeEnableBit(mem::ModeEnable::RhCascade);
    case ModeButton::TT: return mem::modeEnableBit(mem::ModeEnable::TwoTemperature);
    case ModeButton::DY: return mem::modeEnableBit(mem::ModeEnable::Dryer);
    case ModeButton::SD: return mem::modeEnableBit(mem::ModeEnable::SlowDamper);
    case ModeButton::TO: return mem::modeEnableBit(mem::ModeEnable::TempOnly);
    }
    return 0;
}

} // namespace

ConfigController::ConfigController(CommandChannel &channel, ControllerMemory &memory, UnitIdentifier &identifier,
                                   ProgramState &state, LinkControl link, UnitRecord unit, Services &services,
                                   AuditLogger &audit, ConfigHooks hooks)
    : m_channel(channel), m_memory(memory), m_identifier(identifier), m_state(state), m_link(link), m_unit(unit), m_sv(services),
      m_audit(audit),
      m_hooks(std::move(hooks))
{
    hooks::report("ConfigController", m_hooks.missing());
}

QString ConfigController::commandOf(ModeButton b)
{
    switch (b) {
    case ModeButton::SS: return cmd::SwitchProgramMode(false);
    case ModeButton::PG: return cmd::SwitchProgramMode(true);
    case ModeButton::RC: return cmd::SwitchControlMode(cmd::ControlModeId::RhCascade);
    case ModeButton::TT: return cmd::SwitchControlMode(cmd::ControlModeId::TwoTemperature);
    case ModeButton::DY: return cmd::SwitchControlMode(cmd::ControlModeId::Dryer);
    case ModeButton::SD: return cmd::SwitchControlMode(cmd::ControlModeId::SlowDamper);
    case ModeButton::TO: return cmd::SwitchControlMode(cmd::ControlModeId::TempOnly);
    }
    return {};
}

bool ConfigController::send(const QString &c)
{
    QString s = c;
    return m_channel.SendCommand(s);
}

void ConfigController::busy(bool on)
{
    m_hooks.busyCursor(on);
}

void ConfigController::Load()
{
    IsLoading = true;
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd); // Get_Mode starts it before the mode word is read
    m_sv.pump.Wait(0.3);
    IsBusy = false;

    ReadSerialNumber();
    m_display.serial = m_state.unit.UnitSN;
    m_identifier.ReadFirmwareVersions();
    m_display.panelVersion = m_state.unit.PanelVersion;
    m_display.boardVersion = m_state.unit.BoardVersion;
    if (m_state.unit.UnitSN.isEmpty() && m_state.link.Reply.isEmpty())
        MsgBox(m_sv.dialogs, NoResponseText, Msg::Information, NoResponseTitle);

    Get_Mode();

    const QString session = m_hooks.sessionName();
    m_display.caption = session.isEmpty() ? WindowCaption : session + QLatin1Char(' ') + WindowCaption;
    const QString &pv = m_state.unit.PanelVersion;
    m_display.tempOnlyVisible =
        VersionToNumber(pv) > VersionToNumber(QStringLiteral("2000")) || pv.startsWith(QLatin1Char('N'));

    send(cmd::QueryPanelWord(QString::fromLatin1(mem::MODE_EN)));
    if (const auto w = mem::decodeHexWord(m_state.link.Reply)) {
        for (int i = 0; i < ModeButtonCount; ++i) {
            const quint16 mask = modeEnableMask(static_cast<ModeButton>(i));
            if (mask)
                m_display.enabled[i] = (*w & mask) != 0;
        }
    }
    IsLoading = false;
}

bool ConfigController::IsValidSerial(const QString &text)
{
    if (text.size() < mem::SerialNumberChars)
        return false;
    for (int i = 0; i < mem::SerialNumberChars; ++i)
        if (text[i].unicode() < 32 || text[i].unicode() > 126)
            return false;
    return true;
}

void ConfigController::ReadSerialNumber()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString hex = m_memory.ReadPanelMemory(QString::fromLatin1(mem::SerialNumber), mem::SerialNumberChars);
        const QString text = HexToText(hex);
        if (IsValidSerial(text)) {
            m_unit.setSerial(text.left(mem::SerialNumberChars));
            return;
        }
    }
}

void ConfigController::Get_Mode()
{
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    send(cmd::QueryRunState());
    m_display.runState = m_state.link.Reply;
    LongOperationScope longOperation(m_link);
    m_sv.pump.ShortPause();
    m_identifier.ReadControlMode();
    const QString sm = m_state.link.Reply;
    if (sm == QLatin1String(cmd::ProgrammableCode))
        m_display.programMode = ModeButton::PG;
    else if (sm == QLatin1String(cmd::SteadyStateCode))
        m_display.programMode = ModeButton::SS;
    m_sv.pump.ShortPause();
    QString text;
    bool matched = false;
    for (const ControlModeRow &r : ControlModeRows) {
        if (m_state.unit.ControlMode == QLatin1String(r.name)) {
            m_display.controlMode = r.button;
            text = QLatin1String(r.text);
            matched = true;
            break;
        }
    }
    m_display.modeText = matched ? m_state.unit.ProgramMode + text : QString();
}

void ConfigController::StartUnit()
{
    if (m_hooks.alarmShown()) {
        m_hooks.getAlarmCondition();
        if (m_hooks.inStat() != 0) {
            TimedMsgBox(m_sv.dialogs, FaultRefusal, 5, Msg::OkOnly, ProgramTitle);
            return;
        }
    }
    LongOperationScope longOperation(m_link);
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    send(cmd::QueryRunState());
    bool confirmed = m_state.link.Reply == QLatin1String("ON");
    if (!confirmed) {
        const bool answered = send(cmd::ToggleRunState()); // its answer is the new state
        confirmed = answered && m_state.link.Reply == QLatin1String("ON");
    }
    m_audit.AuditLog(confirmed ? UnitStartedEntry : UnitStartUnconfirmedEntry);
    Get_Mode();
}

void ConfigController::StopUnit()
{
    LongOperationScope longOperation(m_link);
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    send(cmd::QueryRunState());
    bool confirmed = m_state.link.Reply == QLatin1String("OFF");
    if (!confirmed) {
        const bool answered = send(cmd::ToggleRunState());
        confirmed = answered && m_state.link.Reply == QLatin1String("OFF");
    }
    m_audit.AuditLog(confirmed ? UnitStoppedEntry : UnitStopUnconfirmedEntry);
    Get_Mode();
}

void ConfigController::WaitOneSecond()
{
    busy(true);
    m_sv.pump.Wait(1.0);
    busy(false);
}

void ConfigController::PressModeButton(ModeButton b)
{
    if (IsBusy || !m_display.enabled[static_cast<int>(b)])
        return;
    IsBusy = true;
    m_hooks.startBusyTimer(b == ModeButton::PG);
    busy(true);
    const bool setPointMode = b == ModeButton::SS || b == ModeButton::PG;
    const QString old = setPointMode ? m_state.unit.ProgramMode : m_state.unit.ControlMode;
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    WaitOneSecond();
    UnitWrite unit(m_channel, m_audit, m_sv.dialogs, m_state.link, ProgramTitle);
    WriteOutcome out;
    {
        LongOperationScope longOperation(m_link);
        out = unit.send(commandOf(b));
        if (b == ModeButton::PG)
            m_sv.pump.ShortPause();
    }
    Get_Mode();
    polling.startPolling();
    const QString now = setPointMode ? m_state.unit.ProgramMode : m_state.unit.ControlMode;
    // The mode the unit reports afterwards is what is recorded; a command it did not take, or a
    // mode it did not report, records nothing.
    if (out == WriteOutcome::Confirmed && now.isEmpty())
        out = WriteOutcome::NotConfirmed;
    // Audited or told there; the outcome is `out` either way.
    (void)unit.finish(out, old + QStringLiteral("-->") + now);
}

void ConfigController::BusyTimerTick()
{
    IsBusy = false;
    busy(false);
}

bool ConfigController::KillTimerTick()
{
    const int answer = TimedMsgBox(m_sv.dialogs, ClosingQuestion, 10, int(Msg::OkCancel) | Msg::Information, ProgramTitle);
    return answer != Msg::Cancel;
}

ViewChange ConfigController::ToggleFullView()
{
    if (IsLoading.standing())
        return ViewChange::None;
    m_hooks.readPanelRegister();
    SerialClickCount = SerialClickCount >= 4 ? 1 : SerialClickCount + 1;
    if (SerialClickCount == 4)
        return ViewChange::CloseFull;
    if (SerialClickCount != 3)
        return ViewChange::None;
    // Held off while the full view is open; the window's unloading starts it again. Its reads
    // wait their turn on the link as any work does, so a poll exchange under way is no concern here.
    stopPolling(m_sv.timer1);
    m_hooks.startKillTimer();
    BackDoor = true;
    return ViewChange::OpenFull;
}

void ConfigController::OpenBD() { BackDoor = true; }

void ConfigController::AddAuditEntry()
{
    ++AuditEntryCount;
    m_audit.AuditLog(QStringLiteral("Entry number ") + QString::number(AuditEntryCount));
}

void ConfigController::EraseAuditTrail() { m_audit.ClearAuditTrail(); }

void ConfigController::EraseSettings() { m_sv.settings.deleteSection(QStringLiteral("General")); }

void ConfigController::unloaded()
{
    SerialClickCount = 0;
    startPolling(m_sv.timer1);
}

} // namespace kv::conf
