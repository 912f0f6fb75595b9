#pragma once
// One endpoint to the unit: the serial port or the TCP client. The transaction drives both
// through this interface, so tests can hand in an in-process peer on a fake clock.
#include <QByteArray>
#include <QString>
#include <functional>

namespace kv {

inline constexpr quint16 UnitTcpPort = 10001;
// Most bytes one exchange keeps: a peer that floods the link cannot grow a buffer without bound.
inline constexpr int MaxExchangeBytes = 64 * 1024;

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

    // The socket's data-arrival event: called from the event loop whenever bytes arrive. The
    // serial wait takes the port's bytes itself (the service terminal shares the socket's).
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
