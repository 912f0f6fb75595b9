// The plot's keys, and the sample-set pick for the Tune window's statistics.
#include "platform/eventpump.h"
#include "interactionrig.h"
#include "nullgraphinteraction.h"
#include "graph/interaction/samplesetpicker.h"
#include "stateaccess.h"
#include "waits.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>

#include <deque>
#include <functional>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

// The actions a key sets off are logged as short words in calls, so a test can compare their order
// and number in one go. The commandLineVisible query answers from a flag and leaves no entry.
class RecordingKeyHost : public NullPlotKeyHost {
public:
    void DrawLiveGraph() override { calls << QStringLiteral("draw"); }
    void ToggleCommandLineWindow() override { calls << QStringLiteral("cmdline"); }
    bool commandLineVisible() const override { return cmdLineVisible; }
    void moveMainWindowTopLeft() override { calls << QStringLiteral("topleft"); }
    void mnuPV_Click(int index) override { calls << QStringLiteral("pv%1").arg(index); }
    void SelectAllVariables() override { calls << QStringLiteral("all"); }
    void StartZoom() override { calls << QStringLiteral("zoomin"); }
    void ZoomOut() override { calls << QStringLiteral("zoomout"); }
    void ToggleReadOnlyMode() override { calls << QStringLiteral("readonly"); }
    void ShowAdvancedSettings() override { calls << QStringLiteral("advanced"); }
    // The returned text stands for what went wrong while erasing; a test sets deleteProblem
    // beforehand to play a failure.
    QString DeleteAllSettings() override
    {
        calls << QStringLiteral("deletesettings");
        return deleteProblem;
    }
    void endProgramNow() override { calls << QStringLiteral("end"); }
    void ToggleQuickView() override { calls << QStringLiteral("quickview"); }
    void setDefaultCursor() override { calls << QStringLiteral("cursor"); }
    void showLoginWindow() override { calls << QStringLiteral("login"); }

    QStringList calls;
    bool cmdLineVisible = false;
    QString deleteProblem;
};

// keys is built from pump and khost, so it must stay declared after them: members are constructed
// in declaration order and destroyed in reverse.
struct KeyRig : InteractionRig {
    KeyRig() : pump(clock), keys(state.user, dialogs, pump, graph, selection, khost) {}
    FakeEventPump pump;
    RecordingKeyHost khost;
    PlotKeyMap keys;
};

// Types the characters one after another into a fresh rig, so state left by one string cannot
// reach the next, while keys within a string do share it.
QStringList callsFor(const QString &typed)
{
    KeyRig r;
    for (QChar c : typed)
        r.keys.HandlePlotKey(c.unicode());
    return r.khost.calls;
}

