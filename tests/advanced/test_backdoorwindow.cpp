// The advanced settings window itself, offscreen, on a panel with plain memory.
#include "advancedrig.h"
#include "advancedsettingswindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct WindowRig : AdvancedRig {
    bool mainOpen = true;
    bool usersLoading = false;
    int killStarted = 0, loginShown = 0, configShown = 0;
    PlainProgramOptions options;

    WindowRig()
    {
        state.link.LinkOK = true;
        state.unit.CMSupport = true;
        state.unit.PanelVersion = q("503m");
        unit.putText(0xB600, "0802286");
        unit.putText(0xB62E, "503m");
        unit.putText(0xB649, "   OFF SWITCH FAULT ");
        unit.panel[q("B628")] = q("0300");
        unit.panel[q("000E")] = q("0408");
        unit.panel[q("B614")] = q("0105");
        unit.panel[q("B629")] = q("0000");
        unit.panel[q("2005")] = q("0000");
        unit.panel[q("B612")] = q("0080");
        unit.panel[q("B608")] = q("FF6A");
        unit.panel[q("B69A")] = q("2706");
        unit.panel[q("B696")] = q("FE0C");
    }
    AdvancedSettingsWindow::Hooks hooks()
    {
        AdvancedSettingsWindow::Hooks h;
        h.mainWindowOpen = [this] { return mainOpen; };
        h.takeUsersLoading = [this] { return std::exchange(usersLoading, false); };
        h.startBackdoorKill = [this] { ++killStarted; };
        h.showLoginWindow = [this] { ++loginShown; };
        h.showConfigurationWindow = [this] { ++configShown; };
        h.options = &options;
        return h;
    }
    std::unique_ptr<AdvancedSettingsWindow> open()
    {
        auto w = std::make_unique<AdvancedSettingsWindow>(parts, nullptr, hooks());
        return w;
    }
    // Shown, with the first reading of the unit that showing queues run to its end.
    void show(AdvancedSettingsWindow &w)
    {
        w.show();
        QCoreApplication::processEvents();
        forget();
    }
};

template <class T> T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }

TEST(BackdoorWindow, OpensOnSetupWithTheUnitReadIntoThePages)
{
    WindowRig rig;
    auto w = rig.open();
    EXPECT_EQ(w->objectName(), q("frmBackdoor"));
    EXPECT_EQ(w->windowTitle(), q("Advanced Settings"));
    EXPECT_EQ(w->tabStrip()->count(), 8);
    EXPECT_EQ(w->shownPage(), PageSetup);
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

TEST(BackdoorWindow, AUnitThatAnswersNothingLeavesClearedPagesAndTheTimerOn)
{
    WindowRig rig;
    rig.channel.answer = [](const QString &) { return std::nullopt; };
    auto w = rig.open();
    const qint64 start = rig.clock.elapsedMs();
    w->RefreshAll();
    EXPECT_GE(rig.clock.elapsedMs() - start, 5000);
    EXPECT_TRUE(child<QCheckBox>(*w, "chkFWSP")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "chkAuto")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*w, "chkStby")->isChecked());
    EXPECT_EQ(child<QLineEdit>(*w, "txtAspHL")->text(), q("00.00"));
    EXPECT_TRUE(rig.writes().isEmpty());
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST(BackdoorWindow, WithoutAUnitOnlyTheFreePagesOpen)
{
    WindowRig rig;
    rig.state.unit.CMSupport = false;
    auto w = rig.open();
    w->selectTab(4);
    EXPECT_EQ(w->shownPage(), PageSetup);
    w->selectTab(8);
    EXPECT_EQ(w->shownPage(), PageComTest);
    w->selectTab(6);
    EXPECT_EQ(w->shownPage(), PageComTest);
    EXPECT_EQ(w->tabStrip()->currentIndex(), 5); // the clicked tab stays selected
}

TEST(BackdoorWindow, FromTheSecurityMenuOnlySecurity)
{
    WindowRig rig;
    rig.usersLoading = true;
    auto w = rig.open();
    EXPECT_EQ(w->tabStrip()->count(), 1);
    EXPECT_EQ(w->shownPage(), PageSecurity);
    EXPECT_FALSE(rig.usersLoading);
}

TEST(BackdoorWindow, FromTheLoginWindowItClosesAtOnceAndShowsTheLogin)
{
    WindowRig rig;
    rig.mainOpen = false;
    rig.state.user.UserAccess = {q("04000000"), q("FE127B00"), q("FE127B80"), q("FFFFFFFF")};
    auto w = rig.open();
    EXPECT_EQ(w->tabStrip()->count(), 2);
    EXPECT_EQ(rig.state.user.UserLevel, 3);
    rig.show(*w);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(rig.loginShown, 1);
    EXPECT_EQ(rig.killStarted, 0);
    EXPECT_EQ(rig.settings.get(q("UserAccess1")), q("FE127B00"));
}

TEST(BackdoorWindow, TheFirstCloseIsPutOffToTheMainWindowsTimer)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(rig.killStarted, 1);
    EXPECT_TRUE(w->session().CancelForm);
    EXPECT_FALSE(w->BackDoorIsTalking());
    EXPECT_TRUE(w->close()); // the timer's close
    EXPECT_EQ(rig.killStarted, 1);
}

TEST(BackdoorWindow, ClosingDuringARefreshStopsItAtTheNextGroup)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    QPointer<AdvancedSettingsWindow> guard(w.get());
    rig.channel.onSend = [&](const QString &c) {
        if (c == wire("?MM B649") && guard && !guard->session().UnloadPending)
            guard->close();
    };
    rig.unit.panel[q("B69A")] = q("0000");
    w->RefreshAll();
    EXPECT_EQ(child<QLineEdit>(*w, "txtAspHL")->text(), q("99.90")); // kept from the first reading
    EXPECT_EQ(rig.channel.count(wire("?MM B69A")), 0);
    EXPECT_FALSE(w->session().IsLoading);
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST(BackdoorWindow, TheServiceCodeOnTheTabStripOpensTheConfigurationWindow)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    QTest::keyClicks(w->tabStrip(), q("x#472"));
    EXPECT_EQ(rig.configShown, 0);
    QTest::keyClick(w->tabStrip(), Qt::Key_Return);
    QTest::keyClicks(w->tabStrip(), q("#472"));
    EXPECT_EQ(rig.configShown, 1);
}

TEST(BackdoorWindow, AutoCloseAsksAndCancelKeepsTheWindow)
{
    WindowRig rig;
    auto w = rig.open();
    rig.show(*w);
    EXPECT_EQ(w->tmrKillMe().interval(), 300000);
    rig.dialogs.queueAnswer(Msg::Cancel);
    w->AutoCloseTick();
    EXPECT_EQ(rig.killStarted, 0);
    EXPECT_TRUE(w->tmrKillMe().isActive());
    w->AutoCloseTick(); // unanswered: closes itself with OK
    EXPECT_EQ(rig.killStarted, 1);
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
    QTest::mouseDClick(w->page(PageSetup), Qt::LeftButton);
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
    box->setText(q("12"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), q("12.00"));
    EXPECT_EQ(rig.writes(), QStringList{q("=MM B69E 04B0")});
}

} // namespace
