/*
 * Drives the configuration window with Qt events against a simulated unit, then checks what the
 * widgets show, which command texts reached the channel and what the unit's registers hold. The
 * fixture gives each test its own rig, builds a window on it, loads it and waits for its first
 * reads before the test body runs. Clicks and keys are delivered directly to the widgets, and the
 * commands they cause are recorded by the rig's channel. Reads finish only while the event loop
 * runs, so a test that opens or refreshes the pages has to wait before it looks at them.
 */
#include "operatorhands.h"
#include "link/formnames.h"
#include "stateaccess.h"
#include "configrig.h"
#include "waits.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "link/controllerlink.h"
#include "configuration/memorybackup.h"
#include "configuration/registerlabels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

// The caller owns the returned window: the fixture deletes it in its destructor, and the test with
// a second window holds it in a unique_ptr. The window hooks are empty, so what the window asks of
// the rest of the program through them has no effect here.
ConfigWindow *newWindow(ConfigRig &rig)
{
    return new ConfigWindow(ConfigWindowParts{.channel = rig.channel,
                                              .memory = rig.memory,
                                              .identifier = rig.ident,
                                              .state = rig.state,
                                              .link = test::linkControl(rig.state),
                                              .unit = test::unitRecord(rig.state),
                                              .services = rig.services,
                                              .audit = rig.audit,
                                              .hooks = rig.hooks(),
                                              .windowHooks = {.showSchedule = [](QWidget *) {},
                                                              .programMonitor = [](bool) {},
                                                              .setFwspAlm = [](bool) {}}});
}

// The rig must outlive the window built from its parts. The destructor body deletes the window,
// and it runs before the members are destroyed, so the rig is still whole at that moment. The
// QPointer turns null if the window goes away earlier, which makes the delete harmless and lets
// the waits test for it.
struct WindowTest : ::testing::Test {
    ConfigRig rig;
    QPointer<ConfigWindow> w;

    WindowTest()
    {
        w = newWindow(rig);
        w->load();
        // Its first reads are awaited: what they read is shown once the event loop has run them.
        loadedAtStart = waitFor([this] { return w && w->loaded(); });
    }
    ~WindowTest() override { delete w; }
    // A fatal gtest assertion returns from its function and cannot be used in a constructor. The
    // constructor therefore only stores the result of the wait, and the test is stopped here
    // before its body runs.
    void SetUp() override { ASSERT_TRUE(loadedAtStart) << "the window's first reads never ended"; }
    bool loadedAtStart = false;

