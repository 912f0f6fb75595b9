// One click on a bar of Configure Tavik's full view, whose write the unit answers slowly and leaves
// unanswered the first time, as a panel may drop one: the bar moves by the click's one step and
// that step is all that is written (sent again once, as an unanswered write is). A bar's arrow or
// groove held down repeats; clicked, it must not go on by itself while its write waits.
#include "busylinkrig.h"

#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "platform/eventpump.h"
#include "windows/windowlife.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace bar_clicks {

struct ClickCase {
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const ClickCase &c, std::ostream *os) { *os << c.latencyMs << " ms"; }

std::string rowName(const ::testing::TestParamInfo<ClickCase> &info)
{
    return std::string(info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial") + "_at"
           + std::to_string(info.param.latencyMs) + "ms";
}

int pageOf(QTabWidget *tabs, QWidget *w)
{
    for (int i = 0; tabs && w && i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(w))
            return i;
    return -1;
}

struct BarClick {
    const char *bar;
    QStyle::SubControl part;
    int step;           // where one click takes the bar from its minimum
    const char *writes; // the write of that step
};

void clickOnce(const ClickCase &c, const BarClick &b)
{
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.over));
    rig.store("chkClosePrompt", "0");
    // The reply time-out (0.4 x TermDelay) outlasts the unit's slow reply.
    rig.store("TermDelay", QString::number(std::max(1.0, c.latencyMs * 3 / 1000.0)));
    ASSERT_TRUE(rig.start());
    QPointer<conf::ConfigWindow> cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
    ASSERT_TRUE(cw);
    ASSERT_TRUE(rig.waitFor([&] { return cw && !cw->controller().IsLoading; }, 15));
    ASSERT_TRUE(rig.present(cw));
    cw->OpenBD();
    ASSERT_TRUE(rig.waitFor([&] { return cw && cw->fullViewShown() && !cw->pages().IsLoading; }, 60));
    ASSERT_TRUE(rig.settle(cw));
    auto *bar = cw->findChild<QScrollBar *>(QString::fromLatin1(b.bar));
    ASSERT_TRUE(bar);
    cw->tabs()->setCurrentIndex(pageOf(cw->tabs(), bar));
    ASSERT_TRUE(rig.present(cw, bar));
    ASSERT_TRUE(rig.waitFor([&] { return bar->isVisible(); }, 10));
    bar->setValue(bar->minimum());
    ASSERT_TRUE(rig.settle(cw));
    const QPoint at = person::scrollBarPart(bar, b.part);
    const QString write = QString::fromLatin1(b.writes);
    const QString reg = write.left(write.lastIndexOf(QLatin1Char(' ')));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 60")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence count=1 %1*").arg(reg)));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2*").arg(c.latencyMs).arg(reg)));
    const qsizetype from = rig.sim->receivedLines().size();

    // Given after a cycle's last reply, with the link free: the press acts at once, and its write
    // holds the link while the release comes.
    ExchangeMoment click(*rig.sim, [](const QString &l) { return l == QLatin1String("?SM"); }, 250, *rig.sim, {reg});
    click.fire(person::clickGesture(bar, at));
    ASSERT_TRUE(rig.waitFor([&] { return click.reached(); }, 60)) << "the click wrote nothing";
    ASSERT_TRUE(rig.settle(cw, 90));
    // Two cycles more: nothing goes on by itself after the click.
    for (int cycles = 0; cycles < 2; ++cycles) {
        const qsizetype polls = rig.sim->receivedLines().count("?AP");
        ASSERT_TRUE(rig.waitFor([&] { return rig.sim->receivedLines().count("?AP") > polls; }, 60));
    }
    ASSERT_TRUE(rig.settle(cw, 90));
    const QStringList heard = rig.receivedSince(from);
    const QStringList writes = heard.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(reg)));
    EXPECT_EQ(writes.join(QLatin1String(" | ")).toStdString(), QStringList({write, write}).join(QLatin1String(" | ")).toStdString())
        << "heard: " << heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(bar->value(), bar->minimum() + b.step);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

const auto rows = ::testing::Values(ClickCase{300, BusyLinkRig::Transport::Tcp}, ClickCase{300, BusyLinkRig::Transport::Serial},
                                    ClickCase{1500, BusyLinkRig::Transport::Tcp},
                                    ClickCase{1500, BusyLinkRig::Transport::Serial});

class AirOutputForceArrowClickedOnce : public ::testing::TestWithParam<ClickCase> {};
class OutputScalingGrooveClickedOnce : public ::testing::TestWithParam<ClickCase> {};

// "Force Outputs": the arrow's one step is 1/1000 of full output, 33 of 32767.
TEST_P(AirOutputForceArrowClickedOnce, MovesOneStep)
{
    clickOnce(GetParam(), {"hsbForce0", QStyle::SC_ScrollBarAddLine, 1, "=AM 102F 0021"});
}

// "Output Scaling": a click on the groove beside the handle is one page, 25 %.
TEST_P(OutputScalingGrooveClickedOnce, MovesOnePage)
{
    clickOnce(GetParam(), {"hsbOscale0", QStyle::SC_ScrollBarAddPage, 25, "=AM 1025 4000"});
}

INSTANTIATE_TEST_SUITE_P(Rows, AirOutputForceArrowClickedOnce, rows, rowName);
INSTANTIATE_TEST_SUITE_P(Rows, OutputScalingGrooveClickedOnce, rows, rowName);

} // namespace bar_clicks
