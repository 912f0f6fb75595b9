// Log files at the size of a week-long test: 22 columns, 100000 records.
//   log_bench --benchmark_counters_tabular=true
// "bytes_per_second" of the reading benchmarks is file text per second (goal: 200 MB/s or more);
// the appending benchmarks give the time of one data line, which must not grow with the file.
#include "link/cipher.h"
#include "benchlogfiles.h"
#include "stateaccess.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "logging/logfiles.h"
#include "link/audittrail.h"
#include "link/usersession.h"
#include "platform/durablequeue.h"
#include "platform/wholefile.h"
#include "diskfull.h"
#include "logging/logformat.h"
#include "logging/logrecords.h"
#include "nulllogwindow.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace kv;
using namespace kv::test;

struct Bench : bench::BenchLogFiles {
    Bench()
    {
        writablePoll(state).PVCount = PollSlots - 1;
        for (int v = 0; v < PollSlots; ++v)
            writableValues(state).PVValue[size_t(v)] = v % 5 == 4 ? QStringLiteral("--.--") : QStringLiteral("%1.%2").arg(10 + v).arg(v % 10, 2, 10, QLatin1Char('0'));
    }

    // A label block, the header and `records` data lines ten seconds apart, with a note every
    // 1000 lines.
    QByteArray weekLog(int records)
    {
        QStringList label;
        for (int i = 0; i < 27; ++i)
            label << QStringLiteral("label line %1: 12.34 / 56.78").arg(i);
        QString text = BuildLogLabel(45123.5, label) + GetLogHeader(state.poll, state.values) + CRLF;
        text.reserve(records * 150);
        for (int i = 0; i < records; ++i) {
            const double t = 45123.5 + i * 10.0 / 86400.0;
            if (i % 1000 == 999)
                text += BuildNoteLine(t, QStringLiteral("door opened")) + CRLF;
            writableValues(state).PVValue[0] = QString::number(20 + (i % 500) / 100.0, 'f', 2);
            text += BuildLogRecord(t, state.poll, state.values) + CRLF;
        }
        return text.toLatin1();
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return p;
    }
};

Bench &bench()
{
    static Bench b;
    return b;
}

const QByteArray &weekLogText()
{
    static const QByteArray text = bench().weekLog(100000);
    return text;
}

// Open the file into the view (reading, deciphering, checking, the end time) and read every
// record with every value as a number, as the file graph does.
void BM_OpenAndReadAll(benchmark::State &st)
{
    Bench &b = bench();
    const bool enciphered = st.range(0) != 0;
    const QByteArray plain = weekLogText();
    const QByteArray bytes = enciphered ? b.cipher.encipherWhole(plain) : plain;
    const QString p = b.writeFile(enciphered ? QStringLiteral("week.log") : QStringLiteral("week.txt"), bytes);
    long records = 0;
    for (auto _ : st) {
        b.logs.OpenFile(p);
        if (!b.files.FileOpen) {
            st.SkipWithError("the file did not open");
            break;
        }
        b.files.Filex = 1;
        double sum = 0;
        while (b.logs.Get_TimeString() > 0) {
            ++records;
            for (int v = 0; v < PollSlots; ++v)
                if (const auto x = RecordNumber(b.files.RecordValues[size_t(v)]))
                    sum += *x;
        }
        benchmark::DoNotOptimize(sum);
        b.logs.CloseLogFile();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * bytes.size());
    st.counters["records"] = benchmark::Counter(double(records) / double(st.iterations()));
    st.counters["MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_OpenAndReadAll)->Arg(0)->Arg(1)->ArgName("enciphered")->MinTime(2.0)->Unit(benchmark::kMillisecond);

// The record reader alone over text in memory.
void BM_ReadRecords(benchmark::State &st)
{
    const QByteArray text = weekLogText();
    for (auto _ : st) {
        double filex = 1;
        RecordValueArray values{};
        long n = 0;
        while (ReadNextRecord(text, filex, values, PollSlots - 1) > 0)
            ++n;
        benchmark::DoNotOptimize(n);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * text.size());
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

// One data line appended, on an empty file and on one the size of a week's log: the cost does
// not depend on what the file holds already.
void BM_AppendDataLine(benchmark::State &st)
{
    Bench &b = bench();
    const bool enciphered = st.range(0) != 0;
    const bool big = st.range(1) != 0;
    b.files.FileEncryption = enciphered;
    QByteArray start = big ? weekLogText() : QByteArray();
    if (enciphered && big)
        start = b.cipher.encipherWhole(start);
    b.files.FileName = b.writeFile(QStringLiteral("append.log"), start);
    b.files.filelog = true;
    double t = 45200.5;
    for (auto _ : st) {
        if (b.logs.AppendLogRecord(t) != AppendResult::Written) {
            st.SkipWithError("the line was not written");
            break;
        }
        t += 10.0 / 86400.0;
    }
    b.files.filelog = false;
}
BENCHMARK(BM_AppendDataLine)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"enciphered", "weekLog"})->Unit(benchmark::kMicrosecond);


// The longest stretch the sampling thread spends in one data line's or one audit entry's write
// while each sync of the device takes 2.5 s (a network share, a failing stick): the thread only
// hands the record to the writer, which waits for the device. Goal: under 1 ms.
void BM_WriteOnSamplingThreadWithSlowSync(benchmark::State &st)
{
    const int records = qEnvironmentVariableIntValue("KELM_BENCH_SMOKE") ? 20 : 200; // within the queue
    double longestMs = 0;
    for (auto _ : st) {
        Bench &b = bench();
        test::SlowDiskLayer disk(2500);
        const DiskLayerOverride slow(disk);
        DurableQueue writes;
        LogFiles logs{LogFiles::Parts{b.state, b.files, b.services, b.channel, test::linkControl(b.state), b.audit,
                                      b.cipher, b.window, b.graph, b.panel, &writes}};
        UserState user;
        UserSession session(user);
        session.useDataFolder(b.dir.path());
        UnitIdentity unit;
        AuditTrail audit(session, unit, b.services, nullptr, &writes);
        b.files.FileEncryption = false;
        b.files.FileName = b.writeFile(QStringLiteral("slow.log"), QByteArray());
        b.files.filelog = true;
        QObject reports;
        double t = 45200.5;
        const auto timed = [&](const auto &write) {
            const auto start = std::chrono::steady_clock::now();
            write();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            longestMs = std::max(longestMs, took.count());
        };
        for (int i = 0; i < records; ++i) {
            timed([&] { logs.AppendLogRecord(t, &reports, [](AppendResult, const QString &) {}); });
            timed([&] { audit.AuditLog(QStringLiteral("Set point 1 changed from 25.0 to 40.0")); });
            t += 10.0 / 86400.0;
        }
        disk.release(); // what was handed in goes to the device at its own pace, outside the figure
        writes.flush();
        b.files.filelog = false;
    }
    st.counters["longest_write_on_sampling_thread_ms"] = longestMs;
}
BENCHMARK(BM_WriteOnSamplingThreadWithSlowSync)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
