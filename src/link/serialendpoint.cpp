#include "link/serialendpoint.h"

#include <QStringList>

namespace kv {

SerialEndpoint::SerialEndpoint()
{
    applySettingsText(m_port, m_settings);
    // Whatever a peer sends between exchanges is thrown away anyway; do not hoard it.
    m_port.setReadBufferSize(MaxExchangeBytes);
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError) {
            m_failed = true;
            notifyData(); // a wait for a reply sees the failure now
        }
    });
    QObject::connect(&m_port, &QSerialPort::readyRead, &m_port, [this] { notifyData(); });
}

bool SerialEndpoint::applySettingsText(QSerialPort &port, const QString &settings)
{
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;
    QSerialPort::Parity parity;
    const QString p = parts[1].trimmed().toLower();
    if (p == QLatin1String("n"))
        parity = QSerialPort::NoParity;
    else if (p == QLatin1String("e"))
        parity = QSerialPort::EvenParity;
    else if (p == QLatin1String("o"))
        parity = QSerialPort::OddParity;
    else if (p == QLatin1String("m"))
        parity = QSerialPort::MarkParity;
    else if (p == QLatin1String("s"))
        parity = QSerialPort::SpaceParity;
    else
        return false;
    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return false;
    QSerialPort::StopBits stop;
    const QString s = parts[3].trimmed();
    if (s == QLatin1String("1"))
        stop = QSerialPort::OneStop;
    else if (s == QLatin1String("1.5"))
        stop = QSerialPort::OneAndHalfStop;
    else if (s == QLatin1String("2"))
        stop = QSerialPort::TwoStop;
    else
        return false;
    return port.setBaudRate(baud) && port.setParity(parity)
        && port.setDataBits(static_cast<QSerialPort::DataBits>(bits)) && port.setStopBits(stop)
        && port.setFlowControl(QSerialPort::NoFlowControl);
}

bool SerialEndpoint::openEndpoint(const QString &devicePath)
{
    if (m_port.isOpen())
        m_port.close();
    m_port.setPortName(devicePath);
    if (!applySettingsText(m_port, m_settings))
        return false;
    m_port.clearError();
    m_failed = false;
    return m_port.open(QIODevice::ReadWrite);
}

void SerialEndpoint::closeEndpoint()
{
    if (m_port.isOpen())
        m_port.close();
    m_failed = false;
}

bool SerialEndpoint::setLineSettings(const QString &settings)
{
    QSerialPort probe; // validate the text before the real port changes
    if (!applySettingsText(probe, settings))
        return false;
    m_settings = settings;
    return applySettingsText(m_port, settings);
}

bool SerialEndpoint::writeBytes(const QByteArray &data)
{
    if (!isOpen())
        return false;
    if (m_port.write(data) != data.size())
        return false;
    // Out now, not at the next turn of the event loop: the reply's time runs from the send. What
    // the line cannot take yet goes out as events run.
    m_port.flush();
    return !m_failed;
}

QByteArray SerialEndpoint::takeInput()
{
    // Only what is there: readAll() sets a buffer of its own size aside each call, and the wait
    // asks once a byte.
    const qint64 n = m_port.isOpen() ? m_port.bytesAvailable() : 0;
    return n > 0 ? m_port.read(n) : QByteArray();
}

} // namespace kv
