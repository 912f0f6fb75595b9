// The graph's dialogs: display properties, grid colours, axis assignment, legend rows and the
// default trace colours.
#include "graph/views/graphappearance.h"
#include "graph/views/graphproperties.h"
#include "graphrig.h"
#include "graph/views/graphwindows.h"
#include "windows/mainwindowstate.h"
#include "windows/formregistry.h"
#include "platform/settingsstore.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Fills the scale with known values before load(false), so every test starts from the same boxes:
// left axis 10 to 80, right axis 0 to 100, one hour of time line, a division of a quarter hour.
// The model reads and writes this same scale, which is why tests can check r.scale after set().
struct PropsRig {
    PropsRig() : model(scale, clock, dialogs, audit)
    {
        scale.TempUpper = 80;
        scale.TempLower = 10;
        scale.RHUpper = 100;
        scale.RHLower = 0;
        scale.MinorDiv = 1;
        scale.TimeLine = 1;
        scale.TimeDivision = 0.25;
        scale.SampleTime = 10;
        scale.FileResolution = 1;
        model.load(false);
    }
    // The box's text typed and committed; the prompt of the message it gave, if any.
    QString type(GraphPropertiesModel::Box b, const QString &t)
    {
        // The message list grows over the rig's life, so its size is taken first. A message left
        // from an earlier commit is then not mistaken for the answer to this one.
        const size_t before = dialogs.messages().size();
        model.setText(b, t);
        model.commit(b);
        const auto m = dialogs.messages();
        return m.size() > before ? m.back().prompt : QString();
    }
    // Members are built in this order, and the model comes last because it is given the four
    // objects above it. The dialogs take the clock's address, so the clock has to stand before
    // them.
    GraphScale scale;
    FakeClock clock;
    ScriptedDialogs dialogs{&clock};
    RecordingAudit audit;
    GraphPropertiesModel model;
};

using Box = GraphPropertiesModel::Box;

} // namespace

// The scale holds hours while the bars hold whole minutes: a TimeLine of 1 gives 60 and a
// TimeDivision of 0.25 gives 15. The resolution bar counts tenths, so 1 becomes 10. The flag
// passed to load() picks the unit in the axis label.
TEST(GraphProperties, LoadsTheScaleIntoBarsTextsAndLabels)
{
    PropsRig r;
    EXPECT_EQ(r.model.text(Box::Upper), QStringLiteral("80.0"));
    EXPECT_EQ(r.model.text(Box::Division), QStringLiteral("1.00"));
    EXPECT_EQ(r.model.hsbtimeline(), 60);
    EXPECT_EQ(r.model.hsbdivision(), 15);
    EXPECT_EQ(r.model.hsbsample(), 10);
    EXPECT_EQ(r.model.hsbres(), 10);
    EXPECT_EQ(r.model.lblDeg, QStringLiteral("Left Y Axis: deg C"));
    r.model.load(true);
    EXPECT_EQ(r.model.lblDeg, QStringLiteral("Left Y Axis: deg F"));
}

