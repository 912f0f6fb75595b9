#pragma once
#include "link/endpoint.h"

#include <QTcpSocket>

namespace kv {

// The network endpoint: a TCP client to the unit (or its serial-to-network adapter) on port
// 10001. Connecting completes while events run; arriving bytes go to the data handler.
class TcpEndpoint : public Endpoint {
public:
    explicit TcpEndpoint(quint16 port = UnitTcpPort);
    bool openEndpoint(const QString &host) override;
    void closeEndpoint() override;
    bool isOpen() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString errorText() const override { return m_socket.errorString(); }
    bool setLineSettings(const QString &settings) override
    {
        m_settings = settings;
        return true;
    }
    QString lineSettings() const override { return m_settings; }
    [[nodiscard]] bool writeBytes(const QByteArray &data) override;
    QByteArray takeInput() override { return m_socket.readAll(); }
    bool failureBreaksExchange() const override { return false; }
    bool keepsArrivals() const override { return true; }
    bool tracesExchanges() const override { return true; }
    QString settingsFor(const QString &) const override { return {}; }

private:
    void acknowledgeAtOnce();

    QTcpSocket m_socket;
    quint16 m_port;
    QString m_settings;
};

} // namespace kv
