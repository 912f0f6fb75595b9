#pragma once
// The program put together: the headless core (state, link, graph model, log files, polling
// loop) with the main window, the forms and their wiring around it, one adapter between them, and
// the start-up and the shutdown. Nothing here is global: a test builds a Program of its own on the
// services it chooses.
#include "core/programcore.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "windows/formregistry.h"
#include "windows/mainwindowstate.h"
#include "platform/paths.h"
#include "platform/sampletimer.h"
#include "platform/settingsstore.h"
#include "app/startup.h"

#include <functional>
#include <memory>

class QPrinter;

namespace kv {

class AdvancedSettingsWindow;
class CommandLineHub;
class GraphInteractionWiring;
class MainWindow;
class MainWindowAdapter;
class PlotWidget;
class PollingKeeper;
class PollListEditor;
class PollEditorHooks;
class Shutdown;

// The services of a real run.
struct SystemServices {
    SystemClock clock;
    QtEventPump pump{clock};
    QtSampleTimer timer1;
    QtDialogs dialogs;
    QtDesktop desktop;
    SettingsStore settings{settingsFilePath()};
    Services services{clock, pump, timer1, dialogs, desktop, settings};
};

inline const QString UserDatabaseLostNotice = QStringLiteral(
    "The user account file has become inaccessible.  The file password may have been changed or the file may be "
    "missing.");

// The program holds its core; the shell's parts are handed the parts of it they use.
class Program {
public:
    struct Options {
        // Ends the process at once, saving nothing (SIGTERM, the session's end). Default: ExitNow.
        std::function<void(int)> exitNow;
        // Leaves the event loops once the program has unloaded. Default: QCoreApplication::exit.
        std::function<void(int)> quit;
        // The login window comes first and a login starts the main window (the real program).
        // Off: start() logs in as an administrator, as tests and rigs expect.
        bool loginFirst = false;
        // A further copy's standard input (termination.h), handed to its login.
        QByteArray furtherCopyInput;
    };

    explicit Program(Services &services);
    Program(Services &services, Options options);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Logs in as the program does until user accounts exist (an administrator, nobody named; a
    // further copy of one-instance-per-unit mode stays logged out), runs the start-up and applies
    // the rights of the level it ends with. False when the program cannot go on.
    bool start();
    StartUpOutcome startUpOutcome() const { return m_outcome; }

    // SIGTERM: the program ends at once; the log it writes ends recorded, nothing else is saved.
    void terminateNow();
    // The desktop session ends.
    void sessionEnding();

    // The logged-in level's rights to the menus (the logged-out state for level -1).
    void applyUserRights();
    // That level's rights (0..3), or the logged-out state (-1).
    void applyUserRights(int level);
    // One polling cycle now, or queued for a widget handler that must not run it inside Qt.
    void runPollingCycle();
    void queuePollingCycle();

    // The core: its state and parts, for the wiring and for tests.
    ProgramCore &core() { return m_core; }
    Services &services() { return m_sv; }
    ProgramState &state() { return m_st; }

    // The shell's parts, for the wiring and for tests.
    // The user pages of a new advanced settings window, and its service mode: set by their owner.
    std::function<void(AdvancedSettingsWindow &)> fillBackdoorUserPages, backdoorServiceModeShown;
    MainWindowState &mainState() { return m_ms; }
    FormRegistry &forms() { return m_forms; }
    CommandLineHub &commandLine() { return *m_cmdLine; }
    MainWindow &window() { return *m_window; }
    PlotWidget &plot() { return *m_plot; }
    StartUp &startUp() { return *m_startUp; }
    Shutdown &shutdown() { return *m_shutdown; }
    // Null until the window's graph interaction is wired.
    GraphInteractionWiring *graphInteraction() { return m_graphInteraction.get(); }
    MainWindowAdapter &adapter() { return *m_adapter; }

    // MainWindowSettings from the window before a save; into the window after a load (the
    // window's place only from the store).
    void collectWindowSettings();
    void applyWindowSettings(bool withPlacement = true);
    // The live scroll bar widget in step with the graph's model of it.
    void syncLiveBar();
    // SaveSettings for the graph-settings file (a name) or the store (empty); "" or the reason.
    QString saveSettings(const QString &fileName);
    QString loadSettings(const QString &fileName);

private:
    void build();
    void prepareToolWindows();
    void registerCommandLineForms();
    void registerLogMailForms();
    void registerOperatorForms();
    void registerAdvancedForms();
    void registerSecurityForms();
    void registerProgramWindowForms();
    void registerGraphInteractionForms();
    void registerGraphDialogsForms();
    void registerConfigurationForms();
    void registerLogToolForms();
    // A printer for an entry of the printer choice; for "PDF file" the operator names the file.
    // Null when the operator gave up.
    std::unique_ptr<QPrinter> printerFor(const QString &entry);
    // userDatabaseMade: the user database was missing and has just been made.
    bool startAtLogin(bool userDatabaseMade);
    bool runMainStartUp();
    void connectWindow();
    void logOut();
    // Runs a menu item's action only while somebody is logged in and the item is still enabled.
    void runIfStillAllowed(MenuItem item, const std::function<void()> &action);

    ProgramCore m_core; // first in, last out: every part of the shell is built on it
    // What the shell itself uses of the core throughout.
    Services &m_sv;
    ProgramState &m_st;
    MainWindowSettings &m_mainSettings;
    AcquisitionState &m_acq;
    LogFileState &m_files;

    Options m_opt;

    MainWindowState m_ms;
    FormRegistry m_forms;

    std::unique_ptr<MainWindow> m_window;
    PollingKeeper *m_pollingKeeper = nullptr; // a child of the main window
    // Between the main window and the link: the command-line window's lines and log file.
    std::unique_ptr<CommandLineHub> m_cmdLine;
    PlotWidget *m_plot = nullptr; // owned by the window
    std::unique_ptr<MainWindowAdapter> m_adapter;
    std::unique_ptr<StartUp> m_startUp;
    std::unique_ptr<Shutdown> m_shutdown;
    std::unique_ptr<PollEditorHooks> m_pollHooks;
    std::unique_ptr<PollListEditor> m_pollEditor;
    StartUpOutcome m_outcome = StartUpOutcome::Interrupted;
    std::shared_ptr<struct SecurityWiring> m_security;
    std::shared_ptr<GraphInteractionWiring> m_graphInteraction;
    // Before exit and log-out: waits, bounded, for mail under way, then gives it up.
    std::function<void()> m_settleMail;
};

} // namespace kv
