#pragma once
// A loopback SMTP server for the mail tests: speaks enough of the dialogue (EHLO, AUTH PLAIN
// and LOGIN, MAIL, RCPT, DATA, QUIT) and keeps each message it receives. Listens on 127.0.0.1
// only, on a port of the system's choice. Runs on the test's thread: the sender must wait with
// a pump that runs Qt's events.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace kv::test {

class SmtpSink : public QObject {
public:
    struct Message {
        QString from;
        QStringList recipients;
        QByteArray data;
        QString authUser, authPassword;
    };

    SmtpSink()
    {
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                accept(s);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

    QList<Message> messages;
    QString rejectRecipient; // answered 550 when it is asked for
    bool offerAuth = true;

private:
    struct Session {
        QByteArray buffer;
        bool inData = false;
        int authStep = 0; // 1: LOGIN user asked, 2: LOGIN password asked, 3: PLAIN response asked
        Message current;
    };

    void accept(QTcpSocket *s)
    {
        auto session = std::make_shared<Session>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, session] {
            session->buffer += s->readAll();
            handle(*s, *session);
        });
        s->write("220 sink ESMTP\r\n");
    }

    static QString fromB64(const QByteArray &b) { return QString::fromUtf8(QByteArray::fromBase64(b.trimmed())); }

    void plainAuth(Session &ss, const QByteArray &b64)
    {
        const QList<QByteArray> parts = QByteArray::fromBase64(b64.trimmed()).split('\0');
        if (parts.size() == 3) {
            ss.current.authUser = QString::fromUtf8(parts[1]);
            ss.current.authPassword = QString::fromUtf8(parts[2]);
        }
    }

    void handle(QTcpSocket &s, Session &ss)
    {
        for (;;) {
            if (ss.inData) {
                const qsizetype end = ss.buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                ss.current.data = ss.buffer.left(end + 2);
                ss.buffer.remove(0, end + 5);
                ss.inData = false;
                messages << ss.current;
                const QString user = ss.current.authUser, pass = ss.current.authPassword;
                ss.current = Message{};
                ss.current.authUser = user;
                ss.current.authPassword = pass;
                s.write("250 OK queued\r\n");
                continue;
            }
            const qsizetype eol = ss.buffer.indexOf("\r\n");
            if (eol < 0)
                return;
            const QByteArray line = ss.buffer.left(eol);
            ss.buffer.remove(0, eol + 2);
            const QByteArray upper = line.toUpper();
            if (ss.authStep == 1) {
                ss.current.authUser = fromB64(line);
                ss.authStep = 2;
                s.write("334 UGFzc3dvcmQ6\r\n");
            } else if (ss.authStep == 2) {
                ss.current.authPassword = fromB64(line);
                ss.authStep = 0;
                s.write("235 Authentication successful\r\n");
            } else if (ss.authStep == 3) {
                plainAuth(ss, line);
                ss.authStep = 0;
                s.write("235 Authentication successful\r\n");
            } else if (upper.startsWith("EHLO")) {
                s.write(offerAuth ? "250-sink\r\n250-AUTH PLAIN LOGIN\r\n250 OK\r\n" : "250-sink\r\n250 OK\r\n");
            } else if (upper.startsWith("HELO")) {
                s.write("250 sink\r\n");
            } else if (upper.startsWith("AUTH PLAIN")) {
                const QByteArray arg = line.mid(10).trimmed();
                if (arg.isEmpty()) {
                    ss.authStep = 3;
                    s.write("334 \r\n");
                } else {
                    plainAuth(ss, arg);
                    s.write("235 Authentication successful\r\n");
                }
            } else if (upper.startsWith("AUTH LOGIN")) {
                const QByteArray arg = line.mid(10).trimmed();
                if (arg.isEmpty()) {
                    ss.authStep = 1;
                    s.write("334 VXNlcm5hbWU6\r\n");
                } else {
                    ss.current.authUser = fromB64(arg);
                    ss.authStep = 2;
                    s.write("334 UGFzc3dvcmQ6\r\n");
                }
            } else if (upper.startsWith("MAIL FROM:")) {
                ss.current.from = QString::fromUtf8(line.mid(10).trimmed());
                s.write("250 OK\r\n");
            } else if (upper.startsWith("RCPT TO:")) {
                const QString to = QString::fromUtf8(line.mid(8).trimmed());
                if (!rejectRecipient.isEmpty() && to.contains(rejectRecipient)) {
                    s.write("550 No such user here\r\n");
                } else {
                    ss.current.recipients << to;
                    s.write("250 OK\r\n");
                }
            } else if (upper == "DATA") {
                ss.inData = true;
                s.write("354 End data with <CR><LF>.<CR><LF>\r\n");
            } else if (upper == "QUIT") {
                s.write("221 Bye\r\n");
                s.disconnectFromHost();
                return;
            } else if (upper == "RSET" || upper == "NOOP") {
                s.write("250 OK\r\n");
            } else {
                s.write("502 Command not implemented\r\n");
            }
        }
    }

    QTcpServer m_server;
};

} // namespace kv::test
