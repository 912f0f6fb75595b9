// The advanced settings window itself, offscreen, on a panel with plain memory.
#include "stateaccess.h"
#include "nullhooks.h"
#include "link/unitwrite.h"
#include "advancedrig.h"
#include "waits.h"
#include "advanced/advancedsettingswindow.h"
#include "advanced/optionbits.h"
#include "advanced/serviceterminal.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTabBar>
#include <QTest>

#include "operatorhands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

// Runs the advanced settings window offscreen against a panel whose memory is a map of hex words,
// and checks widgets, write commands, audit entries and message boxes. The rig seeds the map and
// the link state before a window exists; open() builds the window unshown, and show() lets the
// first reading finish and then forgets its traffic. Tests that need that reading itself call
// RefreshAll() after open(). Others replace the channel's answer to leave writes unanswered, or
// use onSend to act in the middle of a read. ShownCases drives both the window test and the option
// table test.
struct WindowRig : AdvancedRig {
    bool mainOpen = true;
    bool usersLoading = false;
    int loginShown = 0, configShown = 0;
    PlainProgramOptions options;
    // Takes references from the base rig, whose members already exist because a base is
    // constructed before the members of the derived struct.
    PollListKeeper polls{writablePoll(state), settings, dialogs};

    WindowRig()
    {
        test::writableLink(state).LinkOK = true;
        test::writableUnit(state).CMSupport = true;
        test::writableUnit(state).PanelVersion = q("503m");
        unit.putText(0xB600, "0802286");
        unit.putText(0xB62E, "503m");
        unit.putText(0xB649, "   OFF SWITCH FAULT ");
        // Both option bits of this word are set: 0200 ticks chkH20 and 0100 ticks chkStby. Tests
        // that switch one of them off rely on the other being there to be kept.
        unit.panel[q("B628")] = q("0300");
        unit.panel[q("000E")] = q("0408");
        unit.panel[q("B614")] = q("0105");
        unit.panel[q("B629")] = q("0000");
        unit.panel[q("2005")] = q("0000");
        unit.panel[q("B612")] = q("0080");
        // This word and the next two are signed hundredths: FF6A is -150 and shows as -01.50, 2706
        // is 9990 and shows as 99.90, FE0C is -500 and shows as -05.00.
        unit.panel[q("B608")] = q("FF6A");
        unit.panel[q("B69A")] = q("2706");
        unit.panel[q("B696")] = q("FE0C");
    }
    // The lambdas capture the rig, and options and polls go in as pointers, so the rig must
    // outlive the window. Tests that hold the window in a unique_ptr declare it after the rig, so
    // it is destroyed first.
    AdvancedSettingsWindow::Hooks hooks()
    {
        AdvancedSettingsWindow::Hooks h;
        h.mainWindowOpen = [this] { return mainOpen; };
        // Taking the flag also clears it, so one choice in the security menu limits one opening
        // and not the next.
        h.takeUsersLoading = [this] { return std::exchange(usersLoading, false); };
        h.showLoginWindow = [this] { ++loginShown; };
        h.showConfigurationWindow = [this] { ++configShown; };
        h.serveBeforeLogin = [this] { test::userSession(state).serveBeforeLogin(); };
        h.options = &options;
        h.calibration.filelog = [] { return false; };
        h.calibration.CloseFileOrLog = [] {};
        h.calibration.polls = &polls;
        return nullHooks(std::move(h));
    }
    std::unique_ptr<AdvancedSettingsWindow> open()
    {
        auto w = std::make_unique<AdvancedSettingsWindow>(parts, nullptr, hooks());
        return w;
    }
    // Shown, with the first reading of the unit that showing queues run to its end.
    void show(AdvancedSettingsWindow &w)
    {
        hands::activate(&w);
        // Each read of it shows in a turn of the window's own work.
        EXPECT_TRUE(test::waitFor([&w] { return !w.BackDoorIsTalking() && EventPump::waitingWork() == 0; }))
            << "the first reading never ended";
        // From here on the recorded commands and entries are those the test itself causes, which
        // is why the tests can compare writes() with an exact list.
        forget();
    }
    // The person clicks the page's tab: a box is typed into only on the page shown.
    static void toPage(AdvancedSettingsWindow &w, const char *caption)
    {
        QTabBar *tabs = w.tabStrip();
        // A caption that matches no tab clicks nothing and leaves the current page shown.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QLatin1String(caption))
                hands::clickAt(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    }
};

// The name must be the widget's object name and T must fit its class: findChild gives null
// otherwise, and most callers use the pointer unchecked.
template <class T> T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }

