// The terminal self-test through the real link against the simulated chamber, on the fake clock:
// all ten passes run to the report, as they would against a panel.
#include "stateaccess.h"
#include "simlinkrig.h"
#include "testtext.h"

#include "chamber-sim/chamber.h"
#include "configuration/selftest.h"
#include "link/conversions.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

struct SelfTestOnSim : SimLinkRig {
    std::unique_ptr<CommandSelfTest> test =
        std::make_unique<CommandSelfTest>(*routine, test::linkControl(state), state.unit, services);
};

TEST(SelfTestOnSimulator, RunsAllTenPassesToItsReport)
{
    SelfTestOnSim rig;
    const QString path = rig.env.path(QStringLiteral("report"));
    rig.dialogs.queueFileName(path);
    ASSERT_TRUE(rig.test->RunTerminalTest());

    // Completed without a lost link or any other question on the way, and the report opened.
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, QStringLiteral("Test Completed"));
    EXPECT_EQ(rig.desktop.opened, std::vector<QString>{path});
    EXPECT_FALSE(rig.state.link.LinkLost);
    EXPECT_EQ(rig.unit.programMode(), QStringLiteral("PG"));
    EXPECT_EQ(rig.unit.controlMode(), QStringLiteral("TO"));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), SelfTestItemCount + 1);
    EXPECT_EQ(lines[0], CommandSelfTest::Headers().join(QLatin1Char('\t')));
    QMap<QString, QStringList> rows;
    for (const QString &line : lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        ASSERT_EQ(cells.size(), SelfTestColumns) << line.toStdString();
        rows.insert(cells[0], cells);
    }
    ASSERT_EQ(rows.keys().size(), SelfTestItemCount);

    const char *modes[] = {"RC", "TT", "DY", "SD", "TO"};
    for (int m = 0; m < 5; ++m) {
        for (int programmable = 0; programmable < 2; ++programmable) {
            const int query = 1 + 4 * m + programmable, written = query + 2;
            SCOPED_TRACE(CommandSelfTest::Headers()[query].toStdString());
            // Each pass ran in the modes it was meant for.
            EXPECT_EQ(rows[q("CM")][query], q(modes[m]));
            EXPECT_EQ(rows[q("SM")][query], programmable ? q("PG") : q("SS"));
            for (const QString &item : CommandSelfTest::Items()) {
                const QStringList &r = rows[item];
                const bool actionQuery = QStringList{q("GO"), q("ST"), q("NS"), q("PS"), q("IN")}.contains(item);
                const bool programOnly = item == q("LU") || item == q("SY");
                if (actionQuery || (programOnly && !programmable))
                    EXPECT_EQ(r[query], QString()) << item.toStdString() << ": nothing to tell";
                else
                    EXPECT_FALSE(r[query].isEmpty()) << item.toStdString() << " unanswered";
                // Memory and the run state answer their write with what they now hold.
                if (item.startsWith(q("MM ")) || item == q("OO"))
                    EXPECT_EQ(r[written], r[query]) << item.toStdString();
            }
            EXPECT_TRUE(NumericValue(rows[q("AP")][query]).has_value());
        }
    }

    // Every query answered at its first send where it had a value to give; the write of a
    // reading is acknowledged without one, so the self-test sends it three times.
    EXPECT_EQ(rig.unit.countReceived("?AP"), 10);
    EXPECT_EQ(rig.unit.countReceived("=AP *"), 30);
    EXPECT_EQ(rig.unit.countReceived("?MM B600"), 10);
    EXPECT_EQ(rig.unit.countReceived("=MM B600 *"), 10);
    EXPECT_EQ(rig.unit.countReceived("?GO"), 30);
    EXPECT_EQ(rig.unit.countReceived("=GO "), 10);
}

} // namespace
