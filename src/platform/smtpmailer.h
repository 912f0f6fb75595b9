#pragma once
// Outgoing mail over SMTP through libcurl: one message with an optional attachment per call.
// A send blocks the thread it runs on (MailSender's worker), is bounded in every stage and can
// be stopped at once from another thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace kv {

// A file as it was at one moment: held open, and only the bytes it had then are read, so a
// line appended (or the file replaced) afterwards never reaches the mail half written.
class FileSnapshot {
public:
    // Opens `path` now; nullptr (and *error) when it cannot be read.
    static std::shared_ptr<const FileSnapshot> take(const QString &path, QString *error = nullptr);
    ~FileSnapshot();
    FileSnapshot(const FileSnapshot &) = delete;
    FileSnapshot &operator=(const FileSnapshot &) = delete;

    qint64 size() const { return m_size; }
    // Up to `max` bytes from `offset`, never past size(); -1 on a read error. Any thread.
    qint64 readAt(qint64 offset, char *buffer, qint64 max) const;

private:
    FileSnapshot(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    int m_fd;
    qint64 m_size;
};

struct MailMessage {
    // Host name or address, optionally ":port", optionally behind "smtp://" or "smtps://".
    QString server;
    QString username, password; // authentication only when username is not empty
    QString fromAddress, fromName;
    QStringList recipients;     // one address each
    QString subject, body;
    QString attachment;         // a file path (its name goes into the mail); empty for none
    // The attachment's bytes; taken from `attachment` when the send starts if not set.
    std::shared_ptr<const FileSnapshot> attachmentData;
};

struct MailResult {
    bool ok = false;
    QString explanation; // why it failed (never holds the password)
    bool abandoned = false; // given up by the program (exit, log-out), not by the server
};

// Time allowed for each stage of one mail, in seconds.
struct MailLimits {
    int connectSeconds = 15;   // connecting, the greeting and the opening commands
    int responseSeconds = 30;  // each further reply of the server
    int totalSeconds = 300;    // the whole message, attachment included
};

// Stops a send from another thread. The transport registers how to wake its wait.
class MailCancel {
public:
    void cancel();
    bool cancelled() const;
    void setWaker(std::function<void()> waker);

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::function<void()> m_waker;
};

class MailTransport {
public:
    virtual ~MailTransport() = default;
    // Blocking; runs on a worker thread. Ends early, failed, once `cancel` is set.
    virtual MailResult send(const MailMessage &message, const MailLimits &limits, MailCancel &cancel) = 0;
};

class CurlMailTransport : public MailTransport {
public:
    MailResult send(const MailMessage &message, const MailLimits &limits, MailCancel &cancel) override;
};

// "" when the message can go out; otherwise what is wrong with it (a server or address that
// would let text reach the SMTP dialogue or the headers unchecked, no recipient, no sender).
QString MailMessageProblem(const MailMessage &message);
// The URL libcurl is given for the server text; empty when the text is no usable server.
QString MailServerUrl(const QString &server);
// A header value with line breaks and other control characters removed; non-ASCII text
// becomes an RFC 2047 encoded word.
QByteArray MailHeaderText(const QString &text);

} // namespace kv