TEST(BackdoorWindow, OpensOnSetupWithTheUnitReadIntoThePages)
{
    WindowRig rig;
    auto w = rig.open();
    EXPECT_EQ(w->objectName(), q("frmBackdoor"));
    EXPECT_EQ(w->windowTitle(), q("Advanced Settings"));
    EXPECT_EQ(w->tabStrip()->count(), 8);
    EXPECT_EQ(w->shownPage(), PageSetup);
    // The window is never shown in this test, so this call does the reading that showing would
    // otherwise queue.
    w->RefreshAll();
    EXPECT_TRUE(child<QCheckBox>(*w, "chkH20")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "chkStby")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "chkHC2")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "chkFWSP")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "chkAlarmFault")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*w, "chkAuto")->isChecked()); // B612 0080
    EXPECT_EQ(child<QLabel>(*w, "lblSN")->text(), q("0802286"));
    EXPECT_EQ(child<QLabel>(*w, "txtOffset")->text(), q("-01.50"));
    EXPECT_EQ(child<QLabel>(*w, "lblSV")->text(), q("503m"));
    EXPECT_EQ(child<QLineEdit>(*w, "txtAspHL")->text(), q("99.90"));
    EXPECT_EQ(child<QLineEdit>(*w, "txtWL")->text(), q("-05.00"));
    EXPECT_EQ(child<QLineEdit>(*w, "txtOFF")->text(), q("   OFF SWITCH FAULT "));
    EXPECT_EQ(child<QLabel>(*w, "lblAppend2")->text(), q(" FAULT "));
    EXPECT_TRUE(child<QCheckBox>(*w, "chkAutoName")->isChecked());
    EXPECT_EQ(rig.settings.get(q("AutoName")), q("True"));
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    // The refresh reads only; the two unmuted boxes write back what they read.
    for (const QString &c : rig.writes())
        EXPECT_TRUE(c.startsWith(q("=MM B629")) || c.startsWith(q("=MM 2005"))) << c.toStdString();
    EXPECT_FALSE(w->BackDoorIsTalking());
    EXPECT_FALSE(w->session().IsLoading);
    EXPECT_TRUE(rig.timer1.isEnabled());
}

// What the refresh reads from each location and which boxes it ticks; the lock box shows its
// lower lock bit alone, though a click writes both.
struct ShownCase {
    const char *address, *value;
    std::vector<std::pair<const char *, bool>> boxes;
};
// The words are chosen so that a box looking at the wrong byte fails: B629 0100 ticks chkStartSby,
// 0001 does not. chkFWSP and chkAuto work the other way round: 4000 unticks the first and 0080 the
// second, so a word without that bit shows them ticked.
const ShownCase ShownCases[] = {
    {"B628", "0200", {{"chkH20", true}, {"chkStby", false}}},
    {"B628", "0100", {{"chkH20", false}, {"chkStby", true}}},
    {"000E", "4000", {{"chkFWSP", false}, {"chkHC2", false}, {"chkXSPManual", false}}},
    {"000E", "2400", {{"chkFWSP", true}, {"chkHC2", true}, {"chkXSPManual", true}}},
    {"B614", "0205", {{"chkLockSp", true}, {"chkAlarmFault", false}}},
    {"B614", "0405", {{"chkLockSp", false}, {"chkAlarmFault", false}}},
    {"B614", "0701", {{"chkLockSp", true}, {"chkAlarmFault", true}}},
    {"B629", "0100", {{"chkStartSby", true}}},
    {"B629", "0001", {{"chkStartSby", false}}},
    {"2005", "0400", {{"chkDryerLowTemp", true}}},
    {"2005", "0004", {{"chkDryerLowTemp", false}}},
    {"B612", "0080", {{"chkAuto", false}}},
    {"B612", "8000", {{"chkAuto", true}}},
};

TEST(BackdoorWindow, TheRefreshTicksEachOptionBoxByItsOwnBit)
{
    for (const ShownCase &c : ShownCases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.value);
        WindowRig rig;
        // Only this word is replaced; the others keep the values seeded by the rig, so just the
        // boxes listed for the case are checked.
        rig.unit.panel[QLatin1String(c.address)] = QLatin1String(c.value);
        auto w = rig.open();
        w->RefreshAll();
        for (const auto &[box, ticked] : c.boxes)
            EXPECT_EQ(child<QCheckBox>(*w, box)->isChecked(), ticked) << box;
    }
}

