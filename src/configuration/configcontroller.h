#pragma once
// What the configuration window does with the unit, without its widgets: loading, the mode read
// that every polling cycle asks for, unit run and stop, the mode buttons, the hidden gesture that
// opens the service pages, and the audit-trail test buttons. The window shows `display()`.
#include "acquisition/unitruncontrol.h"
#include "link/unitrecord.h"
#include "platform/hookset.h"
#include "platform/loadingflag.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kv {
class AuditLogger;
class CommandChannel;
class ControllerMemory;
class UnitIdentifier;
struct ProgramState;
enum class Door;
struct Services;
} // namespace kv

namespace kv::conf {

enum class ModeButton { SS = 0, PG, RC, TT, DY, SD, TO };
inline constexpr int ModeButtonCount = 7;

inline const QString WindowCaption = QStringLiteral("Configure Tavik");
inline const QString NoResponseTitle = QStringLiteral("No Response");
inline const QString NoResponseText = QStringLiteral(
    "Communication to the Tavik or ORX Controller is incomplete for this function.\rContact Kelm for upgrade "
    "information.");
inline const QString &FaultRefusal = FaultConditionNotice;
inline const QString ClosingQuestion =
    QStringLiteral("The Configuration window is closing. Click cancel if you wish for it to remain open.");
inline const QString ProgramTitle = QStringLiteral("Kelm Vantrel");

// What the compact panel shows.
struct CompactDisplay {
    QString runState; // lblOO
    QString modeText; // lblMode
    QString serial;   // lblSerial
    QString panelVersion, boardVersion;
    QString caption = WindowCaption;
    std::optional<ModeButton> programMode; // optSS / optPG selected
    std::optional<ModeButton> controlMode; // optRC .. optTO selected
    std::array<bool, ModeButtonCount> enabled{true, true, true, true, true, true, true};
    bool tempOnlyVisible = false;
};

// The main window's parts the configuration window reaches.
struct ConfigHooks {
    std::function<bool()> alarmShown;        // tmrAlarm runs
    std::function<void()> getAlarmCondition; // refreshes InStat
    std::function<double()> inStat;
    std::function<QString()> sessionName;
    std::function<void(bool)> busyCursor;
    std::function<void(bool restart)> startBusyTimer; // BusyTimer on; restart its count for "Programmable"
    std::function<void()> startKillTimer;             // tmrKillMe, 300 s
    std::function<void()> readPanelRegister;          // the Address Modify page's panel read, given at the gesture

    QStringList missing() const
    {
        return hooks::unset<ConfigHooks>({
            {"alarmShown", bool(alarmShown)}, {"getAlarmCondition", bool(getAlarmCondition)},
            {"inStat", bool(inStat)}, {"sessionName", bool(sessionName)},
            {"busyCursor", bool(busyCursor)}, {"startBusyTimer", bool(startBusyTimer)},
            {"startKillTimer", bool(startKillTimer)}, {"readPanelRegister", bool(readPanelRegister)}
        });
    }
};

// Whether the window that awaits a routine still stands, asked after each suspension.
using Stands = std::function<bool()>;

enum class ViewChange { None, OpenFull, CloseFull };

class ConfigController {
public:
    ConfigController(CommandChannel &channel, ControllerMemory &memory, UnitIdentifier &identifier,
                     ProgramState &state, LinkControl link, UnitRecord unit, Services &services, AuditLogger &audit,
                     ConfigHooks hooks);

    // Everything of loading that talks to the unit.
    void Load();
    // The same through the door given; false when the window went on the way.
    QCoro::Task<bool> load(Door door, Stands stands);
    // Run state, control mode and set-point mode into the display; leaves Timer1 on.
    void Get_Mode();
    QCoro::Task<bool> getMode(Door door, Stands stands);
    void StartUnit();
    void StopUnit();
    // Mouse-down on a mode button.
    void PressModeButton(ModeButton b);
    void BusyTimerTick();
    // tmrKillMe: true when the window is to close.
    bool KillTimerTick();

    // Double click on the serial number (or "#"): what the window is to do with its view.
    ViewChange ToggleFullView();
    // Opening the full view by OpenBD: no gesture, no pause, no auto-close timer.
    void OpenBD();

    void ReadSerialNumber();
    QCoro::Task<> readSerialNumber(Door door, Stands stands);
    static bool IsValidSerial(const QString &text);
    void WaitOneSecond();

    void AddAuditEntry();    // "Add AT Log Entry"
    void EraseAuditTrail();  // "Erase ATLog File"
    void EraseSettings();    // "RegErase"

    void unloaded(); // the window closes: polling runs again

    const CompactDisplay &display() const { return m_display; }
    void setModeButtonEnabled(ModeButton b, bool on) { m_display.enabled[static_cast<int>(b)] = on; }
    LoadingFlag IsLoading;
    bool IsBusy = false;
    int SerialClickCount = 0;
    bool BackDoor = false;
    int AuditEntryCount = 0;

    static QString commandOf(ModeButton b);

private:
    bool send(const QString &cmd);
    QCoro::Task<> shortPause(Door door);
    void busy(bool on);

    CommandChannel &m_channel;
    ControllerMemory &m_memory;
    UnitIdentifier &m_identifier;
    ProgramState &m_state;
    LinkControl m_link;
    UnitRecord m_unit; // the serial number after its write
    Services &m_sv;
    AuditLogger &m_audit;
    ConfigHooks m_hooks;
    CompactDisplay m_display;
};

} // namespace kv::conf
