#include "link/tcpendpoint.h"

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace kv {

TcpEndpoint::TcpEndpoint(quint16 port) : m_port(port)
{
    QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket, [this] {
        // Commands are a few bytes each: send them at once, not after Nagle's delay.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] {
        acknowledgeAtOnce();
        notifyData();
    });
}

void TcpEndpoint::acknowledgeAtOnce()
{
    // An adapter that forwards a reply in pieces and holds each small piece until the one before
    // is acknowledged (Nagle) would wait out our delayed acknowledgement, about 40 ms, per piece.
    // Linux delays again after each send and each read, so this is renewed at both.
#if defined(Q_OS_LINUX) && defined(TCP_QUICKACK)
    const qintptr fd = m_socket.socketDescriptor();
    if (fd >= 0) {
        const int on = 1;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
#endif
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
    acknowledgeAtOnce();
    return true;
}

} // namespace kv
