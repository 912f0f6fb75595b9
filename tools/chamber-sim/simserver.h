#pragma once
// Wires one Chamber to its transports: a TCP server for the program (one client at a time), a
// pseudo-terminal, and a loopback control port for tests.
#include "chamber-sim/chamber.h"
#include "chamber-sim/controlinterpreter.h"
#include "chamber-sim/transcript.h"
#include "ptyendpoint.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <vector>

namespace kv::sim {

struct ServerOptions {
    QHostAddress tcpAddress; // null = no TCP
    quint16 tcpPort = 10001;
    bool refuseSecondClient = false;
    bool pty = false;
    QString ptyLink;
    // Serial ports with nothing behind them that answers: each a pseudo-terminal linked here.
    QStringList silentPtyLinks;
    bool pacing = false;
    QHostAddress controlAddress; // null = no control port
    quint16 controlPort = 0;
    QString transcriptPath;
};

class SimServer : public QObject, public TransportControl {
    Q_OBJECT
public:
    SimServer(const Scenario &scenario, const ServerOptions &options, QObject *parent = nullptr);
    ~SimServer() override;

    bool start(QString *why);
    QByteArray readyLine() const;
    Chamber &unit() { return m_unit; }

    bool dropTcpClient(QString *why) override;
    bool setTcpListening(bool on, QString *why) override;
    bool setTcpNagle(bool on, QString *why) override;
    bool reopenPty(QString *why) override;
    bool unplugPty(QString *why) override;
    bool setPtyPacing(bool on, QString *why) override;
    bool ptyPacing(bool *on, QString *why) override;
    bool lineBytes(const QString &transport, qint64 *received, qint64 *sent, QString *why) override;

private:
    qint64 now() const { return m_clock.elapsed(); }
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }
    void onNewTcpClient();
    void onTcpData();
    void onTcpGone();
    void onPtyData(const QByteArray &bytes);
    void onNewControlClient();
    void flushOutput();
    void scheduleOutput();

    Chamber m_unit;
    ServerOptions m_opt;
    QElapsedTimer m_clock;
    QTcpServer m_tcp;
    QPointer<QTcpSocket> m_client;
    bool m_nagle = false;
    std::unique_ptr<Port> m_tcpPort;
    PtyEndpoint m_pty;
    std::unique_ptr<Port> m_ptyPort;
    std::vector<std::unique_ptr<PtyEndpoint>> m_silent;
    QTcpServer m_control;
    ControlInterpreter m_interpreter;
    TranscriptFile m_transcript;
    // Wakes the output when its next byte is due, to the microsecond: a millisecond timer would
    // hand a paced reply's last byte out up to 2 ms late, a tenth of a short exchange.
    int m_outputTimerFd = -1;
    QSocketNotifier *m_outputNotifier = nullptr;
};

} // namespace kv::sim