// The option table itself says what the refresh shows, for every box of the table.
TEST(OptionBitTable, ShowsTheBoxesAsTheRefreshReadsThem)
{
    for (const ShownCase &c : ShownCases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.value);
        for (const auto &[box, ticked] : c.boxes) {
            const auto *b = std::find_if(OptionBitBoxes.begin(), OptionBitBoxes.end(),
                                         [&](const OptionBitBox &x) { return qstrcmp(x.name, box) == 0; });
            ASSERT_NE(b, OptionBitBoxes.end()) << box;
            EXPECT_EQ(QLatin1String(b->address), QLatin1String(c.address));
            const QString digits = QLatin1String(c.value);
            // The value must have the width the refresh reads. For a box read as one byte the
            // first two digits count, so 0200 becomes 0x02; a box read as two bytes gets 0x0200.
            const quint16 read = quint16((b->refreshBytes == 1 ? digits.left(2) : digits).toUInt(nullptr, 16));
            EXPECT_EQ(OptionBits::tickedFor(b->id, read), ticked) << box;
        }
    }
    // The opposite direction: the loop above checks only boxes that have a case, so one newly
    // added to the table would go unnoticed without this.
    for (const OptionBitBox &b : OptionBitBoxes) {
        const bool covered = std::any_of(std::begin(ShownCases), std::end(ShownCases), [&](const ShownCase &c) {
            return std::any_of(c.boxes.begin(), c.boxes.end(), [&](const auto &x) { return qstrcmp(x.first, b.name) == 0; });
        });
        EXPECT_TRUE(covered) << b.name << " has no case of what the refresh shows";
    }
}

TEST(BackdoorWindow, AUnitThatAnswersNothingLeavesClearedPagesAndTheTimerOn)
{
    WindowRig rig;
    rig.channel.answer = [](const QString &) { return std::nullopt; };
    auto w = rig.open();
    const qint64 start = rig.clock.elapsedMs();
    w->RefreshAll();
    // At least five seconds must pass on the rig's clock: the refresh waits for answers that do
    // not come instead of ending at once.
    EXPECT_GE(rig.clock.elapsedMs() - start, 5000);
    // With nothing read, these two stand ticked because it is a set bit that unticks them, while
    // chkStby needs its bit set and stays clear.
    EXPECT_TRUE(child<QCheckBox>(*w, "chkFWSP")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "chkAuto")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*w, "chkStby")->isChecked());
    EXPECT_EQ(child<QLineEdit>(*w, "txtAspHL")->text(), q("00.00"));
    // An answered refresh writes back the words at B629 and 2005. Without an answer there is no
    // value to write back, and writing the cleared boxes would change the unit's settings.
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST(BackdoorWindow, WithoutAUnitOnlyTheFreePagesOpen)
{
    WindowRig rig;
    test::writableUnit(rig.state).CMSupport = false;
    auto w = rig.open();
    w->selectTab(4);
    EXPECT_EQ(w->shownPage(), PageSetup);
    w->selectTab(8);
    EXPECT_EQ(w->shownPage(), PageComTest);
    w->selectTab(6);
    EXPECT_EQ(w->shownPage(), PageComTest);
    // selectTab counts from 1 and currentIndex from 0, so tab 6 is index 5. The strip moves to the
    // refused tab while the page shown stays COM Test.
    EXPECT_EQ(w->tabStrip()->currentIndex(), 5); // the clicked tab stays selected
}

TEST(BackdoorWindow, FromTheSecurityMenuOnlySecurity)
{
    WindowRig rig;
    rig.usersLoading = true;
    auto w = rig.open();
    EXPECT_EQ(w->tabStrip()->count(), 1);
    EXPECT_EQ(w->shownPage(), PageSecurity);
    // The window took the flag while it was being built, before any showing. Left set, it would
    // limit the next opening to the security page as well.
    EXPECT_FALSE(rig.usersLoading);
}

TEST(BackdoorWindow, FromTheLoginWindowItClosesAtOnceAndShowsTheLogin)
{
    WindowRig rig;
    rig.mainOpen = false;
    test::writableUser(rig.state).UserAccess = {q("04000000"), q("FE127B00"), q("FE127B80"), q("FFFFFFFF")};
    // The window is given up by the unique_ptr because it deletes itself after closing. QPointer
    // turns null when the object goes, which the last check relies on.
    QPointer<AdvancedSettingsWindow> w = rig.open().release();
    EXPECT_EQ(w->tabStrip()->count(), 2);
    EXPECT_EQ(rig.state.user.UserLevel, 3);
    rig.show(*w);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(rig.loginShown, 1);
    // The setting's number is the index in the list counted from 0, so UserAccess1 holds the
    // second entry.
    EXPECT_EQ(rig.settings.get(q("UserAccess1")), q("FE127B00"));
    // A deferred delete is only a posted event; sending it here carries it out without an event
    // loop running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()); // released: the next opening builds a new window
}