TEST(GraphProperties, LimitBoxesAcceptOrRefuseWithTheirMessages)
{
    // One typed text per row. A refused text puts the box back to its loaded value, so the shown
    // column then reads 80.0, 10.0 or 100.0.
    struct Case {
        const char *name;
        Box box;
        const char *typed;
        const char *shown;   // the box afterwards
        const char *message; // "" for none
    };
    // The limits themselves are allowed, 1000 at the top and -100 at the bottom, but the two ends
    // of an axis may not be equal. The minor division takes 500 without complaint and shows two
    // decimals where the limits show one.
    const Case cases[] = {
        {"upper at 1000 accepted", Box::Upper, "1000", "1000.0", ""},
        {"upper above 1000 refused", Box::Upper, "1000.1", "80.0", "Upper value is invalid"},
        {"upper equal to lower refused", Box::Upper, "10", "80.0", "Upper value is invalid"},
        {"lower at -100 accepted", Box::Lower, "-100", "-100.0", ""},
        {"lower below -100 refused", Box::Lower, "-100.1", "10.0", "Lower value is invalid"},
        {"lower equal to upper refused", Box::Lower, "80", "10.0", "Lower value is invalid"},
        {"right upper above 1000 refused", Box::RhUpper, "2000", "100.0", "Upper value is invalid"},
        {"right lower accepted", Box::RhLower, "5", "5.0", ""},
        {"minor division without bounds", Box::Division, "500", "500.00", ""},
        {"text that is no number", Box::Upper, "abc", "80.0", "Error 13"},
    };
    for (const Case &c : cases) {
        // A new rig for each row, since an accepted value would otherwise become the neighbour
        // that the next row is compared with.
        PropsRig r;
        // type() returns a null string when no message came, and Qt compares that as equal to an
        // empty one, so "" in the table stands for silence.
        EXPECT_EQ(r.type(c.box, QString::fromLatin1(c.typed)), QString::fromLatin1(c.message)) << c.name;
        EXPECT_EQ(r.model.text(c.box), QString::fromLatin1(c.shown)) << c.name;
    }
    PropsRig r;
    // The neighbour box's uncommitted text is what the commit compares with.
    r.model.setText(Box::Lower, QStringLiteral("90"));
    // The last loaded lower limit is 10, against which 50 would pass. The refusal can come only
    // from the 90 still sitting uncommitted in the lower box.
    EXPECT_EQ(r.type(Box::Upper, QStringLiteral("50")), QStringLiteral("Upper value may not be less than or equal to upper value"));
    r.model.setText(Box::Upper, QStringLiteral("5"));
    // The same from the other side: 8 lies below the loaded upper limit of 80 but above the
    // uncommitted 5.
    EXPECT_EQ(r.type(Box::Lower, QStringLiteral("8")), QStringLiteral("Lower value may not be greater than or equal to upper value"));
    r.type(Box::Upper, QStringLiteral("x"));
    EXPECT_EQ(r.dialogs.messages().back().title, QStringLiteral("Textbox error"));
    EXPECT_EQ(Msg::iconOf(r.dialogs.messages().back().style), int(Msg::Exclamation));
}

// divisionEnter() has to run before the commit, the order in which a line edit reports Enter and
// then the end of editing. The empty box then ends as 0.00 without a message.
TEST(GraphProperties, EnterInAnEmptyMinorDivisionBoxMeansZero)
{
    PropsRig r;
    r.model.setText(Box::Division, QString());
    r.model.divisionEnter();
    r.model.commit(Box::Division);
    EXPECT_EQ(r.model.division, 0.0f);
    EXPECT_EQ(r.model.text(Box::Division), QStringLiteral("0.00"));
    EXPECT_TRUE(r.dialogs.messages().empty());
}

TEST(GraphProperties, BarLabelsAndSpins)
{
    PropsRig r;
    GraphPropertiesModel &m = r.model;
    m.setSample(600);
    // The bar counts seconds, so 600 splits into 10 minutes and 0 seconds, and 59 stays below the
    // first minute.
    EXPECT_EQ(m.sampleMinutes + QLatin1Char('/') + m.sampleSeconds, QStringLiteral("10/0"));
    m.setSample(59);
    EXPECT_EQ(m.sampleMinutes + QLatin1Char('/') + m.sampleSeconds, QStringLiteral("0/59"));
    m.setTimeline(1500);
    EXPECT_TRUE(m.daysVisible);
    // Three texts joined without a separator: 1500 minutes are 1 day, 1 hour and 0 minutes, hence
    // "110". One minute short of a day, 1439, hides the days and leaves 23 hours.
    EXPECT_EQ(m.timelineDays + m.timelineHours + m.timelineMinutes, QStringLiteral("110"));
    m.setTimeline(1439);
    EXPECT_FALSE(m.daysVisible);
    EXPECT_EQ(m.timelineHours, QStringLiteral("23"));
    m.setDivision(75);
    EXPECT_EQ(m.divisionHours + QLatin1Char(':') + m.divisionMinutes, QStringLiteral("1:15"));
    EXPECT_FLOAT_EQ(m.timeDivision, 1.25f);

    // The bar's upper end is 10080 minutes, seven days. At 10020 exactly 60 minutes are left,
    // which is not enough for an hour up, while an hour down still works.
    m.setTimeline(10020);
    m.hourSpin(1);
    EXPECT_EQ(m.hsbtimeline(), 10020) << "not more than 60 minutes remain";
    m.hourSpin(-1);
    EXPECT_EQ(m.hsbtimeline(), 9960);
    // Unlike the hour, a day up may use all the room that is left: 8640 plus 1440 lands on 10080.
    m.setTimeline(8640);
    m.daySpin(1);
    EXPECT_EQ(m.hsbtimeline(), 10080);
    m.setTimeline(1440);
    m.daySpin(-1);
    EXPECT_EQ(m.hsbtimeline(), 1440) << "only above 1440";
    m.setResolution(4);
    EXPECT_FLOAT_EQ(m.resolution, 0.4f);
}