    // Gives null when no descendant has both this object name and type T, so a renamed widget
    // shows up as a null pointer in the tests that use the result.
    template <typename T> T *child(const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }
    // The pages' reads are awaited: what they read is shown once the event loop has run them.
    [[nodiscard]] bool pagesShown() { return waitFor([this] { return w && !w->pages().IsLoading.standing(); }); }
    // Sends the double click alone, without the press and release that precede it from a real
    // mouse. sendEvent delivers at once, so the effect can be checked as soon as this returns.
    void doubleClickSerial()
    {
        QLabel *l = child<QLabel>("lblSerial");
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(1, 1), l->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(l, &e);
    }
    // The key press goes straight to the target whatever has the focus. A test that depends on the
    // focus widget has to set the focus itself.
    void type(QWidget *target, const QString &text, int key = 0, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(WindowTest, CompactPanelShowsTheUnit)
{
    EXPECT_EQ(w->objectName(), formName(form::ConfTK));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Configure Tavik"));
    EXPECT_EQ(child<QLabel>("lblSerial")->text(), QStringLiteral("0802286"));
    EXPECT_EQ(child<QLabel>("lblOO")->text(), QStringLiteral("OFF"));
    EXPECT_EQ(child<QLabel>("lblMode")->text(), QStringLiteral("Steady State Rh Cascade"));
    EXPECT_TRUE(child<QRadioButton>("optRC")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("optSS")->isChecked());
    // Loading alone leaves the window as the compact panel; the full view needs the gesture or
    // OpenBD.
    EXPECT_FALSE(w->fullViewShown());
    EXPECT_EQ(child<QListWidget>("List1")->count(), PanelLabelRows);
    EXPECT_EQ(child<QListWidget>("List2")->count(), BoardLabelRows);
}

// The count runs 1 for the first double click, stays 1 for the one during loading, and becomes 2
// with the next. The hash key is the third and opens the full view, and a fourth double click
// closes it.
TEST_F(WindowTest, GestureAndHashKeyOpenTheServicePages)
{
    doubleClickSerial();
    w->pages().IsLoading = true; // during "Refresh All" a double click is not counted
    doubleClickSerial();
    w->pages().IsLoading = false;
    EXPECT_EQ(w->controller().SerialClickCount, 1);
    doubleClickSerial();
    EXPECT_FALSE(w->fullViewShown());
    // A "#" typed into a text box counts as a double click, and still reaches the box.
    QLineEdit *entry = child<QLineEdit>("txtData");
    // Qt reports a focus widget only in an active window, so the window is shown and activated
    // before the box gets the focus. Otherwise the assertion on the focus widget would end the
    // test.
    w->show();
    person::activateGesture(w)();
    person::delivered();
    entry->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), entry);
    type(entry, QStringLiteral("#"), Qt::Key_NumberSign);
    EXPECT_TRUE(w->fullViewShown());
    EXPECT_EQ(entry->text(), QStringLiteral("0000#"));
    EXPECT_EQ(w->tabs()->tabText(0), QStringLiteral("General Configuration 1"));
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    EXPECT_TRUE(w->controller().BackDoor);
    doubleClickSerial();
    EXPECT_FALSE(w->fullViewShown());
    // Closing the full view does not take BackDoor back: it stays set once the gesture has been
    // completed.
    EXPECT_TRUE(w->controller().BackDoor);
}

