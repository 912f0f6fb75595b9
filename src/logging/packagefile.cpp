#include "packagefile.h"
#include "eventpump.h"

#include <QProcess>

namespace kv {

PackageExtractor::PackageExtractor(EventPump &pump, QString program) : m_pump(pump), m_program(std::move(program)) {}

PackageExtractor::Result PackageExtractor::extract(const QString &package, const QString &password,
                                                   const QString &folder, double timeoutSeconds) const
{
    Result r;
    QProcess p;
    p.setProgram(m_program);
    // "--" ends the switches, so a package named like a switch stays a file name.
    p.setArguments({QStringLiteral("e"), QStringLiteral("-p") + password, QStringLiteral("-y"),
                    QStringLiteral("-o") + folder, QStringLiteral("--"), package});
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    bool failedToStart = false;
    QObject::connect(&p, &QProcess::errorOccurred, [&failedToStart](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            failedToStart = true;
    });
    p.start();
    const bool ended = m_pump.waitUntil([&] { return failedToStart || p.state() == QProcess::NotRunning; }, timeoutSeconds);
    if (failedToStart) {
        r.error = p.errorString();
        return r;
    }
    r.started = true;
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
        r.error = QStringLiteral("The extractor did not finish in time.");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (r.exitCode != 0)
        r.error = QStringLiteral("The extractor ended with code %1.").arg(r.exitCode);
    return r;
}

} // namespace kv
