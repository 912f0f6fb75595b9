/*
 * Drives a real main window, and the small dialogs opened from it, through menu actions, simulated
 * clicks and direct events, then checks what the operator would see and what reached the recording
 * peers and audit log. WindowRig supplies a shown, laid-out window on top of the common Rig; the
 * two printer tests use a bare Rig because the print dialog needs no main window. Tests write to
 * the shared state behind the window and then call the matching refresh, such as DoForm1Strings or
 * LayoutMainWindow, before reading the result. Closed dialogs go away through deferred deletion,
 * so posted delete events are flushed before a test asks whether a form is still loaded.
 */
#include "operatorhands.h"
#include "deadlines.h"
#include "stateaccess.h"
#include "mainwindowrig.h"
#include "waits.h"

#include "mainwindow/aboutdialog.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/menucatalog.h"
#include "windows/printdialog.h"
#include "mainwindow/statuswidgets.h"
#include "link/userrights.h"

#include <QAction>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Member order matters here. The Rig base and the two recorders are built before the window and
// destroyed after it, so the references and pointers the window receives stay valid for its whole
// life.
struct WindowRig : Rig {
    RecordingPeers peers;
    RecordingAudit audit;
    MainWindow w{st, test::linkControl(st), ms, files, sv, forms};
    // The samples, peers and audit logger are attached before the window is shown, so the first
    // layout and paint already find them. The exposure check uses EXPECT because gtest's fatal
    // assertions return from the function, which a constructor does not allow; on a timeout the
    // failure is recorded and the test body still runs.
    WindowRig()
    {
        w.setLiveSamples(&samples);
        w.setPeers(&peers);
        w.setAuditLogger(&audit);
        // Clears any maximised or minimised state first, so that the 800 by 600 asked for next is
        // the size that applies.
        w.setWindowState(Qt::WindowNoState);
        w.resize(800, 600);
        w.show();
        // Let the platform settle the window's size before a test measures anything.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w, kv::test::deadlineMs(5000)));
        QCoreApplication::processEvents();
        // Lays the window out once more now that pending resize events have been handled, so that
        // positions read by a test belong to the settled size.
        w.LayoutMainWindow();
    }
    // Flushes deferred deletions while the window and the rig are still whole. Widgets closed by a
    // test would otherwise be destroyed later, after the objects they refer to.
    ~WindowRig()
    {
        w.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Dereferences the action unchecked, so it is meant for items that have a menu action.
    QString text(MenuItem item) const { return w.action(item)->text(); }
};

// The menu tree as the operator sees it. v: visible, e: enabled, c: checked.
struct MenuRow {
    // The name is both the key for the lookup and the expected object name. An empty parent means
    // the entry sits on the menu bar itself. An ampersand in a caption marks the mnemonic letter
    // and is part of the compared text.
    const char *parent, *name, *caption, *shortcut;
    bool v, e, c;
};

// Visible and enabled are separate expectations: cmdsset is hidden yet enabled, while cmdLogin is
// hidden and disabled. The mnupv rows pick out a few poll slots, of which 0, 20 and 21 start
// visible and 1 and 19 start hidden. Row order is not compared by the loop that reads this table.
const MenuRow kMenuTree[] = {
    {"", "mnuFile", "&File", "", true, true, false},
    {"mnuFile", "cmdsave", "&Log to File", "Ctrl+S", true, true, false},
    {"mnuFile", "cmdOpen", "&Open File", "Ctrl+O", true, true, false},
    {"mnuFile", "cmdRetroLog", "&Backup Screen Data", "Ctrl+B", true, true, false},
    {"mnuFile", "cmdAutoGen", "&Auto-Generate Files", "F8", true, true, false},
    {"mnuFile", "cmdclose", "&Close File", "Ctrl+X", true, true, false},
    {"mnuFile", "mnudash2", "", "", false, true, false},
    {"mnuFile", "cmdsset", "&Save Settings", "", false, true, false},
    {"mnuFile", "cmdoset", "Ope&n Settings", "", false, true, false},
    {"mnuFile", "dashing", "", "", true, true, false},
    {"mnuFile", "cmdName", "&Name Session", "Ctrl+N", true, true, false},
    {"mnuFile", "cmdNewSession", "Open Ne&w Session", "Ctrl+W", true, true, false},
    {"mnuFile", "cmdprompt", "Prompt to log at startup", "", false, false, false},
    {"mnuFile", "cmdprint", "&Print", "Ctrl+P", true, true, false},
    {"mnuFile", "mnudash1", "", "", true, true, false},
    {"mnuFile", "cmdexit", "&Exit", "", true, true, false},
    {"", "mnuConfigure", "&Configure", "", true, true, false},
    {"mnuConfigure", "cmdPort", "Communication &Port", "", true, true, false},
    {"mnuConfigure", "cmdConnect", "&Connect", "F4", true, true, false},
    {"mnuConfigure", "cmdPollx", "Poll for Auxiliary", "", false, true, false},
    {"mnuConfigure", "cmdPoll", "Poll For Alarm", "", false, true, true},
    {"mnuConfigure", "cmdPollDry", "Poll For Dryer", "", false, true, false},
    {"mnuConfigure", "mnudash4", "", "", true, true, false},
    {"mnuConfigure", "cmdUnits", "Temperature Units", "", true, true, false},
    {"cmdUnits", "cmdCelsius", "Celsius", "", true, true, true},
    {"cmdUnits", "cmdFahrenheit", "Fahrenheit", "", true, true, false},
    {"mnuConfigure", "mnudash5", "", "", true, true, false},
    {"mnuConfigure", "cmdCmdLine", "Command &Line", "F12", true, true, false},
    {"mnuConfigure", "cmdTavik", "&Tavik", "F7", true, true, false},
    {"mnuConfigure", "cmdAlarm", "&Alarm", "Ctrl+A", true, true, false},
    {"mnuConfigure", "mnudash6", "", "", true, true, false},
    {"mnuConfigure", "cmdAdvancedConfig", "A&dvanced Settings", "Alt+Backspace", true, true, false},
    {"mnuConfigure", "cmdUsers", "Se&curity", "", false, false, false},
    {"mnuConfigure", "cmdLogin", "Lo&gin", "F6", false, false, false},
    {"", "mnuView", "&View", "", true, true, false},
    {"mnuView", "cmdsetpoints", "&Current Data", "Ctrl+D", true, true, false},
    {"mnuView", "cmdLogView", "&Source Data", "", true, true, false},
    {"mnuView", "cmdATLog", "&Audit Trail Log", "", false, false, false},
    {"mnuView", "cmdtune", "&Tune", "F5", true, true, false},
    {"mnuView", "cmdAutoTune", "&Auto-tune", "", false, false, false},
    {"mnuView", "cmdProgram", "&Program", "F3", true, true, false},
    {"mnuView", "mnudash3", "", "", true, true, false},
    {"mnuView", "cmdCommandLine", "Co&mmand Line <#>", "", true, true, false},
    {"mnuView", "cmdlinedash", "", "", true, true, false},
    {"mnuView", "mnuLarge", "&Large Display", "", true, true, false},
    {"mnuLarge", "cmdThick", "&Heavy Lines", "Ctrl+H", true, true, false},
    {"mnuLarge", "cmdLargeAR", "&Large Variable Display", "Ctrl+R", true, true, false},
    {"mnuView", "cmdSamples", "S&how Samples", "", true, true, false},
    {"mnuView", "cmdQuickView", "Quick View <q>", "", false, false, false},
    {"mnuView", "mnudash7", "", "", true, true, false},
    {"mnuView", "cmdlegend", "Le&gend", "Ctrl+L", true, true, false},
    {"", "mnuGraph", "&Graph", "", true, true, false},
    {"mnuGraph", "cmdall", "All &Variables <space>", "", true, true, false},
    {"mnuGraph", "line", "", "", true, true, false},
    {"mnuGraph", "mnupv(0)", "", "", true, true, false},
    {"mnuGraph", "mnupv(1)", "", "", false, true, false},
    {"mnuGraph", "mnupv(19)", "", "", false, true, false},
    {"mnuGraph", "mnupv(20)", "", "", true, true, false},
    {"mnuGraph", "mnupv(21)", "", "", true, true, false},
    {"mnuGraph", "Bar", "", "", true, true, false},
    {"mnuGraph", "cmdclear", "&Clear All", "Shift+Del", true, true, false},
    {"mnuGraph", "mnudash8", "", "", true, true, false},
    {"mnuGraph", "cmdAddNote", "Add Note", "", true, true, false},
    {"mnuGraph", "mnuZoom", "&Zoom", "", true, true, false},
    {"mnuZoom", "cmdZoomIn", "Zoom In  <+>", "", true, true, false},
    {"mnuZoom", "cmdZoomOut", "Zoom Out <->", "", true, true, false},
    {"mnuGraph", "cmdproperties", "&Properties...", "F2", true, true, false},
    {"", "mnuHelp", "&Help", "", true, true, false},
    {"mnuHelp", "cmdHelp", "&Help", "F1", true, true, false},
    {"mnuHelp", "cmdabout", "&About...", "", true, true, false},
    {"", "mnuNote", "Note", "", false, true, false},
    {"mnuNote", "cmdDelNote", "&Delete Note", "", true, true, false},
    {"mnuNote", "cmdDelAll", "Delete &All Notes", "", true, true, false},
};

} // namespace

