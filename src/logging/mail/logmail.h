#pragma once
// The two e-mails of the program: a finished log file to the recipients with the log flag, and
// the alarm report (condition, present values, the panel's alarm settings, the log being
// written) to those with the alarm flag. Both go through a MailTransport on a worker thread
// while events keep running; the outcome is told in a self-closing box and the audit trail.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {

struct ProgramState;
struct LogFileState;
struct Services;
class CommandChannel;
class AuditLogger;
class MailTransport;
struct MailMessage;
struct MailResult;

inline const QString LogMailAuditPrefix = QStringLiteral("Log email sent to: ");
inline const QString AlarmMailAuditPrefix = QStringLiteral("Alarm email sent to: ");
inline const QString LogMailFailedPrefix = QStringLiteral("Log email not sent to: ");
inline const QString AlarmMailFailedPrefix = QStringLiteral("Alarm email not sent to: ");
inline const QString MailFailedNotice = QStringLiteral("Your attempt to send mail failed for the following reason(s): ");
inline const QString MailSentNotice = QStringLiteral("Send Successful!");
inline const QString TestAlarmCondition = QStringLiteral("Test Alarm E-mail");

// The sending computer as the mail body names it.
struct HostIdentity {
    QString host;
    QString addresses; // one a line (CR LF between)
};

// prefix + address, never more than 100 characters: a long address keeps its end behind "~".
QString MailAuditEntry(const QString &prefix, const QString &address);

// The alarm-setting lines of the report from the panel words, each ending with CR LF. No
// lines when the option byte is unanswered; nullopt when a limit, deviation or timer word is
// unanswered or no number after an answered option byte.
std::optional<QString> AlarmSettingLines(const std::function<QString(const QString &)> &readWord);

class LogMailer {
public:
    struct Parts {
        ProgramState &state;
        LogFileState &files;
        Services &services;
        CommandChannel &channel;
        AuditLogger &audit;
        MailTransport &transport;
        std::function<HostIdentity()> hostIdentity;
    };
    explicit LogMailer(Parts parts);

    // Mails LogFilePath, attached, to each recipient whose log flag is set.
    void EmailLogFile(const QString &LogFilePath);
    // Mails the alarm report to each recipient whose alarm flag is set; Timer1 is off while the
    // panel is read and on again at the end.
    void AlarmEmail(const QString &AlarmCondition);

    // The bodies, for the checks of their texts.
    static QString LogMailBody(const HostIdentity &host, const QString &commPort, const QString &logFilePath);
    QString AlarmReportBody(const HostIdentity &host, const QString &condition, const QString &settingLines) const;

private:
    enum class Kind { Log, Alarm };
    // Recipients with the flag; flags of entries without an address are cleared first.
    QStringList flaggedRecipients(Kind kind);
    bool send(Kind kind, MailMessage &message);
    void showPreparationError(int number, const QString &description);
    QString nowText() const;
    QString readPanelWord(const QString &address);

    ProgramState &m_state;
    LogFileState &m_files;
    Services &m_services;
    CommandChannel &m_channel;
    AuditLogger &m_audit;
    MailTransport &m_transport;
    std::function<HostIdentity()> m_hostIdentity;
};

} // namespace kv
