// What the operator and an unattended run see of the link, through the real windows against the
// simulated chamber over TCP, with input given as a person gives it:
//  - a click during a poll exchange, at 250 ms reply latency: from the click to its command on the
//    wire, beside the time of one exchange (goal: at most one exchange + 50 ms);
//  - a box left standing: the longest time between two polling cycles while it stands, beside the
//    sample interval (goal: the interval + 50 ms). Times are the chamber's, from its transcript.
#include "unattendedrig.h"
#include "benchsupport.h"

#include "program/programwindow.h"
#include "windows/windowlife.h"

#include <QPushButton>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace kv;
using namespace kv::test;

namespace {

bool smokeRun() { return qEnvironmentVariableIntValue("KELM_BENCH_SMOKE") != 0; }

constexpr int LatencyMs = 250;

// The median time from one poll command of a cycle to the next since `fromMs`: one exchange at
// the unit's latency then.
double exchangeMs(const SimProcess &sim, qint64 fromMs)
{
    std::vector<qint64> d;
    const QList<SimProcess::Received> t = sim.transcript();
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        const qsizetype at = DefaultPollCycle.indexOf(QString::fromLatin1(t[i].line));
        if (t[i].atMs >= fromMs && at >= 0 && at + 1 < DefaultPollCycle.size()
            && QString::fromLatin1(t[i + 1].line) == DefaultPollCycle[at + 1])
            d.push_back(t[i + 1].atMs - t[i].atMs);
    }
    if (d.empty())
        return -1;
    std::nth_element(d.begin(), d.begin() + qsizetype(d.size() / 2), d.end());
    return double(d[d.size() / 2]);
}

// The program window's Run button clicked at moments spread over a poll exchange; its "=GO" or
// "=ST" is timed on the chamber's clock from the click.
void BM_ClickDuringPollToWire(benchmark::State &st)
{
    UnattendedRig rig;
    if (!rig.startProgrammable()
        || !rig.waitFor([&] { return rig.program->window().isItemEnabled(menu::cmdProgram); }, 15)) {
        st.SkipWithError("the program did not start on a programmable unit");
        return;
    }
    auto *pw = qobject_cast<ProgramWindow *>(rig.open(menu::cmdProgram, form::Program).data());
    if (!pw || !rig.waitFor([&] { return pw->loaded(); }, 30)) {
        st.SkipWithError("the program window did not open");
        return;
    }
    rig.settle();
    QPointer<QPushButton> run = pw->findChild<QPushButton *>(QStringLiteral("cmdgo"));
    if (!run) {
        st.SkipWithError("no Run button");
        return;
    }
    pw->activateWindow();
    QApplication::setActiveWindow(pw);
    rig.sim->ok(QStringLiteral("latency %1").arg(LatencyMs));
    const qint64 slowFrom = rig.sim->clockMs();

    std::vector<double> delays;
    int k = 0;
    for (auto _ : st) {
        const int offsetMs = (k++ % 6) * 40; // 0..200 ms into the exchange
        qint64 clickedAt = -1;
        rig.duringPollExchange([&rig, run, offsetMs, &clickedAt] {
            QTimer::singleShot(offsetMs, run, [&rig, run, &clickedAt] {
                clickedAt = rig.sim->clockMs();
                person::click(run);
            });
        });
        qint64 sentAt = -1;
        const bool sent = rig.waitFor([&] {
            if (clickedAt < 0)
                return false;
            sentAt = std::max(rig.firstAfter("=GO", clickedAt), rig.firstAfter("=ST", clickedAt));
            return sentAt >= 0;
        }, 30);
        if (!sent) {
            st.SkipWithError("the click's command never reached the unit");
            return;
        }
        const double ms = double(sentAt - clickedAt);
        st.SetIterationTime(ms / 1000.0);
        delays.push_back(ms);
        // The window's handler is over before the next click.
        rig.waitFor([&] { return WindowLife::of(pw)->running() == 0 && EventPump::waitingWork() == 0; }, 30);
    }
    const double exchange = exchangeMs(*rig.sim, slowFrom);
    st.counters["exchange_ms"] = exchange;
    st.counters["click_to_wire_max_ms"] = *std::max_element(delays.begin(), delays.end());
    double sum = 0;
    for (double d : delays)
        sum += d;
    st.counters["click_to_wire_mean_ms"] = sum / double(delays.size());
    st.counters["latency_ms"] = LatencyMs;
}
BENCHMARK(BM_ClickDuringPollToWire)->UseManualTime()->Iterations(smokeRun() ? 2 : 12)->Unit(benchmark::kMillisecond);

// A notice left standing: 0 the Tune window's "did not confirm" after a write the unit left
// unanswered, 1 the same in Current Data committed while a poll exchange held the link.
void BM_CycleGapWhileBoxStands(benchmark::State &st)
{
    const bool duringPoll = st.range(0) != 0;
    const int seconds = smokeRun() ? 6 : 20;
    for (auto _ : st) {
        UnattendedRig rig;
        rig.standing.match = WriteNotConfirmedNotice;
        rig.standing.seconds = seconds;
        const bool up = duringPoll ? rig.commitUnanswered(menu::cmdsetpoints, form::Setpoints, "txtair", "=AS*", true)
                                   : rig.commitUnanswered(menu::cmdtune, form::Tune, "txtP", "=AH*", false);
        if (!up || !rig.watchFor(seconds)) {
            st.SkipWithError("the box was not shown");
            return;
        }
        // While it stands: what the window goes on to do once it is answered is its own exchange.
        const qint64 gap = rig.longestGap(rig.standing.openedAtMs, rig.standing.answeredAtMs);
        st.SetIterationTime(double(gap) / 1000.0);
        st.counters["longest_gap_ms"] = double(gap);
        st.counters["interval_ms"] = rig.program->state().scale.SampleTime * 1000.0;
        st.counters["cycles"] = rig.cyclesBetween(rig.standing.openedAtMs, rig.standing.answeredAtMs);
        st.counters["stood_s"] = double(rig.standing.answeredAtMs - rig.standing.openedAtMs) / 1000.0;
    }
}
BENCHMARK(BM_CycleGapWhileBoxStands)->Arg(0)->Arg(1)->ArgName("during_poll")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
