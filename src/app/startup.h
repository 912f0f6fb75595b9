#pragma once
// The main window's start-up: the program-wide state prepared, the window shown, the link opened
// and tested, the unit identified, one cycle with the set-point table, the logging offer, the
// filter settings and the session name, then the sample clock. A failure from the grid colours
// to the logging offer ends it through the error path instead: serial port closed, polling
// stopped, the link LED dark red and, for a port that is missing or taken, the port window.
#include "link/linkcontrol.h"
#include "link/usersession.h"
#include "platform/hookset.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

struct ProgramState;
struct MainWindowState;
struct MainWindowSettings;
struct AcquisitionState;
struct Services;
class PollListKeeper;
class AuditLogger;
class SettingsIO;
class ControllerLink;
class CommandChannel;
class UnitIdentifier;
class LiveGraph;
class LinkUi;
class MenuItemTarget;

// The link test: "?AP", then when answered these seven once each, then "?AP" again.
inline const QStringList LinkTestQueries{
    QStringLiteral("?RP"), QStringLiteral("?WP"), QStringLiteral("?WO"), QStringLiteral("?WS"),
    QStringLiteral("?AO"), QStringLiteral("?AS"), QStringLiteral("?RS"),
};
inline const QString LoggingOfferQuestion = QStringLiteral("Would you like to start logging data from the Tavik now?");
inline const QString LoggingOfferTitle = QStringLiteral("New Session");
inline constexpr quint32 StartDarkColor = 0xBFBFBC;
inline constexpr quint32 StartLightColor = 0xEFEFF2;
inline constexpr int DefaultFilterNumPoints = 4;
inline constexpr double DefaultFilterTolerance = 3.0;
// A TCP connection completes while events run; the link test waits this long for it.
inline constexpr double TcpConnectSeconds = 3.0;
// The port setting before any port was chosen.
inline const QString NoPortChosen = QStringLiteral("0");

// What start-up does to the main window beyond its menu items and the link's LED and pointer.
class StartUpWindow {
public:
    virtual ~StartUpWindow() = default;
    // Check marks, place and fonts as LoadSettings left them in MainWindowSettings.
    virtual void applyLoadedSettings() = 0;
    virtual void DisableMenuItems() = 0;
    virtual void sizeNoteBox() = 0;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void hideCoordinates() = 0; // lblcoordinates
    virtual void showMainWindow() = 0;
    virtual void setPlotEnabled(bool on) = 0;
    virtual void focusPlot() = 0; // the graph takes the keys from here on
    virtual void unloadLoginWindow() = 0;
};

enum class StartUpOutcome {
    Completed,
    ErrorPath,   // the window is up but idle: polling stopped, the clock off
    Interrupted, // the program began to end while start-up waited
};

class StartUp {
public:
    struct Hooks {
        std::function<void()> initKeystream; // InitKeystream from the settings
        std::function<void()> MainTimer;     // one polling cycle
        std::function<void()> StartLogging;
        std::function<void()> LogOut;        // the login window's log-out
        // Starts the copy for the next unit, handing it the user named (empty: nobody).
        std::function<bool(const QString &)> startFurtherCopy;

        QStringList missing() const
        {
            return hooks::unset<Hooks>({{"initKeystream", bool(initKeystream)},
                                        {"MainTimer", bool(MainTimer)},
                                        {"StartLogging", bool(StartLogging)},
                                        {"LogOut", bool(LogOut)},
                                        {"startFurtherCopy", bool(startFurtherCopy)}});
        }
    };
    struct Parts {
        ProgramState &state;
        MainWindowState &main;
        MainWindowSettings &mainSettings;
        AcquisitionState &acq;
        Services &services;
        PollListKeeper &polls;
        AuditLogger &audit;
        SettingsIO &settingsIO;
        ControllerLink &link;
        LinkControl linkControl;
        UserSession user; // the rights words loaded from the settings
        ScheduleTimes schedule; // cleared at start
        CommandChannel &channel;
        UnitIdentifier &identifier;
        LiveGraph &graph;
        StartUpWindow &window;
        MenuItemTarget &items;
        LinkUi &linkUi;
        Hooks hooks;
    };
    explicit StartUp(const Parts &parts);

    StartUpOutcome run();
    // A unit chosen in the port window after start-up: the same link test, identification and
    // first cycle, and in one-instance-per-unit mode the next copy.
    void identifyChosenUnit();

    // Start-up is under way: it owns the clock until its last step.
    bool running() const { return m_running; }

    // Main window public members that start-up reads from the settings.
    bool AutoDryPoll = false;
    bool AutoName = false;
    // Why the error path ran; empty after a start-up without it.
    QString failure;

private:
    // Steps 7 to 21. False when the error path has to run; portFailed tells the port apart.
    StartUpOutcome runSteps();
    bool protectedBlock(bool &portFailed);
    void linkTest();
    void errorPath(bool portFailed);
    bool stopping() const;
    bool send(const QString &cmd);

    Parts m_p;
    bool m_running = false;
    bool m_choiceWaiting = false; // a choice made while start-up ran, not yet tested
};

} // namespace kv
