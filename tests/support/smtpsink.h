#pragma once
// A loopback SMTP server for the mail tests: speaks enough of the dialogue (EHLO, AUTH PLAIN
// and LOGIN, MAIL, RCPT, DATA, QUIT) and keeps each message it receives. Listens on 127.0.0.1
// only, on a port of the system's choice. Runs on the test's thread: the sender must wait with
// a pump that runs Qt's events. It can misbehave as real servers do (`behaviour`).
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <sys/socket.h>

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
    ~SmtpSink() override
    {
        // Its connections go with the server: they must not count down into a sink being destroyed.
        for (QTcpSocket *k : m_server.findChildren<QTcpSocket *>())
            QObject::disconnect(k, nullptr, this, nullptr);
    }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

    enum class Behaviour {
        Normal,
        StallAfterGreeting, // greets, then reads and never answers again
        Silent,             // accepts the connection and never says a word
        RefuseSender,       // 550 to MAIL FROM
        DropInData,         // closes the connection once message text arrives
        StallAfterData,     // takes the whole message and never says whether it accepted it
        Slow,               // every reply after replyDelayMs
    };

    QList<Message> messages;
    QString rejectRecipient; // answered 550 when it is asked for
    bool offerAuth = true;
    Behaviour behaviour = Behaviour::Normal;
    int replyDelayMs = 0;
    int connections = 0; // accepted so far
    int open = 0, mostOpen = 0; // connections open now, and at most at once

private:
    struct Session {
        QByteArray buffer;
        bool inData = false;
        int authStep = 0; // 1: LOGIN user asked, 2: LOGIN password asked, 3: PLAIN response asked
        Message current;
        std::function<void()> closed;
    };

    void accept(QTcpSocket *s)
    {
        auto session = std::make_shared<Session>();
        ++connections;
        // A client that has closed its end may not have been noticed yet: look before counting.
        for (auto it = m_closers.begin(); it != m_closers.end(); ++it) {
            char c;
            if (::recv(int(it.key()->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                it.value()();
        }
        mostOpen = std::max(mostOpen, ++open);
        // Closed by either side, or gone: counted down once.
        auto counted = std::make_shared<bool>(false);
        const auto closed = [this, counted] {
            if (!*counted) {
                *counted = true;
                --open;
            }
        };
        session->closed = closed;
        m_closers.insert(s, closed);
        QObject::connect(s, &QObject::destroyed, this, [this, s] { m_closers.remove(s); });
        QObject::connect(s, &QTcpSocket::disconnected, this, closed);
        QObject::connect(s, &QObject::destroyed, this, closed);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, session] {
            session->buffer += s->readAll();
            if (behaviour == Behaviour::StallAfterGreeting || behaviour == Behaviour::Silent)
                return;
            handle(*s, *session);
        });
        if (behaviour != Behaviour::Silent)
            reply(*s, "220 sink ESMTP\r\n");
    }

    void reply(QTcpSocket &s, const QByteArray &text)
    {
        if (behaviour != Behaviour::Slow || replyDelayMs <= 0) {
            s.write(text);
            return;
        }
        // Same delay for every reply, so they keep their order.
        QTcpSocket *p = &s;
        QTimer::singleShot(replyDelayMs, p, [p, text] { p->write(text); });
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
                if (behaviour == Behaviour::DropInData && !ss.buffer.isEmpty()) {
                    ss.closed();
                    s.abort();
                    ss.buffer.clear();
                    return;
                }
                const qsizetype end = ss.buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                ss.current.data = ss.buffer.left(end + 2);
                ss.buffer.remove(0, end + 5);
                ss.inData = false;
                if (behaviour == Behaviour::StallAfterData)
                    return;
                messages << ss.current;
                const QString user = ss.current.authUser, pass = ss.current.authPassword;
                ss.current = Message{};
                ss.current.authUser = user;
                ss.current.authPassword = pass;
                reply(s, "250 OK queued\r\n");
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
                reply(s, "334 UGFzc3dvcmQ6\r\n");
            } else if (ss.authStep == 2) {
                ss.current.authPassword = fromB64(line);
                ss.authStep = 0;
                reply(s, "235 Authentication successful\r\n");
            } else if (ss.authStep == 3) {
                plainAuth(ss, line);
                ss.authStep = 0;
                reply(s, "235 Authentication successful\r\n");
            } else if (upper.startsWith("EHLO")) {
                reply(s, offerAuth ? "250-sink\r\n250-AUTH PLAIN LOGIN\r\n250 OK\r\n" : "250-sink\r\n250 OK\r\n");
            } else if (upper.startsWith("HELO")) {
                reply(s, "250 sink\r\n");
            } else if (upper.startsWith("AUTH PLAIN")) {
                const QByteArray arg = line.mid(10).trimmed();
                if (arg.isEmpty()) {
                    ss.authStep = 3;
                    reply(s, "334 \r\n");
                } else {
                    plainAuth(ss, arg);
                    reply(s, "235 Authentication successful\r\n");
                }
            } else if (upper.startsWith("AUTH LOGIN")) {
                const QByteArray arg = line.mid(10).trimmed();
                if (arg.isEmpty()) {
                    ss.authStep = 1;
                    reply(s, "334 VXNlcm5hbWU6\r\n");
                } else {
                    ss.current.authUser = fromB64(arg);
                    ss.authStep = 2;
                    reply(s, "334 UGFzc3dvcmQ6\r\n");
                }
            } else if (upper.startsWith("MAIL FROM:") && behaviour == Behaviour::RefuseSender) {
                reply(s, "550 Sender refused\r\n");
            } else if (upper.startsWith("MAIL FROM:")) {
                ss.current.from = QString::fromUtf8(line.mid(10).trimmed());
                reply(s, "250 OK\r\n");
            } else if (upper.startsWith("RCPT TO:")) {
                const QString to = QString::fromUtf8(line.mid(8).trimmed());
                if (!rejectRecipient.isEmpty() && to.contains(rejectRecipient)) {
                    reply(s, "550 No such user here\r\n");
                } else {
                    ss.current.recipients << to;
                    reply(s, "250 OK\r\n");
                }
            } else if (upper == "DATA") {
                ss.inData = true;
                reply(s, "354 End data with <CR><LF>.<CR><LF>\r\n");
            } else if (upper == "QUIT") {
                s.write("221 Bye\r\n");
                s.disconnectFromHost();
                return;
            } else if (upper == "RSET" || upper == "NOOP") {
                reply(s, "250 OK\r\n");
            } else {
                reply(s, "502 Command not implemented\r\n");
            }
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, std::function<void()>> m_closers;
};

} // namespace kv::test
