#pragma once
#include "link/endpoint.h"

#include <QSerialPort>

namespace kv {

// The RS-232 endpoint. Always without flow control: the reply terminator DC1 is XON, which a
// port with software flow control would swallow. Its bytes come in while events run, as the
// socket's do; a device that failed (its other end gone, a read or write refused) counts as
// closed until it is opened again.
class SerialEndpoint : public Endpoint {
public:
    SerialEndpoint();
    bool openEndpoint(const QString &devicePath) override;
    void closeEndpoint() override;
    bool isOpen() const override { return m_port.isOpen() && !m_failed; }
    QString errorText() const override { return m_port.errorString(); }
    bool setLineSettings(const QString &settings) override;
    QString lineSettings() const override { return m_settings; }
    [[nodiscard]] bool writeBytes(const QByteArray &data) override;
    QByteArray takeInput() override;
    bool failureBreaksExchange() const override { return true; }
    bool keepsArrivals() const override { return false; }
    bool tracesExchanges() const override { return false; }
    QString settingsFor(const QString &cmd) const override { return SerialSettingsFor(m_settings, cmd); }

    // "9600,n,8,1" (blanks and letter case free) applied to a port; false for text it cannot read.
    static bool applySettingsText(QSerialPort &port, const QString &settings);

private:
    QSerialPort m_port;
    bool m_failed = false;
    QString m_settings = QStringLiteral("9600,n,8,1");
};

} // namespace kv
