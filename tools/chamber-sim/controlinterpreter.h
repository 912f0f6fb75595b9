#pragma once
// The simulator's control channel: one text command per line, answered "OK", "OK <data>" or
// "ERR <why>". Commands that touch the transports go to a TransportControl (none in-process).
#include <QByteArray>
#include <QString>

#include <functional>

namespace kv::sim {

class Chamber;

class TransportControl {
public:
    virtual ~TransportControl() = default;
    virtual bool dropTcpClient(QString *why) = 0;
    virtual bool setTcpListening(bool on, QString *why) = 0;
    // Nagle on the client's socket: a small piece waits until what went before is acknowledged.
    virtual bool setTcpNagle(bool on, QString *why) = 0;
    virtual bool reopenPty(QString *why) = 0;
    // The device and its link gone (an adapter unplugged) until the pty is reopened (plugged back).
    virtual bool unplugPty(QString *why) = 0;
    virtual bool setPtyPacing(bool on, QString *why) = 0;
    virtual bool ptyPacing(bool *on, QString *why) = 0;
    // Bytes received from and sent to the client of "pty" or "tcp" so far.
    virtual bool lineBytes(const QString &transport, qint64 *received, qint64 *sent, QString *why) = 0;
};

class ControlInterpreter {
public:
    // nowMs gives the unit's clock (fault windows are relative to it).
    ControlInterpreter(Chamber &unit, TransportControl *transports, std::function<qint64()> nowMs);
    QByteArray execute(const QByteArray &line);
    static QString help();

private:
    Chamber &m_unit;
    TransportControl *m_transports;
    std::function<qint64()> m_nowMs;
};

} // namespace kv::sim
