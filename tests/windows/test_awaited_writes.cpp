// A set point typed into Current Data and left is written through the link's owner with the event
// loop at its top, over a slow unit: it reaches the unit once, the audit trail holds it once, and
// nothing of it waited with the event loop nested below it.
#include "auditfile.h"
#include "busylinkrig.h"
#include "waits.h"

#include "link/audittrail.h"
#include "link/controllerlink.h"
#include "link/menuitems.h"
#include "link/unitwrite.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <map>

using namespace kv;
using namespace kv::test;

namespace {

struct WriteCase {
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.latencyMs << " ms"; }

class SetPointWriteAwaits : public ::testing::TestWithParam<WriteCase> {};

int operatorAwaits(const std::map<QString, int> &pumped)
{
    const auto it = pumped.find(QStringLiteral("operator"));
    return it == pumped.end() ? 0 : it->second;
}

} // namespace

TEST_P(SetPointWriteAwaits, TypedAndLeftReachesTheUnitOnceAndIsAuditedOnce)
{
    const WriteCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.over));
    rig.store("TermDelay", c.latencyMs <= 300 ? "1" : "5");
    // Only what the test does talks to the unit once the first cycles are over.
    rig.store("sample", "600");
    ASSERT_TRUE(rig.start() && rig.firstCyclesOver() && rig.sim->ok(QStringLiteral("latency 60")));
    QPointer<QWidget> w = rig.open(menu::cmdsetpoints, form::Setpoints);
    ASSERT_TRUE(w);
    QLineEdit *air = rig.box(w, "txtair");
    ASSERT_TRUE(air) << "the air set point was never shown";
    ASSERT_NE(air->text(), QStringLiteral("88.0"));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 =AS*").arg(c.latencyMs)));

    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = operatorAwaits(ControllerLink::pumpedAwaits());

    ASSERT_TRUE(rig.inBox(w, air));
    person::type(air, QStringLiteral("88"));
    person::key(air, Qt::Key_Tab);
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("=AS 88.0")); }, 30))
        << "never written: " << rig.receivedSince(from).join(' ').toStdString();
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(w);

    EXPECT_EQ(rig.receivedSince(from).count(QStringLiteral("=AS 88.0")), 1);
    const QStringList audited = AuditFileEntries(auditPath).mid(auditFrom).filter(QStringLiteral("Air SP:"));
    ASSERT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(audited.first().endsWith(QStringLiteral("-->88.0"))) << audited.first().toStdString();
    EXPECT_EQ(air->text(), QStringLiteral("88.0"));
    EXPECT_EQ(rig.program->state().setPoints.loops[0].SetPoint, QStringLiteral("88.0"));
    EXPECT_EQ(operatorAwaits(ControllerLink::pumpedAwaits()), pumpedBefore)
        << "the write waited with the event loop nested below it";
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

INSTANTIATE_TEST_SUITE_P(Rows, SetPointWriteAwaits,
                         ::testing::Values(WriteCase{300, BusyLinkRig::Transport::Tcp},
                                           WriteCase{300, BusyLinkRig::Transport::Serial},
                                           WriteCase{1500, BusyLinkRig::Transport::Tcp},
                                           WriteCase{1500, BusyLinkRig::Transport::Serial}),
                         [](const ::testing::TestParamInfo<WriteCase> &info) {
                             return std::string(info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial")
                                 + "_at" + std::to_string(info.param.latencyMs) + "ms";
                         });
