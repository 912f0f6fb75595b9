// Two things a person gives one after the other while the program waits for a slow unit run in
// that order, each on what the screen showed when it was given: a later click never runs first,
// nor in the middle of an earlier one that waits for the person's answer.
#include "busylinkrig.h"
#include "auditfile.h"

#include "advanced/advancedsettingswindow.h"
#include "advanced/backdoorsession.h"
#include "link/audittrail.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace given_order {

struct OrderCase {
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.latencyMs << " ms"; }

std::string rowName(const ::testing::TestParamInfo<OrderCase> &info)
{
    return std::string(info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial") + "_at"
           + std::to_string(info.param.latencyMs) + "ms";
}

const auto Cases = ::testing::Values(OrderCase{300, BusyLinkRig::Transport::Tcp},
                                     OrderCase{300, BusyLinkRig::Transport::Serial},
                                     OrderCase{1500, BusyLinkRig::Transport::Tcp},
                                     OrderCase{1500, BusyLinkRig::Transport::Serial});

// Advanced Settings open, read in, and settled.
AdvancedSettingsWindow *advancedSettings(BusyLinkRig &rig)
{
    auto *adv = qobject_cast<AdvancedSettingsWindow *>(rig.open(menu::cmdAdvancedConfig, form::Backdoor).data());
    if (!adv || !rig.waitFor([&] { return !adv->session().IsLoading && !adv->BackDoorIsTalking(); }, 60))
        return nullptr;
    return rig.settle(adv) ? adv : nullptr;
}

// The poll's replies come slowly from now on.
bool pollIsSlow(BusyLinkRig &rig, int latencyMs)
{
    return rig.sim->ok(QStringLiteral("latency 60")) && rig.sim->ok(QStringLiteral("fault delay ms=%1 ?AP").arg(latencyMs))
           && rig.sim->ok(QStringLiteral("fault delay ms=%1 ?RP").arg(latencyMs));
}

// A radio button stretched by its layout takes clicks on its mark and caption only.
QPoint markOf(QRadioButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    return b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, b).center();
}

bool isPoll(const QString &line) { return line == QLatin1String("?AP") || line == QLatin1String("?RP"); }

class CalibrationZeroThenSensor : public ::testing::TestWithParam<OrderCase> {};
class TerminalPressThenLeave : public ::testing::TestWithParam<OrderCase> {};

} // namespace given_order

using namespace given_order;

// Water shown, "Zero" clicked and then "Auxiliary", both while a poll exchange waits. The zero is
// the water sensor's (the one selected when it was clicked), it asks its question and is written
// before the auxiliary sensor is chosen; the auxiliary choice follows.
TEST_P(CalibrationZeroThenSensor, ZeroesTheSensorShownAtTheClick)
{
    const OrderCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.over));
    ASSERT_TRUE(rig.start());
    AdvancedSettingsWindow *adv = advancedSettings(rig);
    ASSERT_NE(adv, nullptr);
    adv->selectTab(PageCalibration + 1);
    auto *water = adv->findChild<QRadioButton *>(QStringLiteral("optWater"));
    auto *aux = adv->findChild<QRadioButton *>(QStringLiteral("optAux"));
    auto *zero = adv->findChild<QPushButton *>(QStringLiteral("cmdZero"));
    auto *reference = adv->findChild<QLineEdit *>(QStringLiteral("txtZero"));
    ASSERT_TRUE(water && aux && zero && reference);
    ASSERT_TRUE(water->isChecked());
    reference->setText(QStringLiteral("0.50"));
    ASSERT_TRUE(rig.present(adv, zero));
    ASSERT_TRUE(rig.waitFor([&] { return zero->isVisible() && aux->isVisible(); }, 10));
    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    ASSERT_TRUE(pollIsSlow(rig, c.latencyMs));

    ExchangeMoment moment(*rig.sim, isPoll, 0, *rig.sim, {QStringLiteral("=MM 000E")});
    moment.fire(person::then(person::clickGesture(zero), person::clickGesture(aux, markOf(aux))));
    ASSERT_TRUE(rig.waitFor([&] { return moment.acted(); }, 30)) << "no poll exchange came";
    ASSERT_TRUE(rig.waitFor([&] {
        const QStringList added = AuditFileEntries(auditPath).mid(auditFrom);
        return !added.filter(QStringLiteral("calibration zeroed.")).isEmpty();
    }, 60)) << "the zero was never made";
    ASSERT_TRUE(rig.waitFor([&] { return aux->isChecked(); }, 30)) << "the auxiliary choice was lost";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));

    const QStringList added = AuditFileEntries(auditPath).mid(auditFrom);
    EXPECT_EQ(added.filter(QStringLiteral("Water calibration zeroed.")).size(), 1) << added.join(u'|').toStdString();
    EXPECT_TRUE(added.filter(QStringLiteral("Auxiliary calibration")).isEmpty()) << added.join(u'|').toStdString();
    // The command word written for the zero names the water sensor.
    const QStringList words = rig.receivedSince(from).filter(QStringLiteral("=MM 000E "));
    ASSERT_FALSE(words.isEmpty());
    const quint16 word = words.first().mid(9, 4).toUShort(nullptr, 16);
    EXPECT_EQ(word & 0x0030, 0) << words.first().toStdString();
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, CalibrationZeroThenSensor, Cases, rowName);