// Walks the table and compares each row with the live action, then checks order separately,
// because the parent check is only one of membership. A name that cannot be resolved stops the
// test, since the lines after it dereference the result.
TEST(MainWindowMenus, EveryItemAsDesigned)
{
    WindowRig r;
    EXPECT_EQ(r.w.objectName(), formName(form::Main));
    for (const MenuRow &row : kMenuTree) {
        const QString name = QString::fromLatin1(row.name);
        const std::optional<MenuItem> item = menuItemNamed(name);
        ASSERT_TRUE(item) << row.name;
        QAction *a = r.w.action(*item);
        ASSERT_TRUE(a) << row.name;
        EXPECT_EQ(a->objectName(), name);
        EXPECT_EQ(a->text(), QString::fromLatin1(row.caption)) << row.name;
        // An empty shortcut string gives an empty key sequence, so rows without a shortcut also
        // prove that none was assigned.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut))) << row.name;
        EXPECT_EQ(a->isVisible(), row.v) << row.name;
        // Enabled is asked of the window, whereas visibility and the check mark are read from the
        // action itself.
        EXPECT_EQ(r.w.isItemEnabled(*item), row.e) << row.name;
        EXPECT_EQ(a->isChecked(), row.c) << row.name;
        const std::optional<MenuItem> parent = menuItemNamed(QLatin1String(row.parent));
        // The parent is unwrapped only for nested rows, as the condition skips value() when the
        // parent string is empty. A misspelt parent name makes value() throw, which gtest reports
        // as a failure of this test.
        const QList<QAction *> siblings = !*row.parent ? r.w.menuBar()->actions() : r.w.menu(parent.value())->actions();
        EXPECT_TRUE(siblings.contains(a)) << row.name << " not under " << row.parent;
    }
    // Order of the menu bar and of one menu, as the operator reads them.
    QStringList top;
    for (QAction *a : r.w.menuBar()->actions())
        top << a->objectName();
    EXPECT_EQ(top, QStringList({"mnuFile", "mnuConfigure", "mnuView", "mnuGraph", "mnuHelp", "mnuNote"}));
    QStringList zoom;
    for (QAction *a : r.w.menu(menu::mnuZoom)->actions())
        zoom << a->objectName();
    EXPECT_EQ(zoom, QStringList({"cmdZoomIn", "cmdZoomOut"}));
    // The table samples five slots; this loop covers the whole range, because any slot may be
    // filled from the poll list and must then be able to carry a check mark.
    for (int i = 0; i < PollSlots; ++i)
        EXPECT_TRUE(r.w.action(pollItemName(i))->isCheckable()) << i;
}

