/*
 * Checks the main window's rules piece by piece, from status strip and layout to read-only mode,
 * captions, kill timers and menu commands. Many tests run a table of cases. The strip, layout and
 * caption functions get plain input and return a result to compare, while the rest act on rigs
 * with fake menu items, recorded calls and scripted dialogs. In those, answers and file names are
 * queued before the command that uses them, and afterwards messages, calls and the shared state
 * are examined. Timer ticks are called by hand, so no test waits for an interval.
 */
#include "stateaccess.h"
#include "mainwindowrig.h"
#include "waits.h"

#include "mainwindow/deferredtimers.h"
#include "mainwindow/maincommands.h"
#include "mainwindow/mainlayout.h"
#include "windows/printerchoice.h"
#include "mainwindow/readonlyswitch.h"
#include "mainwindow/sessionnaming.h"
#include "mainwindow/statusinfo.h"
#include "mainwindow/statusstrip.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

// ---- Status strip ------------------------------------------------------------------------

TEST(ScaleText, MatchesTheScale)
{
    // sample is in seconds, division and line are in hours. A timeline of 26.5 therefore reads 1 d
    // 2 h 30 min, and a division of 24 stays 24 h because that field has no days.
    struct Case {
        const char *name;
        double sample, division, line;
        const char *text;
    };
    const Case cases[] = {
        {"default scale", 10, 1.0 / 60, 20.0 / 60,
         "Sample Rate:  0 min 10 s    Time/Division:  0 h 1 min    Timeline:  0 d 0 h 20 min    "},
        // Stored as single precision: 20/60 must not lose its last minute to truncation.
        {"single precision", 10, double(float(1.0 / 60)), double(float(20.0 / 60)),
         "Sample Rate:  0 min 10 s    Time/Division:  0 h 1 min    Timeline:  0 d 0 h 20 min    "},
        {"minutes hours and days", 90, 1.5, 26.5,
         "Sample Rate:  1 min 30 s    Time/Division:  1 h 30 min    Timeline:  1 d 2 h 30 min    "},
        {"whole days", 600, 24, 48,
         "Sample Rate:  10 min 0 s    Time/Division:  24 h 0 min    Timeline:  2 d 0 h 0 min    "},
        {"half second rounds to even (down)", 2.5, 0.25, 1,
         "Sample Rate:  0 min 2 s    Time/Division:  0 h 15 min    Timeline:  0 d 1 h 0 min    "},
        {"half second rounds to even (up)", 3.5, 0.25, 1,
         "Sample Rate:  0 min 4 s    Time/Division:  0 h 15 min    Timeline:  0 d 1 h 0 min    "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scaleText(scaleNumbers(c.sample, c.division, c.line)), QString::fromLatin1(c.text)) << c.name;
}

namespace {
// Ten units per character; bold text is a little wider, as it is on screen.
double fakeWidth(const QString &t, bool bold)
{
    // The width depends only on length and weight, so positions can be worked out by hand: the
    // bold "Port: " takes 6 * 12 = 72 units.
    return t.size() * (bold ? 12.0 : 10.0);
}
} // namespace

TEST(StatusStrip, AlternatesLabelsAndValuesAndEndsWithThePort)
{
    StripInput in;
    in.x0 = 100;
    // The right edge is far enough out that nothing is dropped for lack of room, and with no start
    // text the port is the last piece.
    in.rightEdge = 100000;
    in.numbers = scaleNumbers(10, 1.0 / 60, 20.0 / 60);
    in.commPort = QStringLiteral("192.168.1.20");
    const StripResult r = composeStatusStrip(in, fakeWidth);

    const QStringList expected{QStringLiteral("Sample Rate:  "), QStringLiteral("0 min 10 s    "),
                               QStringLiteral("Time/Division:  "), QStringLiteral("0 h 1 min    "),
                               QStringLiteral("Timeline:  "), QStringLiteral("0 d 0 h 20 min    "),
                               QStringLiteral("Port: "), QStringLiteral("192.168.1.20")};
    ASSERT_EQ(r.pieces.size(), size_t(expected.size()));
    // Each piece must start where the one before ended. "Sample Rate:  " has 14 bold characters,
    // 168 units, so its value starts at 268 and the next label at 408.
    double x = 100;
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.pieces[i].text, expected[i]);
        // Labels are the even pieces and bold, values the odd ones. The weight feeds into the
        // widths, so a wrong weight also shifts what follows.
        EXPECT_EQ(r.pieces[i].bold, i % 2 == 0) << i;
        EXPECT_DOUBLE_EQ(r.pieces[i].x, x) << i;
        x += fakeWidth(expected[i], i % 2 == 0);
    }
    EXPECT_DOUBLE_EQ(r.end, x);
    EXPECT_EQ(r.scaleText, scaleText(in.numbers));
    EXPECT_TRUE(r.trailingRedraw);
}

TEST(StatusStrip, PrintsTheStartDateOnlyWhereItFits)
{
    struct Case {
        const char *name;
        double rightEdge;
        const char *port;
        const char *start;
        bool date, label, redraw;
    };
    // With port "3" the scale and port pieces end at 1124; the date needs the right edge past 1314
    // and its label past 1410.
    const Case cases[] = {
        {"wide window", 2000, "3", "3/7/26 1:05:00 PM", true, true, true},
        {"no start time", 2000, "3", "", false, false, true},
        {"narrow window", 900, "3", "3/7/26 1:05:00 PM", false, false, false},
        // The scale fits, but the port runs into the date: the date is left out, the redraw stays.
        {"long port name", 1300, "a-very-long-port-name-here", "3/7/26 1:05:00 PM", false, false, true},
        {"room for the date but not its label", 1350, "3", "3/7/26 1:05:00 PM", true, false, true},
    };
    for (const Case &c : cases) {
        StripInput in;
        in.x0 = 100;
        in.rightEdge = c.rightEdge;
        in.numbers = scaleNumbers(10, 1.0 / 60, 20.0 / 60);
        in.commPort = QString::fromLatin1(c.port);
        in.startText = QString::fromLatin1(c.start);
        const StripResult r = composeStatusStrip(in, fakeWidth);
        bool date = false, label = false;
        for (const StripPiece &p : r.pieces) {
            if (p.text == in.startText && !p.bold) {
                date = true;
                // The date is aligned to the right edge with two blanks kept free behind it, so
                // its place does not depend on where the port text ends.
                EXPECT_DOUBLE_EQ(p.x, c.rightEdge - fakeWidth(QStringLiteral("  ") + in.startText, false)) << c.name;
            }
            if (p.text == QLatin1String("Start:  ")) {
                label = true;
                EXPECT_TRUE(p.bold) << c.name;
            }
        }
        EXPECT_EQ(date, c.date) << c.name;
        EXPECT_EQ(label, c.label) << c.name;
        EXPECT_EQ(r.trailingRedraw, c.redraw) << c.name;
    }
}

