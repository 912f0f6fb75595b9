// The service terminal of Advanced Settings on a slow link, as a person uses it: the code typed on
// the tab strip shows the terminal, a click into its box starts the receive loop, and lines are
// typed into it faster than the unit answers. The loop never keeps the rest of the program from
// the link, and every typed line reaches the unit whole and in order.
#include "busylinkrig.h"

#include "advanced/advancedsettingswindow.h"
#include "advanced/backdoorsession.h"
#include "program/programwindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace terminal_rows {

enum class Link { Tcp, Serial };

struct TerminalRig : BusyLinkRig {
    QPointer<AdvancedSettingsWindow> adv;
    QPointer<QLineEdit> txd;

    // A programmable unit opens the program window too.
    bool up(Link link, bool programmable = false)
    {
        return unitOn(link == Link::Tcp ? Transport::Tcp : Transport::Serial, programmable) && start();
    }

    // Advanced Settings open and read in, its COM Test page shown and the terminal made visible by
    // the service code typed on the tab strip, as a person does it.
    bool terminalShown()
    {
        adv = qobject_cast<AdvancedSettingsWindow *>(open(menu::cmdAdvancedConfig, form::Backdoor).data());
        if (!adv || !waitFor([&] { return adv && !adv->session().IsLoading && !adv->BackDoorIsTalking(); }, 60))
            return false;
        QTabBar *tabs = adv->tabStrip();
        if (!present(adv, tabs))
            return false;
        person::click(tabs, tabs->tabRect(PageComTest).center());
        if (!waitFor([&] { return adv && adv->shownPage() == PageComTest; }, 10))
            return false;
        tabs->setFocus(Qt::TabFocusReason); // a Tab press onto the strip
        person::type(tabs, QStringLiteral("#472"));
        txd = adv->findChild<QLineEdit *>(QStringLiteral("txtTXD"));
        if (!txd || !waitFor([&] { return txd && txd->isVisible(); }, 20))
            return false;
        // The code also opens Configure Tavik, which reads the unit; the person comes back after.
        if (!waitFor([&] { return program->forms().IsFormLoaded(form::ConfTK); }, 20))
            return false;
        return settle(program->forms().form(form::ConfTK));
    }

    // A click into the terminal's box: the receive loop runs.
    bool loopStarted()
    {
        if (!present(adv, txd))
            return false;
        person::click(txd);
        return waitFor([&] { return adv && adv->session().EchoRunning && txd->hasFocus(); }, 20);
    }

    bool echoRunning() const { return adv && adv->session().EchoRunning; }

    bool heard(const QString &prefix, qsizetype from) const
    {
        const QStringList lines = receivedSince(from);
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
    }
};

QPoint tickOf(QCheckBox *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    return b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, b).center();
}

std::string linkName(Link l) { return l == Link::Tcp ? "Tcp" : "Serial"; }

} // namespace terminal_rows

using namespace terminal_rows;

// While the receive loop runs, the cycle polls; then whatever the person does next, in the same
// window or another, is carried out, and the window's close ends the loop and the window.
class ReceiveLoop : public ::testing::TestWithParam<Link> {};

