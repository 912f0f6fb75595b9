#pragma once
// Outgoing mail over SMTP through libcurl: one message with an optional attachment per call.
// The send blocks its thread; SendMailPumping runs it on a worker thread while the caller's
// event pump keeps the program alive.
#include <QString>
#include <QStringList>

namespace kv {

class EventPump;

struct MailMessage {
    // Host name or address, optionally ":port", optionally behind "smtp://" or "smtps://".
    QString server;
    QString username, password; // authentication only when username is not empty
    QString fromAddress, fromName;
    QStringList recipients;     // one address each
    QString subject, body;
    QString attachment;         // a file path; empty for none
};

struct MailResult {
    bool ok = false;
    QString explanation; // why it failed (never holds the password)
};

class MailTransport {
public:
    virtual ~MailTransport() = default;
    // Blocking; may be called from a worker thread.
    virtual MailResult send(const MailMessage &message) = 0;
};

class CurlMailTransport : public MailTransport {
public:
    MailResult send(const MailMessage &message) override;
    int connectTimeoutSeconds = 15;
    int totalTimeoutSeconds = 120;
};

// "" when the message can go out; otherwise what is wrong with it (a server or address that
// would let text reach the SMTP dialogue or the headers unchecked, no recipient, no sender).
QString MailMessageProblem(const MailMessage &message);
// The URL libcurl is given for the server text; empty when the text is no usable server.
QString MailServerUrl(const QString &server);
// A header value with line breaks and other control characters removed; non-ASCII text
// becomes an RFC 2047 encoded word.
QByteArray MailHeaderText(const QString &text);

// Runs transport.send on a worker thread and pumps events until it has returned.
MailResult SendMailPumping(MailTransport &transport, const MailMessage &message, EventPump &pump);

} // namespace kv