TEST(StatusStrip, GeneralDateShowsOnlyTheFilledParts)
{
    // A day number without a fraction shows the date alone, a fraction without a day shows the
    // time alone, and zero shows nothing. 13:05 is 47100 of 86400 seconds.
    EXPECT_EQ(generalDateText(0), QString());
    EXPECT_EQ(generalDateText(46088.0), QStringLiteral("3/7/26"));
    EXPECT_EQ(generalDateText(0.5), QStringLiteral("12:00:00 PM"));
    EXPECT_EQ(generalDateText(46088.0 + (13 * 3600 + 5 * 60) / 86400.0), QStringLiteral("3/7/26 1:05:00 PM"));
}

// ---- Layout ------------------------------------------------------------------------------

TEST(MainLayout, PlacesPlotBarsAndStatusRow)
{
    MainLayoutInput in;
    in.innerWidth = 12000;
    in.innerHeight = 9000;
    in.scrollBarHeight = 255;
    // With both scroll bars hidden the plot gets 9000 - 255 = 8745. The status row starts 0.08 *
    // 180 = 14.4 below that, at 8759.4.
    const auto g = computeMainLayout(in);
    ASSERT_TRUE(g);
    EXPECT_DOUBLE_EQ(g->plot.height, 9000 - 255);
    EXPECT_DOUBLE_EQ(g->plot.width, 12000);
    EXPECT_DOUBLE_EQ(g->scrollBars.top, 9000 - 2 * 255);
    EXPECT_DOUBLE_EQ(g->connect.top, 8745 + 0.08 * 180);
    EXPECT_DOUBLE_EQ(g->connect.left, 120);
    EXPECT_DOUBLE_EQ(g->led.height, 144);
    EXPECT_DOUBLE_EQ(g->led.width, 230.4);
    EXPECT_DOUBLE_EQ(g->led.top, g->connect.top + 27);
    // From here each left edge is built on its neighbour: 465.6 for the run icon, then 695.6,
    // 925.6, 1135.6, 1435.6 and 1915.6, with the strip at 2290.6. Changing one step moves
    // everything to its right.
    EXPECT_DOUBLE_EQ(g->runIconLeft, 120 + 1.5 * 230.4);
    EXPECT_DOUBLE_EQ(g->logLeft, g->runIconLeft + 230);
    EXPECT_DOUBLE_EQ(g->lowTempLeft, g->logLeft + 230);
    EXPECT_DOUBLE_EQ(g->alarmLeft, g->lowTempLeft + 210);
    EXPECT_DOUBLE_EQ(g->stopwatchLeft, g->alarmLeft + 300);
    EXPECT_DOUBLE_EQ(g->readOnlyLeft, g->stopwatchLeft + 480);
    EXPECT_DOUBLE_EQ(g->stripLeft, g->readOnlyLeft + 375);
    EXPECT_DOUBLE_EQ(g->iconTop, g->connect.top);

    // A visible scroll bar takes a bar's height from the plot; the row keeps its gap below the bar.
    for (bool fileBar : {true, false}) {
        // Either bar alone must have the same effect, so the two passes swap which one is visible.
        MainLayoutInput withBar = in;
        withBar.fileBarVisible = fileBar;
        withBar.liveBarVisible = !fileBar;
        const auto b = computeMainLayout(withBar);
        ASSERT_TRUE(b);
        EXPECT_DOUBLE_EQ(b->plot.height, g->plot.height - 255);
        // The plot is 255 lower while the gap below it is 255 larger. The row thus keeps its
        // distance from the top of the plot, and the bar fits in between.
        EXPECT_DOUBLE_EQ(b->connect.top - (b->plot.top + b->plot.height),
                         g->connect.top - (g->plot.top + g->plot.height) + 255);
    }
}

TEST(MainLayout, LowAndMinimisedWindows)
{
    MainLayoutInput low;
    low.innerWidth = 6000;
    low.innerHeight = 500; // leaves 245 for the plot: not more than one bar
    low.scrollBarHeight = 255;
    const auto g = computeMainLayout(low);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->plot.height, 0);
    // With no height left for the plot, the row moves up to the top of the window, keeping only
    // its 14.4 offset.
    EXPECT_DOUBLE_EQ(g->connect.top, 0.08 * 180);

    // The size is the same as above, so it is the minimised flag alone that yields no layout. A
    // size that was not set yields none either, and callers have to test the result before using
    // it.
    MainLayoutInput minimised = low;
    minimised.minimised = true;
    EXPECT_FALSE(computeMainLayout(minimised));
    MainLayoutInput empty;
    EXPECT_FALSE(computeMainLayout(empty));
}

TEST(MainLayout, RedrawAfterLayout)
{
    struct Case {
        bool minimised, fileOpen, liveBar, linkLost;
        LayoutRedraw expect;
    };
    // The rows show the precedence. Minimised beats an open file, an open file beats the live
    // conditions, and after that a live bar or a lost link is each enough to scroll the live view.
    const Case cases[] = {
        {false, true, true, true, LayoutRedraw::ScrollFileView},
        {true, true, false, false, LayoutRedraw::DrawLiveGraph},
        {false, false, true, false, LayoutRedraw::ScrollLiveView},
        {false, false, false, true, LayoutRedraw::ScrollLiveView},
        {false, false, false, false, LayoutRedraw::DrawLiveGraph},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layoutRedraw(c.minimised, c.fileOpen, c.liveBar, c.linkLost), c.expect);
}

// ---- Read-only mode ----------------------------------------------------------------------

