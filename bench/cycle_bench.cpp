// The program's own cost of an exchange and of a cycle, against the unit model in this process
// with no latency on a fake clock: all that is measured is the program's work and the model's.
//
// One polling cycle of the whole program, against the simulator on a pseudo-terminal paced like a
// 9600 8N1 line in both directions, and over TCP through a serial-to-network bridge (ser2net, raw)
// to that line. Each run reports the cycle time beside the wire time: the bytes that crossed the
// pseudo-terminal during the cycles, as the simulator counted them, at 10 bits a byte. On the pty
// the wire is the floor; through the bridge the floor is the wire plus the bridge's own hold after
// each reply (see bench/report.py), and the goal is a cycle within 10% of it.
#include "wholeprogramrig.h"
#include "benchsupport.h"

#include "acquisition/acquisitionloop.h"
#include "cyclerig.h"
#include "graph/livegraph.h"
#include "graph/screenmemory.h"

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <cmath>
#include <csignal>
#include <unistd.h>
#include <benchmark/benchmark.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr double MsPerByte = 10.0 / 9.6; // 10 bits a byte at 9600 baud

// Slots 8..21 of a full poll list: terms every unit answers.
const char *const ExtraSlots[] = {"?AH", "?AR", "?AD", "?RH", "?RR", "?RD", "?WH",
                                  "?WR", "?WD", "?XP", "?XS", "?XH", "?XR", "?XD"};

// A CycleRig polling `slotCount` slots, identified, with one cycle run.
std::unique_ptr<CycleRig> inProcessUnit(int slotCount)
{
    auto rig = std::make_unique<CycleRig>();
    rig->identify();
    PollList &poll = writablePoll(rig->state);
    for (int i = 8; i < slotCount; ++i)
        poll.entries[size_t(i)].command = QString::fromLatin1(ExtraSlots[i - 8]) + QLatin1Char('\r');
    poll.PVCount = slotCount - 1;
    rig->loop->MainTimer();
    return rig;
}

void BM_ExchangeInProcess(benchmark::State &st)
{
    auto rig = inProcessUnit(8);
    for (auto _ : st) {
        QString cmd = QStringLiteral("?AP\r");
        benchmark::DoNotOptimize(rig->routine->SendCommand(cmd));
    }
    if (rig->state.link.Reply.isEmpty())
        st.SkipWithError("the unit model did not answer");
}
BENCHMARK(BM_ExchangeInProcess)->Unit(benchmark::kMicrosecond);

void BM_CycleInProcess(benchmark::State &st)
{
    auto rig = inProcessUnit(int(st.range(0)));
    qint64 commands = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : st) {
        rig->clearTranscript();
        rig->loop->MainTimer();
        commands += rig->received().size();
    }
    const double ns = double(t.nsecsElapsed());
    st.counters["commands"] = double(commands) / double(st.iterations());
    st.counters["per_exchange_us"] = commands > 0 ? ns / double(commands) / 1000.0 : 0;
}
BENCHMARK(BM_CycleInProcess)->Arg(8)->Arg(22)->ArgName("slots")->Unit(benchmark::kMicrosecond);

// Bytes that have crossed the simulator's pseudo-terminal so far, both ways; -1 when it cannot tell.
qint64 ptyLineBytes(SimProcess &sim)
{
    const QStringList f = sim.control(QStringLiteral("bytes pty")).split(QLatin1Char(' '));
    if (f.size() != 3 || f[0] != QLatin1String("OK"))
        return -1;
    return f[1].toLongLong() + f[2].toLongLong();
}

// A short run for the smoke test (KELM_BENCH_SMOKE=1): each benchmark starts and reports its
// figure; the figures themselves need the full run.
bool smokeRun() { return qEnvironmentVariableIntValue("KELM_BENCH_SMOKE") != 0; }

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); -1 when it cannot be read.
double procStatusKb(qint64 pid, const char *field)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// utime + stime of a process in seconds; -1 when it cannot be read.
double procCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    // Fields after the command name, which sits in parentheses and may hold blanks.
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13)
        return -1;
    return (rest[11].toDouble() + rest[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// ser2net as our own child, bridging addr:10001 to the device; ended by its PID.
class Bridge {
public:
    // charDelay: ser2net's default of holding serial input a few character times before it
    // goes out on the network; off shows what is left of the bridge.
    Bridge(const QString &address, const QString &device, bool charDelay)
    {
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.start(QStringLiteral("ser2net"),
                     {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-Y"), QStringLiteral("connection: &c"),
                      QStringLiteral("-Y"), QStringLiteral("  accepter: tcp,%1,10001").arg(address),
                      QStringLiteral("-Y"), QStringLiteral("  connector: serialdev,%1,9600n81,local").arg(device),
                      QStringLiteral("-Y"), QStringLiteral("  options:"), QStringLiteral("-Y"),
                      QStringLiteral("    kickolduser: true"), QStringLiteral("-Y"),
                      QStringLiteral("    chardelay: %1").arg(charDelay ? QStringLiteral("true") : QStringLiteral("false"))});
        if (!m_proc.waitForStarted(5000))
            return;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QTcpSocket probe;
            probe.connectToHost(address, UnitTcpPort);
            if (probe.waitForConnected(200)) {
                probe.abort();
                m_ready = true;
                return;
            }
            m_proc.waitForFinished(100);
        }
    }
    ~Bridge()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_proc.processId()), SIGTERM);
            if (!m_proc.waitForFinished(3000)) {
                ::kill(static_cast<pid_t>(m_proc.processId()), SIGKILL);
                m_proc.waitForFinished(3000);
            }
        }
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_proc;
    bool m_ready = false;
};