// A press into "Direct to Tavik" and a click out of it, both while a poll exchange waits: the
// receive loop starts and then stops, as given. Once the box is left no loop runs, and the unit's
// later replies are not printed into "Response From Tavik".
TEST_P(TerminalPressThenLeave, LeavesNoLoopRunning)
{
    const OrderCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.over));
    ASSERT_TRUE(rig.start());
    AdvancedSettingsWindow *adv = advancedSettings(rig);
    ASSERT_NE(adv, nullptr);
    QTabBar *tabs = adv->tabStrip();
    ASSERT_TRUE(rig.present(adv, tabs));
    person::click(tabs, tabs->tabRect(PageComTest).center());
    ASSERT_TRUE(rig.waitFor([&] { return adv->shownPage() == PageComTest; }, 10));
    tabs->setFocus(Qt::TabFocusReason);
    person::type(tabs, QStringLiteral("#472"));
    auto *txd = adv->findChild<QLineEdit *>(QStringLiteral("txtTXD"));
    auto *display = adv->findChild<QTextEdit *>(QStringLiteral("lblDisplay"));
    ASSERT_TRUE(txd && display);
    ASSERT_TRUE(rig.waitFor([&] { return txd->isVisible(); }, 20));
    // The code also opens Configure Tavik, which reads the unit; the person comes back after.
    ASSERT_TRUE(rig.waitFor([&] { return rig.program->forms().IsFormLoaded(form::ConfTK); }, 20));
    ASSERT_TRUE(rig.settle(rig.program->forms().form(form::ConfTK)));
    ASSERT_TRUE(rig.present(adv, txd));
    ASSERT_FALSE(txd->hasFocus());
    ASSERT_FALSE(adv->session().EchoRunning);
    ASSERT_TRUE(pollIsSlow(rig, c.latencyMs));

    ExchangeMoment moment(*rig.sim, isPoll, 0, *rig.sim, {QStringLiteral("?")});
    moment.fire(person::then(person::clickGesture(txd), person::clickGesture(display->viewport())));
    ASSERT_TRUE(rig.waitFor([&] { return moment.acted(); }, 30)) << "no poll exchange came";
    ASSERT_TRUE(rig.waitFor([&] { return display->hasFocus(); }, 30)) << "the click out of the box never landed";
    ASSERT_TRUE(rig.settle(adv));
    // Two whole cycles after the leave: their replies are the poll's, not the terminal's.
    const QString shown = display->toPlainText();
    const qsizetype after = rig.sim->receivedLines().size();
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(after).count(QStringLiteral("?AP")) >= 2; }, 60));
    EXPECT_FALSE(adv->session().EchoRunning) << "the receive loop runs with the box left";
    EXPECT_EQ(display->toPlainText(), shown) << "the unit's replies were printed after the box was left";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, TerminalPressThenLeave, Cases, rowName);