namespace {
// The switch asks about open windows through a lambda that reads the open list, so a test sets the
// list instead of building windows. The lambda holds this, so the rig must stay where it was made.
struct ReadOnlyRig : Rig {
    FakeItems items;
    QList<Form> open;
    ReadOnlySwitch ro{test::linkControl(st), st.user, ms, dialogs, settings, items,
                      [this](Form f) { return open.contains(f); }};
    // This is not the opposite of noneHidden(): with only some items hidden both return false.
    // Testing the right one of the two therefore catches a half-finished hide or restore.
    bool allHidden() const
    {
        for (const MenuItem n : ReadOnlySwitch::hiddenItems())
            if (items.isItemVisible(n))
                return false;
        return true;
    }
    bool noneHidden() const
    {
        for (const MenuItem n : ReadOnlySwitch::hiddenItems())
            if (!items.isItemVisible(n))
                return false;
        return true;
    }
};
} // namespace

TEST(ReadOnlyMode, HidesAndRestoresTheFourItems)
{
    ReadOnlyRig r;
    // The vector is compared whole, so adding, dropping or reordering an item has to be repeated
    // here.
    EXPECT_EQ(ReadOnlySwitch::hiddenItems(),
              std::vector<MenuItem>({menu::cmdLogView, menu::cmdAdvancedConfig, menu::cmdTavik, menu::cmdAlarm}));
    r.ro.DisableMenuItems();
    EXPECT_TRUE(r.allHidden());
    r.ro.RestoreMenuItems();
    EXPECT_TRUE(r.noneHidden());
}

TEST(ReadOnlyMode, AutomaticModeFollowsTheOpenWindows)
{
    struct Case {
        const char *name;
        bool autoMode;
        QList<Form> open;
        bool startReadOnly;
        bool expectReadOnly;
    };
    // In automatic mode, read-only holds until a window that can change something is open.
    // Setpoints or Port lifts it; Legend, CommandLine and LogView do not, even all together.
    const Case cases[] = {
        {"automatic mode off changes nothing", false, {}, false, false},
        {"automatic mode off keeps read-only", false, {form::Setpoints}, true, true},
        {"nothing open", true, {}, false, true},
        {"current data open", true, {form::Setpoints}, true, false},
        {"port window", true, {form::Port}, true, false},
        {"only watching windows", true, {form::Legend, form::CommandLine, form::LogView}, false, true},
    };
    for (const Case &c : cases) {
        ReadOnlyRig r;
        r.ms.AutoReadOnly = c.autoMode;
        r.open = c.open;
        test::writableLink(r.st).ReadOnlyMode = c.startReadOnly;
        r.ro.UpdateAutoReadOnly();
        EXPECT_EQ(r.st.link.ReadOnlyMode, c.expectReadOnly) << c.name;
        // With automatic mode on, the menu items must follow the mode. With it off, the call must
        // not touch them, so they stay visible even in the case that starts out read-only.
        if (c.autoMode) {
            EXPECT_EQ(r.allHidden(), c.expectReadOnly) << c.name;
        } else {
            EXPECT_TRUE(r.noneHidden()) << c.name;
        }
        // The automatic rule never stores the mode.
        EXPECT_FALSE(r.settings.contains(QStringLiteral("VantrelReadOnly"))) << c.name;
    }
}

TEST(ReadOnlyMode, ManualSwitch)
{
    struct Case {
        const char *name;
        bool startReadOnly;
        bool loggedIn;
        int answer; // 0: the box closes by itself
        bool expectReadOnly;
        const char *stored; // "" = not written
        const char *prompt;
    };
    // A box that closes by itself counts as consent, so only Cancel keeps the old mode. Wherever
    // the question was asked the setting is written with the mode that results, even if nothing
    // changed.
    const Case cases[] = {
        {"enter, confirmed", false, true, Msg::Ok, true, "True",
         "Enabling read only mode. No information can be changed in the Tavik in this mode."},
        {"enter needs no login", false, false, Msg::Ok, true, "True", "Enabling read only mode."},
        {"enter, box left alone", false, true, 0, true, "True", "Enabling read only mode."},
        {"enter, cancelled: setting still written", false, true, Msg::Cancel, false, "False",
         "Enabling read only mode."},
        {"leave, confirmed", true, true, Msg::Ok, false, "False",
         "Disabling read only mode. Now information can be changed in the Tavik."},
        {"leave, cancelled", true, true, Msg::Cancel, true, "True", "Disabling read only mode."},
        {"leave without a login is refused", true, false, Msg::Ok, true, "",
         "Read only mode can only be disabled by a logged in user."},
    };
    for (const Case &c : cases) {
        ReadOnlyRig r;
        test::writableLink(r.st).ReadOnlyMode = c.startReadOnly;
        // A level of -1 with an empty name stands for nobody logged in. Entering read-only mode
        // ignores this, while leaving it is refused.
        test::writableUser(r.st).UserLevel = c.loggedIn ? 1 : -1;
        test::writableUser(r.st).CurrentUser = c.loggedIn ? QStringLiteral("ann") : QString();
        // Answer 0 queues nothing, which plays the box that nobody touches.
        if (c.answer)
            r.dialogs.queueAnswer(c.answer);
        r.ro.ToggleReadOnlyMode();
        EXPECT_EQ(r.st.link.ReadOnlyMode, c.expectReadOnly) << c.name;
        EXPECT_EQ(r.settings.get(QStringLiteral("VantrelReadOnly")), QString::fromLatin1(c.stored)) << c.name;
        ASSERT_EQ(r.dialogs.messages().size(), 1u) << c.name;
        const MessageBoxRequest box = r.dialogs.messages().front();
        EXPECT_TRUE(box.prompt.startsWith(QString::fromLatin1(c.prompt))) << c.name << ": " << box.prompt.toStdString();
        EXPECT_EQ(box.title, QStringLiteral("Kelm Vantrel")) << c.name;
        // The refusal is a plain message and no question, so the timeout and the OK/Cancel buttons
        // are checked only for the other cases.
        if (QString::fromLatin1(c.stored).isEmpty())
            continue;
        EXPECT_EQ(box.timeoutSeconds, 5) << c.name;
        EXPECT_EQ(Msg::buttonsOf(box.style), Msg::OkCancel) << c.name;
        // The starting mode is written straight into the state without hiding anything. Where the
        // mode did not change, the items were not touched and say nothing about it, so they are
        // compared only after a real switch.
        if (c.expectReadOnly != c.startReadOnly) {
            EXPECT_EQ(r.allHidden(), c.expectReadOnly) << c.name;
        }
    }
}