TEST(PlotKeys, CharacterMap)
{
    struct Case {
        const char *typed;
        QStringList calls;
    };
    // Case counts for some letters and not for others: "a" and "A" both give variable 0, but "r"
    // and "R" differ, and "q" opens the quick view while "Q" does nothing. Keys without a meaning
    // must leave calls empty.
    const Case cases[] = {
        {"aAwriItTsSdDxX", {"pv0", "pv0", "pv2", "pv1", "pv3", "pv3", "pv5", "pv5", "pv4", "pv4", "pv11", "pv11",
                            "pv8", "pv8"}},
        {"R", {"readonly"}}, // "r" is variable 1, "R" read-only mode
        {" ", {"all"}},
        {"+=-_", {"zoomin", "zoomin", "zoomout", "zoomout"}},
        {"!#$q", {"draw", "cmdline", "topleft", "quickview"}},
        {"bzQ9", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callsFor(QString::fromLatin1(c.typed)), c.calls) << c.typed;
}

// 27 is the character code of Esc. The key map clears the flag in the shared selection itself and
// asks the host just for the cursor, with no redraw.
TEST(PlotKeys, EscCancelsAPendingZoom)
{
    KeyRig r;
    r.selection.ZoomPending = true;
    r.keys.HandlePlotKey(27);
    EXPECT_FALSE(r.selection.ZoomPending);
    EXPECT_EQ(r.khost.calls, QStringList{QStringLiteral("cursor")});
}

// The same key turns the option on and off. Turning it on also clears the label, so an old text
// does not stay until the next redraw time is known.
TEST(PlotKeys, RedrawTimeLabelFlips)
{
    KeyRig r;
    r.graph.Label1Caption = QStringLiteral("old");
    r.keys.HandlePlotKey('@');
    EXPECT_TRUE(r.graph.options().RedrawTimeShown);
    EXPECT_TRUE(r.graph.Label1Caption.isEmpty());
    r.keys.HandlePlotKey('@');
    EXPECT_FALSE(r.graph.options().RedrawTimeShown);
}

TEST(PlotKeys, AdvancedSettingsNeedTheSetupRight)
{
    KeyRig r;
    test::writableUser(r.state).UserLevel = 1;
    // UserAccess is read at the index of the user's level, as a 32-bit hex mask. Flags count from
    // the highest bit as 0, so flag 21 is bit 31 - 21 = 10, which is 0x400; this mask has all the
    // other bits set.
    test::writableUser(r.state).UserAccess[1] = QStringLiteral("FFFFFBFF"); // every flag but 21 (0x400)
    r.keys.HandlePlotKey(127);
    EXPECT_TRUE(r.khost.calls.isEmpty());
    test::writableUser(r.state).UserAccess[1] = QStringLiteral("00000400");
    r.keys.HandlePlotKey(127);
    EXPECT_EQ(r.khost.calls, QStringList{QStringLiteral("advanced")});
    // Level -1 is refused although UserAccess[1] still grants the flag, so the count of calls
    // stays at the one made before.
    test::writableUser(r.state).UserLevel = -1;
    r.keys.HandlePlotKey(127);
    EXPECT_EQ(r.khost.calls.size(), 1);
}

// Code 18 is Ctrl+R. Below level 3 not even the question appears; at level 3 a No leaves the host
// untouched, and a Yes erases first and ends the program second.
TEST(PlotKeys, DeleteAllSettingsOnlyForLevelThreeAndOnlyOnYes)
{
    KeyRig r;
    test::writableUser(r.state).UserLevel = 2;
    r.keys.HandlePlotKey(18);
    EXPECT_TRUE(r.dialogs.messages().empty());

    test::writableUser(r.state).UserLevel = 3;
    // The answer is queued before the key is sent, because the box is shown and answered inside
    // HandlePlotKey.
    r.dialogs.queueAnswer(Msg::No);
    r.keys.HandlePlotKey(18);
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    const MessageBoxRequest ask = r.dialogs.messages()[0];
    EXPECT_EQ(ask.title, QStringLiteral("Delete Registry Components"));
    EXPECT_EQ(ask.prompt, QStringLiteral("Ctrl+Shift+r has been pressed.  This command will erase the Vantrel registry "
                                         "components and exit the program.  Do you wish to continue?"));
    EXPECT_EQ(ask.style, int(Msg::YesNo) | int(Msg::Critical));
    EXPECT_TRUE(r.khost.calls.isEmpty());

    r.dialogs.queueAnswer(Msg::Yes);
    r.keys.HandlePlotKey(18);
    EXPECT_EQ(r.khost.calls, (QStringList{QStringLiteral("deletesettings"), QStringLiteral("end")}));
}

// A failed erase adds a second box with the host's text, and the program is still ended
// afterwards.
TEST(PlotKeys, SettingsThatCouldNotBeErasedAreToldBeforeTheEnd)
{
    KeyRig r;
    test::writableUser(r.state).UserLevel = 3;
    r.khost.deleteProblem = QStringLiteral("Cannot write the settings file /x/settings.ini.");
    r.dialogs.queueAnswer(Msg::Yes);
    r.keys.HandlePlotKey(18);
    ASSERT_EQ(r.dialogs.messages().size(), 2u);
    EXPECT_TRUE(r.dialogs.messages()[1].prompt.contains(r.khost.deleteProblem));
    EXPECT_EQ(r.khost.calls, (QStringList{QStringLiteral("deletesettings"), QStringLiteral("end")}));
}

// 117 is F6 and 17 is Ctrl, with 2 as the Ctrl bit of the modifier argument. CtrlPressed is a
// latch: a later key without Ctrl does not reset it, so it can still be read when the click of a
// pick arrives.
TEST(PlotKeys, F6OpensLoginAndCtrlIsRemembered)
{
    KeyRig r;
    r.keys.PlotKeyDown(117, 0);
    EXPECT_EQ(r.khost.calls, QStringList{QStringLiteral("login")});
    EXPECT_FALSE(r.keys.CtrlPressed);
    r.keys.PlotKeyDown(17, 2);
    EXPECT_TRUE(r.keys.CtrlPressed);
    r.keys.PlotKeyDown(65, 0);
    EXPECT_TRUE(r.keys.CtrlPressed) << "only a pick clears it";
}

// Keys reach the key-down handlers by their names, never by a cut Qt key code.
TEST(PlotKeys, KeyCodesByName)
{
    // Qt's non-character keys lie above 16 bits: Key_End is 0x01000011, whose low half 0x11 is 17,
    // and Key_BassDown ends in 0x75, which is 117. Keys without a code of their own must give 0.
    const std::pair<int, int> keys[] = {
        {Qt::Key_F6, 117},       {Qt::Key_Control, 17}, {Qt::Key_Space, 32}, {Qt::Key_A, 65}, {Qt::Key_7, 55},
        {Qt::Key_End, 35},       // cut to 16 bits it was 17, Ctrl
        {Qt::Key_BassDown, 0},   // cut to 16 bits it was 117, F6
        {Qt::Key_F1, 112},       {Qt::Key_Escape, 27},  {Qt::Key_unknown, 0},
    };
    for (const auto &[key, code] : keys)
        EXPECT_EQ(KeyDownCode(key), code) << std::hex << key;
}

// Frames of Qt's animation clock, counted: every animation that runs steps in each of them.
struct FrameCount : QAbstractAnimation {
    // A duration of -1 means no fixed end, so the animation goes on until it is stopped or
    // destroyed.
    int duration() const override { return -1; }
    void updateCurrentTime(int) override { ++frames; }
    int frames = 0;
};

// Waits for frames of the animation clock instead of a set time, so a slow machine does not change
// what is tested. The strict comparison leaves room for an update that start() itself may make.
[[nodiscard]] bool framesPassed(int n)
{
    FrameCount count;
    count.start();
    return waitFor([&] { return count.frames > n; });
}

struct BounceRig : KeyRig {
    BounceRig()
    {
        // The dot never runs events below it: should it, it is stopped here and the test fails.
        pump.addHook([this] {
            // Clearing BounceRunning after 50 rounds breaks a loop that pumps events inside the
            // key handler, so such a loop fails the pumped checks instead of hanging the test.
            if (++pumped > 50)
                keys.BounceRunning = false;
        });
    }
    // Counts the dots recorded since the canvas was last cleared. Tests compare two such counts to
    // see whether the dot still moves.
    size_t dots() const
    {
        size_t n = 0;
        for (const auto &op : canvas.sinceClear())
            n += op.kind == CanvasOp::Dot;
        return n;
    }
    int pumped = 0;
};

// "*" starts the dot and returns at once; the dot moves a step at each frame, drawn 5 pixels
// wide with the pen left as it was, and the next "*" stops it at once. A third starts it again.
TEST(PlotKeys, BounceDotStepsByFramesUntilTheNextStar)
{
    BounceRig r;
    // The pen is set to 2, different from the dot's own 5, so the last width check shows whether
    // the dot puts it back.
    r.canvas.setDrawWidth(2);
    r.keys.HandlePlotKey('*');
    EXPECT_EQ(r.pumped, 0) << "the dot ran events below the key";
    EXPECT_TRUE(r.keys.BounceRunning);
    ASSERT_TRUE(waitFor([&] { return r.dots() >= 3; })) << "the dot does not move";
    r.keys.HandlePlotKey('*');
    EXPECT_FALSE(r.keys.BounceRunning);
    const size_t atStop = r.dots();
    // Three more frames pass before the count is compared, because a step left running would show
    // up only at a later frame.
    ASSERT_TRUE(framesPassed(3));
    EXPECT_EQ(r.dots(), atStop) << "steps after the stop key";
    for (const auto &op : r.canvas.sinceClear())
        if (op.kind == CanvasOp::Dot) {
            EXPECT_EQ(op.width, 5);
            // The position may pass the plot's 0 to 100 by one unit; beyond that the dot would
            // have missed its turn at an edge.
            EXPECT_TRUE(op.x1 >= -1 && op.x1 <= 101 && op.y1 >= -1 && op.y1 <= 101) << op.x1 << "," << op.y1;
        }
    EXPECT_EQ(r.canvas.drawWidth(), 2);

    r.keys.HandlePlotKey('*');
    EXPECT_TRUE(r.keys.BounceRunning);
    ASSERT_TRUE(waitFor([&] { return r.dots() > atStop; })) << "started again, it does not move";
    r.keys.HandlePlotKey('*');
    EXPECT_EQ(r.pumped, 0);
}

// The command-line window ends the dot at its next step, and "*" does not start it while that
// window shows.
TEST(PlotKeys, BounceDotEndsWhenTheCommandLineWindowShows)
{
    BounceRig r;
    r.keys.HandlePlotKey('*');
    ASSERT_TRUE(waitFor([&] { return r.dots() >= 1; }));
    // The flag changes while the dot runs and no key is sent, so the dot's own step has to notice
    // the window and clear BounceRunning.
    r.khost.cmdLineVisible = true;
    ASSERT_TRUE(waitFor([&] { return !r.keys.BounceRunning; })) << "the dot ran on over the command-line window";
    const size_t atEnd = r.dots();
    r.keys.HandlePlotKey('*');
    EXPECT_FALSE(r.keys.BounceRunning);
    ASSERT_TRUE(framesPassed(3));
    EXPECT_EQ(r.dots(), atEnd);
    EXPECT_EQ(r.pumped, 0);
}

// ---- Sample-set picking ----

class RecordingClient : public NullSampleSetClient {
public:
    void Clear_Labels() override { calls << QStringLiteral("clear"); }
    void minimise() override { calls << QStringLiteral("minimise"); }
    void restore() override { calls << QStringLiteral("restore"); }
    int sampleMinutes() const override { return minutes; }
    QWidget *window() const override { return tune.get(); }
    QStringList calls;
    int minutes = 0;
    // The window is owned here so that a test can destroy it in the middle of a pick; window()
    // then returns null while the client itself lives on.
    std::unique_ptr<QWidget> tune = std::make_unique<QWidget>();
};

class RecordingPickView : public NullSampleSetView {
public:
    void ScrollLiveView() override { ++redraws; }
    void hideSampleSetMarks() override { ++hidden; }
    int redraws = 0, hidden = 0;
};

struct PickRig : KeyRig {
    PickRig() : picker(dialogs, mouse, keys, view)
    {
        // 360 samples, 10 s apart and numbered from 1: the sample at second s is s / 10 + 1, so
        // 600 s is sample 61 and 610 s is 62.
        for (int s = 0; s <= 3590; s += 10)
            feed(0, s, s);
    }
    void start()
    {
        // The callback keeps the set and counts its calls, which lets tests see that a pick
        // reports once, or not at all when it was ended.
        picker.start(client, [this](const SampleSet &s) {
            set = s;
            ++told;
        });
    }
    // The operator releases the mouse on the plot at graph x.
    void click(double x)
    {
        // The release must reach the mouse handler first, since the picker then works from the
        // position stored there.
        mouse.ReleasePlot(1, 0, x, 50);
        picker.released();
    }
    RecordingPickView view;
    RecordingClient client;
    SampleSetPicker picker;
    SampleSet set;
    int told = 0;
};

TEST(SampleSetPick, StartAndEndPoints)
{
    PickRig r;
    r.start();
    EXPECT_TRUE(r.mouse.PickingSamples);
    EXPECT_EQ(r.told, 0) << "starting a pick waits for no click";
    r.click(xAt(605));
    EXPECT_EQ(r.told, 0);
    r.click(xAt(1205));
    ASSERT_EQ(r.told, 1);
    EXPECT_TRUE(r.set.picked);
    // 605 s lies between samples 61 and 62 and gives 62; 1205 s lies between 121 and 122 and gives
    // 122.
    EXPECT_EQ(r.set.StartByte, 62); // the sample after the one under the cursor
    EXPECT_EQ(r.set.EndByte, 122);
    EXPECT_NEAR(r.set.xSpan, xAt(1205) - xAt(605), 1e-9);
    EXPECT_EQ(r.client.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("minimise"), QStringLiteral("restore")}));
    EXPECT_FALSE(r.mouse.PickingSamples);
    ASSERT_EQ(r.dialogs.messages().size(), 2u);
    EXPECT_EQ(r.dialogs.messages()[0].prompt,
              QStringLiteral("Pick start point of sample set.\r\nPress Ctrl and click to automatically choose end point "
                             "with current sample size."));
    EXPECT_EQ(r.dialogs.messages()[0].title, QStringLiteral("Standard Deviation"));
    EXPECT_EQ(r.dialogs.messages()[1].prompt, QStringLiteral("Pick end point of sample set."));
    EXPECT_TRUE(r.mouse.overlay().lnX[5].visible);
    EXPECT_TRUE(r.mouse.overlay().lnX[6].visible);
    r.click(xAt(905));
    EXPECT_EQ(r.told, 1) << "a click after the pick is no pick";
}

