// Reading a week-long log (22 value columns, 100000 records, the label block and a note every
// 1000 records) with the program's record reader and, in the same run and on the same file,
// with pandas read_csv(sep=" ") and with miller. Each reads the file and turns every value into
// a number. bytes_per_second is file bytes per second. Goal: at least three times pandas' speed.
//
// The peers run as separate processes. pandas is timed inside its interpreter (start-up, import
// and warm-up reads left out), with the settings that serve it best on this file: the label block and the
// header skipped, "--.--" as missing, "*" starting a comment so note lines do not turn a column
// into text. miller is timed as a whole command: summing every column makes it read each value.
#include "logging/logformat.h"
#include "logging/logrecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>

namespace {

using namespace kv;

constexpr int Records = 100000;

struct WeekLog {
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
    int linesBeforeData = 0; // the label block, its empty line and the header

    WeekLog()
    {
        PollList poll;
        SampleValues values;
        poll.PVCount = PollSlots - 1;
        for (int v = 0; v < PollSlots; ++v)
            values.PVValue[size_t(v)] = v % 5 == 4 ? QStringLiteral("--.--")
                                                 : QStringLiteral("%1.%2").arg(10 + v).arg(v % 10, 2, 10, QLatin1Char('0'));
        QStringList label;
        for (int i = 0; i < 27; ++i)
            label << QStringLiteral("label line %1: 12.34 / 56.78").arg(i);
        QString text = BuildLogLabel(45123.5, label) + GetLogHeader(poll, values) + CRLF;
        linesBeforeData = int(text.count(CRLF));
        text.reserve(Records * 150);
        for (int i = 0; i < Records; ++i) {
            const double t = 45123.5 + i * 10.0 / 86400.0;
            if (i % 1000 == 999)
                text += BuildNoteLine(t, QStringLiteral("door opened")) + CRLF;
            values.PVValue[0] = QString::number(20 + (i % 500) / 100.0, 'f', 2);
            text += BuildLogRecord(t, poll, values) + CRLF;
        }
        path = dir.filePath(QStringLiteral("week.txt"));
        QFile f(path);
        const QByteArray latin1 = text.toLatin1();
        if (!f.open(QIODevice::WriteOnly) || f.write(latin1) != latin1.size())
            qFatal("cannot write %s", qPrintable(path));
        bytes = latin1.size();
    }
};

WeekLog &weekLog()
{
    static WeekLog log;
    return log;
}

void setThroughput(benchmark::State &st, qint64 bytes)
{
    st.SetBytesProcessed(int64_t(st.iterations()) * bytes);
    st.counters["MB"] = double(bytes) / 1e6;
}

void BM_ProgramReader(benchmark::State &st)
{
    const WeekLog &log = weekLog();
    long records = 0;
    for (auto _ : st) {
        QFile f(log.path);
        if (!f.open(QIODevice::ReadOnly)) {
            st.SkipWithError("cannot open the log");
            return;
        }
        const QByteArray text = f.readAll();
        double filex = 1, sum = 0;
        RecordValueArray values{};
        records = 0;
        while (ReadNextRecord(text, filex, values, PollSlots - 1) > 0) {
            ++records;
            for (QLatin1StringView v : values)
                if (const auto x = RecordNumber(v))
                    sum += *x;
        }
        benchmark::DoNotOptimize(sum);
    }
    setThroughput(st, log.bytes);
    st.counters["records"] = double(records);
}

// One interpreter for the whole run: a path and a row count to skip go in on a line, the seconds
// read_csv took, the rows and the columns it read come back.
const char *const PandasScript = R"(
import sys, time
import pandas as pd
print("ready", flush=True)
for line in sys.stdin:
    path, skip = line.rstrip("\n").rsplit("\t", 1)
    t0 = time.perf_counter()
    df = pd.read_csv(path, sep=" ", header=None, skiprows=int(skip), na_values=["--.--"], comment="*")
    t = time.perf_counter() - t0
    print(f"{t:.9f} {len(df)} {len(df.columns)}", flush=True)
)";