// Closed while the main window is up, it goes at once and is released: the next opening builds
// a new window.
TEST(BackdoorWindow, AClosedWindowGoesAndIsReleased)
{
    WindowRig rig;
    QPointer<AdvancedSettingsWindow> w = rig.open().release();
    rig.show(*w);
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->session().CancelForm);
    EXPECT_FALSE(w->BackDoorIsTalking());
    // The login window comes up after closing only when the main window is not open, and this rig
    // has it open.
    EXPECT_EQ(rig.loginShown, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

// Closed while its refresh reads, the window goes from the screen; the refresh stops at its next
// group, and the window is deleted only once the refresh has returned.
TEST(BackdoorWindow, ClosingDuringARefreshStopsItAtTheNextGroup)
{
    WindowRig rig;
    QPointer<AdvancedSettingsWindow> w = rig.open().release();
    rig.show(*w);
    bool closed = false;
    rig.channel.onSend = [&](const QString &c) {
        // show() has already done one complete reading, so this is the label read of the second
        // one. The closed flag lets the window be closed once, and the test on w keeps the hook
        // from using a deleted window.
        if (c == wire("?MM B649") && w && !closed) {
            w->close(); // while the read is on its way: the event loop runs at its top meanwhile
            closed = true;
        }
    };
    // Changed only after the first reading: a refresh that went on past the close would read this
    // word and show 00.00 in txtAspHL instead of the 99.90 kept from before.
    rig.unit.panel[q("B69A")] = q("0000");
    w->RefreshAll();
    ASSERT_TRUE(closed);
    ASSERT_FALSE(w.isNull()) << "deleted under its own refresh";
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(child<QLineEdit>(*w, "txtAspHL")->text(), q("99.90")); // kept from the first reading
    EXPECT_EQ(rig.channel.count(wire("?MM B69A")), 0);
    EXPECT_FALSE(w->session().IsLoading);
    EXPECT_TRUE(rig.timer1.isEnabled());
    // Queued work runs first and the deferred delete after it, both only now that RefreshAll has
    // returned. A deletion before that would have pulled the object away from its own running
    // method.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST(BackdoorWindow, TheServiceCodeOnTheTabStripOpensTheConfigurationWindow)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    // The stray x in front keeps the code from matching. Return starts the entry afresh, after
    // which the same code typed alone opens the window.
    hands::keys(w->tabStrip(), q("x#472"));
    EXPECT_EQ(rig.configShown, 0);
    hands::key(w->tabStrip(), Qt::Key_Return);
    hands::keys(w->tabStrip(), q("#472"));
    EXPECT_EQ(rig.configShown, 1);
}

TEST(BackdoorWindow, AutoCloseAsksAndCancelKeepsTheWindow)
{
    WindowRig rig;
    QPointer<AdvancedSettingsWindow> w = rig.open().release();
    rig.show(*w);
    // 300000 ms is five minutes. The tick is called directly, so the test does not wait for it;
    // Cancel must leave this timer active so that the question comes again.
    EXPECT_EQ(w->tmrKillMe().interval(), 300000);
    rig.dialogs.queueAnswer(Msg::Cancel);
    w->AutoCloseTick();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->tmrKillMe().isActive());
    w->AutoCloseTick(); // unanswered: closes itself with OK
    EXPECT_FALSE(w->isVisible());
    const auto msgs = rig.dialogs.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].timeoutSeconds, 10);
    EXPECT_EQ(msgs[0].title, q("Kelm Vantrel"));
}

TEST(BackdoorWindow, PageDoubleClickTogglesExport)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    auto *exp = child<QPushButton>(*w, "cmdExport");
    QWidget *frame = w->findChild<QWidget *>(QStringLiteral("frmTKS"));
    hands::doubleClickAt(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, 4));
    EXPECT_FALSE(exp->isHidden()); // an inner frame is not the page
    // Makes sure the point lies on the bare page. A child widget there would receive the double
    // click, and the test would no longer exercise the page.
    ASSERT_EQ(w->page(PageSetup)->childAt(QPoint(2, 2)), nullptr);
    hands::doubleClickAt(w->page(PageSetup), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(exp->isHidden());
    w->RefreshAll();
    EXPECT_FALSE(exp->isHidden());
}

