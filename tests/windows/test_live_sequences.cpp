// A long sequence owns the link to its last step: what the operator gives elsewhere meanwhile is
// carried out after it, never muted, swallowed or run half-way through it, and the control shows
// what the operator meant until then.
#include "busylinkrig.h"
#include "auditfile.h"

#include "advanced/advancedsettingswindow.h"
#include "windows/windowlife.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QPoint checkMark(QCheckBox *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    return b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, b).center();
}

bool advancedSettled(AdvancedSettingsWindow *adv)
{
    auto *last = adv->findChild<QLineEdit *>(QStringLiteral("txtRhspLL"));
    return WindowLife::of(adv)->running() == 0 && !adv->session().IsLoading && !adv->BackDoorIsTalking()
           && !last->text().isEmpty() && EventPump::waitingWork() == 0;
}

// Advanced Settings opened from its menu item, its first reads done.
void openAdvancedSettings(BusyLinkRig &rig, AdvancedSettingsWindow *&adv)
{
    Program &p = *rig.program;
    p.window().action(menu::cmdAdvancedConfig)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Backdoor); }, 15));
    adv = qobject_cast<AdvancedSettingsWindow *>(p.forms().form(form::Backdoor));
    ASSERT_NE(adv, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return advancedSettled(adv); }, 30));
}

} // namespace

// Refresh All reads the unit's settings one by one; an option box clicked while it reads keeps its
// new tick, and its write goes out once the refresh is over: one write, of the tick the operator
// gave, audited, and the box then shows what the unit holds.
TEST(LiveSequences, AnOptionClickedDuringRefreshAllIsWrittenAfterIt)
{
    BusyLinkRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    AdvancedSettingsWindow *adv = nullptr;
    ASSERT_NO_FATAL_FAILURE(openAdvancedSettings(rig, adv));
    adv->selectTab(3);
    auto *box = adv->findChild<QCheckBox *>(QStringLiteral("chkStby"));
    auto *refresh = adv->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    ASSERT_TRUE(box && refresh);
    ASSERT_TRUE(rig.present(adv, box));
    const bool meant = !box->isChecked();
    const QString auditPath = p.core().audit().currentFilePath();
    const qsizetype auditBefore = AuditFileEntries(auditPath).size();
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 60")));
    const qsizetype from = rig.sim->receivedLines().size();

    ASSERT_TRUE(rig.present(adv, refresh));
    ASSERT_TRUE(refresh->isVisible() && refresh->isEnabled());
    // The person clicks the box while the refresh reads: an action, it takes effect at the
    // refresh's next step, where the refresh may show the unit's bit over it until its write.
    bool clicked = false, writtenDuring = false;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (!adv->session().IsLoading)
            return;
        if (!clicked) {
            clicked = true;
            person::click(box, checkMark(box));
            return;
        }
        const QList<QByteArray> lines = rig.sim->receivedLines().mid(from);
        writtenDuring = writtenDuring || std::any_of(lines.begin(), lines.end(), [](const QByteArray &l) { return l.startsWith("=MM"); });
    });
    hand.start(20);
    person::click(refresh);
    ASSERT_TRUE(rig.waitFor([&] { return clicked && !adv->session().IsLoading && EventPump::waitingWork() == 0 &&
                                         WindowLife::of(adv)->running() == 0; }, 60));
    hand.stop();
    EXPECT_FALSE(writtenDuring) << "written half-way through the refresh";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));

    ASSERT_TRUE(rig.waitFor([&] {
        const QList<QByteArray> lines = rig.sim->receivedLines().mid(from);
        return std::any_of(lines.begin(), lines.end(), [](const QByteArray &l) { return l.startsWith("=MM B628"); });
    }, 10)) << "the click was never written";
    const QList<QByteArray> heard = rig.sim->receivedLines().mid(from);
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const QByteArray &l) { return l.startsWith("=MM"); }), 1);
    EXPECT_EQ(box->isChecked(), meant) << "the box does not show the unit's new setting";
    const QStringList added = AuditFileEntries(auditPath).mid(auditBefore);
    EXPECT_EQ(added.size(), 1) << added.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

namespace {

struct TwiceCase {
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const TwiceCase &c, std::ostream *os) { *os << c.latencyMs << " ms"; }

class RefreshAllClickedTwice : public ::testing::TestWithParam<TwiceCase> {};

} // namespace

// Refresh All clicked, then clicked again while its first read waits for a slow unit: the second
// click is ignored while the first refresh runs, whenever the program gets round to the click.
// One refresh reaches the unit (its option bits read once).
TEST_P(RefreshAllClickedTwice, RunsOneRefresh)
{
    const TwiceCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.over));
    rig.store("TermDelay", c.latencyMs <= 300 ? "1" : "5");
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    AdvancedSettingsWindow *adv = nullptr;
    ASSERT_NO_FATAL_FAILURE(openAdvancedSettings(rig, adv));
    const auto settled = [&] { return advancedSettled(adv); };
    adv->selectTab(3);
    auto *refresh = adv->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    ASSERT_TRUE(refresh);
    ASSERT_TRUE(rig.present(adv, refresh));
    // The unit is slow where the clicks come: the poll's replies and the refresh's serial number.
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 60")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 ?MM B60*").arg(c.latencyMs)));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 ?AP").arg(c.latencyMs)));
    const qsizetype from = rig.sim->receivedLines().size();

    ExchangeMoment first(*rig.sim, [](const QString &) { return true; }, 0, *rig.sim, {QStringLiteral("?MM B628")});
    ExchangeMoment second(*rig.sim, [](const QString &l) { return l == QLatin1String("?MM B600"); }, 0, *rig.sim,
                          {QStringLiteral("?MM B628")});
    first.fire(person::clickGesture(refresh));
    second.fire(person::clickGesture(refresh));
    ASSERT_TRUE(rig.waitFor([&] { return second.acted() && first.reached(); }, 30)) << "no refresh began";
    ASSERT_TRUE(rig.waitFor(settled, 90));
    ASSERT_TRUE(rig.settle(adv));
    const QStringList heard = rig.receivedSince(from);
    EXPECT_EQ(heard.count(QStringLiteral("?MM B628")), 1) << "the second click ran a refresh of its own";
    EXPECT_EQ(heard.count(QStringLiteral("?MM B6A4")), 1);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, RefreshAllClickedTwice,
                         ::testing::Values(TwiceCase{300, BusyLinkRig::Transport::Tcp},
                                           TwiceCase{300, BusyLinkRig::Transport::Serial},
                                           TwiceCase{1500, BusyLinkRig::Transport::Tcp},
                                           TwiceCase{1500, BusyLinkRig::Transport::Serial}),
                         [](const ::testing::TestParamInfo<TwiceCase> &info) {
                             return std::string(info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial")
                                 + "_at" + std::to_string(info.param.latencyMs) + "ms";
                         });
