// Peak resident memory while File > Open reads a file from outside, each input made at run time:
// a package whose one entry is 600 MB of zero bytes (goal: refused, peak under 150 MB), a 1 MB
// package of 1000 MB of zero bytes whose central directory, local header or both state false
// sizes (goal: refused, peak under 150 MB) and a 200 MB log (goal: peak under 1.2 x its size + the memory of the idle process before it).
// The peak is the kernel's high-water mark, reset before each open (/proc/self/clear_refs), so
// the making of the input does not count. KELM_BENCH_SMOKE=1 makes both a tenth as large.
#include "benchlogfiles.h"
#include "handmadezip.h"
#include "stateaccess.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/cipher.h"
#include "link/linkinterfaces.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "nulllogwindow.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

using namespace kv;
using namespace kv::test;
using bench::resetPeak;
using bench::statusMB;

using Opener = bench::BenchLogFiles;

double scale() { return qEnvironmentVariableIntValue("KELM_BENCH_SMOKE") ? 0.1 : 1.0; }

// A package holding `name` made of `bytes` zero bytes, packed as deflate packs them.
bool zeroPackage(const QString &package, const char *name, qint64 bytes)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_format_option(a, "zip", "compression", "deflate");
    bool ok = archive_write_open_filename(a, QFile::encodeName(package).constData()) == ARCHIVE_OK;
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, bytes);
    ok = ok && archive_write_header(a, e) == ARCHIVE_OK;
    const QByteArray block(1024 * 1024, '\0');
    for (qint64 done = 0; ok && done < bytes; done += block.size())
        ok = archive_write_data(a, block.constData(), size_t(std::min<qint64>(block.size(), bytes - done))) > 0;
    archive_entry_free(e);
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// File > Open of the package `make` writes at the path it is given, the peak reset after it is
// made; `entry` is the size of the entry it holds.
void openPackage(benchmark::State &st, qint64 entry, const std::function<bool(const QString &)> &make)
{
    double peak = 0, idle = 0, packed = 0;
    bool refused = false;
    for (auto _ : st) {
        Opener o;
        const QString package = o.dir.filePath(QStringLiteral("data.csv.zip"));
        if (!make(package)) {
            st.SkipWithError("the package was not made");
            break;
        }
        packed = double(QFile(package).size()) / 1048576.0;
        if (!resetPeak()) {
            st.SkipWithError("the peak cannot be reset");
            break;
        }
        idle = statusMB("VmRSS:");
        o.logs.OpenFile(package);
        peak = statusMB("VmHWM:");
        refused = !o.files.FileOpen && o.dialogs.messages().size() == 1;
    }
    st.counters["peak_rss_MB"] = peak;
    st.counters["idle_rss_MB"] = idle;
    st.counters["entry_MB"] = double(entry) / 1048576.0;
    st.counters["packed_MB"] = packed;
    st.counters["refused"] = refused ? 1 : 0;
}

void BM_PeakRssOpeningZeroPackage(benchmark::State &st)
{
    const qint64 entry = qint64(600 * scale()) * 1024 * 1024;
    openPackage(st, entry, [entry](const QString &package) { return zeroPackage(package, "data.csv", entry); });
}
BENCHMARK(BM_PeakRssOpeningZeroPackage)->Iterations(1)->Unit(benchmark::kMillisecond);

// 0: the central directory states a packed size of 20 MB, 1: the local header does, 2: both do
// and both state an unpacked size of 1000 bytes.
void BM_PeakRssOpeningLyingPackage(benchmark::State &st)
{
    const QByteArray block(1024 * 1024, '\0');
    const qint64 blocks = qint64(1000 * scale());
    const qint64 far = 20 * 1000 * 1000;
    const ZipStated stated = st.range(0) == 2 ? ZipStated{far, 1000} : ZipStated{far, -1};
    const ZipStated local = st.range(0) == 0 ? ZipStated{} : stated, central = st.range(0) == 1 ? ZipStated{} : stated;
    openPackage(st, blocks * block.size(), [&](const QString &package) {
        const QByteArray zip = HandmadeZip("data.csv", block, blocks, local, central);
        QFile f(package);
        return f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size();
    });
}
BENCHMARK(BM_PeakRssOpeningLyingPackage)->Arg(0)->Arg(1)->Arg(2)->ArgName("lying")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PeakRssOpeningLargeLog(benchmark::State &st)
{
    const qint64 target = qint64(200 * scale()) * 1024 * 1024;
    double peak = 0, idle = 0, size = 0;
    bool opened = false;
    for (auto _ : st) {
        Opener o;
        const QString path = o.dir.filePath(QStringLiteral("large.txt"));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly)) {
                st.SkipWithError("the log was not made");
                break;
            }
            writablePoll(o.state).PVCount = PollSlots - 1;
            for (int v = 0; v < PollSlots; ++v)
                writableValues(o.state).PVValue[size_t(v)] = QStringLiteral("%1.%2").arg(10 + v).arg(v % 10, 2, 10, QLatin1Char('0'));
            f.write((BuildLogLabel(45123.5, {QStringLiteral("made by the benchmark")}) + GetLogHeader(o.state.poll, o.state.values) + CRLF).toLatin1());
            QString block;
            for (qint64 i = 0; f.size() < target; ++i) {
                const double t = 45123.5 + double(i) * 10.0 / 86400.0;
                writableValues(o.state).PVValue[0] = QString::number(20 + double(i % 500) / 100.0, 'f', 2);
                block += BuildLogRecord(t, o.state.poll, o.state.values) + CRLF;
                if (block.size() > 1024 * 1024) {
                    f.write(block.toLatin1());
                    block.clear();
                }
            }
        }
        size = double(QFile(path).size()) / 1048576.0;
        if (!resetPeak()) {
            st.SkipWithError("the peak cannot be reset");
            break;
        }
        idle = statusMB("VmRSS:");
        o.logs.OpenFile(path);
        peak = statusMB("VmHWM:");
        opened = o.files.FileOpen;
    }
    if (!opened)
        st.SkipWithError("the log did not open");
    st.counters["peak_rss_MB"] = peak;
    st.counters["idle_rss_MB"] = idle;
    st.counters["file_MB"] = size;
    st.counters["peak_over_idle_per_file_MB"] = size > 0 ? (peak - idle) / size : 0;
}
BENCHMARK(BM_PeakRssOpeningLargeLog)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