TEST(BackdoorWindow, ALimitCommittedWithEnterIsWritten)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    auto *box = child<QLineEdit>(*w, "txtWspHL");
    rig.toPage(*w, "SP Limits");
    hands::typeOver(box, q("12"));
    hands::press(Qt::Key_Return);
    EXPECT_EQ(box->text(), q("12.00"));
    // Limits are written as hundredths in hex: 12.00 is 1200, which is 04B0.
    EXPECT_EQ(rig.writes(), QStringList{q("=MM B69E 04B0")});
}

TEST(BackdoorWindow, TheRefreshSelectsTheUnitsModeAndShowsItsTuneMenu)
{
    struct Case {
        const char *mode;
        const char *oldOption; // "" when none
        const char *newOption;
        const char *returnCode2;
    } cases[] = {{"RC", "optRC", "optRC2", "FE00 F0F0"}, {"TO", "", "optTO", "0000 0002"}};
    for (const Case &c : cases) {
        WindowRig rig;
        // All four words are seeded in both cases, so the codes show which pair was read: RC must
        // show B635 and B637, TO must show C645 and C647.
        rig.unit.panel[q("B635")] = q("FE00");
        rig.unit.panel[q("B637")] = q("F0F0");
        rig.unit.panel[q("C645")] = q("0000");
        rig.unit.panel[q("C647")] = q("0002");
        const QString mode = q(c.mode);
        rig.unit.other = [mode](const QString &cmd) -> std::optional<QString> {
            return cmd == wire("?CM") ? std::optional<QString>(mode) : std::nullopt;
        };
        auto w = rig.open();
        w->RefreshAll();
        // TO has no button among the older options, so only the newer page is checked for it.
        if (*c.oldOption) {
            EXPECT_TRUE(child<QRadioButton>(*w, c.oldOption)->isChecked());
            EXPECT_EQ(child<QLineEdit>(*w, "lblReturn")->text(), q("FE00 F0F0"));
            // Cascade is read for both pages, even when it was selected already.
            EXPECT_EQ(rig.channel.count(wire("?MM B635")), 2);
        }
        EXPECT_TRUE(child<QRadioButton>(*w, c.newOption)->isChecked()) << c.mode;
        EXPECT_EQ(child<QLineEdit>(*w, "lblReturn2")->text(), q(c.returnCode2)) << c.mode;
    }
}

TEST(BackdoorWindow, TuneBoxesMarkTheSaveButtonAndSaveWritesTheMode)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    w->selectTab(5); // panel 503m: the older page
    ASSERT_EQ(w->shownPage(), PageTuneMenu);
    auto *save = child<QPushButton>(*w, "cmdSetTune");
    save->click(); // no mode chosen: nothing written
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(q("Choose a control mode")), 1);
    rig.unit.panel[q("B63D")] = q("0000");
    rig.unit.panel[q("B63F")] = q("0000");
    child<QRadioButton>(*w, "optDY")->click();
    // VarChk30 stands for bit 1 of the 32-bit code, so the code becomes 0000 0002. The save writes
    // both words, including the first one, which is still zero.
    child<QCheckBox>(*w, "VarChk30")->click();
    // A style sheet on the button is the mark for unsaved changes; it is set by the click on a box
    // and emptied by a save that went through.
    EXPECT_FALSE(save->styleSheet().isEmpty());
    save->click();
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM B63D 0000"), q("=MM B63F 0002")}));
    EXPECT_EQ(child<QLineEdit>(*w, "lblReturn")->text(), q("Send: 0000 0002"));
    EXPECT_TRUE(save->styleSheet().isEmpty());

    // One word of a mode unanswered: no box stands for it, and the mode's save writes nothing.
    rig.unit.panel[q("B635")] = q("0001");
    rig.unit.panel.erase(q("B637"));
    child<QRadioButton>(*w, "optRC")->click();
    for (int i = 0; i < 32; ++i)
        EXPECT_FALSE(child<QCheckBox>(*w, ("VarChk" + std::to_string(i)).c_str())->isChecked()) << i;
    rig.channel.sent.clear();
    rig.dialogs.clear();
    // Clicking a box does not make up for the word that was never read. Saving would write 32 bits
    // of which half are unknown, so it must refuse with the notice instead.
    child<QCheckBox>(*w, "VarChk0")->click();
    save->click();
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(ReadIncompleteNotice), 1);
}

