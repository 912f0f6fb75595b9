#pragma once
// The two e-mails of the program: a finished log file to the recipients with the log flag, and
// the alarm report (condition, present values, the panel's alarm settings, the log being
// written) to those with the alarm flag. Both are handed to a MailSender and go out beside the
// polling cycle; the outcome is told, when the server has answered, in a self-closing box and
// the audit trail.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace kv {

struct ProgramState;
struct LogFileState;
struct Services;
class CommandChannel;
class AuditLogger;
class MailSender;
class SettingsStore;
struct MailMessage;
struct MailResult;
struct MailLimits;

inline const QString LogMailAuditPrefix = QStringLiteral("Log email sent to: ");
inline const QString AlarmMailAuditPrefix = QStringLiteral("Alarm email sent to: ");
inline const QString LogMailFailedPrefix = QStringLiteral("Log email not sent to: ");
inline const QString AlarmMailFailedPrefix = QStringLiteral("Alarm email not sent to: ");
inline const QString MailFailedNotice = QStringLiteral("Your attempt to send mail failed for the following reason(s): ");
inline const QString MailSentNotice = QStringLiteral("Send Successful!");
inline const QString TestAlarmCondition = QStringLiteral("Test Alarm E-mail");
inline const QString MailAbandonedReason = QStringLiteral("The program stopped waiting for the mail server.");

// Time limits of a mail, in whole seconds (settings, section "General"): connecting with the
// greeting and opening commands (default 15), each further reply (30), the whole mail (300),
// and how long exit and log-out wait for mail still under way before giving it up (10).
inline const QString MailConnectTimeoutKey = QStringLiteral("MailConnectTimeout");
inline const QString MailResponseTimeoutKey = QStringLiteral("MailResponseTimeout");
inline const QString MailSendTimeoutKey = QStringLiteral("MailSendTimeout");
inline const QString MailExitWaitKey = QStringLiteral("MailExitWait");
MailLimits MailLimitsFromSettings(const SettingsStore &settings);
double MailExitWaitSeconds(const SettingsStore &settings);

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
// The same with words read by a routine that may suspend.
QCoro::Task<std::optional<QString>> alarmSettingLines(std::function<QCoro::Task<QString>(QString)> readWord);

class LogMailer {
public:
    struct Parts {
        ProgramState &state;
        LogFileState &files;
        Services &services;
        CommandChannel &channel;
        AuditLogger &audit;
        MailSender &sender;
        // Called on the sender's worker thread: it may block, and must touch no shared state.
        std::function<HostIdentity()> hostIdentity;
    };
    explicit LogMailer(Parts parts);

    // Mails LogFilePath, attached, to each recipient whose log flag is set.
    void EmailLogFile(const QString &LogFilePath);
    // Mails the alarm report to each recipient whose alarm flag is set; Timer1 is off while the
    // panel is read and on again at the end. The panel is read through the link's owner: the mail
    // is queued once its reads are answered, after this returns unless they answer at once.
    void AlarmEmail(const QString &AlarmCondition);

    // What the alarm report says besides the sending computer, taken when it is queued.
    struct AlarmReportText {
        QString unitSN, commPort, condition, settingLines;
        std::array<QString, 5> values;    // air, RH, water, air output, hot gas output
        std::array<QString, 3> setPoints; // air, RH, water
        bool logging = false;
    };

    // The bodies, for the checks of their texts.
    static QString LogMailBody(const HostIdentity &host, const QString &commPort, const QString &logFilePath);
    static QString AlarmReportBody(const HostIdentity &host, const AlarmReportText &text);

private:
    enum class Kind { Log, Alarm };
    // Recipients with the flag; flags of entries without an address are cleared first.
    QStringList flaggedRecipients(Kind kind);
    // Checks and queues the message; `body` builds its text on the worker once the host is known.
    void send(Kind kind, MailMessage &message, std::function<QString(const HostIdentity &)> body);
    void report(Kind kind, const QStringList &entries, const MailResult &result);
    // A mail that cannot go out as set up: recorded at once, told from the event loop.
    void showPreparationError(Kind kind, const QStringList &entries, int number, const QString &description);
    // The cycle sends mail and must not wait for the operator: a notice is shown once the
    // exchange or cycle that asked has returned (`seconds` > 0: it closes itself).
    void tell(const QString &text, int seconds);
    QString nowText() const;
    QCoro::Task<QString> readPanelWord(QString address);
    QCoro::Task<> mailAlarm(MailMessage m, AlarmReportText text);

    ProgramState &m_state;
    LogFileState &m_files;
    Services &m_services;
    CommandChannel &m_channel;
    AuditLogger &m_audit;
    MailSender &m_sender;
    std::function<HostIdentity()> m_hostIdentity;
    QStringList m_toldWaiting; // boxes queued or open that wait for the operator
    // Gone with this object: an alarm report whose reads come back after it sends nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kv
