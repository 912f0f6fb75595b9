/*
 * Carries bytes between one simulated unit and its transports: a TCP client, a pseudo-terminal and
 * a line-based control port. Bytes that arrive go into the transport's Port with a microsecond
 * time; flushOutput() then sends what is due and arms a timer for the next due byte, whose expiry
 * runs flushOutput() again. Control commands go through the interpreter, which is handed this
 * object so that it can drop, close or reopen a transport. The constructor only wires signals;
 * start() opens the transports, and the destructor closes them in a fixed order.
 */
#include "simserver.h"

#include <QAbstractSocket>
#include <QFileInfo>

#include <sys/timerfd.h>
#include <unistd.h>

#include <memory>

namespace kv::sim {

namespace {

// Counted without the newline, and applied both to finished lines and to what is still waiting for
// one: 4096 bytes pass, 4097 do not.
constexpr qsizetype kMaxControlLine = 4096;

QByteArray endpointText(const QHostAddress &a, quint16 port)
{
    return a.toString().toLatin1() + ':' + QByteArray::number(port);
}

} // namespace

// The interpreter gets a callback that reads m_clock, which starts only in the body, so the
// callback must not be used while the members are being built.
SimServer::SimServer(const Scenario &scenario, const ServerOptions &options, QObject *parent)
    : QObject(parent), m_unit(scenario), m_opt(options), m_interpreter(m_unit, this, [this] { return now(); })
{
    m_clock.start();
    // Non-blocking, so a read with no expiry pending returns at once and cannot stall the event
    // loop.
    m_outputTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_outputTimerFd >= 0) {
        m_outputNotifier = new QSocketNotifier(m_outputTimerFd, QSocketNotifier::Read, this);
        connect(m_outputNotifier, &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            // The read clears the expiry. Without it the descriptor would stay readable and the
            // notifier would fire without end. The count itself does not matter, because
            // flushOutput() works from the current time.
            [[maybe_unused]] const ssize_t n = ::read(m_outputTimerFd, &expirations, sizeof expirations);
            flushOutput();
        });
    }
    connect(&m_tcp, &QTcpServer::newConnection, this, &SimServer::onNewTcpClient);
    connect(&m_control, &QTcpServer::newConnection, this, &SimServer::onNewControlClient);
    connect(&m_pty, &PtyEndpoint::received, this, &SimServer::onPtyData);
}

SimServer::~SimServer()
{
    // The sockets go first, while the members their signals reach still exist: a socket that a
    // server member deletes later would report its disconnection into a half-destroyed server.
    delete m_outputNotifier;
    m_outputNotifier = nullptr;
    // Closed after the notifier is deleted, so that it never watches a descriptor number the
    // system may hand out again.
    if (m_outputTimerFd >= 0)
        ::close(m_outputTimerFd);
    m_outputTimerFd = -1;
    if (QTcpSocket *client = m_client.data()) {
        // Cuts every signal of the socket, so the abort below cannot reach onTcpGone().
        client->disconnect();
        client->abort();
        delete client;
    }
    // No member lists the control clients. They are found as children of their server, which is
    // the parent Qt gives to accepted sockets.
    const QList<QTcpSocket *> controls = m_control.findChildren<QTcpSocket *>();
    for (QTcpSocket *s : controls) {
        s->disconnect();
        s->abort();
        delete s;
    }
    m_tcp.close();
    m_control.close();
    m_pty.close();
    for (auto &silent : m_silent)
        silent->close();
}