TEST_F(WindowTest, CtrlRShowsTheHiddenMenus)
{
    // A menu in a menu bar is shown or hidden through its action. The menu's own isVisible would
    // only tell whether it is popped up.
    QMenu *reg = child<QMenu>("mnuRegModify");
    ASSERT_NE(reg, nullptr);
    EXPECT_FALSE(reg->menuAction()->isVisible());
    // Character 18 is the control character that Ctrl+R produces, R being the eighteenth letter.
    // The same key pressed again hides the menus.
    type(w, QString(QChar(18)), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(reg->menuAction()->isVisible());
    EXPECT_TRUE(child<QMenu>("mnuEEPROM")->menuAction()->isVisible());
    type(w, QString(QChar(18)), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(reg->menuAction()->isVisible());
}

TEST_F(WindowTest, RightButtonOnAModeButtonChangesTheMode)
{
    // Qt's buttons react to the left button only, so a right press does not check the radio button
    // by itself. Both the check mark and the single command must come from the window's own
    // handling of the press.
    QRadioButton *dy = child<QRadioButton>("optDY");
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), dy->mapToGlobal(QPointF(2, 2)), Qt::RightButton,
                  Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(dy, &e);
    EXPECT_EQ(rig.channel.count(wire("=DY")), 1);
    EXPECT_TRUE(dy->isChecked());
    EXPECT_EQ(rig.audit.entries.last(), QStringLiteral("Rh Cascade Mode-->Dryer Mode"));
}

TEST_F(WindowTest, FullViewReadsThePagesAndTheirSwitchesWrite)
{
    // The first byte, 03, has bits 1 and 0 set, which show as chkDisRH and optRTD. Clearing the
    // check box leaves 01 to be written, and choosing optHC afterwards leaves 00.
    rig.unit.panel[QStringLiteral("2005")] = QStringLiteral("0300");
    rig.unit.board[QStringLiteral("1035")] = QStringLiteral("0100"); // the board's half of the RTD switch
    rig.channel.sent.clear();
    w->OpenBD();
    EXPECT_TRUE(w->fullViewShown());
    ASSERT_TRUE(pagesShown());
    // Commands that start with an equals sign write. Filling the pages sets check boxes and
    // options, and this must not send their values back to the unit.
    for (const QString &c : rig.sentTexts())
        EXPECT_FALSE(c.startsWith(QLatin1Char('='))) << c.toStdString();
    QCheckBox *rh = child<QCheckBox>("chkDisRH");
    ASSERT_NE(rh, nullptr);
    EXPECT_TRUE(rh->isChecked());
    EXPECT_TRUE(child<QRadioButton>("optRTD")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("optHC")->isChecked());
    rig.channel.sent.clear();
    rh->click();
    EXPECT_FALSE(rh->isChecked());
    EXPECT_EQ(rig.channel.count(wire("=MM 2005 01")), 1);
    // The option already selected writes nothing; the other one writes and takes the selection.
    rig.channel.sent.clear();
    child<QRadioButton>("optRTD")->click();
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_TRUE(child<QRadioButton>("optRTD")->isChecked());
    child<QRadioButton>("optHC")->click();
    EXPECT_EQ(rig.channel.count(wire("=MM 2005 00")), 1);
    EXPECT_TRUE(child<QRadioButton>("optHC")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("optRTD")->isChecked());
    // The access code is never shown.
    EXPECT_EQ(child<QLineEdit>("txtAccessCode")->echoMode(), QLineEdit::Password);
}

// The full view opened while the window's opening still reads (`OpenBD` as it is made) stays the
// full view at its size when the opening shows what it read: a control the person aims at on a
// page is where it was shown. Closed, it gives the compact panel's own size.
TEST_F(WindowTest, FullViewOpenedWhileTheOpeningReadsKeepsItsSize)
{
    // The fixture's window was never opened to the full view, so its size serves as the measure
    // for the second window, which runs on the same rig.
    const QSize compact = w->size();
    std::unique_ptr<ConfigWindow> late(newWindow(rig));
    late->load();
    // Called without waiting for load, so that the opening's reads end while the full view is
    // already shown.
    late->OpenBD();
    ASSERT_TRUE(late->fullViewShown());
    const QSize full = late->size();
    // If both sizes were equal, the size checks further down would prove nothing.
    ASSERT_NE(full, compact);
    ASSERT_TRUE(waitFor([&] { return late->loaded() && !late->pages().IsLoading.standing(); }));
    EXPECT_TRUE(late->fullViewShown());
    EXPECT_EQ(late->size(), full);
    auto *refresh = late->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    ASSERT_NE(refresh, nullptr);
    late->tabs()->setCurrentWidget(late->tabs()->widget(0));
    // The button's corner is mapped into window coordinates first, since its own position is
    // relative to its parent.
    EXPECT_TRUE(late->rect().contains(QRect(refresh->mapTo(late.get(), QPoint(0, 0)), refresh->size())))
        << "Refresh All lies outside the window";
    // The serial number's fourth double click closes the full view: a press, its release, and the
    // second press, later than any click the process saw.
    late->controller().SerialClickCount = 3;
    QLabel *serial = late->findChild<QLabel *>(QStringLiteral("lblSerial"));
    const quint64 at = 1'000'000'000;
    for (const auto &[type, ms] : {std::pair{QEvent::MouseButtonPress, at}, std::pair{QEvent::MouseButtonRelease, at},
                                   std::pair{QEvent::MouseButtonDblClick, at + 1}}) {
        // The buttons argument is the state after the event, so a release of the left button
        // reports none held.
        QMouseEvent e(type, QPointF(1, 1), serial->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        e.setTimestamp(ms);
        QApplication::sendEvent(serial, &e);
    }
    ASSERT_FALSE(late->fullViewShown());
    EXPECT_EQ(late->size(), compact);
}

// The Modbus page and the other pages show one state: a preset ticks the first page's master
// box, and "Refresh All" brings the Modbus page's QVX sources and set points along.
TEST_F(WindowTest, PagesShowOneStateAfterAPresetAndARefresh)
{
    // The high byte 00 leaves the master box unticked. The preset sets that byte to FF and keeps
    // the low byte, so 0034 becomes FF34.
    rig.unit.board[QStringLiteral("1011")] = QStringLiteral("0034");
    w->OpenBD();
    ASSERT_TRUE(pagesShown());
    QCheckBox *master = child<QCheckBox>("chkMaster");
    ASSERT_NE(master, nullptr);
    EXPECT_FALSE(master->isChecked());
    child<QRadioButton>("optSlvUnit1")->click();
    EXPECT_EQ(rig.unit.board[QStringLiteral("1011")], QStringLiteral("FF34"));
    EXPECT_TRUE(master->isChecked());
    EXPECT_TRUE(child<QRadioButton>("optSlvUnit1")->isChecked());

    const QStringList rows = BoardRegisterRows();
    const int row = 5;
    const QString address = rows.value(row).left(4);
    // Guards the choice of row 5: if an earlier row had the same address, the combo box could
    // settle on that one and the index check would fail for the wrong reason.
    ASSERT_EQ(FirstRowOfAddress(rows, address.toInt(nullptr, 16)), row);
    // These values change in the unit behind the window's back, so only a new read can bring them
    // to the page. 09C4 is 2500, shown as 25.0, so the set point is held in hundredths.
    rig.unit.board[QStringLiteral("10FC")] = address;
    rig.unit.board[QStringLiteral("10FE")] = QStringLiteral("09C4");
    child<QPushButton>("cmdRefresh")->click();
    ASSERT_TRUE(pagesShown());
    EXPECT_EQ(child<QComboBox>("cmbQVX2_src")->currentIndex(), row);
    EXPECT_EQ(child<QLineEdit>("txtQVX1sp")->text(), QStringLiteral("25.0"));
}

TEST_F(WindowTest, CaptionShortcutsJumpThePanelEditor)
{
    // Pairs a caption with the one read its click must cause. The address box must then show the
    // text after the first four characters, so "?MM B608" gives B608.
    const std::pair<const char *, const char *> cases[] = {
        {"Label9", "?MM B608"}, {"Label10", "?MM B60A"}, {"Label13", "?MM B628"}, {"Label16", "?MM B623"},
        {"Label17", "?MM B62A"}, {"Label20", "?MM B62E"}, {"Label19", "?MM B62C"}};
    for (const auto &[label, read] : cases) {
        QLabel *l = child<QLabel>(label);
        ASSERT_NE(l, nullptr) << label;
        rig.channel.sent.clear();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), l->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), l->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(l, &press);
        QApplication::sendEvent(l, &release);
        // Comparing the whole list also rules out any second command from the same click.
        EXPECT_EQ(rig.sentTexts(), QStringList{QString::fromLatin1(read)}) << label;
        EXPECT_EQ(child<QLineEdit>("txtAddress")->text(), QString::fromLatin1(read).mid(4)) << label;
    }
}

