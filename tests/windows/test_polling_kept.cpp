// Whatever a service window does while it is open, polling runs again once it has closed.
#include "operatorhands.h"
#include "stateaccess.h"
#include "advanced/advancedsettingswindow.h"
#include "configuration/configwindow.h"
#include "waits.h"
#include "core/programcore.h"
#include "link/controllerlink.h"
#include "wholeprogramrig.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The cycle polls "?AP" first: a fresh one after `from` shows the polling goes on.
bool pollsAgain(ProgramRig &rig, double seconds)
{
    const qsizetype from = rig.received().size();
    return rig.waitFor([&] { return rig.received().mid(from).count(QStringLiteral("?AP")) >= 2; }, seconds);
}

// The window reads the unit once it is up; done when the serial number shows and the reading is over.
bool readIn(ProgramRig &rig, QPointer<AdvancedSettingsWindow> &adv)
{
    return rig.waitFor(
        [&] {
            auto *sn = adv ? adv->findChild<QLabel *>(QStringLiteral("lblSN")) : nullptr;
            return sn && !sn->text().isEmpty() && !adv->session().IsLoading && !adv->BackDoorIsTalking();
        },
        30.0);
}

void clickTab(QTabBar *bar, int i)
{
    hands::clickAt(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
}

class PollingAfterServiceWindows : public ::testing::TestWithParam<bool> {};

TEST_P(PollingAfterServiceWindows, ConfigureTavikFullViewThenAdvancedSettingsLeavePollingRunning)
{
    ProgramRig rig;
    ASSERT_TRUE(GetParam() ? rig.serialUnit() : rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    ASSERT_TRUE(pollsAgain(rig, 15.0));

    // Configure Tavik, "#" three times for the full view, then every page.
    p.window().action(menu::cmdTavik)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::ConfTK); }, 5.0));
    QPointer<conf::ConfigWindow> conf = qobject_cast<conf::ConfigWindow *>(p.forms().form(form::ConfTK));
    ASSERT_TRUE(conf);
    auto *serial = conf->findChild<QLabel *>(QStringLiteral("lblSerial"));
    ASSERT_TRUE(rig.waitFor([&] { return conf && !serial->text().isEmpty() && !conf->controller().IsLoading; }, 15.0));
    for (int i = 0; i < 3; ++i) {
        QWidget *focused = QApplication::focusWidget();
        hands::key(focused && conf->isAncestorOf(focused) ? focused : conf.data(), '#');
        ASSERT_TRUE(conf);
    }
    // The gesture's reads are awaited: a key given while one is out is taken once it is in.
    ASSERT_TRUE(rig.waitFor([&] { return conf && conf->fullViewShown(); }, 15.0));
    QTabBar *confTabs = conf->tabs()->tabBar();
    for (int i = 0; i < confTabs->count(); ++i) {
        clickTab(confTabs, i);
        ASSERT_TRUE(queuedWorkRan()); // what the page asked for has run
    }
    ASSERT_TRUE(pollsAgain(rig, 15.0)) << "with Configure Tavik open";

    // Advanced Settings, every tab.
    p.window().action(menu::cmdAdvancedConfig)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Backdoor); }, 5.0));
    QPointer<AdvancedSettingsWindow> adv =
        qobject_cast<AdvancedSettingsWindow *>(p.forms().form(form::Backdoor));
    ASSERT_TRUE(adv);
    ASSERT_TRUE(readIn(rig, adv));
    for (int i = 0; i < adv->tabStrip()->count(); ++i) {
        clickTab(adv->tabStrip(), i);
        ASSERT_TRUE(queuedWorkRan());
    }

    hands::closeBox(conf);
    hands::closeBox(adv);
    ASSERT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Backdoor); }, 5.0));
    EXPECT_TRUE(p.services().timer1.isEnabled());
    EXPECT_FALSE(p.state().link.CommStopped);
    EXPECT_FALSE(p.state().link.LongOperation);
    EXPECT_TRUE(pollsAgain(rig, 15.0)) << "after both windows closed";
    EXPECT_TRUE(p.state().link.LinkOK);
}