TEST(MainWindowMenus, ItemsForRightsAndPollList)
{
    WindowRig r;
    // One call serves different kinds of item: for a menu the effect shows on its menuAction, for
    // a status icon on the widget, and isItemEnabled answers for both.
    r.w.setItemEnabled(menu::mnuFile, false);
    EXPECT_FALSE(r.w.menu(menu::mnuFile)->menuAction()->isEnabled());
    r.w.setItemEnabled(menu::imgON, false);
    EXPECT_FALSE(r.w.icon(menu::imgON)->isEnabled());
    EXPECT_FALSE(r.w.isItemEnabled(menu::imgON));

    // Filling a slot both names it and makes it visible, so no separate setItemVisible call is
    // needed.
    r.w.setPollItem(3, QStringLiteral("Air Output"), true);
    EXPECT_EQ(r.text(pollItemName(3)), QStringLiteral("Air Output"));
    EXPECT_TRUE(r.w.isItemVisible(pollItemName(3)));
    r.w.setConnectCaption(QStringLiteral("Disconnect"));
    EXPECT_EQ(r.text(menu::cmdConnect), QStringLiteral("Disconnect"));
    // The first flag belongs to imgON and the second to imgOFF, so (false, true) leaves just the
    // standby icon showing.
    r.w.setRunIcons(false, true);
    EXPECT_TRUE(r.w.icon(menu::imgON)->isHidden());
    EXPECT_FALSE(r.w.icon(menu::imgOFF)->isHidden());
}

TEST(MainWindowMenus, UserRightsReachEveryItem)
{
    WindowRig r;
    // Each item named in the rights table must exist in this window; a row without a counterpart
    // would be a right with nothing to act on.
    for (const RightsItem &row : MainWindowRightsTable())
        EXPECT_TRUE(r.w.hasItem(row.item)) << row.item.name().toStdString();

    // Has to come before the first ApplyUserRights, which is handed the same user session.
    LoadUserAccess(r.settings, test::userSession(r.st)); // the default words
    RightsContext ctx;
    struct Case {
        int level;
        bool file, configure, security, exit;
    };
    // Rights grow with the level. Level 0 keeps Configure but loses File and Exit, level 1 gains
    // both, and level 2 adds Security. The run icon needs level 3 and the poll items need level 1,
    // which the last two checks in the loop work out from the level itself.
    const Case cases[] = {{0, false, true, false, false}, {1, true, true, false, true},
                          {2, true, true, true, true}, {3, true, true, true, true}};
    // The levels run upward on one window, so each pass must also switch on what the pass before
    // had left off.
    for (const Case &c : cases) {
        ApplyUserRights(c.level, test::userSession(r.st), ctx, r.w.actionTarget(), r.forms);
        EXPECT_EQ(r.w.isItemEnabled(menu::mnuFile), c.file) << c.level;
        EXPECT_EQ(r.w.isItemEnabled(menu::mnuConfigure), c.configure) << c.level;
        EXPECT_EQ(r.w.isItemEnabled(menu::cmdUsers), c.security) << c.level;
        EXPECT_EQ(r.w.isItemEnabled(menu::cmdexit), c.exit) << c.level;
        EXPECT_EQ(r.w.isItemEnabled(menu::imgON), c.level == 3) << c.level;
        EXPECT_EQ(r.w.isItemEnabled(pollItemName(0)), c.level > 0) << c.level;
    }
    int logins = 0;
    // Stands in for the login window and counts how often it is created. The factory refers to a
    // local counter that is destroyed before the rig, so it must not be run once the test body has
    // ended.
    r.forms.registerForm(form::Login, [&logins] {
        ++logins;
        return new QWidget;
    });
    // Level -1 means nobody is logged in: the menus and run icons are all disabled and the login
    // form is opened, exactly once.
    ApplyUserRights(-1, test::userSession(r.st), ctx, r.w.actionTarget(), r.forms);
    for (const MenuItem n : {menu::mnuFile, menu::mnuConfigure, menu::mnuView, menu::mnuGraph, menu::mnuHelp, menu::mnuNote, menu::imgON, menu::imgOFF})
        EXPECT_FALSE(r.w.isItemEnabled(n)) << n.name().toStdString();
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(r.forms.form(form::Login)->isVisible());
    r.forms.unloadForm(form::Login);
}

TEST(MainWindowMenus, ChoosingAnItemRunsItsCommand)
{
    WindowRig r;
    // The table has Celsius checked at the start, so choosing Fahrenheit must move the mark, not
    // just add one. The choice also leaves a single audit entry.
    r.w.action(menu::cmdFahrenheit)->trigger();
    EXPECT_TRUE(r.w.fahrenheitChecked());
    EXPECT_FALSE(r.w.isItemChecked(menu::cmdCelsius));
    EXPECT_EQ(r.audit.entries, QStringList({"Fahrenheit units selected."}));
    // Choosing the checked item again keeps it checked.
    r.w.action(menu::cmdFahrenheit)->trigger();
    // A checkable action on its own would flip back to unchecked on the second trigger; a choice
    // between units must not end with neither selected.
    EXPECT_TRUE(r.w.fahrenheitChecked());
    // Heavy Lines is an independent switch that starts unchecked, so a single trigger turns it on.
    r.w.action(menu::cmdThick)->trigger();
    EXPECT_TRUE(r.w.isItemChecked(menu::cmdThick));

    r.w.action(menu::cmdabout)->trigger();
    EXPECT_TRUE(r.forms.IsFormLoaded(form::About));
    // Windows of other parts are not there yet: their items open nothing.
    r.w.action(menu::cmdPort)->trigger();
    EXPECT_FALSE(r.forms.IsFormLoaded(form::Port));
}

