#pragma once
// Runs build/bin/chamber-sim as a child process for a test: on its own loopback address,
// optionally with a pseudo-terminal link and a scenario file. Reads the READY line, talks to the
// control channel and reads the transcript. The destructor ends the process by its PID.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace kv::test {

class SimProcess {
public:
    struct Options {
        QString address;        // empty: a loopback address of this test process's own
        bool tcp = true;        // serve TCP on address:10001
        QString ptyLink;        // non-empty: a pseudo-terminal linked here
        QString scenarioFile;
        QString latency = QStringLiteral("0"); // ms, "N" or "MIN-MAX"; empty: the simulator's default
        bool pacing = false;
        QStringList extraArgs;
    };

    SimProcess();
    explicit SimProcess(const Options &options);
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // True once the READY line came; otherwise error() says why.
    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    QString address() const { return m_address; } // where the program connects (port 10001)
    quint16 tcpPort() const { return m_tcpPort; }
    QString ptyPath() const { return m_ptyPath; } // the link, else the slave
    QString slavePath() const { return m_slavePath; }
    QString controlHost() const { return m_controlHost; }
    quint16 controlPort() const { return m_controlPort; }
    qint64 pid() const;

    // One control command; returns the reply line ("OK", "OK 3", "ERR ...") or "ERR <why>"
    // when the channel failed.
    QString control(const QString &line);
    bool ok(const QString &line) { return control(line).startsWith(QLatin1String("OK")); }
    // The unit's clock, as the transcript stamps its lines; -1 when the channel failed.
    qint64 clockMs();

    struct Received {
        qint64 atMs = 0;
        QString port;
        QByteArray line; // without its CR
    };
    QList<Received> transcript() const;
    QList<QByteArray> receivedLines() const; // just the commands, in order

    // Where in `t` each polling cycle began: a "?AP" that the cycle's "?RP" follows. A window's own
    // reads may come between the two. With `orUnanswered`, a "?AP" that the next "?AP" follows (a
    // unit that does not answer) or that ends the transcript counts too.
    static QList<qsizetype> cycleStarts(const QList<Received> &t, bool orUnanswered);

    // SIGTERM, then SIGKILL after a grace period. Returns the exit code, or -1 when killed.
    int stop();

    static QString executablePath();
    // 127.x.y.z from this process's PID and a counter, so parallel tests never share an address.
    static QString uniqueLoopbackAddress();

private:
    void launch(const Options &options);

    QTemporaryDir m_dir;
    QProcess m_proc;
    QTcpSocket m_control;
    bool m_ready = false;
    QString m_error;
    QString m_address;
    quint16 m_tcpPort = 0;
    QString m_ptyPath;
    QString m_slavePath;
    QString m_controlHost;
    quint16 m_controlPort = 0;
    QString m_transcriptPath;
};

} // namespace kv::test