// A key typed into the COM test terminal holds polling off until the box loses the focus; the
// operator then goes back to the main window and closes Advanced Settings from there.
TEST(PollingAfterServiceWindow, TerminalKeyThenClosedFromTheMainWindow)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    ASSERT_TRUE(pollsAgain(rig, 15.0));
    p.window().action(menu::cmdAdvancedConfig)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Backdoor); }, 5.0));
    QPointer<AdvancedSettingsWindow> adv =
        qobject_cast<AdvancedSettingsWindow *>(p.forms().form(form::Backdoor));
    ASSERT_TRUE(adv);
    ASSERT_TRUE(readIn(rig, adv));
    person::activateGesture(adv)();
    person::delivered();
    clickTab(adv->tabStrip(), PageComTest);
    auto *box = adv->findChild<QLineEdit *>(QStringLiteral("txtTXD"));
    ASSERT_NE(box, nullptr);
    box->setFocus(Qt::MouseFocusReason);
    hands::key(box, 'x');
    // Typed while a poll exchange is on its way, the key is taken after that exchange.
    ASSERT_TRUE(actionsSettled());
    EXPECT_FALSE(p.services().timer1.isEnabled());

    person::activateGesture(&p.window())();
    person::delivered();
    hands::closeBox(adv);
    ASSERT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Backdoor); }, 5.0));
    EXPECT_TRUE(pollsAgain(rig, 15.0));
}

// A window that leaves the poll clock off, or the link stopped, behind it when it closes.
class LeavesPollingOff : public QWidget {
public:
    LeavesPollingOff(Program &p, bool stopLink) : m_p(p), m_stopLink(stopLink) {}

protected:
    void showEvent(QShowEvent *) override
    {
        m_p.services().timer1.setEnabled(false);
        test::writableLink(m_p.state()).LongOperation = true;
        if (m_stopLink)
            test::writableLink(m_p.state()).CommStopped = true;
    }

private:
    Program &m_p;
    bool m_stopLink;
};

TEST(PollingAfterAnyWindow, ClosingTheLastWindowRestartsPollingOrSaysWhyNot)
{
    for (const bool stopLink : {false, true}) {
        SCOPED_TRACE(stopLink ? "link stopped" : "clock left off");
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        Program &p = rig.build();
        p.forms().registerForm(form::Name, [&p, stopLink] { return new LeavesPollingOff(p, stopLink); });
        ASSERT_TRUE(rig.start());
        p.window().show();
        ASSERT_TRUE(pollsAgain(rig, 15.0));
        QWidget *leaky = p.forms().showForm(form::Name);
        ASSERT_NE(leaky, nullptr);
        // Another window open at the same time: nothing is decided until the last one closes.
        p.forms().showForm(form::About);
        ASSERT_TRUE(p.forms().unloadForm(form::Name));
        ASSERT_TRUE(queuedWorkRan()); // whatever the close set going has had its turn
        EXPECT_FALSE(p.services().timer1.isEnabled());
        ASSERT_TRUE(p.forms().unloadForm(form::About));
        if (stopLink) {
            ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(QStringLiteral("Press F4 to reconnect")) == 1; }, 5.0));
            EXPECT_FALSE(p.services().timer1.isEnabled());
        } else {
            EXPECT_TRUE(pollsAgain(rig, 15.0));
            EXPECT_FALSE(p.state().link.LongOperation);
            EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Press F4 to reconnect")), 0);
        }
    }
}

// The link stopped while a poll exchange is out (start-up's stop, the program's end, a window's):
// the exchange's late answer does not start it again, and closing the window says so.
TEST(PollingAfterAnyWindow, AStopGivenWhileAnExchangeIsOutHolds)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    Program &p = rig.build();
    ASSERT_TRUE(rig.start());
    p.window().show();
    ASSERT_TRUE(pollsAgain(rig, 15.0));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=300 ?AP")));
    ControllerLink &link = p.core().link();
    const qsizetype from = rig.received().size();
    ASSERT_TRUE(rig.waitFor(
        [&] {
            const QStringList heard = rig.received().mid(from);
            return link.exchangeInFlight() && !heard.isEmpty() && heard.last() == QLatin1String("?AP");
        },
        15.0));
    test::writableLink(p.state()).CommStopped = true;
    ASSERT_TRUE(rig.waitFor([&] { return !link.exchangeInFlight(); }, 15.0));
    EXPECT_TRUE(p.state().link.CommStopped) << "the late answer started the link again";
}

INSTANTIATE_TEST_SUITE_P(Links, PollingAfterServiceWindows, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Serial" : "Tcp"; });

} // namespace
