#include "tcpendpoint.h"

namespace kv {

TcpEndpoint::TcpEndpoint(quint16 port) : m_port(port)
{
    QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket, [this] {
        // Commands are a few bytes each: send them at once, not after Nagle's delay.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { notifyData(); });
}

bool TcpEndpoint::openEndpoint(const QString &host)
{
    m_socket.abort();
    m_socket.connectToHost(host, m_port);
    return m_socket.state() != QAbstractSocket::UnconnectedState
        || m_socket.error() == QAbstractSocket::UnknownSocketError;
}

void TcpEndpoint::closeEndpoint() { m_socket.abort(); }

bool TcpEndpoint::writeBytes(const QByteArray &data)
{
    if (!isOpen())
        return false;
    if (m_socket.write(data) != data.size())
        return false;
    m_socket.flush();
    return true;
}

bool TcpEndpoint::waitForData(int ms)
{
    if (!isOpen())
        return false;
    m_socket.waitForReadyRead(ms);
    return isOpen();
}

} // namespace kv
