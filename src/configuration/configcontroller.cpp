/*
 * Reads a unit's serial number, versions, run state and modes into m_display and carries out the
 * window's commands on the unit. The reads are coroutines with two doors: Load, ReadSerialNumber
 * and Get_Mode run them through Door::Bridge to the end within the call, while Door::Awaited
 * suspends and lets the event loop go on. After a wait they ask stands() and stop if it says no.
 * Start, stop and mode changes hold polling off, send, then call Get_Mode so that m_display
 * follows what the unit reports. IsBusy and IsLoading turn away presses and clicks that come too
 * early.
 */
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
#include "link/door.h"

#include <QCoro/QCoroTimer>
#include <chrono>
#include <optional>

namespace kv::conf {
namespace {

// name has to equal the recorded ControlMode exactly for a match. text starts with a blank because
// getMode() appends it to the program mode's name.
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

// SS and PG share one command with a flag; the other five name a control mode. PressModeButton()
// makes the same split when it picks which mode to record.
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

// The result does not carry the answer. That is left in m_state.link.Reply, where callers have to
// read it before the next exchange.
bool ConfigController::send(const QString &c)
{
    QString s = c;
    return m_channel.SendCommand(s);
}

void ConfigController::busy(bool on)
{
    m_hooks.busyCursor(on);
}

// The Bridge door waits inside the call, so the task is finished when completedNow takes it;
// stands is constantly true here because the caller is still waiting on the stack.
void ConfigController::Load() { completedNow(load(Door::Bridge, [] { return true; })); }

// Fills m_display in a fixed order: serial number, versions, modes, then the enable bits. False
// means stands() failed after a wait; the remaining steps are skipped, so nothing more is written
// to m_display. A unit that does not answer is reported to the user, but that does not end the
// load.
QCoro::Task<bool> ConfigController::load(Door door, Stands stands)
{
    const int loading = IsLoading.raise();
    // Through the bridge no cycle may begin in the exchanges' waits; awaited, the owner orders them.
    // Get_Mode starts polling before the mode word is read.
    std::optional<PollingOff> polling;
    if (door == Door::Bridge)
        polling.emplace(m_sv.timer1, PollingOff::StartAtEnd);
    // Through the bridge the window paints in a pause of its own; awaited, the event loop is at
    // its top and the first read goes out in the load's own turn.
    if (door == Door::Bridge)
        m_sv.pump.Wait(0.3);
    IsBusy = false;

    co_await readSerialNumber(door, stands);
    if (!stands())
        co_return false;
    m_display.serial = m_state.unit.UnitSN;
    co_await m_identifier.readFirmwareVersions(door);
    if (!stands())
        co_return false;
    m_display.panelVersion = m_state.unit.PanelVersion;
    m_display.boardVersion = m_state.unit.BoardVersion;
    // Nothing came back of the last read: awaited, no reply is left behind, and a unit that
    // answered nothing has no panel version either.
    const bool noResponse = m_state.unit.UnitSN.isEmpty() &&
                            (door == Door::Bridge ? m_state.link.Reply.isEmpty() : m_state.unit.PanelVersion.isEmpty());
    if (noResponse) {
        // Told in a turn of the window's own work: the answer may have come inside another's wait.
        if (door == Door::Awaited) {
            co_await EventPump::OwnTurn{};
            if (!stands())
                co_return false;
        }
        MsgBox(m_sv.dialogs, NoResponseText, Msg::Information, NoResponseTitle);
        if (!stands())
            co_return false;
    }

    const bool modeRead = co_await getMode(door, stands);
    if (!modeRead)
        co_return false;

    const QString session = m_hooks.sessionName();
    m_display.caption = session.isEmpty() ? WindowCaption : session + QLatin1Char(' ') + WindowCaption;
    const QString &pv = m_state.unit.PanelVersion;
    // The comparison is strict: version 2000 itself does not set the flag, a higher one does, and
    // so does any version starting with N.
    m_display.tempOnlyVisible =
        VersionToNumber(pv) > VersionToNumber(QStringLiteral("2000")) || pv.startsWith(QLatin1Char('N'));

    const Sent enables = co_await through(m_channel, m_state.link, door, cmd::QueryPanelWord(QString::fromLatin1(mem::MODE_EN)));
    if (!stands())
        co_return false;
    if (const auto w = mem::decodeHexWord(enables.value)) {
        for (int i = 0; i < ModeButtonCount; ++i) {
            // The button's number is also its index in enabled. With a word of 0 each button that
            // has a mask is disabled, while SS, with mask 0, keeps its flag.
            const quint16 mask = modeEnableMask(static_cast<ModeButton>(i));
            if (mask)
                m_display.enabled[i] = (*w & mask) != 0;
        }
    }
    IsLoading.lower(loading);
    co_return true;
}

// Accepts printable ASCII only, codes 32 to 126, so a blank passes and codes 0, 127 and 255 fail.
// Characters beyond SerialNumberChars are not looked at; readSerialNumber() cuts them off.
bool ConfigController::IsValidSerial(const QString &text)
{
    if (text.size() < mem::SerialNumberChars)
        return false;
    for (int i = 0; i < mem::SerialNumberChars; ++i)
        if (text[i].unicode() < 32 || text[i].unicode() > 126)
            return false;
    return true;
}

void ConfigController::ReadSerialNumber() { completedNow(readSerialNumber(Door::Bridge, [] { return true; })); }

// Tries up to three times and records the first valid text. After three failures it returns
// without calling setSerial, so whatever serial was recorded before stays.
QCoro::Task<> ConfigController::readSerialNumber(Door door, Stands stands)
{
    ControllerMemory &memory = m_memory;
    const QString address = QString::fromLatin1(mem::SerialNumber);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString hex = co_await memory.readPanel(door, address, mem::SerialNumberChars);
        if (!stands())
            co_return;
        const QString text = HexToText(hex);
        if (IsValidSerial(text)) {
            m_unit.setSerial(text.left(mem::SerialNumberChars));
            co_return;
        }
    }
}

QCoro::Task<> ConfigController::shortPause(Door door)
{
    // The unit takes a moment between the run state and the modes.
    if (door == Door::Bridge)
        m_sv.pump.ShortPause();
    else
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

void ConfigController::Get_Mode() { completedNow(getMode(Door::Bridge, [] { return true; })); }

// Reads the run state, then the modes, into m_display. False means only that stands() failed; an
// unknown or missing mode still returns true.
QCoro::Task<bool> ConfigController::getMode(Door door, Stands stands)
{
    std::optional<PollingOff> polling;
    if (door == Door::Bridge)
        polling.emplace(m_sv.timer1, PollingOff::StartAtEnd);
    const Sent runState = co_await through(m_channel, m_state.link, door, cmd::QueryRunState());
    if (!stands())
        co_return false;
    m_display.runState = door == Door::Bridge ? m_state.link.Reply : runState.value;
    LongOperationScope longOperation(m_link);
    co_await shortPause(door);
    if (!stands())
        co_return false;
    co_await m_identifier.readControlMode(door);
    if (!stands())
        co_return false;
    // Awaited, no reply is left behind: the mode the identification recorded is the one it read.
    const QString sm = door == Door::Bridge ? m_state.link.Reply
                       : m_state.unit.ProgramMode == QLatin1String(cmd::ProgrammableName) ? QString::fromLatin1(cmd::ProgrammableCode)
                       : m_state.unit.ProgramMode == QLatin1String(cmd::SteadyStateName) ? QString::fromLatin1(cmd::SteadyStateCode)
                                                                                          : QString();
    if (sm == QLatin1String(cmd::ProgrammableCode))
        m_display.programMode = ModeButton::PG;
    else if (sm == QLatin1String(cmd::SteadyStateCode))
        m_display.programMode = ModeButton::SS;
    co_await shortPause(door);
    if (!stands())
        co_return false;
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
    // "Dryer Mode" gives the program mode followed by " Dryer". Without a match the text is
    // emptied, but controlMode keeps its last button.
    m_display.modeText = matched ? m_state.unit.ProgramMode + text : QString();
    co_return true;
}

// Where alarmShown() holds, the alarm condition is fetched first and a nonzero inStat() refuses
// the start. Otherwise the audit trail gets an entry whether or not the unit confirmed, and the
// modes are read again.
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
    // The state is asked first because the command is a toggle: sent to a running unit it would
    // stop it.
    send(cmd::QueryRunState());
    bool confirmed = m_state.link.Reply == QLatin1String("ON");
    if (!confirmed) {
        // answered is tested along with the text, so that a failed exchange cannot count as
        // confirmed through something already in Reply.
        const bool answered = send(cmd::ToggleRunState()); // its answer is the new state
        confirmed = answered && m_state.link.Reply == QLatin1String("ON");
    }
    m_audit.AuditLog(confirmed ? UnitStartedEntry : UnitStartUnconfirmedEntry);
    Get_Mode();
}

// The mirror of StartUnit(), with OFF as the wanted state and no alarm check, so a fault does not
// block a stop.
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

// Sends the button's command, rereads the modes and passes the change on for recording as
// "old-->new". IsBusy is still set on return; until BusyTimerTick() or a new load clears it,
// further presses are ignored.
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
    // Polling resumes before finish(), which may put up a message, so it does not wait for an
    // answer.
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

// Any answer but Cancel means yes, so a question that runs out counts as consent unless
// TimedMsgBox returns Cancel for it.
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
    // From 0 the count runs 1, 2, 3, 4, then 1 again: the third click opens the full view, the
    // fourth closes it and, with no reset between, the seventh opens it again.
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

// Drops the General section and leaves other sections of the store alone.
void ConfigController::EraseSettings() { m_sv.settings.deleteSection(QStringLiteral("General")); }

// Undoes the third click of ToggleFullView(): counting begins at 0 again and the polling it
// stopped is started.
void ConfigController::unloaded()
{
    SerialClickCount = 0;
    startPolling(m_sv.timer1);
}

} // namespace kv::conf
