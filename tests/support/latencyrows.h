#pragma once
// A table of rows, each run at each of its latencies in a rig of its own, one test per row and
// latency: after every row nothing was refused as busy and no box said the link was busy.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace kv::test {

template <typename Rig>
struct LatencyRow {
    const char *name;
    std::function<void(Rig &)> run;
    std::vector<int> latencies{300, 1500};
};

template <typename Rig>
struct LatencyCase {
    const LatencyRow<Rig> *row;
    int latencyMs;
};

template <typename Rig>
std::vector<LatencyCase<Rig>> casesOf(const std::vector<LatencyRow<Rig>> &rows)
{
    std::vector<LatencyCase<Rig>> out;
    for (const LatencyRow<Rig> &r : rows)
        for (int l : r.latencies)
            out.push_back({&r, l});
    return out;
}

template <typename Rig>
void PrintTo(const LatencyCase<Rig> &c, std::ostream *os)
{
    *os << c.row->name << " at " << c.latencyMs << " ms";
}

template <typename Rig>
std::string caseName(const ::testing::TestParamInfo<LatencyCase<Rig>> &info)
{
    return std::string(info.param.row->name) + "_at" + std::to_string(info.param.latencyMs) + "ms";
}

template <typename Rig>
void runAtLatency(Rig &rig, const LatencyCase<Rig> &c)
{
    rig.store("chkClosePrompt", "0");
    rig.latencyMs = c.latencyMs;
    // A lab on a slow link gives the unit the time it needs: the reply time-out is 0.4 x TermDelay.
    rig.store("TermDelay", QString::number(std::max(1.0, rig.latencyMs * 3 / 1000.0)));
    c.row->run(rig);
    if (rig.program) {
        EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
        EXPECT_EQ(rig.busyBoxes(), QStringList());
    }
    if (rig.sim)
        rig.sim->ok(QStringLiteral("latency 0"));
    if (rig.other)
        rig.other->ok(QStringLiteral("latency 0"));
}

} // namespace kv::test
