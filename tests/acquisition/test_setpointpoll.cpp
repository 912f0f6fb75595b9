// The set-point table poll: which queries go out in which order for each control mode, and what
// the cells hold afterwards.
#include "cyclerig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Builds the list of queries a poll of the set-point table should send, runs the poll against a
// simulated unit and compares the two. The groups made here, one per control loop, are joined in
// the order that fits each control mode and panel version. The later tests cover a poll during
// editing, which must send nothing, and a second poll after the unit has gone silent, which must
// blank the cells the first one filled. Every case builds its own CycleRig, so no reading or
// transcript carries over.
QList<QByteArray> loop(char letter, bool derivative = true)
{
    QList<QByteArray> q;
    // Each term gives one query: loop('W') yields ?WS, ?WH, ?WR, ?WD, and loop('R', false) stops
    // at ?RR.
    for (char term : QByteArray(derivative ? "SHRD" : "SHR"))
        q << QByteArray("?") + letter + term;
    return q;
}

} // namespace

TEST(SetPointPoll, QueriesPerControlMode)
{
    struct Case {
        const char *name;
        QString mode;
        QString version;
        QList<QByteArray> sent;
    };
    const QList<QByteArray> common = loop('W') + loop('A');
    // The R group is asked without its derivative; the dryer case appends that query itself, at
    // the very end.
    const QList<QByteArray> tail = loop('X') + loop('R', false);
    const Case cases[] = {
        {"rh cascade", QStringLiteral("Rh Cascade Mode"), QStringLiteral("503m"), common + tail},
        {"slow damper, panel older than 503m", QStringLiteral("Slow Damper Mode"), QStringLiteral("503i"),
         common + QList<QByteArray>{"?MM B7CF", "?DH", "?DR"} + tail},
        {"slow damper, panel 503m", QStringLiteral("Slow Damper Mode"), QStringLiteral("503m"),
         common + QList<QByteArray>{"?MA", "?DH", "?DR"} + tail},
        {"dryer: derivative with a trailing blank", QStringLiteral("Dryer Mode"), QStringLiteral("503m"),
         common + tail + QList<QByteArray>{"?RD "}},
    };
    for (const auto &c : cases) {
        CycleRig rig;
        test::writableUnit(rig.state).ControlMode = c.mode;
        test::writableUnit(rig.state).PanelVersion = c.version;
        // With 1.25 the text tells the two panel branches apart: the 503i case must show 01.25,
        // the 503m case 1.25.
        rig.unit.setValue(QStringLiteral("MA"), 1.25);
        rig.loop->setPointPoll().PollSetPointTable();
        EXPECT_EQ(rig.received(), c.sent) << c.name;

        const auto &rows = rig.state.setPoints.loops;
        EXPECT_EQ(rows[2].SetPoint, QStringLiteral("20.0")) << c.name;
        EXPECT_EQ(rows[0].ControlBand, QStringLiteral("3.00")) << c.name;
        EXPECT_EQ(rows[1].SetPoint, QStringLiteral("50.0")) << c.name;
        const bool damper = c.mode == QLatin1String("Slow Damper Mode");
        const QString adjust = !damper ? QString() : c.version == QLatin1String("503i") ? QStringLiteral("01.25") : QStringLiteral("1.25");
        EXPECT_EQ(rows[0].ManualAdjust, adjust) << c.name;
        // Among these cases only Slow Damper Mode asks ?DH and ?DR, so row 12 has a control band
        // there and stays empty elsewhere.
        EXPECT_EQ(rows[12].ControlBand.isEmpty(), !damper) << c.name;
    }
}

TEST(SetPointPoll, NothingWhileTheOperatorTypes)
{
    CycleRig rig;
    rig.acq.SetPointEditing = true;
    rig.loop->setPointPoll().PollSetPointTable();
    EXPECT_TRUE(rig.received().isEmpty());
}

TEST(SetPointPoll, SilentUnitEmptiesEveryCell)
{
    for (const char *version : {"503m", "503i"}) {
        CycleRig rig;
        test::writableUnit(rig.state).ControlMode = QStringLiteral("Slow Damper Mode");
        test::writableUnit(rig.state).PanelVersion = QString::fromLatin1(version);
        rig.unit.setValue(QStringLiteral("MA"), 1.25);
        rig.loop->setPointPoll().PollSetPointTable();
        // The cell must hold a value first, or finding it empty after the second poll would prove
        // nothing. QByteArray makes this a comparison of text, not of pointers.
        ASSERT_EQ(rig.state.setPoints.loops[0].ManualAdjust, version == QByteArray("503m") ? "1.25" : "01.25");

        rig.unit.setAnswering(false);
        rig.loop->setPointPoll().PollSetPointTable();
        for (int row : {0, 1, 2, 8}) {
            const SetPointEntry &e = rig.state.setPoints.loops[size_t(row)];
            EXPECT_TRUE(e.SetPoint.isEmpty() && e.ControlBand.isEmpty() && e.IntegrationRate.isEmpty()) << row;
        }
        // An unanswered panel word is no value, not 00.00.
        EXPECT_TRUE(rig.state.setPoints.loops[0].ManualAdjust.isEmpty()) << version;
        EXPECT_TRUE(rig.state.setPoints.loops[12].ControlBand.isEmpty()) << version;
    }
}