enum class Path { Pty, Bridge };

void runCycles(benchmark::State &st, Path path)
{
    const int slotCount = int(st.range(0));
    ProgramRig rig;
    SimProcess::Options o;
    o.tcp = false;
    o.ptyLink = ProgramRig::comPath(3);
    o.pacing = true;
    rig.sim = std::make_unique<SimProcess>(o);
    if (!rig.sim->isReady()) {
        st.SkipWithError("chamber-sim did not start");
        return;
    }
    std::unique_ptr<Bridge> bridge;
    QString port = QStringLiteral("3");
    if (path == Path::Bridge) {
        const QString address = SimProcess::uniqueLoopbackAddress();
        bridge = std::make_unique<Bridge>(address, rig.sim->slavePath(), st.range(1) != 0);
        if (!bridge->ready()) {
            st.SkipWithError("ser2net did not start");
            return;
        }
        port = address;
    }
    QMap<QString, QString> settings = BaseSettings(port);
    settings.insert(QStringLiteral("sample"), QStringLiteral("3600")); // only the benchmark runs cycles
    rig.store(settings);
    if (!rig.start()) {
        st.SkipWithError("the program did not start");
        return;
    }
    Program &p = *rig.program;
    PollList &poll = writablePoll(p.state());
    for (int i = 8; i < slotCount; ++i) {
        poll.entries[size_t(i)].command = QString::fromLatin1(ExtraSlots[i - 8]) + QLatin1Char('\r');
        poll.entries[size_t(i)].label = QString::fromLatin1(ExtraSlots[i - 8] + 1);
    }
    poll.PVCount = slotCount - 1;
    p.runPollingCycle(); // every slot has a sample before timing starts
    AcquisitionLoop &loop = p.core().loop();

    double cycleMs = 0;
    qint64 wireBytes = 0;
    qint64 commands = 0;
    for (auto _ : st) {
        // The program's timer starts each cycle from its event loop, which runs between two
        // cycles: what the last cycle put on the screen is painted there, not in this one's time.
        // Before the counts are taken, so that nothing it sent could count as this cycle's.
        QCoreApplication::processEvents();
        const qsizetype linesBefore = rig.sim->receivedLines().size();
        const qint64 before = ptyLineBytes(*rig.sim);
        // The cycle the sample clock runs: awaited through the link's owner, the event loop on top.
        QElapsedTimer t;
        t.start();
        loop.askOneCycle();
        while (loop.awaitedRuns() || loop.cycleWaiting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        st.SetIterationTime(ms / 1000.0);
        const qint64 after = ptyLineBytes(*rig.sim);
        if (before < 0 || after < before) {
            st.SkipWithError("the simulator did not count the line's bytes");
            return;
        }
        cycleMs += ms;
        wireBytes += after - before;
        commands += rig.sim->receivedLines().size() - linesBefore;
    }
    const double iterations = double(st.iterations());
    const double wireMs = double(wireBytes) * MsPerByte / iterations;
    const double meanMs = cycleMs / iterations;
    if (wireMs <= 0) {
        st.SkipWithError("nothing crossed the line");
        return;
    }
    st.counters["commands"] = double(commands) / iterations;
    st.counters["wire_ms"] = wireMs;
    st.counters["cycle_ms"] = meanMs;
    st.counters["cycle_over_wire"] = meanMs / wireMs;
}

void BM_CycleOverPacedPty(benchmark::State &st) { runCycles(st, Path::Pty); }
void BM_CycleOverSerialBridge(benchmark::State &st) { runCycles(st, Path::Bridge); }
const int CycleIterations = smokeRun() ? 2 : 20;
BENCHMARK(BM_CycleOverPacedPty)->Arg(8)->Arg(22)->ArgName("slots")->UseManualTime()->Iterations(CycleIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CycleOverSerialBridge)->ArgsProduct({{8, 22}, {1, 0}})->ArgNames({"slots", "chardelay"})->UseManualTime()->Iterations(CycleIterations)->Unit(benchmark::kMillisecond);

// The assembled program with a full poll list and its screen memory filled to capacity: peak
// resident memory of this process (goal: under 150 MB).
void BM_ProgramPeakRss(benchmark::State &st)
{
    for (auto _ : st) {
        ProgramRig rig;
        if (!rig.tcpUnit()) {
            st.SkipWithError("chamber-sim did not start");
            return;
        }
        rig.store(QStringLiteral("sample"), QStringLiteral("3600"));
        if (!rig.start()) {
            st.SkipWithError("the program did not start");
            return;
        }
        Program &p = *rig.program;
        PollList &poll = writablePoll(p.state());
        for (int i = 8; i < PollSlots; ++i)
            poll.entries[size_t(i)].command = QString::fromLatin1(ExtraSlots[i - 8]) + QLatin1Char('\r');
        poll.PVCount = PollSlots - 1;
        const double start = rig.clock.now();
        for (int k = 0; k < ScreenMemory::Capacity + 10; ++k)
            for (int v = 0; v < PollSlots; ++v)
                p.core().graph().StoreLiveSample(start + k * 2.0 / 86400.0, 25.0 + 10.0 * std::sin(k * 0.01 + v), v);
        for (int c = 0; c < 3; ++c)
            p.runPollingCycle();
        st.counters["samples_per_variable"] = double(p.core().graph().screenMemory().liveCount(0));
    }
    st.counters["peak_rss_mb"] = procStatusKb(0, "VmHWM") / 1024.0;
}
BENCHMARK(BM_ProgramPeakRss)->Iterations(1)->Unit(benchmark::kMillisecond);

// The vantrel executable polling the simulator offscreen at the 2-second interval: its CPU time
// over a window of cycles, as a share of one core (goal: under 1%), and its peak resident memory.
void BM_VantrelIdleCpu(benchmark::State &st)
{
    for (auto _ : st) {
        ProgramRig rig; // its folders and settings are the child's as well
        if (!rig.tcpUnit()) {
            st.SkipWithError("chamber-sim did not start");
            return;
        }
        // Past the login window as the first administrator of a new user database, with a site
        // password of its own (a built-in one may have to be changed at first use).
        const QString password = QStringLiteral("bench-%1").arg(QCoreApplication::applicationPid());
        rig.store(QStringLiteral("DefaultAdminPassword"), password);
        QProcess vantrel;
        vantrel.setProcessEnvironment(VantrelEnvironment(QStringLiteral("admin"), password));
        vantrel.setProcessChannelMode(QProcess::MergedChannels);
        vantrel.start(QStringLiteral(KV_VANTREL_EXE), {});
        if (!vantrel.waitForStarted(10000)) {
            st.SkipWithError("vantrel did not start");
            return;
        }
        const qint64 pid = vantrel.processId();
        const auto cycles = [&] { return int(rig.received().count(QStringLiteral("?MM 000E"))); };
        const int window = int(st.range(0));
        const auto running = [&] { return vantrel.state() == QProcess::Running; };
        if (!rig.waitFor([&] { return cycles() >= 3 || !running(); }, 60.0) || !running()) {
            const QByteArray said = vantrel.readAll().left(400);
            st.SkipWithError(("vantrel did not poll: " + said).constData());
        } else {
            const int first = cycles();
            const double cpu0 = procCpuSeconds(pid);
            QElapsedTimer t;
            t.start();
            const bool whole = rig.waitFor([&] { return cycles() >= first + window || !running(); }, window * 2.0 + 30.0);
            const double wall = double(t.elapsed()) / 1000.0;
            const double cpu = procCpuSeconds(pid) - cpu0;
            if (!whole || !running() || cpu0 < 0 || cpu < 0)
                st.SkipWithError("vantrel stopped polling before the window was over");
            st.SetIterationTime(wall);
            st.counters["cycles"] = double(cycles() - first);
            st.counters["cpu_percent"] = 100.0 * cpu / wall;
            st.counters["peak_rss_mb"] = procStatusKb(pid, "VmHWM") / 1024.0;
        }
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (!vantrel.waitForFinished(10000)) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            vantrel.waitForFinished(5000);
        }
    }
}
BENCHMARK(BM_VantrelIdleCpu)->Arg(smokeRun() ? 2 : 15)->ArgName("cycles")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