// With Ctrl one click is enough: 10 minutes hold 60 samples at 10 s, so the end is 62 + 60 = 122,
// and the span is 10 / 60 of the 100 units an hour takes. The pick uses up CtrlPressed.
TEST(SampleSetPick, CtrlTakesTheEndFromTheSampleTime)
{
    PickRig r;
    r.client.minutes = -10; // the bar's sign does not matter
    r.start();
    r.keys.CtrlPressed = true;
    r.click(xAt(605));
    ASSERT_EQ(r.told, 1);
    EXPECT_TRUE(r.set.picked);
    EXPECT_EQ(r.set.StartByte, 62);
    EXPECT_EQ(r.set.EndByte, 122);
    EXPECT_NEAR(r.set.xSpan, 10.0 / 60 * 100, 1e-9);
    EXPECT_FALSE(r.keys.CtrlPressed);
    EXPECT_EQ(r.dialogs.messages().size(), 1u) << "no prompt for the end point";
}

TEST(SampleSetPick, EndBeforeStartStartsAgainAndEqualIsAccepted)
{
    PickRig r;
    r.start();
    // The end at 605 s lies before the start at 1205 s, so it is refused, the view is redrawn and
    // the start is asked for again. The two clicks at 905 s then give start and end on sample 92,
    // a set of one sample.
    for (const int s : {1205, 605, 905, 905})
        r.click(xAt(s));
    ASSERT_EQ(r.told, 1);
    EXPECT_TRUE(r.set.picked);
    EXPECT_EQ(r.set.StartByte, 92);
    EXPECT_EQ(r.set.EndByte, 92);
    EXPECT_GE(r.set.xSpan, 0);
    EXPECT_EQ(r.dialogs.countMessages(QStringLiteral("End point must be greater than start point")), 1);
    EXPECT_EQ(r.view.redraws, 1);
    EXPECT_EQ(r.dialogs.countMessages(QStringLiteral("Pick start point")), 2);
}

