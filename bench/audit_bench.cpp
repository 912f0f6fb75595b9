// Reading an audit trail file of the program's own shape back, as the viewer, its export and its
// print read it: a 3-million-row file (about 210 MB), and a 2-million-row file on one core that a
// busy thread shares. Goal: both read whole, none ended by the reader's bound; the peak resident
// memory of each read is reported (the kernel's high-water mark, reset before it). The viewer's
// window opens the same two files: its peak memory, goal under 150 MB, with every row listed.
// KELM_BENCH_SMOKE=1 makes both a hundredth as large.
#include "benchsupport.h"
#include "security/auditlogwindow.h"
#include "security/auditviewer.h"
#include "securityrig.h"
#include "waits.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sqlite3.h>
#include <thread>

namespace {

using namespace kv;
using bench::resetPeak;
using bench::statusMB;

double scale() { return qEnvironmentVariableIntValue("KELM_BENCH_SMOKE") ? 0.01 : 1.0; }

const char *const Entries[] = {"Communication with Tavik established.", "Unit started from Vantrel.",
                               "Set point 1 changed from 25.0 to 40.0", "File opened: /data/run.txt"};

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
    for (qint64 i = 0; ok && i < rows; ++i) {
        const QByteArray date = start.addSecs(i).toString(Qt::ISODate).toLatin1();
        sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, Entries[i % 4], -1, SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// While it lives, this thread runs on one core beside a thread that keeps that core busy.
class OneBusyCore {
public:
    explicit OneBusyCore(bool on)
    {
        sched_getaffinity(0, sizeof m_before, &m_before);
        if (!on)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &m_before))
            ++first;
        CPU_SET(first, &one);
        sched_setaffinity(0, sizeof one, &one); // this thread, and the busy one made after it
        m_load = std::thread([this] {
            volatile quint64 n = 0;
            while (!m_stop.load(std::memory_order_relaxed))
                n = n + 1;
        });
    }
    ~OneBusyCore()
    {
        m_stop = true;
        if (m_load.joinable())
            m_load.join();
        sched_setaffinity(0, sizeof m_before, &m_before);
    }

private:
    cpu_set_t m_before;
    std::atomic<bool> m_stop{false};
    std::thread m_load;
};

// Arg 0: the 3-million-row file on the machine as it is; 1: the 2-million-row file on one core
// beside a thread that keeps that core busy.
qint64 auditRows(const benchmark::State &st) { return qint64((st.range(0) == 1 ? 2000000 : 3000000) * scale()); }

void BM_ReadAuditFile(benchmark::State &st)
{
    const qint64 rows = auditRows(st);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ATLog.atdb"));
    if (!makeAuditFile(path, rows)) {
        st.SkipWithError("the audit file was not made");
        return;
    }
    auto busy = std::make_unique<OneBusyCore>(st.range(0) == 1);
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
    busy.reset();
    if (!read)
        st.SkipWithError(("the file was not read: " + error).toStdString().c_str());
    st.counters["rows"] = double(delivered);
    st.counters["file_MB"] = double(QFile(path).size()) / 1048576.0;
    st.counters["read"] = read && delivered == rows ? 1 : 0;
    st.counters["peak_rss_MB"] = peak;
    st.counters["idle_rss_MB"] = idle;
}
BENCHMARK(BM_ReadAuditFile)->Arg(0)->Arg(1)->ArgName("one_loaded_core")->Iterations(1)->Unit(benchmark::kMillisecond);

// The viewer's window opening the same files (Arg as above): every row listed, its peak memory.
void BM_ViewAuditFile(benchmark::State &st)
{
    const qint64 rows = auditRows(st);
    test::SecurityRig rig;
    AuditTrailActions actions{rig.session, rig.sv, rig.audit};
    const QString path = rig.user.DataPath + QStringLiteral("/view.atdb");
    if (!makeAuditFile(path, rows)) {
        st.SkipWithError("the audit file was not made");
        return;
    }
    double peak = 0, idle = 0;
    qint64 shown = 0;
    QString last;
    {
        const OneBusyCore busy(st.range(0) == 1);
        for (auto _ : st) {
            AuditLogWindow w(actions, {[] {}});
            resetPeak();
            idle = statusMB("VmRSS:");
            w.LoadAuditTrail(path);
            const QAbstractItemModel *m = w.lstATLog()->model();
            // The file is read on between turns of the event loop.
            if (!test::waitFor([&] { return m->rowCount() - 1 >= rows || !rig.prompts().isEmpty(); }, 600000))
                st.SkipWithError("the viewer did not list the file in time");
            shown = m->rowCount() - 1;
            last = m->index(m->rowCount() - 1, 0).data().toString(); // a row read back from the file
            peak = statusMB("VmHWM:");
        }
    }
    if (rig.prompts().size() > 0)
        st.SkipWithError(("the viewer refused the file: " + rig.prompts().join(QLatin1Char(' '))).toStdString().c_str());
    st.counters["rows"] = double(shown);
    st.counters["read"] = shown == rows && last.endsWith(QLatin1String(Entries[(rows - 1) % 4])) ? 1 : 0;
    st.counters["file_MB"] = double(QFile(path).size()) / 1048576.0;
    st.counters["peak_rss_MB"] = peak;
    st.counters["idle_rss_MB"] = idle;
}
BENCHMARK(BM_ViewAuditFile)->Arg(0)->Arg(1)->ArgName("one_loaded_core")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