TEST(GraphProperties, SetStoresTheScaleAndMovesAStartedWindow)
{
    PropsRig r;
    // A GraphStart of 0 means that the live window has not started. set() has to leave that mark
    // alone, or the window would seem to be running.
    r.scale.GraphStart = 0;
    r.model.defaults();
    // Sample time and resolution are changed after defaults(), so the checks below can tell these
    // two values from the defaults around them.
    r.model.setSample(30);
    r.model.setResolution(0);
    ASSERT_TRUE(r.model.set());
    EXPECT_EQ(r.scale.TempUpper, 100);
    EXPECT_EQ(r.scale.TempLower, 0);
    EXPECT_EQ(r.scale.MinorDiv, 1);
    EXPECT_EQ(r.scale.SampleTime, 30);
    // The defaults are 20 minutes of time line and one minute of division, stored as hours.
    // Neither third nor sixtieth is exact in binary, hence the tolerance.
    EXPECT_NEAR(r.scale.TimeLine, 20.0 / 60.0, 1e-6);
    EXPECT_NEAR(r.scale.TimeDivision, 1.0 / 60.0, 1e-6);
    EXPECT_EQ(r.scale.FileResolution, 0);
    EXPECT_EQ(r.scale.GraphStart, 0) << "the live window has not started";
    EXPECT_EQ(r.audit.entries, QStringList{QStringLiteral("Graph properties changed.")});

    // Any start other than 0 counts as a running window. set() then ends it at the present moment
    // and starts it one time line earlier; times are in days, so the hours are divided by 24.
    r.scale.GraphStart = 46000.0;
    ASSERT_TRUE(r.model.set());
    EXPECT_DOUBLE_EQ(r.scale.GraphEnd, r.clock.now());
    EXPECT_NEAR(r.scale.GraphStart, r.clock.now() - r.scale.TimeLine / 24.0, 1e-9);
}

// set() stores as it goes along: the division and the left axis are already in the scale when the
// inverted right axis stops it. A refusal therefore does not roll anything back, but the right
// axis keeps its old values and no audit entry is written.
TEST(GraphProperties, RefusedSetKeepsWhatItStoredBeforeTheCheck)
{
    PropsRig r;
    r.model.division = 7;
    r.model.rhUpper = 10;
    r.model.rhLower = 20; // inverted right axis
    r.model.upper = 90;
    EXPECT_FALSE(r.model.set());
    EXPECT_EQ(r.dialogs.messages().back().prompt, QStringLiteral("Upper value may not be less than or equal to lower value."));
    EXPECT_EQ(r.scale.MinorDiv, 7);
    EXPECT_EQ(r.scale.TempUpper, 90) << "the left axis was valid and is stored";
    EXPECT_EQ(r.scale.RHUpper, 100);
    EXPECT_TRUE(r.audit.entries.isEmpty());
}

TEST(GraphProperties, WindowCancelAndCloseBoxCountAsCancelledSetDoesNot)
{
    struct Case {
        const char *name;
        // The three ways out of the window, chosen by number in the loop below.
        int action; // 0 Set, 1 Cancel, 2 close box
        bool cancelled;
    };
    for (const Case &c : {Case{"set", 0, false}, Case{"cancel", 1, true}, Case{"close box", 2, true}}) {
        PropsRig r;
        MainWindowState ms;
        FormRegistry forms;
        // The window owns its model, so it gets one of its own on the rig's scale and dialogs;
        // r.model plays no part here.
        auto model = std::make_unique<GraphPropertiesModel>(r.scale, r.clock, r.dialogs, r.audit);
        GraphPropertiesWindow w(std::move(model), false, ms, forms, nullptr);
        w.show();
        if (c.action == 0)
            w.findChild<QPushButton *>(QStringLiteral("cmdset"))->click();
        else if (c.action == 1)
            w.findChild<QPushButton *>(QStringLiteral("cmdcancel"))->click();
        else
            w.close();
        // Qt sends a close event to a hidden widget as well, so this second close reaches the
        // window too. After Set it must not be taken for the close box and turn the result into a
        // cancel.
        w.close(); // the caller's unload closes it once more
        EXPECT_FALSE(w.isVisible()) << c.name;
        EXPECT_EQ(ms.GraphPropsCancelled, c.cancelled) << c.name;
    }
}