// Read-only mode hides these items instead of greying them, and RestoreMenuItems must bring all
// four back. Current Data stays visible, as it is not among the hidden ones.
TEST(MainWindowMenus, ReadOnlyHidesFourItems)
{
    WindowRig r;
    r.w.DisableMenuItems();
    for (const MenuItem n : {menu::cmdLogView, menu::cmdAdvancedConfig, menu::cmdTavik, menu::cmdAlarm})
        EXPECT_FALSE(r.w.action(n)->isVisible()) << n.name().toStdString();
    EXPECT_TRUE(r.w.action(menu::cmdsetpoints)->isVisible());
    r.w.RestoreMenuItems();
    for (const MenuItem n : {menu::cmdLogView, menu::cmdAdvancedConfig, menu::cmdTavik, menu::cmdAlarm})
        EXPECT_TRUE(r.w.action(n)->isVisible()) << n.name().toStdString();

    // A click on the read-only icon is the operator's switch; the icon shows only while read-only
    // mode is on, so the click switches it off.
    test::writableLink(r.st).ReadOnlyMode = true;
    // Setting the flag directly changes neither the menus nor the icon, so both are brought into
    // line by hand before the click. The icon has to be visible to receive it.
    r.w.DisableMenuItems();
    r.w.setItemVisible(menu::imgRO, true);
    hands::clickAt(r.w.icon(menu::imgRO), Qt::LeftButton);
    EXPECT_FALSE(r.st.link.ReadOnlyMode);
    // The click does more than clear the flag; it also restores the hidden menu items.
    EXPECT_TRUE(r.w.action(menu::cmdTavik)->isVisible());
}

// Both ways out ask the peers before the window goes, and a refusal keeps it open. The recorded
// modes tell the routes apart: 1 for the Exit command, which was refused, then 0 for the close
// box.
TEST(MainWindowMenus, ExitAsksThePeersFirst)
{
    WindowRig r;
    r.peers.refuseClose = true;
    r.w.action(menu::cmdexit)->trigger();
    EXPECT_TRUE(r.w.isVisible());
    r.peers.refuseClose = false;
    hands::closeBox(&r.w); // the close box
    EXPECT_FALSE(r.w.isVisible());
    EXPECT_EQ(r.peers.unloadModes, QList<int>({1, 0}));
}

// ---- Layout and strip --------------------------------------------------------------------

TEST(MainWindowLayout, PlotAboveTheStatusRow)
{
    WindowRig r;
    QWidget *plot = r.w.pctplot();
    EXPECT_EQ(plot->objectName(), QStringLiteral("pctplot"));
    // The scroll bar's preferred height is the unit of this layout: the plot gives up one such
    // height at first and a second when the live bar appears. With a surface of 580 and a bar of
    // 16 the plot would be 564 high, then 548.
    const int bar = r.w.hsbfile()->sizeHint().height();
    EXPECT_EQ(plot->geometry().top(), 0);
    EXPECT_EQ(plot->width(), r.w.surface()->width());
    EXPECT_EQ(plot->height(), r.w.surface()->height() - bar);
    const int rowTop = r.w.lblconnect()->geometry().top();
    // QRect::bottom() is top + height - 1, so this lets the row touch the plot but not overlap it.
    EXPECT_GE(rowTop, plot->geometry().bottom());
    // Icons left to right: LED, run, log, low temperature, alarm, stopwatch, read-only.
    int x = r.w.findChild<QWidget *>(QStringLiteral("shpled"))->x();
    // Each icon must start strictly to the right of the one before, with the LED as the starting
    // point, and share the top of the connection label.
    for (const MenuItem n : {menu::imgON, menu::imgLOG, menu::shpLT, menu::imgAlarm, menu::imgStopwatch, menu::imgRO}) {
        StatusIcon *i = r.w.icon(n);
        EXPECT_GT(i->x(), x) << n.name().toStdString();
        EXPECT_EQ(i->y(), rowTop) << n.name().toStdString();
        x = i->x();
    }
    // The running and standby icons occupy the same spot, so switching between them does not move
    // the row.
    EXPECT_EQ(r.w.icon(menu::imgOFF)->pos(), r.w.icon(menu::imgON)->pos());

    // The live bar takes its height from the plot.
    r.w.hsbLive()->show();
    // Showing the bar does not by itself place it; the layout call makes room and positions it.
    r.w.LayoutMainWindow();
    EXPECT_EQ(plot->height(), r.w.surface()->height() - 2 * bar);
    EXPECT_EQ(r.w.hsbLive()->geometry().top(), plot->geometry().bottom() + 1);
    // The live and the file scroll bar share one rectangle, directly under the plot.
    EXPECT_EQ(r.w.hsbLive()->geometry(), r.w.hsbfile()->geometry());
    // Layout ends by telling the peers to scroll, after the new sizes are in place.
    EXPECT_EQ(r.peers.calls.last(), QStringLiteral("ScrollLiveView"));
}