TEST_P(ReceiveLoop, LetsPollingAndEveryOtherActionRun)
{
    TerminalRig rig;
    ASSERT_TRUE(rig.up(GetParam(), true));
    ASSERT_TRUE(rig.terminalShown());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 300")));
    ASSERT_TRUE(rig.loopStarted());

    // The cycle goes on under the loop.
    qsizetype from = rig.sim->receivedLines().size();
    EXPECT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).count(QStringLiteral("?AP")) >= 2; }, 30))
        << "no polling while the receive loop runs";
    EXPECT_TRUE(rig.echoRunning());

    // An option of another page: its write goes out, and leaving the box ended the loop.
    rig.adv->selectTab(3);
    auto *option = rig.adv->findChild<QCheckBox *>(QStringLiteral("chkStby"));
    ASSERT_NE(option, nullptr);
    ASSERT_TRUE(rig.present(rig.adv, option));
    from = rig.sim->receivedLines().size();
    person::click(option, tickOf(option));
    EXPECT_TRUE(rig.waitFor([&] { return rig.heard(QStringLiteral("=MM B628"), from); }, 30))
        << "the option click was never written";
    EXPECT_TRUE(rig.waitFor([&] { return !rig.echoRunning(); }, 30)) << "leaving the box did not end the loop";

    // Back into the box, then Refresh All.
    ASSERT_TRUE(rig.settle(rig.adv));
    rig.adv->selectTab(PageComTest + 1);
    ASSERT_TRUE(rig.loopStarted());
    rig.adv->selectTab(3);
    auto *refresh = rig.adv->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    ASSERT_TRUE(refresh && rig.present(rig.adv, refresh));
    from = rig.sim->receivedLines().size();
    person::click(refresh);
    EXPECT_TRUE(rig.waitFor([&] { return rig.heard(QStringLiteral("?MM B6"), from); }, 30)) << "Refresh All never read";
    ASSERT_TRUE(rig.settle(rig.adv));

    // Back into the box, then a command of the main window.
    rig.adv->selectTab(PageComTest + 1);
    ASSERT_TRUE(rig.loopStarted());
    ASSERT_TRUE(rig.present(&p.window()));
    person::key(&p.window(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Setpoints); }, 30))
        << "Current Data never opened";
    EXPECT_TRUE(rig.settle(p.forms().form(form::Setpoints)));

    // Back into the box, then an entry in Current Data left with Enter.
    ASSERT_TRUE(rig.loopStarted());
    QWidget *cd = p.forms().form(form::Setpoints);
    QLineEdit *air = rig.box(cd, "txtair");
    ASSERT_TRUE(rig.inBox(cd, air));
    from = rig.sim->receivedLines().size();
    person::type(air, QStringLiteral("31.5"));
    person::key(air, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(rig.waitFor([&] { return rig.heard(QStringLiteral("=AS 31.5"), from); }, 30)) << "the entry was never written";
    ASSERT_TRUE(rig.settle(cd));

    // Back into the box, then F3 with the keyboard still in it: the program window opens, and its
    // Set and Run go out.
    ASSERT_TRUE(rig.loopStarted());
    person::key(rig.txd, Qt::Key_F3);
    EXPECT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Program); }, 30)) << "F3 never opened the program window";
    auto *pw = qobject_cast<ProgramWindow *>(p.forms().form(form::Program));
    ASSERT_TRUE(pw);
    ASSERT_TRUE(rig.waitFor([&] { return pw->loaded(); }, 60));
    ASSERT_TRUE(rig.settle(pw));
    for (const auto &[button, write] : {std::pair{"cmdSet", "=PR"}, std::pair{"cmdgo", "=GO"}}) {
        SCOPED_TRACE(button);
        auto *b = pw->findChild<QPushButton *>(QLatin1String(button));
        ASSERT_TRUE(b && rig.present(pw, b));
        from = rig.sim->receivedLines().size();
        person::click(b);
        EXPECT_TRUE(rig.waitFor([&] { return rig.heard(QLatin1String(write), from); }, 30)) << "never sent: " << rig.receivedSince(from).join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(rig.settle(pw));
    }

    // Back into the box, then its window's close box.
    ASSERT_TRUE(rig.loopStarted());
    person::closeBox(rig.adv);
    EXPECT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Backdoor); }, 30)) << "the window never closed";
    // The window leaves the catalogue as its close hides it; the loop ends at its next turn, and
    // only then does the window go.
    EXPECT_TRUE(rig.waitFor([&] { return !rig.echoRunning() && !rig.adv; }, 30)) << "the close did not end the loop";
    EXPECT_TRUE(rig.settle());
    EXPECT_EQ(EventPump::nestedExchanges(), 0) << EventPump::lastNestedExchange().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, ReceiveLoop, ::testing::Values(Link::Tcp, Link::Serial),
                         [](const auto &info) { return linkName(info.param); });

// Twelve lines typed as fast as a person types, while every reply takes longer than all the
// typing: the unit receives each line whole and in order, nothing of the cycle inside a line.
struct TypedLinesCase {
    Link link;
    int latencyMs;
};

class TypedLines : public ::testing::TestWithParam<TypedLinesCase> {};

TEST_P(TypedLines, ReachTheUnitWholeAndInOrder)
{
    TerminalRig rig;
    ASSERT_TRUE(rig.up(GetParam().link));
    ASSERT_TRUE(rig.terminalShown());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency %1").arg(GetParam().latencyMs)));
    ASSERT_TRUE(rig.loopStarted());
    // Typing begins while a poll waits for its reply.
    const qsizetype from = rig.sim->receivedLines().size();
    ASSERT_TRUE(rig.waitFor([&] { return rig.heard(QStringLiteral("?"), from); }, 30));

    const QString line = QStringLiteral("=AS 25.0");
    constexpr int Lines = 12;
    for (int i = 0; i < Lines; ++i) {
        person::type(rig.txd, line);
        person::key(rig.txd, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    }
    EXPECT_TRUE(rig.waitFor([&] {
        return person::handedOver() && rig.receivedSince(from).count(line) == Lines && EventPump::waitingWork() == 0;
    }, 120)) << rig.receivedSince(from).join(QLatin1Char('|')).toStdString();

    // Nothing of a typed line anywhere but in a whole one.
    QStringList mixed;
    for (const QString &l : rig.receivedSince(from))
        if (l != line && (l.contains(QLatin1Char('=')) || l.contains(QStringLiteral("25."))))
            mixed << l;
    EXPECT_TRUE(mixed.isEmpty()) << mixed.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rig.receivedSince(from).count(line), Lines);
    EXPECT_TRUE(rig.txd->text().isEmpty());
    EXPECT_EQ(EventPump::nestedExchanges(), 0) << EventPump::lastNestedExchange().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, TypedLines,
                         ::testing::Values(TypedLinesCase{Link::Tcp, 800}, TypedLinesCase{Link::Tcp, 1500},
                                           TypedLinesCase{Link::Serial, 800}, TypedLinesCase{Link::Serial, 1500}),
                         [](const auto &info) {
                             return linkName(info.param.link) + std::to_string(info.param.latencyMs) + "ms";
                         });