// Each click is an action: given while an exchange holds the link, it runs once the link is free.
TEST(SampleSetPick, AClickDuringAnExchangeIsTakenOnceTheLinkIsFree)
{
    PickRig r;
    r.start();
    {
        // The link is held for this inner block alone. Its end frees the link, and the waiting
        // click can run only after that, once events are handled.
        const EventPump::TakeLink exchange;
        r.click(xAt(605));
        EXPECT_EQ(r.dialogs.countMessages(QStringLiteral("Pick end point")), 0) << "a box above the exchange";
    }
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_EQ(r.dialogs.countMessages(QStringLiteral("Pick end point")), 1);
    r.click(xAt(1205));
    ASSERT_EQ(r.told, 1);
    // The delayed click still gives sample 62, so waiting does not change the point that was
    // picked.
    EXPECT_EQ(r.set.StartByte, 62);
    EXPECT_EQ(r.set.EndByte, 122);
}

// The window's close (or the program's end) ends the pick: no click is taken after it, the
// window is not brought back, and a step given before it is dropped.
TEST(SampleSetPick, EndingThePickTakesNoMoreClicks)
{
    for (const bool stepWaits : {false, true}) {
        SCOPED_TRACE(stepWaits ? "a step waiting for the link" : "between clicks");
        PickRig r;
        r.start();
        r.click(xAt(605));
        {
            const EventPump::TakeLink exchange;
            if (stepWaits)
                r.click(xAt(1205));
            // The pick is ended while the link is still held, so in the second case the click is
            // waiting at that moment and has to be dropped, not run later.
            r.picker.end();
        }
        EXPECT_FALSE(r.mouse.PickingSamples);
        EXPECT_FALSE(r.picker.picking());
        r.click(xAt(1205));
        // Queued work is run before the checks; otherwise a step that was wrongly kept would go
        // unnoticed.
        EXPECT_TRUE(queuedWorkRan());
        EXPECT_EQ(r.told, 0);
        EXPECT_FALSE(r.client.calls.contains(QStringLiteral("restore")));
    }
}

