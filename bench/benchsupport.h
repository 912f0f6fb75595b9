#pragma once
// What every benchmark executable shares: a do-nothing audit trail and an offscreen main.
#include "link/linkinterfaces.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace kv::bench {

class NoAudit : public AuditLogger {
public:
    void AuditLog(const QString &) override {}
    void SelectAuditTrailFile() override {}
    void CreateAuditTrailFile() override {}
    void ClearAuditTrail() override {}
};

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

} // namespace kv::bench