TEST(BackdoorWindow, TheCodeInTheComTestBoxShowsTheServiceFields)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    auto *txd = child<QLineEdit>(*w, "txtTXD");
    EXPECT_TRUE(child<QLineEdit>(*w, "txtSN")->isHidden());
    // The service test buttons belong to the service fields: hidden until the code.
    for (const TestButton &b : TestButtons)
        EXPECT_TRUE(child<QPushButton>(*w, b.name)->isHidden()) << b.name;
    // The terminal is reached as a person reaches it: the code on the tab strip shows it.
    hands::keys(w->tabStrip(), q("#472"));
    rig.toPage(*w, "COM Test");
    ASSERT_TRUE(txd->isVisible());
    // A wrong entry comes first: Return must leave its text standing and keep the service fields
    // hidden.
    hands::keys(txd, q("#1"));
    hands::key(txd, Qt::Key_Return);
    EXPECT_TRUE(child<QLineEdit>(*w, "txtSN")->isHidden());
    EXPECT_EQ(txd->text(), q("#1"));
    hands::keys(txd, q("#472"));
    EXPECT_EQ(txd->echoMode(), QLineEdit::Password); // the code is typed unseen
    // displayText() is what the box draws, so a difference from text() shows that the characters
    // are masked.
    EXPECT_NE(txd->displayText(), txd->text());
    hands::key(txd, Qt::Key_Return);
    EXPECT_EQ(txd->text(), ExtraFeaturesText);
    EXPECT_EQ(txd->echoMode(), QLineEdit::Normal);
    for (const TestButton &b : TestButtons)
        EXPECT_FALSE(child<QPushButton>(*w, b.name)->isHidden()) << b.name;
    EXPECT_FALSE(child<QLineEdit>(*w, "txtSN")->isHidden());
    EXPECT_TRUE(child<QLabel>(*w, "lblSN")->isHidden());
    EXPECT_FALSE(child<QPushButton>(*w, "cmdInstat")->isHidden());
    // Both the wrong entry and the code are handled by the window itself; neither may go out to
    // the unit as a command.
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    child<QPushButton>(*w, "cmdSwitch16")->click();
    // 0408 is the word the rig seeds at 000E.
    EXPECT_EQ(child<QTextEdit>(*w, "lblDisplay")->toPlainText(), q("0408 h"));
}

TEST(BackdoorWindow, CalibrationReferencesComeBackAndTheStrobeIsClearedOnClosing)
{
    WindowRig rig;
    // The saved 70.0 does not survive: the span box opens with 63.9, and closing stores what the
    // boxes show, so HighRef ends as 63.9.
    rig.settings.save(q("HighRef"), q("70.0"));
    auto w = rig.open();
    EXPECT_EQ(child<QLineEdit>(*w, "txtZero")->text(), q("03.9"));
    EXPECT_EQ(child<QLineEdit>(*w, "txtSpan")->text(), q("63.9"));
    EXPECT_TRUE(w->LongTimer1().isActive());
    rig.show(*w);
    rig.dialogs.defaultAnswer = Msg::Yes;
    // Closing must clear the bit 0080 alone: 0088 goes back as 0008, with the other bit kept.
    rig.unit.panel[q("000E")] = q("0088");
    child<QPushButton>(*w, "cmdZero")->click();
    EXPECT_EQ(child<QListWidget>(*w, "lstCalStatus")->count(), 1);
    // Drops what the zero button sent, so the list compared below holds only the write made by
    // closing.
    rig.forget();
    child<QLineEdit>(*w, "txtZero")->setText(q("04.5"));
    hands::closeBox(w.get());
    EXPECT_EQ(rig.writes(), QStringList{q("=MM 000E 0008")});
    EXPECT_EQ(rig.settings.get(q("LowRef")), q("04.5"));
    EXPECT_EQ(rig.settings.get(q("HighRef")), q("63.9"));
}

TEST(BackdoorWindow, EncryptionCannotChangeWhileALogIsWritten)
{
    WindowRig rig;
    rig.options.logging = true;
    auto w = rig.open();
    rig.show(*w);
    auto *box = child<QCheckBox>(*w, "chkFileEncryption");
    // The click ticks the box by itself, so the refusal has to untick it again as well as leave
    // the option unset.
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(rig.options.encryption);
    EXPECT_EQ(rig.dialogs.countMessages(FileEncryptionRefusal), 1);
}

