#pragma once
// Closing the main window ends the program. The close request is guarded (the exit right, the
// operator's confirmation, an altered poll list); once accepted, the settings are saved, the log
// and the serial port closed, the other windows unloaded in a fixed order, and the event loops
// left. When the desktop session ends the program leaves at once and saves nothing.
#include "link/formnames.h"
#include "link/linkcontrol.h"
#include "platform/hookset.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

struct ProgramState;
struct LogFileState;
struct Services;
class PollListKeeper;
class ControllerLink;
class FormRegistry;

inline const QString ExitTitle = QStringLiteral("Kelm Vantrel Exit");
inline const QString ExitQuestion = QStringLiteral("Are you sure you want to exit?");
inline const QString AlteredPollListQuestion =
    QStringLiteral("The command line has been altered.  Would you like to save\r\n the changes for the next session?");
inline const QString SettingsNotSavedNotice = QStringLiteral("The settings could not be saved: ");
inline constexpr int SettingsNotSavedSeconds = 10;

// Why the main window is asked to close.
namespace UnloadMode {
inline constexpr int CloseBox = 0, ProgramCode = 1, SessionEnds = 2, TaskList = 3;
}

class Shutdown {
public:
    struct Hooks {
        // The main window's values into MainWindowSettings, then SaveSettings with an empty
        // name; the reason when the store could not be written, else "".
        std::function<QString()> saveSettings;
        std::function<void()> closeLogFile;
        std::function<void()> hideMainWindow;
        // Ends the process at once (the session ends).
        std::function<void()> terminateNow;
        // Leaves the event loops once everything is unloaded.
        std::function<void()> quit;
        // Waits, bounded, for mail still under way, then gives it up.
        std::function<void()> settleMail;
        // Closes the main window again: the exit question was answered Yes after its close
        // request had returned.
        std::function<void()> closeAgain;

        QStringList missing() const
        {
            return hooks::unset<Hooks>({{"saveSettings", bool(saveSettings)},
                                        {"closeLogFile", bool(closeLogFile)},
                                        {"hideMainWindow", bool(hideMainWindow)},
                                        {"terminateNow", bool(terminateNow)},
                                        {"quit", bool(quit)},
                                        {"settleMail", bool(settleMail)},
                                        {"closeAgain", bool(closeAgain)}});
        }
    };
    struct Parts {
        ProgramState &state;
        LogFileState &files;
        Services &services;
        PollListKeeper &polls;
        ControllerLink &link;
        LinkControl linkControl;
        FormRegistry &forms;
        Hooks hooks;
    };
    explicit Shutdown(const Parts &parts);
    ~Shutdown();
    Shutdown(const Shutdown &) = delete;
    Shutdown &operator=(const Shutdown &) = delete;

    // The close request; true refuses the close.
    bool QueryUnload(int unloadMode);
    // Runs once the close was accepted.
    void Unload();
    // Told to end rather than closed (SIGTERM, the desktop session's end): nothing is asked,
    // saved or waited for, but the log ends as every log does, recorded, before the process goes.
    void EndAtOnce();

    // Windows unloaded at the end, in this order (a window that is not open is skipped).
    static const std::vector<Form> &UnloadOrder();

    bool unloaded() const { return m_unloaded; }

private:
    void holdTheLink();
    void closeLogAndPort();

    // The exit question stands while the program goes on (a sequence under way, the clock): the
    // close request returns refused, and Yes closes the window again.
    bool confirmed(Services &sv);

    Parts m_p;
    bool m_unloaded = false;
    bool m_asking = false;    // the exit question stands
    bool m_confirmed = false; // answered Yes: the next close request goes on without asking
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kv
