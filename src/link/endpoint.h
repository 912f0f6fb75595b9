#pragma once
// One endpoint to the unit: the serial port or the TCP client. The transaction drives both
// through this interface, one pass for either, asking the endpoint where they differ; tests hand
// in an in-process peer on a fake clock.
#include <QByteArray>
#include <QString>
#include <functional>

namespace kv {

inline constexpr quint16 UnitTcpPort = 10001;
// Most bytes one exchange keeps: a peer that floods the link cannot grow a buffer without bound.
inline constexpr int MaxExchangeBytes = 64 * 1024;

// Settings texts of the serial line.
inline const QString SerialSettingsOpen = QStringLiteral("9600, N, 8, 1");
inline const QString SerialSettingsAscii = QStringLiteral("9600,n,8,1");
inline const QString SerialSettingsModbus = QStringLiteral("19200,n,8,1");

// The settings a serial line now at `current` is set to before `cmd` goes out, or empty when it
// goes out as it is: a Modbus frame needs 19200 baud, the next ASCII command 9600 again.
inline QString SerialSettingsFor(const QString &current, const QString &cmd)
{
    const bool frame = cmd.startsWith(QLatin1Char(':'));
    if (frame)
        return current == SerialSettingsModbus ? QString() : SerialSettingsModbus;
    return current == SerialSettingsModbus ? SerialSettingsAscii : QString();
}

// True when the text names a network endpoint (a dotted address) rather than a serial port number.
inline bool IsIPAddress(const QString &text) { return text.contains(QLatin1Char('.')); }

class Endpoint {
public:
    virtual ~Endpoint() = default;

    // Serial: opens the device at `target` (a path) now. TCP: starts connecting to target:10001;
    // the connection completes later, while events run. False when it failed at once.
    virtual bool openEndpoint(const QString &target) = 0;
    virtual void closeEndpoint() = 0;
    // Serial: the port is open. TCP: the socket is connected.
    virtual bool isOpen() const = 0;
    virtual QString errorText() const = 0;

    // Line settings in the "9600,n,8,1" form. The text is kept as given and read back as given;
    // a TCP endpoint keeps it and ignores it. False when the port refuses it.
    virtual bool setLineSettings(const QString &settings) = 0;
    virtual QString lineSettings() const = 0;

    [[nodiscard]] virtual bool writeBytes(const QByteArray &data) = 0;
    // Bytes received and not yet taken. They arrive while events run: the exchange's wait runs
    // them, whichever endpoint it waits on.
    virtual QByteArray takeInput() = 0;

    // Where the two differ for an exchange.
    // True: a device that is not open, refuses a write or fails while the reply is awaited stays
    // broken (a pseudo-terminal reopened, an adapter unplugged): the exchange ends at once as a
    // port failure and the endpoint is closed, for the next cycle to open afresh. False: a peer
    // that dropped is seen by the next exchange, which ends unanswered at once; the wait under
    // way runs on to its reply or time-out.
    virtual bool failureBreaksExchange() const = 0;
    // True: what arrives is taken as it comes and kept as the link's pending reply, which the
    // service terminal reads. False: it stays with the device until an exchange, or the
    // terminal, reads it.
    virtual bool keepsArrivals() const = 0;
    // Its exchanges go to the command-line log while the trace is on.
    virtual bool tracesExchanges() const = 0;
    // The line settings `cmd` needs, when they are not the present ones; empty: it goes out as
    // things are (a socket has no line to set).
    virtual QString settingsFor(const QString &cmd) const = 0;

    // The data-arrival event (and a serial device's failure): called from the event loop. What an
    // endpoint that keeps its arrivals delivers is taken there; the others' bytes wait for the
    // exchange, or the service terminal, to take them.
    void setDataHandler(std::function<void()> handler) { m_dataHandler = std::move(handler); }

protected:
    void notifyData()
    {
        if (m_dataHandler)
            m_dataHandler();
    }

private:
    std::function<void()> m_dataHandler;
};

} // namespace kv
