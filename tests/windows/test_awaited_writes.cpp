// A value typed into a window's box and left (Current Data's set point, an Alarms deviation), or
// given by the Alarms window's close box, is written through the link's owner with the event loop
// at its top, over a slow unit: it reaches the unit once, the audit trail holds it once, and
// nothing of it waited with the event loop nested below it.
#include "auditfile.h"
#include "busylinkrig.h"
#include "waits.h"

#include "link/audittrail.h"
#include "link/controllerlink.h"
#include "link/menuitems.h"
#include "link/unitwrite.h"
#include "operator/alarmwindow.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <map>
#include <optional>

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

// How the typed value is given: leaving the box, or the window's close box.
enum class Given { Tab, CloseBox };
struct AlarmCase {
    Given given;
    WriteCase link;
};
void PrintTo(const AlarmCase &c, std::ostream *os)
{
    *os << (c.given == Given::Tab ? "Tab, " : "close box, ");
    PrintTo(c.link, os);
}

class AlarmWriteAwaits : public ::testing::TestWithParam<AlarmCase> {};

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

// An Alarms deviation (the unit's alarms are in deviation mode) typed and left, or given by the
// window's close box, which closes without waiting for it.
TEST_P(AlarmWriteAwaits, TypedReachesTheUnitOnceAndIsAuditedOnce)
{
    const AlarmCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.link.over));
    rig.store("TermDelay", c.link.latencyMs <= 300 ? "1" : "5");
    rig.store("sample", "600");
    ASSERT_TRUE(rig.start() && rig.firstCyclesOver() && rig.sim->ok(QStringLiteral("latency 60")));
    QPointer<QWidget> w = rig.open(menu::cmdAlarm, form::Alarm);
    ASSERT_TRUE(w);
    QLineEdit *dev = rig.box(w, "txtAirDeviation");
    ASSERT_TRUE(dev) << "the air deviation was never shown";
    ASSERT_EQ(dev->text(), QStringLiteral("03.00"));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 =MM B615*").arg(c.link.latencyMs)));

    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = operatorAwaits(ControllerLink::pumpedAwaits());
    const QString write = QStringLiteral("=MM B615 015E");

    const auto auditedNow = [&] {
        return AuditFileEntries(auditPath).mid(auditFrom).filter(QStringLiteral("Air Alarm Deviation:"));
    };
    // The close holds nothing: the window is gone before the unit answers the write.
    std::optional<qsizetype> auditedWhenGone;
    QObject watching;
    QObject::connect(w, &QObject::destroyed, &watching, [&] { auditedWhenGone = auditedNow().size(); });

    ASSERT_TRUE(rig.inBox(w, dev));
    person::type(dev, QStringLiteral("3.5"));
    if (c.given == Given::Tab)
        person::key(dev, Qt::Key_Tab);
    else
        person::closeBox(w);
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(write); }, 30))
        << "never written: " << rig.receivedSince(from).join(' ').toStdString();
    if (c.given == Given::CloseBox)
        ASSERT_TRUE(rig.waitFor([&] { return !w; }, 30)) << "the window stayed";
    ASSERT_TRUE(rig.settle(w));

    EXPECT_EQ(rig.receivedSince(from).count(write), 1);
    if (c.given == Given::CloseBox)
        EXPECT_EQ(auditedWhenGone, qsizetype(0)) << "the close waited for the write's answer";
    const QStringList audited = auditedNow();
    ASSERT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(audited.first().endsWith(QStringLiteral("03.00-->3.50"))) << audited.first().toStdString();
    EXPECT_EQ(operatorAwaits(ControllerLink::pumpedAwaits()), pumpedBefore)
        << "the write waited with the event loop nested below it";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    if (c.given == Given::Tab) {
        ASSERT_TRUE(w);
        EXPECT_EQ(dev->text(), QStringLiteral("3.50"));
        EXPECT_EQ(qobject_cast<AlarmWindow *>(w.data())->settings().view().text[size_t(AlarmBox::AirDeviation)],
                  QStringLiteral("3.50"));
    } else {
        // Opened again, the window reads what the unit holds.
        w = rig.open(menu::cmdAlarm, form::Alarm);
        ASSERT_TRUE(w);
        dev = rig.box(w, "txtAirDeviation");
        ASSERT_TRUE(dev);
        EXPECT_EQ(dev->text(), QStringLiteral("03.50"));
    }
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, AlarmWriteAwaits,
                         ::testing::Values(AlarmCase{Given::Tab, {300, BusyLinkRig::Transport::Tcp}},
                                           AlarmCase{Given::Tab, {300, BusyLinkRig::Transport::Serial}},
                                           AlarmCase{Given::Tab, {1500, BusyLinkRig::Transport::Tcp}},
                                           AlarmCase{Given::Tab, {1500, BusyLinkRig::Transport::Serial}},
                                           AlarmCase{Given::CloseBox, {300, BusyLinkRig::Transport::Tcp}},
                                           AlarmCase{Given::CloseBox, {300, BusyLinkRig::Transport::Serial}},
                                           AlarmCase{Given::CloseBox, {1500, BusyLinkRig::Transport::Tcp}},
                                           AlarmCase{Given::CloseBox, {1500, BusyLinkRig::Transport::Serial}}),
                         [](const ::testing::TestParamInfo<AlarmCase> &info) {
                             const WriteCase &l = info.param.link;
                             return std::string(info.param.given == Given::Tab ? "Tab_" : "CloseBox_")
                                 + (l.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial") + "_at"
                                 + std::to_string(l.latencyMs) + "ms";
                         });