// Opens the transcript, TCP, the pseudo-terminal, the silent ports and the control port, in that
// order. The first failure returns false with the reason in why, and whatever was opened before it
// stays open until the destructor runs.
bool SimServer::start(QString *why)
{
    // Loopback only: the simulator must never be reachable from another machine.
    for (const QHostAddress &a : {m_opt.tcpAddress, m_opt.controlAddress}) {
        if (!a.isNull() && !a.isLoopback()) {
            *why = QStringLiteral("%1 is no loopback address").arg(a.toString());
            return false;
        }
    }
    // Comes before the transports, so the sink is in place when the first command arrives.
    if (!m_opt.transcriptPath.isEmpty()) {
        if (!m_transcript.open(m_opt.transcriptPath, why))
            return false;
        m_unit.setTranscriptSink([this](const TranscriptEntry &e) { m_transcript.append(e); });
    }
    if (!m_opt.tcpAddress.isNull() && !m_tcp.listen(m_opt.tcpAddress, m_opt.tcpPort)) {
        *why = QStringLiteral("TCP %1: %2").arg(QString::fromLatin1(endpointText(m_opt.tcpAddress, m_opt.tcpPort)),
                                                 m_tcp.errorString());
        return false;
    }
    if (m_opt.pty) {
        if (!m_pty.open(m_opt.ptyLink, why))
            return false;
        // Made once and kept for the life of the server, even while the pseudo-terminal is
        // unplugged. A TCP Port lasts only as long as its connection.
        m_ptyPort = m_unit.makePort(QStringLiteral("pty"));
        m_ptyPort->setPacing(m_opt.pacing);
    }
    for (const QString &link : m_opt.silentPtyLinks) {
        auto silent = std::make_unique<PtyEndpoint>();
        if (!silent->open(link, why))
            return false;
        // What reaches a port with no unit is never answered; the transcript file still shows
        // each command, under the port's own name, so a test can count the probes.
        const QString name = QFileInfo(link).fileName();
        // Shared with the handler below, since a partial command has to survive from one batch of
        // bytes to the next.
        auto line = std::make_shared<QByteArray>();
        connect(silent.get(), &PtyEndpoint::received, this, [this, name, line](const QByteArray &bytes) {
            for (const char c : bytes) {
                if (c != '\r') {
                    // Bytes past 256 are dropped but the command still counts: 300 bytes and a CR
                    // give one entry of 256 bytes.
                    if (line->size() < 256)
                        line->append(c);
                    continue;
                }
                // Does nothing when no transcript path was given, because the file was never
                // opened.
                m_transcript.append({now(), name, *line});
                line->clear();
            }
        });
        // Moving the pointer leaves the endpoint at the same address, so the connection made above
        // stays valid.
        m_silent.push_back(std::move(silent));
    }
    // Port 0, the default, lets the system pick a free one; readyLine() reports the port really in
    // use.
    if (!m_opt.controlAddress.isNull() && !m_control.listen(m_opt.controlAddress, m_opt.controlPort)) {
        *why = QStringLiteral("control %1: %2")
                   .arg(QString::fromLatin1(endpointText(m_opt.controlAddress, m_opt.controlPort)),
                        m_control.errorString());
        return false;
    }
    return true;
}

QByteArray SimServer::readyLine() const
{
    QByteArray line = "READY tcp=";
    line += m_tcp.isListening() ? endpointText(m_tcp.serverAddress(), m_tcp.serverPort()) : QByteArray("-");
    line += " pty=";
    if (m_pty.isOpen())
        line += QFile::encodeName(m_pty.linkPath().isEmpty() ? m_pty.slavePath() : m_pty.linkPath());
    else
        line += '-';
    line += " control=";
    line += m_control.isListening() ? endpointText(m_control.serverAddress(), m_control.serverPort()) : QByteArray("-");
    if (m_pty.isOpen())
        line += " slave=" + QFile::encodeName(m_pty.slavePath());
    return line;
}

// ---- TCP ---------------------------------------------------------------------------------

void SimServer::onNewTcpClient()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *s = m_tcp.nextPendingConnection()) {
        if (m_client && m_opt.refuseSecondClient) {
            s->abort();
            s->deleteLater();
            continue;
        }
        if (m_client) {
            // the newcomer wins, as with a serial-to-network adapter that kicks the old user
            m_client->disconnect(this);
            // With the slots cut off first, the abort cannot run onTcpGone() and clear the state
            // in the middle of the switch.
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = s;
        // m_nagle outlives a connection, so a setting made earlier also holds for the next client.
        // Low delay is the opposite of Nagle, hence the inversion.
        s->setSocketOption(QAbstractSocket::LowDelayOption, m_nagle ? 0 : 1);
        // Replaces the Port of the previous client, so its pending output cannot reach the
        // newcomer.
        m_tcpPort = m_unit.makePort(QStringLiteral("tcp"));
        connect(s, &QTcpSocket::readyRead, this, &SimServer::onTcpData);
        connect(s, &QTcpSocket::disconnected, this, &SimServer::onTcpGone);
    }
}