TEST_F(WindowTest, ClosingLeavesPollingOn)
{
    // Switched off first, so that finding it enabled afterwards can only be the work of the close.
    rig.timer1.setEnabled(false);
    // The window's own close, as the program's unload gives it to a window never shown.
    w->close();
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST_F(WindowTest, MemoryBackupLeavesTheAccessCodesOut)
{
    // The codes are given values in the unit, so a backup that read them would have something to
    // list. 2065, next to them, must still appear.
    rig.unit.panel[QStringLiteral("2066")] = QStringLiteral("3132");
    rig.unit.panel[QStringLiteral("B60E")] = QStringLiteral("39");
    rig.unit.panel[QStringLiteral("2065")] = QStringLiteral("0001");
    // Answering No keeps the backup in the list, so no file name is queued.
    rig.dialogs.queueAnswer(Msg::No);
    child<QPushButton>("cmdReadMM")->click();
    QListWidget *list = child<QListWidget>("lstReadMM");
    ASSERT_GT(list->count(), 0);
    QStringList addresses;
    for (int i = 0; i < list->count(); ++i)
        addresses << list->item(i)->text().left(4);
    EXPECT_TRUE(addresses.contains(QStringLiteral("2065")));
    for (const char *code : {"2066", "2067", "2068", "2069", "B60E", "B60F", "B610", "B611"})
        EXPECT_FALSE(addresses.contains(QLatin1String(code))) << code;
    // The list alone would not show a code that was read and then dropped, so the commands are
    // checked as well.
    for (const QString &sent : rig.sentTexts())
        EXPECT_FALSE(TouchesAccessCodes(sent)) << sent.toStdString();
}

} // namespace
