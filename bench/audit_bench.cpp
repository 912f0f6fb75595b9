// Reading an audit trail file of the program's own shape back, as the viewer, its export and its
// print read it: a 3-million-row file (about 210 MB), and a 2-million-row file on one core that a
// busy thread shares. Goal: both read whole, none ended by the reader's bound; the peak resident
// memory of each read is reported (the kernel's high-water mark, reset before it). The viewer's
// window is measured too, on 300000 rows: its list holds every row it shows.
// KELM_BENCH_SMOKE=1 makes both a hundredth as large.
#include "benchsupport.h"
#include "security/auditlogwindow.h"
#include "security/auditviewer.h"
#include "securityrig.h"

#include <QDateTime>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sqlite3.h>
#include <thread>

namespace {

using namespace kv;
using bench::resetPeak;
using bench::statusMB;

double scale() { return qEnvironmentVariableIntValue("KELM_BENCH_SMOKE") ? 0.01 : 1.0; }

// `rows` entries as the audit trail writes them, a second apart, in the table it makes.
bool makeAuditFile(const QString &path, qint64 rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db,
                           "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                           "CREATE TABLE users (id INTEGER PRIMARY KEY, LogDate TEXT, LogUser TEXT, logSN TEXT, LogEntry TEXT);"
                           "BEGIN;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO users (LogDate, LogUser, logSN, LogEntry) VALUES (?, 'operator', '3160527', ?)",
                                  -1, &st, nullptr) == SQLITE_OK;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    static const char *const entries[] = {"Communication with Tavik established.", "Unit started from Vantrel.",
                                          "Set point 1 changed from 25.0 to 40.0", "File opened: /data/run.txt"};
    for (qint64 i = 0; ok && i < rows; ++i) {
        const QByteArray date = start.addSecs(i).toString(Qt::ISODate).toLatin1();
        sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, entries[i % 4], -1, SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Arg 0: the 3-million-row file on the machine as it is; 1: the 2-million-row file on one core
// beside a thread that keeps that core busy.
void BM_ReadAuditFile(benchmark::State &st)
{
    const bool loaded = st.range(0) == 1;
    const qint64 rows = qint64((loaded ? 2000000 : 3000000) * scale());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ATLog.atdb"));
    if (!makeAuditFile(path, rows)) {
        st.SkipWithError("the audit file was not made");
        return;
    }
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    std::atomic<bool> stop{false};
    std::thread load;
    if (loaded) {
        cpu_set_t one;
        CPU_ZERO(&one);
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &before))
            ++first;
        CPU_SET(first, &one);
        sched_setaffinity(0, sizeof one, &one); // this thread, and the busy one made after it
        load = std::thread([&stop] {
            volatile quint64 n = 0;
            while (!stop.load(std::memory_order_relaxed))
                n = n + 1;
        });
    }
    qint64 delivered = 0;
    bool read = false;
    double peak = 0, idle = 0;
    QString error;
    for (auto _ : st) {
        resetPeak();
        idle = statusMB("VmRSS:");
        delivered = 0;
        read = ReadAuditRows(path, [&delivered](const AuditRow &r) {
            benchmark::DoNotOptimize(r.LogEntry.size());
            return ++delivered > 0;
        }, &error);
        peak = statusMB("VmHWM:");
    }
    stop = true;
    if (load.joinable())
        load.join();
    sched_setaffinity(0, sizeof before, &before);
    if (!read)
        st.SkipWithError(("the file was not read: " + error).toStdString().c_str());
    st.counters["rows"] = double(delivered);
    st.counters["file_MB"] = double(QFile(path).size()) / 1048576.0;
    st.counters["read"] = read && delivered == rows ? 1 : 0;
    st.counters["peak_rss_MB"] = peak;
    st.counters["idle_rss_MB"] = idle;
}
BENCHMARK(BM_ReadAuditFile)->Arg(0)->Arg(1)->ArgName("one_loaded_core")->Iterations(1)->Unit(benchmark::kMillisecond);

// The viewer's window loading a file: its peak memory, per 100000 rows.
void BM_ViewAuditFile(benchmark::State &st)
{
    const qint64 rows = qint64(300000 * scale());
    test::SecurityRig rig;
    AuditTrailActions actions{rig.session, rig.sv, rig.audit};
    const QString path = rig.user.DataPath + QStringLiteral("/view.atdb");
    if (!makeAuditFile(path, rows)) {
        st.SkipWithError("the audit file was not made");
        return;
    }
    double peak = 0, idle = 0;
    int shown = 0;
    for (auto _ : st) {
        AuditLogWindow w(actions, {[] {}, [] {}});
        resetPeak();
        idle = statusMB("VmRSS:");
        w.LoadAuditTrail(path);
        peak = statusMB("VmHWM:");
        shown = w.lstATLog()->count() - 1;
    }
    st.counters["rows"] = double(shown);
    st.counters["peak_rss_MB"] = peak;
    st.counters["idle_rss_MB"] = idle;
    st.counters["MB_per_100k_rows"] = rows > 0 ? (peak - idle) * 100000.0 / double(rows) : 0;
}
BENCHMARK(BM_ViewAuditFile)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