void SimServer::onTcpData()
{
    if (!m_client || !m_tcpPort)
        return;
    m_tcpPort->receiveUs(m_client->readAll(), nowUs());
    // Asked right after the bytes go in, since they may have set off a fault that drops the line.
    // The drop destroys the Port, so a reply still held there is never sent.
    if (m_tcpPort->takeDropRequest()) {
        dropTcpClient(nullptr);
        return;
    }
    flushOutput();
}

// Runs inside the socket's own signal, so the socket is deleted later rather than on the spot.
// Output not yet due goes with the Port.
void SimServer::onTcpGone()
{
    if (m_client) {
        m_client->disconnect(this);
        m_client->deleteLater();
    }
    m_client = nullptr;
    m_tcpPort.reset();
}

// The server keeps listening, so the client may connect again. why may be null here, as
// onTcpData() passes it.
bool SimServer::dropTcpClient(QString *why)
{
    if (!m_client) {
        if (why)
            *why = QStringLiteral("no TCP client");
        return false;
    }
    m_client->disconnect(this);
    m_client->abort();
    m_client->deleteLater();
    m_client = nullptr;
    m_tcpPort.reset();
    return true;
}

bool SimServer::setTcpNagle(bool on, QString *why)
{
    if (m_opt.tcpAddress.isNull()) {
        *why = QStringLiteral("no TCP transport");
        return false;
    }
    m_nagle = on;
    if (m_client)
        m_client->setSocketOption(QAbstractSocket::LowDelayOption, on ? 0 : 1);
    return true;
}

// Closing stops new connections only; a client already accepted stays connected. Asking for the
// state already in force succeeds.
bool SimServer::setTcpListening(bool on, QString *why)
{
    if (m_opt.tcpAddress.isNull()) {
        *why = QStringLiteral("no TCP transport");
        return false;
    }
    if (!on) {
        m_tcp.close();
        return true;
    }
    if (m_tcp.isListening())
        return true;
    if (!m_tcp.listen(m_opt.tcpAddress, m_opt.tcpPort)) {
        *why = m_tcp.errorString();
        return false;
    }
    return true;
}

// ---- pty ---------------------------------------------------------------------------------

void SimServer::onPtyData(const QByteArray &bytes)
{
    if (!m_ptyPort)
        return;
    // Read anew for each batch, because the program at the other end can change the speed while
    // the port is open. The Port must know it before it gets the bytes.
    m_ptyPort->setLineBaud(m_pty.lineBaud());
    m_ptyPort->receiveUs(bytes, nowUs());
    m_ptyPort->takeDropRequest(); // a pty cannot be dropped: the fault just silences
    flushOutput();
}

bool SimServer::reopenPty(QString *why)
{
    // An unplugged pseudo-terminal passes this test, since the option is still set; that is how it
    // gets plugged in again.
    if (!m_pty.isOpen() && !m_opt.pty) {
        *why = QStringLiteral("no pseudo-terminal");
        return false;
    }
    if (m_ptyPort)
        m_ptyPort->reset();
    return m_pty.reopen(why);
}

bool SimServer::unplugPty(QString *why)
{
    if (!m_opt.pty) {
        *why = QStringLiteral("no pseudo-terminal");
        return false;
    }
    if (m_ptyPort)
        m_ptyPort->reset();
    m_pty.close(); // the link goes with it; "pty plug" opens a new device under it
    return true;
}

bool SimServer::setPtyPacing(bool on, QString *why)
{
    if (!m_ptyPort) {
        *why = QStringLiteral("no pseudo-terminal");
        return false;
    }
    m_ptyPort->setPacing(on);
    return true;
}

