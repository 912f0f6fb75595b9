#pragma once
// What every benchmark executable shares: a do-nothing audit trail, the process's memory figures
// and an offscreen main.
#include "link/linkinterfaces.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

namespace kv::bench {

class NoAudit : public AuditLogger {
public:
    void AuditLog(const QString &) override {}
    std::optional<QString> actor() const override { return std::nullopt; }
    void AuditLogBy(const QString &, const QString &) override {}
    void AuditEvent(const QString &) override {}
    void SelectAuditTrailFile() override {}
    void CreateAuditTrailFile() override {}
    void ClearAuditTrail() override {}
};

// A memory figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in MB; -1 unread.
inline double statusMB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Resets the kernel's high-water mark of this process, so a peak counts from here.
inline bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Runs the registered benchmarks inside an offscreen application that never reaches a real
// network or serial port.
inline int runOffscreenBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KELM_NET_DISCOVERY", "off");
    qputenv("KELM_SERIAL_PORTS", "folder");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Data not taken, as a week's run has them: every 2000th cycle read nothing (a stop or a loss,
// every trace parts), and now and then one slot's reply is missing (its trace alone parts).
inline bool cycleNotTaken(int sample) { return sample % 2000 == 1999; }
inline bool sampleNotTaken(int sample, int var) { return (sample + 97 * var) % 500 == 250; }

} // namespace kv::bench