// ---- Status row texts --------------------------------------------------------------------

TEST(StatusInfo, LedTooltipFollowsTheColour)
{
    EXPECT_EQ(ledTooltip(0xFF, QStringLiteral("3")), QStringLiteral("Attempting connection on COM 3"));
    EXPECT_EQ(ledTooltip(0xFF00, QStringLiteral("3")), QStringLiteral("Communicating on COM 3"));
    EXPECT_EQ(ledTooltip(0x80, QStringLiteral("3")), QStringLiteral("Not communicating with Tavik"));
    // A colour value other than the three above yields an empty string, which tells the caller to
    // leave the tooltip alone.
    EXPECT_EQ(ledTooltip(0x00FFFF, QStringLiteral("3")), QString()); // keeps the old one
}

TEST(StatusInfo, QuickViewLines)
{
    ProgramState st;
    test::writableUnit(st).UnitSN = QStringLiteral("0802286");
    test::writableUser(st).CurrentUser = QStringLiteral("ann");
    test::writableUser(st).SessionTime = 0.25;
    // The login time is not stored but worked out: expiry minus session length, here 46088.75 -
    // 0.25 = 46088.5, which is noon on 3/7/26.
    test::writableUser(st).SessionExpires = 46088.5 + 0.25;
    test::writableLink(st).CommPort = QStringLiteral("3");
    test::writableUnit(st).ProgramMode = QStringLiteral("Steady State");
    test::writableUnit(st).ControlMode = QStringLiteral("Rh Cascade Mode");
    struct Case {
        bool stopped, lost;
        const char *line;
    };
    // In the first row both flags are set and the line reads "not connected", so a stopped link
    // takes precedence over a lost one.
    const Case cases[] = {
        {true, true, "  Unit not connected."},
        {false, true, "  Attempting connection on COM 3..."},
        {false, false, "  Communicating on COM 3"},
    };
    for (const Case &c : cases) {
        test::writableLink(st).CommStopped = c.stopped;
        test::writableLink(st).LinkLost = c.lost;
        EXPECT_EQ(quickViewLines(st),
                  QStringList({" Unit SN: 0802286", "  User: ann", "  Logged in: 3/7/26 12:00:00 PM",
                               QString::fromLatin1(c.line), "  Steady State Rh Cascade Mode"}));
    }
    const double first = 46088.5;
    // Times are in days, and zero for the last showing means there was none. Two seconds have to
    // pass: 1.9 is refused and exactly 2.0 is allowed.
    EXPECT_TRUE(quickViewAllowed(first, 0));
    EXPECT_FALSE(quickViewAllowed(first + 1.9 / 86400, first));
    EXPECT_TRUE(quickViewAllowed(first + 2.0 / 86400, first));

    const std::vector<double> steps = quickViewSteps(12);
    // The steps are 1, 3 and 6 times 2.1, the last one going past the 12 asked for. They are
    // compared with a tolerance because 2.1 has no exact binary form.
    const double expected[] = {2.1, 6.3, 12.6};
    ASSERT_EQ(steps.size(), 3u);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_NEAR(steps[i], expected[i], 1e-9);
}

// ---- Session name ------------------------------------------------------------------------

TEST(SessionName, EditingAndCaption)
{
    // The name is stored with its brackets and edited without them. An empty name gets no
    // brackets, so the caption does not show "[]" when no name was given.
    EXPECT_EQ(sessionNameForEditing(QStringLiteral("[Chamber 3]")), QStringLiteral("Chamber 3"));
    EXPECT_EQ(sessionNameForEditing(QString()), QString());
    EXPECT_EQ(sessionNameForEditing(QStringLiteral("[]")), QString());
    EXPECT_EQ(sessionNameFromText(QStringLiteral("Chamber 3")), QStringLiteral("[Chamber 3]"));
    EXPECT_EQ(sessionNameFromText(QString()), QString());

    struct Case {
        const char *name, *session, *file;
        bool logging, viewing;
        const char *caption;
    };
    // The file name appears only while logging or viewing, whatever name is still stored. An
    // unnamed session leaves the separating blank at the start of the caption.
    const Case cases[] = {
        {"named, no file", "[Chamber 3]", "", false, false, "[Chamber 3] Kelm Vantrel"},
        {"named, logging", "[Chamber 3]", "/d/run.txt", true, false, "[Chamber 3] Kelm Vantrel /d/run.txt"},
        {"no name, viewing", "", "/d/old.log", false, true, " Kelm Vantrel /d/old.log"},
        {"no name, no file", "", "", false, false, " Kelm Vantrel"},
        {"closed file left its name behind", "[A]", "/d/closed.txt", false, false, "[A] Kelm Vantrel"},
    };
    for (const Case &c : cases) {
        MainWindowState s;
        LogFileFacts files;
        s.SessionName = QString::fromLatin1(c.session);
        files.FileName = QString::fromLatin1(c.file);
        files.filelog = c.logging;
        files.FileOpen = c.viewing;
        EXPECT_EQ(mainCaption(s, files), QString::fromLatin1(c.caption)) << c.name;
    }
}

// ---- Printer choice ----------------------------------------------------------------------

TEST(PrinterChoice, ListAndFlags)
{
    // "PDF file" is added last, so the list has an entry even without any printer.
    EXPECT_EQ(PrinterChoice::entriesFor({}), QStringList({"PDF file"}));
    EXPECT_EQ(PrinterChoice::entriesFor({"Laser", "Ink"}), QStringList({"Laser", "Ink", "PDF file"}));
    EXPECT_EQ(PrinterChoice::selectionFor({"Laser", "Ink", "PDF file"}, QStringLiteral("Ink")), 1);
    // A remembered printer that no longer exists falls back to the first entry instead of leaving
    // nothing selected.
    EXPECT_EQ(PrinterChoice::selectionFor({"Laser", "Ink", "PDF file"}, QStringLiteral("Gone")), 0);

    MainWindowState s;
    PrinterChoice c(s);
    // The calls follow a dialog's life: load, then print or cancel, then closed. If closed arrives
    // without a print since the last load, the choice counts as cancelled.
    c.load();
    c.closed(); // close box
    EXPECT_TRUE(s.PrintCancelled);

    c.load();
    c.print(QStringLiteral("Ink"));
    c.closed();
    EXPECT_FALSE(s.PrintCancelled);
    EXPECT_EQ(s.CurrentPrinter, QStringLiteral("Ink"));

    c.load(); // a new opening forgets the last printout
    c.cancel();
    c.closed();
    EXPECT_TRUE(s.PrintCancelled);

    c.duplexChanged(true);
    EXPECT_TRUE(s.PrintDuplex);
    c.duplexChanged(false);
    EXPECT_FALSE(s.PrintDuplex);
}