TEST(MainWindowLayout, StripShowsScaleAndPort)
{
    WindowRig r;
    test::writableLink(r.st).CommPort = QStringLiteral("3");
    // The strip is rebuilt on request, so a change to the port or the scale shows only after this
    // call.
    r.w.DoForm1Strings();
    EXPECT_EQ(r.ms.ScaleText,
              QStringLiteral("Sample Rate:  0 min 10 s    Time/Division:  0 h 1 min    Timeline:  0 d 0 h 20 min    "));
    QStringList pieces;
    for (const StripPiece &p : r.w.surface()->strip())
        pieces << p.text;
    // Label and value are separate pieces, so the port takes two of them, at positions 6 and 7.
    EXPECT_EQ(pieces.mid(6, 2), QStringList({"Port: ", "3"}));
    EXPECT_GE(r.w.surface()->strip().front().x, r.w.geometryTwips()->stripLeft);

    // Each value has its own unit: 60 seconds becomes 1 min 0 s, a division of 2 hours becomes 2 h
    // 0 min, and a timeline of 24 hours becomes 1 d 0 h 0 min.
    writableScale(r.st).SampleTime = 60;
    writableScale(r.st).TimeLine = 24;
    writableScale(r.st).TimeDivision = 2;
    // Times are day counts with the time of day as the fraction: 46088 is 7 March 2026 and .5 is
    // noon.
    r.samples.time = 46088.5;
    r.w.DoForm1Strings();
    EXPECT_EQ(r.ms.ScaleText,
              QStringLiteral("Sample Rate:  1 min 0 s    Time/Division:  2 h 0 min    Timeline:  1 d 0 h 0 min    "));
    EXPECT_EQ(r.ms.StartText, QStringLiteral("3/7/26 12:00:00 PM"));
    pieces.clear();
    for (const StripPiece &p : r.w.surface()->strip())
        pieces << p.text;
    EXPECT_TRUE(pieces.contains(QStringLiteral("Start:  ")));

    // A file in view shows its own start.
    r.files.FileOpen = true;
    // Eight days before 7 March is 27 February. The value has no fraction, so the text shows the
    // date alone. The sample time set earlier is still there, which proves that the open file
    // takes precedence.
    r.ms.DataStartTime = 46080.0;
    r.w.DoForm1Strings();
    EXPECT_EQ(r.ms.StartText, QStringLiteral("2/27/26"));
}

TEST(MainWindowLayout, MinimisedWindowKeepsItsPlacesButRedraws)
{
    WindowRig r;
    const QRect plot = r.w.pctplot()->geometry();
    // Forgets the calls made while the window was being built, so the redraw found below must come
    // from the layout of the minimised window.
    r.peers.calls.clear();
    r.w.showMinimized();
    r.w.LayoutMainWindow();
    EXPECT_EQ(r.w.pctplot()->geometry(), plot);
    EXPECT_TRUE(r.peers.calls.contains(QStringLiteral("DrawLiveGraph")));
}

TEST(MainWindowLayout, PlotWidgetTakesThePlaceholdersPlace)
{
    WindowRig r;
    // Created without a parent; setPlotWidget puts it into the window in the placeholder's
    // position and under the placeholder's object name, so lookups by name keep working.
    auto *graph = new QWidget;
    r.w.setPlotWidget(graph);
    EXPECT_EQ(r.w.pctplot(), graph);
    EXPECT_EQ(graph->objectName(), QStringLiteral("pctplot"));
    // The information panel and the note editor are children of the plot, so they have to move to
    // the new widget. The panel must stay hidden through the move.
    EXPECT_EQ(r.w.lblInfo()->parentWidget(), graph);
    EXPECT_EQ(r.w.rtbNote()->parentWidget(), graph);
    EXPECT_TRUE(r.w.lblInfo()->isHidden());
    EXPECT_EQ(graph->width(), r.w.surface()->width());
    EXPECT_GT(r.w.plotFonts().FormHeight, 0);
    // The font size may be unset, so its presence is asserted before it is dereferenced. The new
    // widget takes over that size.
    ASSERT_TRUE(r.w.plotFontSize());
    EXPECT_DOUBLE_EQ(graph->font().pointSizeF(), *r.w.plotFontSize());
}

// ---- Status row --------------------------------------------------------------------------

TEST(MainWindowStatus, ClickInTheRowTogglesTheInformationPanel)
{
    WindowRig r;
    test::writableUnit(r.st).UnitSN = QStringLiteral("0802286");
    test::writableUser(r.st).CurrentUser = QStringLiteral("ann");
    test::writableLink(r.st).CommPort = QStringLiteral("3");
    // This geometry is in twips, 1440 to the inch, so the 15 subtracted in the next call is one
    // pixel at 96 dpi. The clicks further down use pixels.
    const double rowTop = r.w.geometryTwips()->connect.top;

    r.w.ClickStatusArea(Qt::LeftButton, {}, 0, rowTop - 15); // above the row
    EXPECT_TRUE(r.w.lblInfo()->isHidden());
    hands::clickAt(r.w.icon(menu::imgOFF), Qt::LeftButton); // an icon keeps its press
    EXPECT_TRUE(r.w.lblInfo()->isHidden());

    // A point near the right edge, clear of the icons, at the height of the connection label. The
    // same point later closes the panel.
    const QPoint inRow(r.w.surface()->width() - 5, r.w.lblconnect()->geometry().center().y());
    hands::clickAt(r.w.surface(), Qt::LeftButton, {}, inRow);
    QLabel *info = r.w.lblInfo();
    ASSERT_FALSE(info->isHidden());
    EXPECT_TRUE(info->text().startsWith(QStringLiteral(" Unit SN: 0802286\n  User: ann\n")));
    EXPECT_TRUE(info->text().contains(QStringLiteral("  Communicating on COM 3")));
    // The press returns at once, and the panel unrolls afterwards, a step at a time.
    const int fullHeight = 5 * QFontMetrics(info->font()).height();
    EXPECT_LT(info->height(), fullHeight) << "the press waited for the panel to unroll";
    ASSERT_TRUE(waitFor([&] { return info->height() >= fullHeight; })) << "the panel never unrolled";
    // It has unrolled upward and now rests on the plot's bottom line.
    const int bottomLine = int(101.0 / 105.0 * r.w.pctplot()->height());
    EXPECT_NEAR(info->geometry().bottom() + 1, bottomLine, 1);
    EXPECT_GE(info->height(), 5 * QFontMetrics(info->font()).height());
    EXPECT_GT(info->width(), QFontMetrics(info->font()).horizontalAdvance(QStringLiteral("  Logged in: ")));

    hands::clickAt(r.w.surface(), Qt::LeftButton, {}, inRow);
    EXPECT_TRUE(info->isHidden());

    // Not within two seconds after the first live sample.
    r.samples.time = r.clock.now() - 1.0 / 86400;
    r.w.QuickView();
    EXPECT_TRUE(info->isHidden());
}