TEST(GraphProperties, WindowForwardsBarsAndBoxes)
{
    PropsRig r;
    MainWindowState ms;
    FormRegistry forms;
    GraphPropertiesWindow w(std::make_unique<GraphPropertiesModel>(r.scale, r.clock, r.dialogs, r.audit), false, ms,
                            forms, nullptr);
    // 1500 minutes reach the model as 25 hours. The window is not shown in this test, so the label
    // is asked with isVisibleTo(), because isVisible() would be false for every child.
    w.hsbtimeline()->setValue(1500);
    EXPECT_FLOAT_EQ(w.model().timeLine, 25.0f);
    EXPECT_TRUE(w.findChild<QLabel *>(QStringLiteral("lblDays"))->isVisibleTo(&w));
    // The day bar works as a spin button: moving from its middle, 1, to 2 adds 1440 minutes to
    // 1500. Its return to 1 must not count as a step down, which would bring the time line back to
    // 1500.
    w.hsbDay()->setValue(2);
    EXPECT_EQ(w.hsbtimeline()->value(), 2940);
    EXPECT_EQ(w.hsbDay()->value(), 1) << "the spin rests in the middle again";

    QLineEdit *upper = w.box(Box::Upper);
    upper->setText(QStringLiteral("95"));
    // setText() does not raise editingFinished by itself, so the test sends the signal that makes
    // the window commit the box.
    emit upper->editingFinished();
    EXPECT_EQ(upper->text(), QStringLiteral("95.0"));
    EXPECT_FLOAT_EQ(w.model().upper, 95.0f);

    QLineEdit *minor = w.box(Box::Division);
    minor->clear();
    // Enter raises returnPressed first and editingFinished second. Keeping this order lets the
    // empty box be turned into zero before the commit looks at its text.
    emit minor->returnPressed();
    emit minor->editingFinished();
    EXPECT_EQ(minor->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(r.dialogs.messages().empty()) << "Enter in the empty box is no text error";
}

// ---- Grid colours, axes, legend, default colours ----

TEST(GridColors, CancelledDialogGivesTheCommittedColourBackAndDefaultsAreStored)
{
    GraphScale s;
    s.DarkColor = 0x111111;
    s.LightColor = 0x222222;
    ScriptedDialogs d;
    GridColorsModel m(s, d);
    // Answers are queued before the dialog is opened, and std::nullopt stands for Cancel. At the
    // second opening the working colour is already 0x00AA00, so a fallback to 0x111111 can come
    // only from the scale.
    d.queueColor(0x00AA00);
    m.major();
    EXPECT_EQ(m.workingMajor, 0x00AA00u);
    d.queueColor(std::nullopt);
    m.major();
    EXPECT_EQ(m.workingMajor, 0x111111u) << "the committed colour, not the working one";
    m.defaults();
    m.set();
    EXPECT_EQ(s.DarkColor, 0xBFBFBCu);
    EXPECT_EQ(s.LightColor, 0xEFEFF2u);

    const auto lines = m.previewLines();
    // Must hold before front() and back() are used, which are undefined on an empty vector.
    ASSERT_EQ(lines.size(), 21u + 10u + 6u);
    EXPECT_EQ(lines.front().color, 0xEFEFF2u);
    EXPECT_EQ(lines.back().color, 0xBFBFBCu) << "major lines drawn last, over the minor ones";
}

TEST(AxesAssignment, ListsTicksFontSizeAndOk)
{
    QTemporaryDir dir;
    // The settings file lies in a temporary directory that is removed with dir. Declared after
    // dir, the store is destroyed first.
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    PollList poll;
    // PVCount is the highest index in use, so 7 gives eight rows, 0 to 7.
    poll.PVCount = 7;
    for (int i = 0; i < PollSlots; ++i)
        poll.entries[size_t(i)].label = QStringLiteral("PV%1").arg(i);
    GraphScale s;
    // In PVAxis -1 stands for the left axis and 0 for the right one.
    s.PVAxis.fill(-1);
    s.PVAxis[1] = 0;
    double fontSize = 6.5;
    int layouts = 0;
    AxesModel m(poll, s, fontSize, store, [&layouts] { ++layouts; });
    m.load();
    ASSERT_EQ(m.rowCount(), 8);
    EXPECT_TRUE(m.left[0]);
    EXPECT_TRUE(m.right[1]);
    // The font bar counts half points: 6.5 shows as 13, and position 40 gives 20.
    EXPECT_EQ(m.fontBar(), 13);

    m.tickRight(0, true);
    EXPECT_FALSE(m.left[0]) << "a tick in one list unticks the other";
    // Row 2 began on the left axis; clearing both lists leaves it without a tick, which ok()
    // stores as -1.
    m.tickRight(2, false); // row 2 ticked in neither list
    m.tickLeft(2, false);

    m.setFontBar(1);
    EXPECT_EQ(m.lblFontSize, QStringLiteral("Base Font Size = 0.5"));
    m.setFontBar(40);
    EXPECT_EQ(m.lblFontSize, QStringLiteral("Base Font Size = 20"));
    // The model holds the caller's own variable, so the size is changed before ok() is called. The
    // setting is checked after ok().
    EXPECT_EQ(fontSize, 20.0);
    EXPECT_GE(layouts, 3) << "the main window follows each change at once";

    m.ok();
    EXPECT_EQ(s.PVAxis[0], 0);
    EXPECT_EQ(s.PVAxis[2], -1) << "neither list means the left axis";
    EXPECT_EQ(store.get(QStringLiteral("DefaultFontSize")), QStringLiteral("20"));

    // Defaults put even rows on the left axis and odd rows on the right, and set the font back to
    // 6.5.
    m.defaults();
    EXPECT_TRUE(m.left[0] && m.left[2] && m.left[4]);
    EXPECT_TRUE(m.right[1] && m.right[3] && m.right[5]);
    EXPECT_EQ(fontSize, 6.5);
}

TEST(AxesAssignment, WindowTicksUntickTheOtherList)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    PollList poll;
    poll.PVCount = 2;
    GraphScale s;
    s.PVAxis.fill(-1);
    double fontSize = 6.5;
    // No layout callback is given, yet the font bar is moved below, so the model has to cope with
    // its absence.
    AxesWindow w(std::make_unique<AxesModel>(poll, s, fontSize, store, nullptr), nullptr);
    ASSERT_EQ(w.List1()->count(), 3);
    // List2 is the right axis. Ticking item 1 there unticks it in List1, and OK stores 0 for it,
    // while item 0 stays at -1.
    w.List2()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(w.List1()->item(1)->checkState(), Qt::Unchecked);
    w.hsbFontSize()->setValue(20);
    EXPECT_EQ(w.lblFontSize()->text(), QStringLiteral("Base Font Size = 10"));
    w.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    EXPECT_EQ(s.PVAxis[1], 0);
    EXPECT_EQ(s.PVAxis[0], -1);
}