// A window that went without a close takes its pick with it at the next click.
TEST(SampleSetPick, AWindowGoneEndsItsPick)
{
    PickRig r;
    r.start();
    // Destroys the window without telling the picker, which finds out when it handles the next
    // click and then ends the pick without prompting for an end point.
    r.client.tune.reset();
    r.click(xAt(605));
    EXPECT_FALSE(r.picker.picking());
    EXPECT_FALSE(r.mouse.PickingSamples);
    EXPECT_EQ(r.dialogs.countMessages(QStringLiteral("Pick end point")), 0);
}

} // namespace

#include "graph/plotwidget.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// dropEvent is protected in PlotWidget; the using declaration makes it public so the test can hand
// it an event directly.
struct DropTarget : PlotWidget {
    using PlotWidget::dropEvent;
};

// Two files are dropped together and fileDropped must come once, with the last path. The list
// would show a second signal as well as a wrong path.
TEST(PlotDrop, OfTwoFilesOnlyTheLastIsOpened)
{
    DropTarget plot;
    QStringList opened;
    QObject::connect(&plot, &PlotWidget::fileDropped, [&](const QString &path) { opened << path; });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/first.log")), QUrl::fromLocalFile(QStringLiteral("/tmp/second.log"))});
    // The event keeps a pointer to the mime data and does not own it, so data has to outlive the
    // drop.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    plot.dropEvent(&drop);
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/second.log")});
}

} // namespace