bool SimServer::ptyPacing(bool *on, QString *why)
{
    if (!m_ptyPort) {
        *why = QStringLiteral("no pseudo-terminal");
        return false;
    }
    *on = m_ptyPort->pacing();
    return true;
}

// Every name other than "pty" means TCP. TCP counts exist only while a client is connected, and
// are those of its current connection.
bool SimServer::lineBytes(const QString &transport, qint64 *received, qint64 *sent, QString *why)
{
    const Port *p = transport == QLatin1String("pty") ? m_ptyPort.get() : m_tcpPort.get();
    if (!p) {
        *why = transport == QLatin1String("pty") ? QStringLiteral("no pseudo-terminal") : QStringLiteral("no TCP client");
        return false;
    }
    *received = p->bytesReceived();
    *sent = p->bytesSent();
    return true;
}

// ---- output ------------------------------------------------------------------------------

void SimServer::flushOutput()
{
    // One time for both ports, so they are judged against the same moment.
    const qint64 t = nowUs();
    if (m_tcpPort && m_client) {
        const QByteArray out = m_tcpPort->takeOutputUs(t);
        if (!out.isEmpty()) {
            m_client->write(out);
            // Pushes the bytes out now instead of on a later pass of the event loop, which would
            // blur the reply timing.
            m_client->flush();
        }
    }
    if (m_ptyPort) {
        const QByteArray out = m_ptyPort->takeOutputUs(t);
        if (!out.isEmpty())
            m_pty.send(out);
    }
    // Comes last, so the timer is set from what remains after the due bytes were taken.
    scheduleOutput();
}

void SimServer::scheduleOutput()
{
    // Finds the earliest due time, with -1 for none: 5000 on TCP and 3000 on the pseudo-terminal
    // give 3000.
    qint64 next = -1;
    for (const Port *p : {m_tcpPort.get(), m_ptyPort.get()}) {
        if (!p)
            continue;
        const qint64 n = p->nextOutputUs();
        if (n >= 0 && (next < 0 || n < next))
            next = n;
    }
    if (m_outputTimerFd < 0)
        return;
    // Stays all zero when nothing is waiting, which disarms the timer.
    itimerspec when{};
    if (next >= 0) {
        // A zero time would disarm the timer: what is due now goes out on the next pass.
        const qint64 us = std::max<qint64>(1, next - nowUs());
        // Nanoseconds must stay below one second, so 1,250,000 us becomes 1 s and 250,000,000 ns.
        when.it_value.tv_sec = us / 1'000'000;
        when.it_value.tv_nsec = (us % 1'000'000) * 1000;
    }
    ::timerfd_settime(m_outputTimerFd, 0, &when, nullptr);
}

// ---- control -----------------------------------------------------------------------------

void SimServer::onNewControlClient()
{
    while (QTcpSocket *s = m_control.nextPendingConnection()) {
        // Several control clients may be connected at once; each socket deletes itself when it
        // disconnects.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // per-client line buffer; an overlong line is dropped whole and answered once
        auto buffer = std::make_shared<QByteArray>();
        auto discarding = std::make_shared<bool>(false);
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer, discarding] {
            *buffer += s->readAll();
            qsizetype nl;
            while ((nl = buffer->indexOf('\n')) >= 0) {
                const QByteArray line = buffer->left(nl);
                buffer->remove(0, nl + 1);
                // If 5000 bytes come without a newline, the check below empties the buffer and
                // sets the flag. The rest of that line, up to its newline, then lands here, gets
                // the single error reply and clears the flag, so the next line runs normally.
                if (*discarding || line.size() > kMaxControlLine) {
                    *discarding = false;
                    s->write("ERR line too long\n");
                } else {
                    s->write(m_interpreter.execute(line) + '\n');
                }
            }
            // Only an unfinished line is left here, as the loop took all the complete ones.
            if (buffer->size() > kMaxControlLine) {
                buffer->clear();
                *discarding = true;
            }
            // a command may have changed what is due (latency, answering, a dropped client)
            flushOutput();
        });
    }
}

} // namespace kv::sim