TEST(Legend, OneRowPerPolledVariable)
{
    PollList poll;
    // The count is again a highest index: 0 still gives one row, and 21 gives 22.
    for (const int count : {0, 21}) {
        poll.PVCount = count;
        const auto rows = legendRows(poll);
        EXPECT_EQ(rows.size(), size_t(count + 1));
        LegendWindow w(rows, nullptr);
        EXPECT_EQ(w.rows().size(), size_t(count + 1));
    }
    PollList one;
    one.PVCount = 0;
    PollList all;
    all.PVCount = 21;
    // 22 rows against one: the factor of 10 leaves room for the part of the height that does not
    // grow with the rows.
    EXPECT_GT(LegendWindow(legendRows(all), nullptr).height(), LegendWindow(legendRows(one), nullptr).height() * 10)
        << "tall enough for every row";
}

TEST(HueInitTest, DefaultColoursLeaveSlot21)
{
    std::array<quint32, PollSlots> hue;
    // A filler that is no default colour, so a slot which HueInit leaves alone can be recognised
    // afterwards.
    hue.fill(0x123456);
    HueInit(hue);
    EXPECT_EQ(hue[0], 0x0000FFu);
    EXPECT_EQ(hue[10], 0xFFC06Au);
    EXPECT_EQ(hue[20], 0x40CFFFu);
    EXPECT_EQ(hue[21], 0x123456u);
}