TEST(MainWindowStatus, LedTooltipFollowsTheColour)
{
    WindowRig r;
    test::writableLink(r.st).CommPort = QStringLiteral("4");
    QLabel *label = r.w.lblconnect();
    EXPECT_EQ(label->toolTip(), QStringLiteral("Communication Status"));
    // Sends the tooltip event directly, which avoids waiting for the hover delay. The label
    // refreshes its text while handling the event, so the text is read afterwards.
    const auto hover = [label] {
        QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(label, &e);
        return label->toolTip();
    };
    EXPECT_EQ(hover(), QStringLiteral("Attempting connection on COM 4")); // designed red
    // Red sits in the lowest byte of these colours: 0xFF00 is green and 0x00FFFF is yellow. Both
    // count as communicating, bright red 0xFF means a connection attempt, and the dark red 0x80
    // below means no communication.
    r.w.setLedColors(0xFF00, 0x80);
    EXPECT_EQ(hover(), QStringLiteral("Communicating on COM 4"));
    r.w.setLedColors(0x00FFFF, 0x80);
    EXPECT_EQ(hover(), QStringLiteral("Communicating on COM 4"));
    r.w.setLedColors(0x80, 0x80);
    EXPECT_EQ(hover(), QStringLiteral("Not communicating with Tavik"));
}