// ---- Windows by name and the deferred timers ---------------------------------------------

namespace {
// A window that can refuse to close, as a busy window does.
class StubbornWindow : public QWidget {
public:
    bool refuse = false;

protected:
    // An ignored close event makes QWidget::close() return false and leaves the window open, which
    // is how the code under test learns of the refusal.
    void closeEvent(QCloseEvent *e) override
    {
        if (refuse)
            e->ignore();
        else
            QWidget::closeEvent(e);
    }
};

void settle()
{
    // processEvents() does not carry out deferred deletions, so these are sent explicitly first,
    // for all receivers. Without this a window released with deleteLater() would still exist when
    // a test checks that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
} // namespace

TEST(FormRegistry, LooksWithoutCreatingAndUnloadReleases)
{
    Rig r;
    // Counts how often the factory runs. The query that follows must leave it at 0, since asking
    // whether a window is loaded must not create it.
    int built = 0;
    r.forms.registerForm(form::Port, [&built] {
        ++built;
        return new QWidget;
    });
    EXPECT_FALSE(r.forms.IsFormLoaded(form::Port));
    EXPECT_EQ(built, 0);
    QWidget *first = r.forms.showForm(form::Port);
    ASSERT_TRUE(first);
    EXPECT_TRUE(r.forms.IsFormLoaded(form::Port));
    EXPECT_EQ(r.forms.loadForm(form::Port), first);
    first->hide(); // a window that only hides itself is still loaded
    EXPECT_TRUE(r.forms.IsFormLoaded(form::Port));
    // A QPointer turns null when its widget is deleted, so it tells released from destroyed: the
    // registry forgets the window at once, the object goes only in settle().
    QPointer<QWidget> gone = first;
    EXPECT_TRUE(r.forms.unloadForm(form::Port));
    EXPECT_FALSE(r.forms.IsFormLoaded(form::Port));
    settle();
    EXPECT_TRUE(gone.isNull());
    ASSERT_TRUE(r.forms.showForm(form::Port));
    // After the unload the next showing runs the factory again, so state kept in the old window
    // does not come back.
    EXPECT_EQ(built, 2);
    EXPECT_EQ(r.forms.loadForm(form::About), nullptr) << "a form without a factory";

    // A released window whose deferred deletion has not run yet goes with deleteAll, not later
    // when the parts it refers to are gone.
    QPointer<QWidget> open = r.forms.form(form::Port);
    r.forms.registerForm(form::Login, [] { return new QWidget; });
    QPointer<QWidget> released = r.forms.showForm(form::Login);
    ASSERT_TRUE(r.forms.unloadForm(form::Login));
    ASSERT_FALSE(released.isNull()) << "still waiting for its deferred deletion";
    // One window is still registered and one is waiting for its deletion. Both pointers must be
    // null right after this call, without settle() in between.
    r.forms.deleteAll();
    EXPECT_TRUE(released.isNull());
    EXPECT_TRUE(open.isNull());
}

TEST(DeferredTimers, ProgramWindowGoesAtTheSecondTick)
{
    Rig r;
    StubbornWindow *program = nullptr;
    r.forms.registerForm(form::Program, [&program] { return program = new StubbornWindow; });
    // This showing runs the factory and thereby sets program, which the test dereferences further
    // down.
    r.forms.showForm(form::Program)->hide(); // its close
    DeferredTimers t(r.forms, r.ms);
    t.startProgramKill();
    EXPECT_TRUE(t.tmrProgramKill().isActive());
    EXPECT_EQ(t.tmrProgramKill().interval(), 1000);

    // The first tick only raises ProgramClosing and leaves the window loaded. Unloading is tried
    // from the second tick on, which gives the window's loops a full interval to see the flag.
    t.onProgramKillTick();
    EXPECT_TRUE(r.ms.ProgramClosing);
    EXPECT_TRUE(r.forms.IsFormLoaded(form::Program));

    program->refuse = true; // still busy: the timer tries again
    t.onProgramKillTick();
    EXPECT_TRUE(r.forms.IsFormLoaded(form::Program));
    EXPECT_TRUE(t.tmrProgramKill().isActive());
    EXPECT_TRUE(r.ms.ProgramClosing);

    program->refuse = false;
    // Only a successful unload stops the timer and clears ProgramClosing. A flag left set would
    // tell the next program window to stop as well.
    t.onProgramKillTick();
    EXPECT_FALSE(r.forms.IsFormLoaded(form::Program));
    EXPECT_FALSE(t.tmrProgramKill().isActive());
    EXPECT_FALSE(r.ms.ProgramClosing);
    settle();
}

TEST(DeferredTimers, KillTimersUnloadAndStop)
{
    Rig r;
    int ports = 0;
    r.forms.registerForm(form::Port, [&ports] {
        ++ports;
        return new QWidget;
    });
    DeferredTimers t(r.forms, r.ms);

    r.forms.showForm(form::Port)->hide(); // the port window hides itself on OK
    t.startPortKill();
    // The window is discarded by a timer instead of at once, even though the interval is only a
    // millisecond. Its own OK handler is then no longer running when it is unloaded.
    EXPECT_EQ(t.tmrPortKill().interval(), 1);
    t.onPortKillTick();
    EXPECT_FALSE(t.tmrPortKill().isActive());
    EXPECT_FALSE(r.forms.IsFormLoaded(form::Port));
    r.forms.showForm(form::Port); // the next opening scans afresh
    EXPECT_EQ(ports, 2);

    r.forms.unloadForm(form::Port);
    t.startPortRefresh();
    // The port window was unloaded just before, so the tick has to load and show it anew.
    t.onPortRefreshTick();
    EXPECT_TRUE(r.forms.form(form::Port)->isVisible());
    EXPECT_TRUE(t.tmrPortRefresh().isActive()); // keeps going until the port window stops it
    t.stopPortRefresh();
    EXPECT_FALSE(t.tmrPortRefresh().isActive());
    settle();
}

// The windows a kill timer discards after their close. A window shown again before its kill ran
// is a new showing: the kill stops, or finds it shown and leaves it, and what it had begun (the
// program window's loops told to stop) is undone.
struct KillRow {
    const char *name;
    Form form;
    // Pointers to members let one test body drive either timer. The three in a row must belong to
    // the same kill, or the test would start one timer and tick another.
    void (DeferredTimers::*start)();
    QTimer &(DeferredTimers::*timer)();
    void (DeferredTimers::*tick)();
    int ticks; // the tick at which it goes
};

// Port goes at its first tick. Program needs two because its first only raises the closing flag.
const KillRow KillRows[] = {
    {"Port", form::Port, &DeferredTimers::startPortKill, &DeferredTimers::tmrPortKill, &DeferredTimers::onPortKillTick, 1},
    {"Program", form::Program, &DeferredTimers::startProgramKill, &DeferredTimers::tmrProgramKill,
     &DeferredTimers::onProgramKillTick, 2},
};

class KillOfAWindowShownAgain : public ::testing::TestWithParam<KillRow> {};

TEST_P(KillOfAWindowShownAgain, LeavesItUp)
{
    const KillRow &row = GetParam();
    // The first pass shows the window again before the kill has started, the second while it is
    // already pending.
    for (const bool beforeTheKill : {false, true}) {
        SCOPED_TRACE(beforeTheKill ? "shown again before its close started the kill" : "shown again as the kill waits");
        Rig r;
        int built = 0;
        r.forms.registerForm(row.form, [&built] {
            ++built;
            return new QWidget;
        });
        DeferredTimers t(r.forms, r.ms);
        QPointer<QWidget> w = r.forms.showForm(row.form);
        // Its close: the window hides, its loops are told to stop, the kill starts.
        if (!beforeTheKill)
            w->hide();
        // Sets by hand what the program window's close would have set. The end of the test relies
        // on it: the flag must be down again once the window is found shown.
        r.ms.ProgramClosing = row.form == form::Program;
        (t.*row.start)();
        QTimer &kill = (t.*row.timer)();
        ASSERT_TRUE(kill.isActive());
        if (!beforeTheKill) {
            // Runs all ticks but the last, none for Port and one for Program, so the next one
            // would discard the window.
            for (int i = 1; i < row.ticks; ++i)
                (t.*row.tick)();
            r.forms.showForm(row.form);
            EXPECT_FALSE(kill.isActive()) << "the showing did not stop the kill";
        }
        // Three ticks are more than either row needs to unload, so a kill that ignored the visible
        // window would have discarded it by now.
        for (int i = 0; i < 3; ++i)
            (t.*row.tick)(); // a tick already due when it was shown
        EXPECT_FALSE(kill.isActive());
        ASSERT_TRUE(w) << "the kill discarded the window shown again";
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(r.forms.form(row.form), w.data());
        // Still one build: the window on screen is the original, not one made again after a
        // discard.
        EXPECT_EQ(built, 1);
        EXPECT_FALSE(r.ms.ProgramClosing);

        // Its next close goes as any close does.
        w->hide();
        (t.*row.start)();
        // The rescue must not outlast one showing. After the same number of ticks as in a normal
        // close the window is gone.
        for (int i = 0; i < row.ticks; ++i)
            (t.*row.tick)();
        EXPECT_FALSE(r.forms.IsFormLoaded(row.form));
        EXPECT_FALSE(kill.isActive());
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(DeferredTimers, KillOfAWindowShownAgain, ::testing::ValuesIn(KillRows),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Menu commands -----------------------------------------------------------------------

namespace {
// Adds recorders for peer calls and audit entries to the base rig, plus factories making empty
// widgets for the forms the commands open. The factories write to built through this, so the rig
// must not be moved.
struct CommandRig : Rig {
    FakeItems items;
    RecordingPeers peers;
    RecordingAudit audit;
    MainCommands cmd{st, ms, sv, items, forms};
    QList<Form> built;
    CommandRig()
    {
        cmd.setPeers(&peers);
        cmd.setAuditLogger(&audit);
        for (const Form name : {form::ConfTK, form::Program, form::Tune, form::Setpoints, form::CommandLine,
                                form::GraphProperties, form::Backdoor, form::Legend}) {
            forms.registerForm(name, [this, name] {
                built << name;
                return new QWidget;
            });
        }
    }
    // Runs before the members are destroyed, so windows still waiting for deletion go while the
    // registry and the state exist.
    ~CommandRig() { settle(); }
    bool shown(Form name) const
    {
        // Looks the form up without creating it, so a window that was not opened simply reads as
        // not shown.
        QWidget *w = forms.form(name);
        return w && w->isVisible();
    }
};
} // namespace

TEST(MainCommands, ConfigurationRefusedWhileStoppedWithTheHalfSecondRule)
{
    CommandRig r;
    test::writableLink(r.st).CommStopped = true;
    r.cmd.ConfigureTavik();
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    const MessageBoxRequest box = r.dialogs.messages().front();
    EXPECT_EQ(box.prompt, QStringLiteral("There is currently no connection to the Tavik.  Press F4 to reconnect."));
    EXPECT_EQ(box.title, QStringLiteral("No Connection"));
    EXPECT_EQ(Msg::iconOf(box.style), Msg::Information);
    EXPECT_FALSE(r.shown(form::ConfTK));

    // 600 ms after the first refusal the command is refused again, and that restarts the count.
    // The next call comes 200 ms after the second refusal, inside the half second, and goes
    // through although the link is still stopped.
    r.clock.advanceMs(600);
    r.cmd.ConfigureTavik(); // later than 0.5 s: refused again
    EXPECT_EQ(r.dialogs.messages().size(), 2u);
    EXPECT_FALSE(r.shown(form::ConfTK));

    r.clock.advanceMs(200);
    r.cmd.ConfigureTavik(); // right after a refusal: let through
    EXPECT_EQ(r.dialogs.messages().size(), 2u);
    EXPECT_TRUE(r.shown(form::ConfTK));
}

TEST(MainCommands, ProgramWindow)
{
    struct Case {
        const char *name;
        bool stopped, cm, itemEnabled;
        bool box, shown;
    };
    // The window opens if the unit answers ?CM or if the menu item is enabled; one is enough. A
    // stopped link comes first and brings the message instead.
    const Case cases[] = {
        {"stopped", true, true, true, true, false},
        {"no ?CM and item disabled", false, false, false, false, false},
        {"no ?CM, item enabled", false, false, true, false, true},
        {"?CM answered", false, true, false, false, true},
    };
    for (const Case &c : cases) {
        CommandRig r;
        test::writableLink(r.st).CommStopped = c.stopped;
        test::writableUnit(r.st).CMSupport = c.cm;
        r.items.setItemEnabled(menu::cmdProgram, c.itemEnabled);
        r.cmd.ProgramWindow();
        EXPECT_EQ(r.dialogs.countMessages(QStringLiteral("There is currently no connection")), c.box ? 1 : 0)
            << c.name;
        EXPECT_EQ(r.shown(form::Program), c.shown) << c.name;
        // The control mode is read in all running cases, even the one where no window opens, and
        // not at all while the link is stopped.
        EXPECT_EQ(r.peers.calls.contains(QStringLiteral("ReadControlMode")), !c.stopped) << c.name;
    }
}

// Current Data's set points are read with the poll clock off; Tune shows at once and reads for
// itself, so the menu item reads nothing.
TEST(MainCommands, CurrentDataReadsWithTheClockOffAndTuneShowsAtOnce)
{
    for (bool stopped : {false, true}) {
        CommandRig r;
        test::writableLink(r.st).CommStopped = stopped;
        r.timer1.setEnabled(true);
        r.cmd.Tune();
        EXPECT_TRUE(r.shown(form::Tune)) << stopped;
        EXPECT_TRUE(r.peers.calls.isEmpty()) << stopped;
    }
    CommandRig r;
    bool clockOff = false;
    // The hook runs inside the set point poll and notes whether the clock is off at that moment.
    // If the poll did not happen, clockOff would stay false and the test would fail too.
    r.peers.onPollSetPoints = [&] { clockOff = !r.timer1.isEnabled(); };
    r.timer1.setEnabled(true);
    r.cmd.CurrentData();
    EXPECT_TRUE(clockOff);
    EXPECT_TRUE(r.timer1.isEnabled());
    EXPECT_TRUE(r.shown(form::Setpoints));
}

TEST(MainCommands, TemperatureUnits)
{
    CommandRig r;
    // Starts from Celsius so that the first command is a real change. The two items exclude each
    // other, and each selection makes one audit entry and asks for one cycle.
    r.items.setItemChecked(menu::cmdCelsius, true);
    r.cmd.SelectFahrenheit();
    EXPECT_TRUE(r.items.isItemChecked(menu::cmdFahrenheit));
    EXPECT_FALSE(r.items.isItemChecked(menu::cmdCelsius));
    r.cmd.SelectCelsius();
    EXPECT_TRUE(r.items.isItemChecked(menu::cmdCelsius));
    EXPECT_FALSE(r.items.isItemChecked(menu::cmdFahrenheit));
    EXPECT_EQ(r.audit.entries, QStringList({"Fahrenheit units selected.", "Celsius units selected."}));
    EXPECT_EQ(r.peers.calls, QStringList({"askOneCycle", "askOneCycle"}));
}

TEST(MainCommands, CheckMarkItems)
{
    CommandRig r;
    r.cmd.TogglePrompt();
    EXPECT_TRUE(r.ms.PromptOn);
    r.cmd.TogglePrompt();
    EXPECT_FALSE(r.ms.PromptOn);
    r.cmd.ToggleHeavyLines();
    EXPECT_TRUE(r.items.isItemChecked(menu::cmdThick));
    r.cmd.ToggleLargeValues();
    EXPECT_TRUE(r.items.isItemChecked(menu::cmdLargeAR));
    // Heavy lines need only a redraw of the file view, while large values ask for a cycle. The
    // prompt toggles before them must add no call of their own.
    EXPECT_EQ(r.peers.calls, QStringList({"ScrollFileView", "askOneCycle"}));
    r.cmd.TogglePollAux();
    r.cmd.TogglePollDryer();
    EXPECT_TRUE(r.items.isItemChecked(menu::cmdPollx));
    EXPECT_TRUE(r.items.isItemChecked(menu::cmdPollDry));
    r.cmd.Security();
    EXPECT_TRUE(r.ms.UsersLoading);
    EXPECT_TRUE(r.shown(form::Backdoor));
}

// The command leaves the dialog standing and returns: nothing waits for it. Its close is the
// person's answer: after Set the graph is drawn for the scale stored, after Cancel or the close
// box nothing is, and the dialog is released either way.
TEST(MainCommands, GraphPropertiesStandsAndItsCloseIsTheAnswer)
{
    for (bool cancel : {true, false}) {
        CommandRig r;
        // The two timelines start out different, so the last check can tell whether the scale was
        // taken over (2.0) or left alone (0.5).
        writableScale(r.st).TimeLine = 2.0;
        r.ms.SavedTimeLine = 0.5;
        r.cmd.ShowGraphProperties();
        ASSERT_TRUE(r.shown(form::GraphProperties)) << "the command returned with the dialog gone";
        ASSERT_TRUE(queuedWorkRan());
        EXPECT_FALSE(r.peers.calls.contains(QStringLiteral("RedrawForNewScale"))) << "drawn while it stood";
        // The flag has to be set before the window is hidden, because hiding is what ends the
        // dialog and the flag is read in answer to it.
        r.ms.GraphPropsCancelled = cancel;
        r.forms.form(form::GraphProperties)->hide();
        ASSERT_TRUE(queuedWorkRan());
        settle();
        EXPECT_FALSE(r.forms.IsFormLoaded(form::GraphProperties));
        // The flag is lowered after both outcomes. Left set, it would make the next closing look
        // like a cancel.
        EXPECT_FALSE(r.ms.GraphPropsCancelled);
        EXPECT_EQ(r.peers.calls.contains(QStringLiteral("RedrawForNewScale")), !cancel) << cancel;
        EXPECT_DOUBLE_EQ(r.ms.SavedTimeLine, cancel ? 0.5 : 2.0);
    }
}

TEST(MainCommands, CommandLineWindowToggles)
{
    CommandRig r;
    QWidget *placed = nullptr;
    QString reserve;
    // The placer receives the window together with a sample text, "1000" for this window, so both
    // are recorded.
    r.cmd.setPlacer([&](QWidget *w, const QString &text) {
        placed = w;
        reserve = text;
    });
    r.cmd.ToggleCommandLineWindow();
    EXPECT_TRUE(r.shown(form::CommandLine));
    EXPECT_EQ(placed, r.forms.form(form::CommandLine));
    EXPECT_EQ(reserve, QStringLiteral("1000"));
    EXPECT_TRUE(r.ms.CmdLineShown);
    EXPECT_TRUE(r.items.isItemChecked(menu::cmdCommandLine));
    // The second call unloads the window instead of hiding it, and the state flag and the check
    // mark must follow.
    r.cmd.ToggleCommandLineWindow();
    EXPECT_FALSE(r.forms.IsFormLoaded(form::CommandLine));
    EXPECT_FALSE(r.ms.CmdLineShown);
    EXPECT_FALSE(r.items.isItemChecked(menu::cmdCommandLine));
}

TEST(MainCommands, HelpOpensTheManual)
{
    struct Case {
        const char *name;
        bool present, opens;
        const char *message; // "" = none
    };
    // In the first row the desktop would open anything, yet the missing file is reported, so the
    // file is looked for before the desktop is asked.
    const Case cases[] = {
        {"manual missing", false, true, "File not found"},
        {"nothing opens PDF files", true, false, "No association for file extension"},
        {"opened", true, true, ""},
    };
    for (const Case &c : cases) {
        CommandRig r;
        const QString folder = r.env.path(QStringLiteral("program"));
        QDir().mkpath(folder);
        if (c.present)
            writeAll(folder + QStringLiteral("/Manual.pdf"), "%PDF-1.4\n");
        r.cmd.setProgramFolder(folder);
        // Scripts the desktop's answer. False plays a system where no program is assigned to PDF
        // files.
        r.desktop.result = c.opens;
        r.cmd.Help();
        const QString msg = QString::fromLatin1(c.message);
        if (msg.isEmpty()) {
            EXPECT_TRUE(r.dialogs.messages().empty()) << c.name;
            ASSERT_EQ(r.desktop.opened.size(), 1u) << c.name;
            EXPECT_EQ(r.desktop.opened.front(), folder + QStringLiteral("/Manual.pdf"));
        } else {
            ASSERT_EQ(r.dialogs.messages().size(), 1u) << c.name;
            EXPECT_EQ(r.dialogs.messages().front().prompt, msg) << c.name;
            EXPECT_EQ(r.dialogs.messages().front().title, QStringLiteral("Kelm Vantrel")) << c.name;
        }
    }
}

TEST(MainCommands, NewSessionStartsAnotherCopy)
{
    CommandRig r;
    r.cmd.NewSession();
    EXPECT_EQ(r.desktop.instancesStarted, 1);
    EXPECT_TRUE(r.dialogs.messages().empty());
    // The start is made to fail for the second call only, so the single message counted below
    // belongs to it.
    r.desktop.result = false;
    r.cmd.NewSession(); // this copy goes on and says so
    EXPECT_EQ(r.dialogs.countMessages(QStringLiteral("could not be started")), 1);
}

TEST(MainCommands, GraphSettingsFiles)
{
    CommandRig r;
    const QString existing = r.env.path(QStringLiteral("Settings 1.txt"));
    writeAll(existing, "old\n");
    const QString fresh = r.env.path(QStringLiteral("Settings 2.txt"));
    // Replace? No: the dialog comes back; the second choice is a new file.
    r.dialogs.queueFileName(existing);
    // Only the first name exists, so the one queued No answers the replace question for it and the
    // second name is taken without a question.
    r.dialogs.queueFileName(fresh);
    r.dialogs.queueAnswer(Msg::No);
    r.cmd.SaveSettingsFile();
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    const MessageBoxRequest ask = r.dialogs.messages().front();
    EXPECT_EQ(ask.title, QStringLiteral("Save Settings"));
    EXPECT_TRUE(ask.prompt.startsWith(existing + QStringLiteral(" already exists.")));
    EXPECT_TRUE(ask.prompt.endsWith(QStringLiteral("Would you like to replace it?")));
    EXPECT_EQ(Msg::buttonsOf(ask.style), Msg::YesNo);
    // The list is compared whole: the declined path must not reach SaveSettings, and the accepted
    // one reaches it once.
    EXPECT_EQ(r.peers.calls, QStringList({QStringLiteral("SaveSettings ") + fresh}));

    r.peers.calls.clear();
    // No file name is queued any more, and the scripted dialog treats that as a cancel.
    r.cmd.SaveSettingsFile(); // cancelled: nothing saved
    EXPECT_TRUE(r.peers.calls.isEmpty());

    r.dialogs.clear();
    r.dialogs.queueFileName(existing);
    r.peers.loadError = QStringLiteral("The file is not a settings file.");
    r.cmd.OpenSettingsFile();
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    EXPECT_EQ(r.dialogs.messages().front().title, QStringLiteral("File Error"));
    EXPECT_EQ(r.dialogs.messages().front().prompt, r.peers.loadError);
    // After a failed load the grid must not be drawn, since no new settings were taken over. The
    // reason given by the loader is shown unchanged.
    EXPECT_FALSE(r.peers.calls.contains(QStringLiteral("DrawGrid")));

    // With the error cleared, the same file loads and DrawGrid comes last, after the settings it
    // draws with are in place.
    r.peers.loadError.clear();
    r.dialogs.queueFileName(existing);
    r.cmd.OpenSettingsFile();
    EXPECT_EQ(r.peers.calls.last(), QStringLiteral("DrawGrid"));
}
