/*
 * Starts the simulator executable as a child process, learns its ports from the line it prints
 * when ready, and then sends it text commands over a control socket. Launching happens inside the
 * constructor and blocks until the child is ready or has failed; a failure leaves an error text
 * and keeps the control channel shut. What the unit received is read from a transcript file in a
 * temporary folder, so it can still be read after the child has been stopped, as long as the
 * object lives.
 */
#include "simprocess.h"

#include "chamber-sim/transcript.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace kv::test {

namespace {

// The prefix includes the '=', so a key matches whole field names only. The first match wins, and
// an absent key gives a null string.
QString valueOf(const QList<QByteArray> &fields, const char *key)
{
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray &f : fields)
        if (f.startsWith(prefix))
            return QString::fromLocal8Bit(f.mid(prefix.size()));
    return {};
}

} // namespace

// CHAMBER_SIM wins over the build layout and is returned unchecked; launch() tests that the file
// is executable.
QString SimProcess::executablePath()
{
    const QString env = qEnvironmentVariable("CHAMBER_SIM");
    if (!env.isEmpty())
        return env;
    // test binaries sit in <build>/tests, the simulator in <build>/bin
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bin/chamber-sim"));
}

QString SimProcess::uniqueLoopbackAddress()
{
    static std::atomic<int> counter{0};
    const int n = counter++;
    const auto pid = static_cast<unsigned>(::getpid());
    return QStringLiteral("127.%1.%2.%3").arg((pid >> 8) & 0xFF).arg(pid & 0xFF).arg(2 + n % 250);
}

SimProcess::SimProcess() : SimProcess(Options{}) {}

SimProcess::SimProcess(const Options &options)
{
    launch(options);
}

// Stopping here, before the members are destroyed, keeps the temporary folder in place until the
// child has been told to end.
SimProcess::~SimProcess()
{
    stop();
}

qint64 SimProcess::pid() const
{
    return m_proc.processId();
}

// Every early return sets m_error and leaves m_ready false, which is what control() checks before
// it uses the channel.
void SimProcess::launch(const Options &options)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_address = options.address.isEmpty() ? uniqueLoopbackAddress() : options.address;
    m_transcriptPath = m_dir.filePath(QStringLiteral("transcript.txt"));
    // Port 0 lets the system pick a free control port; the real one comes back in the READY line.
    QStringList args{QStringLiteral("--control"), m_address + QStringLiteral(":0"), QStringLiteral("--transcript"),
                     m_transcriptPath};
    if (options.tcp)
        args << QStringLiteral("--tcp") << m_address;
    if (!options.ptyLink.isEmpty())
        args << QStringLiteral("--pty-link") << options.ptyLink;
    if (!options.scenarioFile.isEmpty())
        args << QStringLiteral("--scenario") << options.scenarioFile;
    if (!options.latency.isEmpty())
        args << QStringLiteral("--latency") << options.latency;
    if (options.pacing)
        args << QStringLiteral("--pacing");
    args << options.extraArgs;

    const QString exe = executablePath();
    if (!QFileInfo(exe).isExecutable()) {
        m_error = QStringLiteral("no simulator at %1").arg(exe);
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELM_NET_DISCOVERY"), QStringLiteral("off"));
    env.insert(QStringLiteral("KELM_SERIAL_PORTS"), QStringLiteral("folder"));
    m_proc.setProcessEnvironment(env);
    // Kept apart, error output cannot mix with the READY line on standard output, and it can be
    // quoted below when the start fails.
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.start(exe, args);
    if (!m_proc.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(exe, m_proc.errorString());
        return;
    }
    // waitForReadyRead only reports data that arrives after the call: check canReadLine first.
    QDeadlineTimer deadline(15000);
    // Ends early if the child exits. The short 200 ms waits let the state and the deadline be
    // looked at again; a partial line just means another round.
    while (!m_ready && !deadline.hasExpired() && m_proc.state() == QProcess::Running) {
        if (!m_proc.canReadLine() && !m_proc.waitForReadyRead(200))
            continue;
        while (m_proc.canReadLine()) {
            const QByteArray line = m_proc.readLine().trimmed();
            if (!line.startsWith("READY "))
                continue;
            const QList<QByteArray> fields = line.split(' ');
            const QString tcp = valueOf(fields, "tcp");
            if (tcp != QLatin1String("-"))
                m_tcpPort = static_cast<quint16>(tcp.section(QLatin1Char(':'), -1).toUInt());
            const QString pty = valueOf(fields, "pty");
            if (pty != QLatin1String("-"))
                m_ptyPath = pty;
            m_slavePath = valueOf(fields, "slave");
            const QString control = valueOf(fields, "control");
            m_controlHost = control.section(QLatin1Char(':'), 0, -2);
            m_controlPort = static_cast<quint16>(control.section(QLatin1Char(':'), -1).toUInt());
            m_ready = true;
        }
    }
    if (!m_ready) {
        // A child that is just exiting gets a moment to finish, so that its last error output is
        // in the message.
        m_proc.waitForFinished(200);
        m_error = QStringLiteral("simulator not ready: %1").arg(QString::fromLocal8Bit(m_proc.readAllStandardError()));
    }
}