QByteArray readLine(QProcess &p)
{
    while (!p.canReadLine())
        if (!p.waitForReadyRead(120000))
            return {};
    return p.readLine().trimmed();
}

// The interpreter, started at the first use and warmed up: its first reads run well below its
// steady speed, which is what an operator's repeated use would see.
class Pandas {
public:
    ~Pandas()
    {
        if (m_py.state() == QProcess::NotRunning)
            return;
        m_py.closeWriteChannel();
        if (!m_py.waitForFinished(10000)) {
            m_py.kill();
            m_py.waitForFinished();
        }
    }

    bool ready(const WeekLog &log)
    {
        if (m_started)
            return m_ready;
        m_started = true;
        m_py.setProgram(QStringLiteral("/usr/bin/python3"));
        m_py.setArguments({QStringLiteral("-c"), QString::fromLatin1(PandasScript)});
        m_py.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_py.start();
        m_request = log.path.toUtf8() + '\t' + QByteArray::number(log.linesBeforeData) + '\n';
        m_ready = m_py.waitForStarted() && readLine(m_py) == "ready";
        for (int i = 0; m_ready && i < 5; ++i)
            m_ready = read().has_value();
        return m_ready;
    }

    struct Reading {
        double seconds;
        long rows;
        int columns;
    };
    std::optional<Reading> read()
    {
        m_py.write(m_request);
        const QList<QByteArray> answer = readLine(m_py).split(' ');
        if (answer.size() != 3)
            return std::nullopt;
        return Reading{answer[0].toDouble(), answer[1].toLong(), answer[2].toInt()};
    }

private:
    QProcess m_py;
    QByteArray m_request;
    bool m_started = false;
    bool m_ready = false;
};

void pandasRead(benchmark::State &st, Pandas &pandas)
{
    const WeekLog &log = weekLog();
    if (!pandas.ready(log)) {
        st.SkipWithError("pandas is not installed (Debian python3-pandas)");
        return;
    }
    long rows = 0;
    for (auto _ : st) {
        const auto r = pandas.read();
        if (!r || r->columns != PollSlots + 1) {
            st.SkipWithError("pandas did not read the log's columns");
            break;
        }
        st.SetIterationTime(r->seconds);
        rows = r->rows;
    }
    setThroughput(st, log.bytes);
    st.counters["rows"] = double(rows);
}

void millerRead(benchmark::State &st)
{
    const WeekLog &log = weekLog();
    const QString mlr = QStandardPaths::findExecutable(QStringLiteral("mlr"));
    if (mlr.isEmpty()) {
        st.SkipWithError("miller is not installed (Debian miller)");
        return;
    }
    QStringList fields;
    for (int i = 1; i <= PollSlots + 1; ++i)
        fields << QString::number(i);
    const QStringList args = {QStringLiteral("--inidx"), QStringLiteral("--ifs"), QStringLiteral(" "),
                              QStringLiteral("--ojson"), QStringLiteral("filter"),
                              QStringLiteral("NR > %1").arg(log.linesBeforeData), QStringLiteral("then"),
                              QStringLiteral("stats1"), QStringLiteral("-a"), QStringLiteral("sum"),
                              QStringLiteral("-f"), fields.join(QLatin1Char(',')), log.path};
    for (auto _ : st) {
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        p.start(mlr, args);
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            st.SkipWithError("miller failed");
            break;
        }
        st.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!p.readAllStandardOutput().contains("\"23_sum\"")) {
            st.SkipWithError("miller did not sum every column");
            break;
        }
    }
    setThroughput(st, log.bytes);
}

// Names read by scripts/bench: LogRead/<reader>. Medians of repeated runs: a busy machine slows
// single runs by a factor, not by a fraction.
void registerAll(Pandas &pandas)
{
    benchmark::RegisterBenchmark("LogRead/program", BM_ProgramReader)
        ->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("LogRead/pandas", [&pandas](benchmark::State &st) { pandasRead(st, pandas); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("LogRead/miller", millerRead)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        Pandas pandas;
        registerAll(pandas);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