TEST(BackdoorWindow, TheAuxiliaryQuestionStopsTheCalibrationTimerMeanwhile)
{
    WindowRig rig;
    // With seven values polled, the auxiliary one goes into slot 8, one past the count: its query
    // is put into entry 8 and its reading is taken from PVValue[8].
    writablePoll(rig.state).PVCount = 7;
    writableValues(rig.state).PVValue[8] = q("21.5");
    auto w = rig.open();
    rig.show(*w);
    child<QRadioButton>(*w, "optAux")->click();
    // Starts as true so that it turns false only if the question was really asked and the timer
    // was stopped at that moment.
    bool timerOnDuringQuestion = true;
    rig.dialogs.queueAnswer([&](const MessageBoxRequest &) {
        timerOnDuringQuestion = w->LongTimer1().isActive();
        return int(Msg::Ok);
    });
    w->CalibrationTick();
    EXPECT_FALSE(timerOnDuringQuestion);
    EXPECT_TRUE(w->LongTimer1().isActive());
    EXPECT_EQ(rig.state.poll.entries[8].command, q("?XP\r"));
    EXPECT_EQ(child<QLabel>(*w, "lblActual")->text(), q("21.5"));
}

TEST(BackdoorWindow, ASecondRefreshDuringTheFirstIsIgnored)
{
    WindowRig rig;
    auto w = rig.open();
    int nested = 0;
    // Calls the refresh again from inside its own first read. The counter lets that happen once;
    // without it, an inner refresh that did run would send the same command and call itself
    // without end.
    rig.channel.onSend = [&](const QString &c) {
        if (c == wire("?MM B600") && nested++ == 0)
            w->RefreshAll();
    };
    w->RefreshAll();
    // One read of B628 shows that the inner call returned without reading. IsLoading must still
    // end false, cleared by the outer call.
    EXPECT_EQ(rig.channel.count(wire("?MM B628")), 1);
    EXPECT_FALSE(w->session().IsLoading);
}

TEST(BackdoorWindow, OptionBoxesRecordOnlyWhatTheUnitTook)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    auto *stby = child<QCheckBox>(*w, "chkStby");
    ASSERT_TRUE(stby->isChecked()); // B628 0300
    // Only writes are left unanswered; reads still reach the panel, so the window can show the
    // setting the unit really holds.
    rig.channel.answer = [&](const QString &c) -> std::optional<QString> {
        return c.startsWith(q("=")) ? std::nullopt : rig.unit(c); // the write goes unanswered
    };
    hands::clickAt(stby, Qt::LeftButton, {}, QPoint(5, stby->height() / 2));
    // Unanswered: no record, the box shows the unit's setting again, one message.
    EXPECT_TRUE(stby->isChecked());
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    // Only the high byte is written: 03 without the standby bit 01 leaves 02, so the bit of chkH20
    // is kept.
    EXPECT_EQ(rig.writes(), QStringList{q("=MM B628 02")});
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1);
    rig.forget();
    rig.channel.answer = [&](const QString &c) { return rig.unit(c); };
    stby->setFocus();
    hands::key(stby, Qt::Key_Space); // the keyboard changes it as much as the mouse
    EXPECT_FALSE(stby->isChecked());
    EXPECT_EQ(rig.audit.entries, QStringList{q("Standby Mode disabled.")});
    // The same write as before, because the failed attempt changed nothing in the unit and the box
    // started again from 0300.
    EXPECT_EQ(rig.writes(), QStringList{q("=MM B628 02")});
}

// What was typed is committed once: Enter, then leaving the box, writes it once.
TEST(BackdoorWindow, EnterThenLeavingCommitsOnce)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    w->ShowServiceFields();
    auto *ltsp = child<QLineEdit>(*w, "txtLTsp");
    auto *sv = child<QLineEdit>(*w, "txtSV");
    auto *other = child<QLineEdit>(*w, "txtAWSP");
    hands::typeOver(ltsp, q("4"));
    hands::press(Qt::Key_Return);
    hands::moveTo(other);
    QCoreApplication::processEvents(); // leaving commits once the focus has moved
    // 4 is 400 hundredths, which is 0190. Counting this one command shows that leaving the box
    // after Enter does not commit the same text again.
    EXPECT_EQ(rig.writes().count(q("=MM B62A 0190")), 1);
    hands::typeOver(sv, q("503n"));
    hands::press(Qt::Key_Return);
    hands::moveTo(other);
    QCoreApplication::processEvents();
    // The version goes out as the character codes of its text: 5, 0, 3, n are 35, 30, 33, 6E.
    EXPECT_EQ(rig.writes().count(q("=MM B62E 3530336E")), 1);
    EXPECT_EQ(rig.audit.entries.count(q("Firmware version changed.")), 1);
}