TEST(MainWindowStatus, AlarmIconBlinksUntilPointedAt)
{
    WindowRig r;
    StatusIcon *alarm = r.w.icon(menu::imgAlarm);
    EXPECT_TRUE(alarm->isHidden());
    r.w.timers().tmrAlarm().start();
    EXPECT_EQ(r.w.timers().tmrAlarm().interval(), 300);
    // Ticks are called by hand so the test need not wait 300 ms for each. No events are processed
    // between start and the last tick; a wait added here could let the real timer fire and flip
    // the expected state.
    r.w.timers().onAlarmTick();
    EXPECT_FALSE(alarm->isHidden());
    r.w.timers().onAlarmTick();
    EXPECT_TRUE(alarm->isHidden());

    // The tick before has just hidden the icon. Pointing at it must stop the blinking and also
    // show it again, or the operator would be left with no alarm icon at all.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(alarm, &enter);
    EXPECT_FALSE(r.w.timers().tmrAlarm().isActive());
    EXPECT_FALSE(alarm->isHidden());
    EXPECT_EQ(alarm->toolTip(), QStringLiteral("Alarm Set"));

    int clicks = 0;
    QObject::connect(&r.w, &MainWindow::imgAlarmClicked, [&clicks] { ++clicks; });
    hands::clickAt(alarm, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // A click passes the signal on and sets the blinking going again.
    EXPECT_TRUE(r.w.timers().tmrAlarm().isActive());
}

TEST(MainWindowStatus, IconsDesignedStateAndRunIconSignals)
{
    WindowRig r;
    struct Row {
        MenuItem name;
        const char *tooltip;
        bool hidden;
    };
    // The designed state before any status arrives: both run icons are unhidden until setRunIcons
    // chooses between them, and the others start hidden. The alarm icon has no tooltip until it is
    // pointed at.
    const Row rows[] = {
        {menu::imgRO, "Read only mode - data transfer to Tavik currently disabled.", true},
        {menu::imgStopwatch, "Scheduled on/off events enabled", true},
        {menu::imgAlarm, "", true},
        {menu::shpLT, "Low Temperature Mode", true},
        {menu::imgBrokeLog, "File Path Lost", true},
        {menu::imgLOG, "Currently logging to a file...", true},
        {menu::imgOFF, "Unit in Standby", false},
        {menu::imgON, "Unit Running", false},
    };
    for (const Row &row : rows) {
        StatusIcon *i = r.w.icon(row.name);
        ASSERT_TRUE(i) << row.name.name().toStdString();
        EXPECT_EQ(i->objectName(), row.name.name());
        EXPECT_EQ(i->toolTip(), QString::fromLatin1(row.tooltip)) << row.name.name().toStdString();
        EXPECT_EQ(i->isHidden(), row.hidden) << row.name.name().toStdString();
    }
    int on = 0, off = 0;
    QObject::connect(&r.w, &MainWindow::imgONDoubleClicked, [&on] { ++on; });
    QObject::connect(&r.w, &MainWindow::imgOFFDoubleClicked, [&off] { ++off; });
    r.w.setRunIcons(true, false);
    hands::doubleClickAt(r.w.icon(menu::imgON), Qt::LeftButton);
    EXPECT_EQ(on, 1);
    // The right is enforced by disabling the icon: the second double click arrives at a disabled
    // widget, so the count stays at 1.
    r.w.setItemEnabled(menu::imgON, false); // no right to stop the unit
    hands::doubleClickAt(r.w.icon(menu::imgON), Qt::LeftButton);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(r.w.ledFill(), 0xFFu);
    EXPECT_EQ(r.w.ledBorder(), 0x80u);

    StatusIcon *log = r.w.icon(menu::imgLOG);
    StatusIcon *broken = r.w.icon(menu::imgBrokeLog);
    // The first flag says that logging is on and the second that the path was lost. The broken
    // icon shows when both are set, and neither shows once logging is off.
    r.w.setLogIcons(true, false);
    EXPECT_FALSE(log->isHidden());
    EXPECT_TRUE(broken->isHidden());
    r.w.setLogIcons(true, true); // the path was lost: the broken log takes the log icon's place
    EXPECT_TRUE(log->isHidden());
    EXPECT_FALSE(broken->isHidden());
    EXPECT_EQ(broken->pos(), log->pos());
    r.w.setLogIcons(false, false);
    EXPECT_TRUE(log->isHidden());
    EXPECT_TRUE(broken->isHidden());
}

// ---- Small dialogs -----------------------------------------------------------------------

TEST(NameSessionWindow, NamesTheSession)
{
    WindowRig r;
    // Sets the base title that the window rebuilds around the session name. The later checks show
    // the name being replaced on each change, not added in front of the old one.
    r.w.setWindowTitle(QStringLiteral("Kelm Vantrel"));
    // Opens the dialog through the menu, as an operator would. The checks are EXPECT because a
    // lambda that returns a value cannot use gtest's fatal assertions.
    const auto open = [&r] {
        r.w.action(menu::cmdName)->trigger();
        QWidget *dlg = r.forms.form(form::Name);
        EXPECT_TRUE(dlg);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Name Session"));
        EXPECT_EQ(dlg->parentWidget(), nullptr); // no owner
        return dlg;
    };
    // Clicks a button and then flushes deferred deletion, so a dialog that closes is really gone.
    // The pointer passed in must not be used again after a button that closes the dialog.
    const auto press = [](QWidget *dlg, const char *button) {
        dlg->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    QWidget *dlg = open();
    auto *txt = dlg->findChild<QLineEdit *>(QStringLiteral("txtName"));
    EXPECT_EQ(txt->text(), QString());
    txt->setText(QStringLiteral("Chamber 3"));
    press(dlg, "cmdOk");
    // The name is stored with its brackets, and the dialog strips them again when it is next
    // opened.
    EXPECT_EQ(r.ms.SessionName, QStringLiteral("[Chamber 3]"));
    EXPECT_EQ(r.w.windowTitle(), QStringLiteral("[Chamber 3] Kelm Vantrel"));
    EXPECT_FALSE(r.forms.IsFormLoaded(form::Name));

    dlg = open(); // shows the name without brackets
    EXPECT_EQ(dlg->findChild<QLineEdit *>(QStringLiteral("txtName"))->text(), QStringLiteral("Chamber 3"));
    dlg->findChild<QLineEdit *>(QStringLiteral("txtName"))->setText(QStringLiteral("Other"));
    press(dlg, "cmdCancel");
    EXPECT_EQ(r.ms.SessionName, QStringLiteral("[Chamber 3]"));

    // While a log file is being written its name follows the title. The name was not touched in
    // this round, so OK must not wrap it in a second pair of brackets.
    r.files.filelog = true;
    r.files.FileName = QStringLiteral("/data/run 1.txt");
    dlg = open();
    press(dlg, "cmdOk");
    EXPECT_EQ(r.w.windowTitle(), QStringLiteral("[Chamber 3] Kelm Vantrel /data/run 1.txt"));

    r.files.filelog = false;
    dlg = open();
    // This button clears the name but leaves the dialog open, so the same pointer is still good
    // for the OK that follows.
    press(dlg, "cmdNone");
    EXPECT_TRUE(r.forms.IsFormLoaded(form::Name)); // stays open
    press(dlg, "cmdOk");
    EXPECT_EQ(r.ms.SessionName, QString());
    // An empty name is stored without brackets, while the separating space remains, which is why
    // the title starts with a blank.
    EXPECT_EQ(r.w.windowTitle(), QStringLiteral(" Kelm Vantrel"));
}

TEST(AboutWindow, TextsAndSystemInfo)
{
    WindowRig r;
    r.w.action(menu::cmdabout)->trigger();
    QWidget *about = r.forms.form(form::About);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Kelm Vantrel"));
    auto *version = about->findChild<QLabel *>(QStringLiteral("lblVersion"));
    EXPECT_EQ(version->text(), QStringLiteral("Version 1.0.0"));
    EXPECT_EQ(version->toolTip(), QStringLiteral("Updated 03/27/2014"));
    EXPECT_EQ(about->findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Kelm Vantrel"));
    const QString description = about->findChild<QLabel *>(QStringLiteral("lblDescription"))->text();
    EXPECT_TRUE(description.startsWith(QStringLiteral(
        "This software is designed solely for interface to Kelm machines equipped with a Tavik (tm) using "
        "RS232 Serial communication.")));
    // The description carries the current year, so the expected text is taken from the clock and
    // does not go stale.
    EXPECT_TRUE(description.contains(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(about->findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->text(), QStringLiteral("&System Info..."));
    auto *ok = about->findChild<QPushButton *>(QStringLiteral("cmdOK"));
    EXPECT_TRUE(ok->isDefault());

    about->findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->click();
    // Asserted, not merely expected, because front() on an empty list is undefined.
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    EXPECT_EQ(r.dialogs.messages().front().prompt, QStringLiteral("System Information Is Unavailable At This Time"));
    EXPECT_EQ(Msg::buttonsOf(r.dialogs.messages().front().style), Msg::OkOnly);

    ok->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(r.forms.IsFormLoaded(form::About));
}

TEST(PrintWindow, ChoosesThePrinterAndSetsTheFlags)
{
    // The blocks share one state, so each dialog starts from what the one before left behind:
    // first a cancelled choice, then the printer that was picked.
    Rig r;
    {
        PrintDialog dlg(r.ms, PrinterList{}, nullptr); // no printer installed
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Print"));
        // With no printer installed the list still offers the PDF file entry, preselected, so
        // there is something to choose.
        ASSERT_EQ(dlg.lstPrinters()->count(), 1);
        EXPECT_EQ(dlg.lstPrinters()->item(0)->text(), QStringLiteral("PDF file"));
        EXPECT_EQ(dlg.lstPrinters()->currentRow(), 0);
        EXPECT_TRUE(dlg.chkIncludeFileName()->isChecked());
        EXPECT_TRUE(dlg.chkIncludeSessionName()->isChecked());
        EXPECT_TRUE(dlg.chkDuplex()->isHidden());
        dlg.show();
        hands::closeBox(&dlg); // close box
        EXPECT_TRUE(r.ms.PrintCancelled);
    }
    // Two printer names, the default one, and a duplex flag that is on. The list then has three
    // rows, as the PDF file entry is added to the two.
    PrinterList two{{QStringLiteral("Laser"), QStringLiteral("Ink")}, QStringLiteral("Ink"), true};
    {
        r.ms.PrintDuplex = false;
        PrintDialog dlg(r.ms, two, nullptr);
        EXPECT_EQ(dlg.lstPrinters()->count(), 3);
        EXPECT_EQ(dlg.lstPrinters()->currentItem()->text(), QStringLiteral("Ink"));
        EXPECT_TRUE(dlg.chkDuplex()->isChecked());
        EXPECT_TRUE(r.ms.PrintDuplex); // the check at loading counts as a change
        dlg.chkDuplex()->setChecked(false);
        EXPECT_FALSE(r.ms.PrintDuplex);
        dlg.show();
        // A double click on a row chooses it without a button. Row 0 is the laser printer, not the
        // preselected default, so the stored name must change. The cancelled flag left by the
        // first dialog is cleared as well.
        emit dlg.lstPrinters()->itemDoubleClicked(dlg.lstPrinters()->item(0));
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(r.ms.PrintCancelled);
        EXPECT_EQ(r.ms.CurrentPrinter, QStringLiteral("Laser"));
    }
    {
        PrintDialog dlg(r.ms, two, nullptr); // the chosen printer stays the program's printer
        EXPECT_EQ(dlg.lstPrinters()->currentItem()->text(), QStringLiteral("Laser"));
        dlg.show();
        dlg.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        EXPECT_TRUE(r.ms.PrintCancelled);
    }
}

// The print command asks and returns with the choice standing; the printout is the answer, given
// in the window that asked with the boxes as they were when the choice closed. Cancel, the close
// box, a second asker and the asker's own going print nothing of the first asking.
TEST(PrintWindow, ThePrintoutIsTheAnswerToTheChoice)
{
    // One rig serves all five answers, so each round must leave no print form behind; the last
    // check in the loop guards the next round.
    Rig r;
    PrinterList none;
    r.forms.registerForm(form::Print, [&r, none] { return new PrintDialog(r.ms, none, nullptr); });
    enum class Answer { Print, Cancel, CloseBox, AskedAgain, AskerGone };
    for (const Answer answer : {Answer::Print, Answer::Cancel, Answer::CloseBox, Answer::AskedAgain, Answer::AskerGone}) {
        // Held by pointer so that one of the rounds can destroy the asking window while the choice
        // is still open.
        auto asker = std::make_unique<QWidget>();
        asker->show();
        QWidget other;
        QStringList printed;
        PrintRequest req;
        req.showDuplex = true;
        askForPrinter(r.forms, r.ms, req, asker.get(), [&](const PrintChoiceResult &c) {
            // The two flags are written as 1 or 0, so "first 1 0" means file name included and
            // session name left out.
            printed << QStringLiteral("first %1 %2").arg(c.includeFileName).arg(c.includeSessionName);
        });
        auto *dlg = qobject_cast<PrintDialog *>(r.forms.form(form::Print));
        // askForPrinter must return while the dialog is still open. A blocking version would never
        // reach the code below that presses the buttons.
        ASSERT_TRUE(dlg && dlg->isVisible()) << "the command returned with the choice gone";
        EXPECT_TRUE(dlg->chkDuplex()->isVisible());
        // Changed after asking and before answering, so the result shows whether the boxes are
        // read when the choice closes or when it was opened.
        dlg->chkIncludeSessionName()->setChecked(false);
        switch (answer) {
        case Answer::Print:
            dlg->findChild<QPushButton *>(QStringLiteral("cmdSet"))->click();
            break;
        case Answer::Cancel:
            dlg->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
            break;
        case Answer::CloseBox:
            hands::closeBox(dlg);
            break;
        case Answer::AskedAgain:
            // A second asking takes over the open dialog: the same pointer is pressed next, and
            // the printout goes to the second callback alone.
            askForPrinter(r.forms, r.ms, req, &other, [&](const PrintChoiceResult &) { printed << QStringLiteral("second"); });
            dlg->findChild<QPushButton *>(QStringLiteral("cmdSet"))->click();
            break;
        case Answer::AskerGone:
            // With the asker gone there is no window left to print from, so the choice must close
            // itself and count as cancelled.
            asker.reset();
            break;
        }
        // The answer arrives through queued work, so that is run first, and the closed dialog is
        // then deleted by the flush that follows.
        ASSERT_TRUE(queuedWorkRan());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QStringList expected = answer == Answer::Print        ? QStringList{QStringLiteral("first 1 0")}
                                     : answer == Answer::AskedAgain ? QStringList{QStringLiteral("second")}
                                                                    : QStringList();
        EXPECT_EQ(printed, expected) << int(answer);
        // The cancelled flag must agree with the outcome: set when nothing was printed, clear when
        // either asker got its printout.
        EXPECT_EQ(r.ms.PrintCancelled, expected.isEmpty()) << int(answer);
        EXPECT_FALSE(r.forms.IsFormLoaded(form::Print)) << int(answer);
    }
}