QString SimProcess::control(const QString &line)
{
    if (!m_ready)
        return QStringLiteral("ERR simulator not running");
    // The connection is kept between commands. After a loss, abort() drops what is left of the old
    // one before connecting again.
    if (m_control.state() != QAbstractSocket::ConnectedState) {
        m_control.abort();
        m_control.connectToHost(m_controlHost, m_controlPort);
        if (!m_control.waitForConnected(5000))
            return QStringLiteral("ERR control channel: %1").arg(m_control.errorString());
    }
    m_control.write(line.toLatin1() + '\n');
    if (!m_control.waitForBytesWritten(5000))
        return QStringLiteral("ERR control channel: write failed");
    QDeadlineTimer deadline(5000);
    while (!m_control.canReadLine() && !deadline.hasExpired()) {
        // A wait that merely times out goes round again until the deadline; only a closed
        // connection ends the loop early.
        if (!m_control.waitForReadyRead(200) && m_control.state() != QAbstractSocket::ConnectedState)
            break;
    }
    if (!m_control.canReadLine())
        return QStringLiteral("ERR control channel: no answer");
    return QString::fromLatin1(m_control.readLine()).trimmed();
}

qint64 SimProcess::clockMs()
{
    const QString reply = control(QStringLiteral("clock"));
    bool ok = false;
    // "OK 1250" gives 1250. An "ERR" reply, or a number that does not parse, leaves ok false and
    // so gives -1.
    const qint64 ms = reply.startsWith(QLatin1String("OK ")) ? reply.mid(3).toLongLong(&ok) : -1;
    return ok ? ms : -1;
}

// Reads the whole file afresh on each call. A file that cannot be opened gives an empty list, and
// lines that do not parse are skipped.
QList<SimProcess::Received> SimProcess::transcript() const
{
    QList<Received> out;
    QFile f(m_transcriptPath);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QByteArray t = f.readLine();
        if (!t.endsWith('\n'))
            break; // being written
        kv::sim::TranscriptEntry e;
        if (kv::sim::parseTranscriptLine(t, &e))
            out << Received{e.atMs, e.port, e.line};
    }
    return out;
}

QList<QByteArray> SimProcess::receivedLines() const
{
    QList<QByteArray> out;
    for (const Received &r : transcript())
        out << r.line;
    return out;
}

// May be called again, as the destructor does after a test's own call: a child that has already
// ended is not signalled, only its result is reported. A crash gives -1 too.
int SimProcess::stop()
{
    m_control.abort();
    if (m_proc.state() == QProcess::NotRunning)
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    const qint64 p = m_proc.processId();
    // kill() with PID 0 would signal the test's own process group, hence the check.
    if (p > 0)
        ::kill(static_cast<pid_t>(p), SIGTERM);
    if (!m_proc.waitForFinished(5000)) {
        if (p > 0)
            ::kill(static_cast<pid_t>(p), SIGKILL);
        m_proc.waitForFinished(5000);
        return -1;
    }
    return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

// With "?AP", "?AP", "?RP" the result is index 1, and with orUnanswered 0 and 1. An unanswered
// "?AP" followed by other commands and then another "?AP" is not counted in either mode; one
// followed by other commands up to the end counts with orUnanswered.
QList<qsizetype> SimProcess::cycleStarts(const QList<Received> &t, bool orUnanswered)
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].line != "?AP")
            continue;
        qsizetype j = i + 1;
        while (j < t.size() && t[j].line != "?RP" && t[j].line != "?AP")
            ++j;
        if ((j < t.size() && t[j].line == "?RP") || (orUnanswered && (j == t.size() || j == i + 1)))
            out << i;
    }
    return out;
}

} // namespace kv::test