TEST(BackdoorWindow, OffsetScrollBarsAndTheirWrites)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    w->ShowServiceFields();
    auto *v2 = child<QScrollBar>(*w, "VScroll2");
    auto *v3 = child<QScrollBar>(*w, "VScroll3");
    auto *v1 = child<QScrollBar>(*w, "VScroll1");
    auto *offset = child<QLabel>(*w, "txtOffset");
    v2->setValue(0);
    hands::key(v2, Qt::Key_Up); // the up arrow key raises the offset
    EXPECT_EQ(offset->text(), q("00.10"));
    hands::clickAt(v2, Qt::LeftButton, {}, QPoint(v2->width() / 2, 3)); // and so does the top arrow
    EXPECT_EQ(offset->text(), q("00.20"));
    rig.forget();
    // Moving VScroll3 replaces the whole offset: nothing of the 00.20 reached with VScroll2 is
    // left in the -20.00.
    v3->setValue(2);
    EXPECT_EQ(child<QLabel>(*w, "txtOffset")->text(), q("-20.00"));
    hands::moveTo(v3); // VScroll2 is left: the offset is written, changed or not
    QCoreApplication::processEvents();
    hands::moveTo(v1); // and again as VScroll3 is left
    QCoreApplication::processEvents();
    // -20.00 is -2000 hundredths, F830 as a signed word. Both bars set the one offset, so leaving
    // either of them writes it.
    EXPECT_EQ(rig.writes(), (QStringList{q("=MM B608 F830"), q("=MM B608 F830")}));
    v1->setValue(0);
    hands::key(v1, Qt::Key_Up); // raises the count
    EXPECT_EQ(child<QLabel>(*w, "lblUART")->text(), q("1"));
    // The bar holds the count negated, so the up key, which lowers a scroll bar's value, raises
    // the count. -255 therefore stands for 255 and is written as FF.
    v1->setValue(-255);
    hands::moveTo(v2);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.writes().last(), q("=MM B627 FF"));
    // The two offset writes made since the record was cleared leave no entry here; only the
    // counter does.
    EXPECT_EQ(rig.audit.entries, QStringList{q("UART reset counter changed.")});
}

} // namespace

namespace {

// A change the unit does not take leaves the window showing what the unit holds, never the
// typed or the default text: what is shown may be exported or written again later.
TEST(BackdoorWindow, AChangeTheUnitDidNotTakeShowsWhatItHolds)
{
    WindowRig rig;
    // The counter is the high byte of this word, so 0700 shows as 7, the figure that must come
    // back after the unanswered change to 20 below.
    rig.unit.panel[q("B627")] = q("0700");
    auto w = rig.open();
    rig.show(*w);
    w->ShowServiceFields();
    auto *label = child<QLineEdit>(*w, "txtOFF");
    auto *offset = child<QLabel>(*w, "txtOffset");
    auto *uart = child<QLabel>(*w, "lblUART");
    // Kept before any change as the expected text, since the unit goes on holding these values
    // while its writes are unanswered.
    const QString offsetRead = offset->text();
    const QString lwRead = child<QLineEdit>(*w, "txtLW")->text();
    ASSERT_EQ(uart->text(), q("7"));
    rig.channel.answer = [&](const QString &c) -> std::optional<QString> {
        return c.startsWith(q("=")) ? std::nullopt : rig.unit(c); // writes go unanswered
    };

    rig.toPage(*w, "Fault Labels");
    hands::typeOver(label, q("DOOR OPEN"));
    hands::press(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), q("   OFF SWITCH FAULT "));
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1);

    // Cleared so that the single message and the single write counted below belong to the defaults
    // button and not to the label typed before.
    rig.dialogs.clear();
    rig.forget();
    child<QPushButton>(*w, "cmdDefault")->click();
    EXPECT_EQ(label->text(), q("   OFF SWITCH FAULT "));
    EXPECT_EQ(child<QLineEdit>(*w, "txtLW")->text(), lwRead);
    EXPECT_EQ(rig.writes().size(), 1) << "the defaults stop at the first label the unit did not take";
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1);

    auto *v2 = child<QScrollBar>(*w, "VScroll2");
    auto *v1 = child<QScrollBar>(*w, "VScroll1");
    v2->setFocus();
    v2->setValue(0);
    v1->setFocus(); // the offset is written as VScroll2 loses the focus
    QCoreApplication::processEvents();
    EXPECT_EQ(offset->text(), offsetRead);
    v1->setValue(-20);
    v2->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(uart->text(), q("7"));
    // None of the four attempts, label, defaults, offset and counter, was confirmed, so none may
    // be recorded as done.
    EXPECT_TRUE(rig.audit.entries.isEmpty());
}

} // namespace
