// Shows the main window with a plausible running state, so that a person can look at it.
// Options: --about, --name, --print open that dialog too; --info the information panel;
// --menu <name> drops a menu down.
#include "stateaccess.h"
#include "platform/appinfo.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "windows/formregistry.h"
#include "mainwindow/mainwindow.h"
#include "windows/mainwindowstate.h"
#include "link/linkinterfaces.h"
#include "link/logfilefacts.h"
#include "link/menuitems.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "mainwindow/statusicons.h"
#include "mainwindow/statuswidgets.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// A first live sample some time ago, for the status strip's start.
struct FirstLiveSample : kv::LiveSampleSource {
    double time = 0;
    // No live values are offered; only the time of the first sample is of use here.
    int liveCount(int) const override { return 0; }
    double liveValue(int, int) const override { return 0; }
    double liveTime(int, int) const override { return 0; }
    double firstLiveTime() const override { return time; }
};
} // namespace

// Fills the state by hand, builds the window on it, then sets through the window's own setters
// what the state does not supply. Options are independent of each other and can be combined.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kv::AppTitle));
    // Holds the settings file for this run only and is deleted at exit. It is declared before the
    // settings store, so it outlives it.
    QTemporaryDir dir;
    kv::SystemClock clock;
    kv::QtEventPump pump(clock);
    kv::QtSampleTimer timer1;
    kv::QtDialogs dialogs;
    kv::QtDesktop desktop;
    kv::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    kv::Services sv{clock, pump, timer1, dialogs, desktop, settings};
    kv::ProgramState st;
    kv::MainWindowState ms;
    kv::LogFileFacts files;
    FirstLiveSample samples;
    kv::FormRegistry forms;

    kv::test::writableLink(st).CommPort = QStringLiteral("3");
    kv::UnitRecord unit = kv::test::unitRecord(st);
    unit.setSerial(QStringLiteral("0802286"));
    unit.setProgramMode(QStringLiteral("Steady State"));
    unit.setControlMode(QStringLiteral("Rh Cascade Mode"));
    kv::test::writableUser(st).CurrentUser = QStringLiteral("operator");
    kv::test::writableUser(st).SessionExpires = clock.now();
    samples.time = clock.now() - 0.01;
    ms.SessionName = QStringLiteral("[Chamber 3]");

    // Built after all the objects it is given, and therefore destroyed before them. The samples
    // set below rely on the same order.
    kv::MainWindow w(st, kv::test::linkControl(st), ms, files, sv, forms);
    w.setLiveSamples(&samples);
    dialogs.setParent(&w);
    const char *labels[] = {"Air Temperature", "Relative Humidity", "Water Temperature", "Air Output",
                            "Water Set Point", "Water Output", "Dew Point", "Air Set Point"};
    // The bound must match the number of labels. The next loop gives the remaining slots an empty
    // name and turns them off.
    for (int i = 0; i < 8; ++i)
        w.setPollItem(i, QString::fromLatin1(labels[i]), true);
    for (int i = 8; i < kv::PollSlots; ++i)
        w.setPollItem(i, QString(), false);
    for (const kv::MenuItem n : {kv::menu::cmdQuickView, kv::menu::cmdUsers, kv::menu::cmdLogin})
        w.setItemVisible(n, true);
    w.setConnectCaption(QStringLiteral("Disconnect"));
    w.setLedColors(0x00FF00, 0x000080);
    w.setRunIcons(true, false);
    for (const kv::MenuItem n : {kv::menu::imgLOG, kv::menu::imgStopwatch, kv::menu::imgRO, kv::menu::imgAlarm, kv::menu::shpLT})
        w.setItemVisible(n, true);
    w.refreshCaption();
    w.pctplot()->setEnabled(true);
    w.setWindowState(Qt::WindowNoState);
    w.resize(1000, 700);
    w.show();
    w.LayoutMainWindow();

    const QStringList args = QApplication::arguments();
    if (args.contains(QStringLiteral("--about")))
        forms.showForm(kv::form::About);
    if (args.contains(QStringLiteral("--name")))
        forms.showForm(kv::form::Name);
    if (args.contains(QStringLiteral("--print")))
        forms.showForm(kv::form::Print);
    // Index 0 is the program itself, so a match lies above it, and -1 means the option is absent.
    // A "--menu" with no name after it is ignored.
    const int menuArg = args.indexOf(QStringLiteral("--menu"));
    if (menuArg > 0 && menuArg + 1 < args.size()) {
        // An unknown name and an item that has no menu each print a message, and the preview
        // carries on.
        const std::optional<kv::MenuItem> item = kv::menuItemNamed(args[menuArg + 1]);
        if (!item)
            std::fprintf(stderr, "--menu: the main window has no menu named \"%s\"\n", qPrintable(args[menuArg + 1]));
        else if (QMenu *m = w.menu(*item))
            QTimer::singleShot(300, &w, [&w, m] {
                // Delayed so that the event loop is running and the window is on screen before the
                // menu drops down. The timer is tied to the window and does not fire once that is
                // gone.
                w.menuBar()->setActiveAction(m->menuAction());
            });
        else
            std::fprintf(stderr, "--menu: %s is an item, not a menu\n", qPrintable(args[menuArg + 1]));
    }
    // Also waits for the event loop. At 200 ms it comes before the menu's 300, so with both
    // options the panel opens first.
    if (args.contains(QStringLiteral("--info")))
        QTimer::singleShot(200, &w, [&w] { w.QuickView(); });
    std::printf("shown\n");
    // Output to a pipe is held back in a buffer, so without the flush a waiting script would not
    // see the line while the window is open. It is printed before the delayed panel and menu
    // appear.
    std::fflush(stdout);
    return app.exec();
}
