/*
 * Builds the log and alarm mails, hands them to the MailSender and reports how each one ended.
 * EmailLogFile and AlarmEmail stop early when nobody is flagged; otherwise both end in send, which
 * fills in the account, checks the message, takes a snapshot of the attachment and queues a job.
 * An alarm mail first goes through mailAlarm, which reads the alarm settings from the unit and may
 * wait for its answers. The body is composed only in the job's prepare step, so it works on copied
 * values. Every outcome goes to the audit trail, through report or showPreparationError, before
 * tell shows a box.
 */
#include "logging/mail/logmail.h"

#include "link/commands.h"
#include "link/door.h"
#include "platform/clock.h"
#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "logging/logstate.h"
#include "link/memorymap.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "link/unittext.h"
#include "platform/sampletimer.h"
#include "platform/mailsender.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "platform/smtpmailer.h"
#include "platform/pollingoff.h"

#include <QFileInfo>

namespace kv {

namespace {

const QString MailCrLf = QStringLiteral("\r\n");
constexpr int MailNoticeSeconds = 5;
constexpr int AuditEntryLimit = 100;

// Error numbers of the preparation failures, as the operator is told them.
constexpr int ErrInvalidArgument = 5;
constexpr int ErrTypeMismatch = 13;
constexpr int ErrFileNotFound = 53;

// Tells a missing or unreadable answer from a value: readPanelWord gives an empty string when the
// unit did not answer. Only the first character is tested for being a hex digit.
std::optional<QString> fixedWordText(const QString &word)
{
    if (word.isEmpty() || HexDigitValue(word.at(0)) < 0)
        return std::nullopt;
    return HexToFixed2(word);
}

QString twoDigits(long n) { return ZeroPad(QString::number(n), 2); }

int limitSetting(const SettingsStore &settings, const QString &key, int fallback)
{
    const std::optional<double> v = settings.getNumber(key);
    // Written as !(>=) so that a NaN is refused as well. A value outside 1 s to one day gives the
    // fallback and is not clamped; a fraction is cut, so 1.9 becomes 1.
    if (!v || !(*v >= 1.0) || *v > 86400.0)
        return fallback;
    return static_cast<int>(*v);
}

} // namespace

MailLimits MailLimitsFromSettings(const SettingsStore &settings)
{
    // A default-constructed MailLimits supplies the fallbacks, so the defaults live in that type
    // alone.
    const MailLimits d;
    MailLimits l;
    l.connectSeconds = limitSetting(settings, MailConnectTimeoutKey, d.connectSeconds);
    l.responseSeconds = limitSetting(settings, MailResponseTimeoutKey, d.responseSeconds);
    l.totalSeconds = limitSetting(settings, MailSendTimeoutKey, d.totalSeconds);
    return l;
}

double MailExitWaitSeconds(const SettingsStore &settings)
{
    const std::optional<double> v = settings.getNumber(MailExitWaitKey);
    // Unlike the limits above, 0 is accepted here and means no wait. A missing, negative or NaN
    // value, or one above 3600, gives 10 s.
    return v && *v >= 0.0 && *v <= 3600.0 ? *v : 10.0;
}

QString MailAuditEntry(const QString &prefix, const QString &entry)
{
    // The entry is typed text that may not even be an address: one line in the audit trail.
    const QString address = CleanUnitText(entry, AuditEntryLimit * 4);
    const qsizetype room = AuditEntryLimit - prefix.size();
    if (address.size() <= room)
        return prefix + address;
    // Keeps the end of the address and marks the cut with "~". With a prefix of 20 characters room
    // is 80, so "~" and the last 79 characters bring the entry to exactly 100. The prefix has to
    // be shorter than 100 characters for this to hold.
    return prefix + QLatin1Char('~') + address.right(room - 1);
}

namespace {

// Wraps a plain function as a task that never suspends. The parameters are taken by value so that
// they live in the coroutine's own frame.
QCoro::Task<QString> readAtOnce(std::function<QString(const QString &)> readWord, QString address)
{
    co_return readWord(address);
}

} // namespace

std::optional<QString> AlarmSettingLines(const std::function<QString(const QString &)> &readWord)
{
    // Works without an event loop only because readAtOnce never suspends: the task has run to its
    // end by the time completedNow takes the result.
    return completedNow(alarmSettingLines([readWord](QString address) { return readAtOnce(readWord, std::move(address)); }));
}

// Has three outcomes that callers must keep apart: the finished lines, an empty string when the
// option word did not come, and nullopt when a later word is missing or unreadable. readWord is
// held by value, as it is called again after each wait.
QCoro::Task<std::optional<QString>> alarmSettingLines(std::function<QCoro::Task<QString>(QString)> readWord)
{
    const QString option = co_await readWord(QString::fromLatin1(mem::OPTIONS));
    if (option.isEmpty())
        co_return QString();
    // The first two hex digits form the option byte; each channel's limitsBit is tested against it
    // below.
    const int bits = static_cast<int>(HexToNumber(option.left(2)));
    QString lines;
    const auto add = [&lines](const QString &line) { lines += line + MailCrLf; };
    // Each word read into a local first: a limit's lower word is asked only once its upper one came.
    QString word;

    // Air, then channel 2: limits or a deviation, as the option byte says.
    struct Channel {
        const char *name;
        int limitsBit;
        const char *upper;
        const char *lower;
        const char *deviation;
    };
    const Channel channels[] = {
        {"Air", mem::OptAirLimits, mem::AirUpperLimit, mem::AirLowerLimit, mem::AirDeviation},
        {"Ch2", mem::OptCh2Limits, mem::Ch2UpperLimit, mem::Ch2LowerLimit, mem::Ch2Deviation},
    };
    for (const Channel &c : channels) {
        const QString name = QString::fromLatin1(c.name);
        if (bits & c.limitsBit) {
            word = co_await readWord(QString::fromLatin1(c.upper));
            const auto upper = fixedWordText(word);
            std::optional<QString> lower;
            if (upper) {
                word = co_await readWord(QString::fromLatin1(c.lower));
                lower = fixedWordText(word);
            }
            if (!upper || !lower)
                co_return std::nullopt;
            // Added only after both limits have been read, so no half-finished channel gets into
            // the text.
            add(name + QStringLiteral(" Alarm Configuration: limits"));
            add(name + QStringLiteral(" Upper Limit:  ") + *upper);
            add(name + QStringLiteral(" Lower Limit:  ") + *lower);
        } else {
            word = co_await readWord(QString::fromLatin1(c.deviation));
            const auto dev = fixedWordText(word);
            if (!dev)
                co_return std::nullopt;
            add(name + QStringLiteral(" Alarm Configuration: deviation"));
            add(name + QStringLiteral(" Deviation:  ") + *dev);
        }
    }
    const QString timer = co_await readWord(QString::fromLatin1(mem::AlarmTime));
    if (timer.isEmpty() || HexDigitValue(timer.at(0)) < 0)
        co_return std::nullopt;
    const long seconds = static_cast<long>(HexToNumber(timer.left(4)));
    // The count of seconds is split by hand: 5025 gives 5025 / 3600 = 1, 1425 / 60 = 23 and a rest
    // of 45, shown as 01:23:45.
    add(QStringLiteral("Alarm Timer:  ") + twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits((seconds % 3600) / 60)
        + QLatin1Char(':') + twoDigits(seconds % 60));
    co_return lines;
}

LogMailer::LogMailer(Parts parts)
    : m_state(parts.state), m_files(parts.files), m_services(parts.services), m_channel(parts.channel),
      m_audit(parts.audit), m_sender(parts.sender), m_hostIdentity(std::move(parts.hostIdentity))
{
    // Calling an empty std::function throws, and the prepare step calls this one unconditionally;
    // the stand-by returns an identity with default fields.
    if (!m_hostIdentity)
        m_hostIdentity = [] { return HostIdentity{}; };
}

QString LogMailer::nowText() const
{
    const QDateTime now = fromDateSerial(m_services.clock.now());
    return dateTimeText(now);
}

// Also tidies the settings: a flag whose address is empty is cleared in the shared state, not just
// skipped. One returned entry may still hold several addresses, which send splits.
QStringList LogMailer::flaggedRecipients(Kind kind)
{
    EmailSettings &mail = m_state.email;
    auto &flags = kind == Kind::Log ? mail.EmailFlg : mail.AlmEmailFlg;
    QStringList entries;
    for (size_t k = 0; k < flags.size(); ++k) {
        if (mail.ToAddress[k].isEmpty())
            flags[k] = false;
        if (flags[k])
            entries << mail.ToAddress[k];
    }
    return entries;
}

// Uses nothing but its arguments, because it runs later from the queued job.
QString LogMailer::LogMailBody(const HostIdentity &host, const QString &commPort, const QString &logFilePath)
{
    return QStringLiteral("This email has been automatically generated by Kelm Vantrel.  You have been chosen to be a "
                          "recipient of periodic auto-generated log files.")
           + MailCrLf + QStringLiteral("Host:  ") + host.host + MailCrLf + QStringLiteral("IP Address: ") + host.addresses
           + MailCrLf + QStringLiteral("COM port:  ") + commPort + MailCrLf + QStringLiteral("File: ") + logFilePath;
}

QString LogMailer::AlarmReportBody(const HostIdentity &host, const AlarmReportText &t)
{
    const auto &pv = t.values;
    const auto &sp = t.setPoints;
    QStringList l;
    l << QStringLiteral("This email has been automatically generated by Kelm Vantrel.")
      << QStringLiteral("Host:  ") + host.host << QStringLiteral("IP Address: ") + host.addresses
      << QStringLiteral("COM port:  ") + t.commPort << QString()
      << QStringLiteral("The following alarm condition has occured in Unit #") + t.unitSN + QLatin1Char(':') << t.condition
      << QString() << QStringLiteral("Current Conditions:") << QStringLiteral("Air Temperature:  ") + pv[0]
      << QStringLiteral("Air Set Point:  ") + sp[0] << QStringLiteral("Relative Humidity:  ") + pv[1]
      << QStringLiteral("Rh Set Point:  ") + sp[1] << QStringLiteral("Water Temperature:  ") + pv[2]
      << QStringLiteral("Water Set Point:  ") + sp[2] << QStringLiteral("Air Output:  ") + pv[3]
      << QStringLiteral("Hot Gas Output:  ") + pv[4] << QString() << QStringLiteral("Alarm Settings:");
    // settingLines already ends each of its lines with CR LF, so the one added here leaves an
    // empty line before the closing sentence.
    return l.join(MailCrLf) + MailCrLf + t.settingLines + MailCrLf
           + (t.logging ? QStringLiteral("See the attached log file for details.")
                        : QStringLiteral("No log file is attached because the unit is currently not logging to a file."));
}

// An unanswered query becomes an empty string, the form in which alarmSettingLines recognises a
// missing word.
QCoro::Task<QString> LogMailer::readPanelWord(QString address)
{
    const Sent s = co_await through(m_channel, m_state.link, Door::Awaited, cmd::QueryMemory(cmd::Memory::Panel, address));
    co_return s.answered ? s.value : QString();
}

// For mails that never reach the queue. Each entry gets its own failure line in the audit trail,
// and the operator gets one box, which waits because tell is given 0 seconds.
void LogMailer::showPreparationError(Kind kind, const QStringList &entries, int number, const QString &description)
{
    const QString &prefix = kind == Kind::Log ? LogMailFailedPrefix : AlarmMailFailedPrefix;
    for (const QString &entry : entries)
        m_audit.AuditEvent(MailAuditEntry(prefix, entry));
    tell(QStringLiteral("Error ") + QString::number(number) + QStringLiteral(" sending mail.") + MailCrLf + description, 0);
}

// Both kinds of box are queued, not opened here, so the caller carries on without waiting for the
// operator.
void LogMailer::tell(const QString &text, int seconds)
{
    if (seconds > 0) {
        EventPump::queueOwnWork(&m_sender, [this, text, seconds] {
            TimedMsgBox(m_services.dialogs, text, seconds, Msg::OkOnly, QString());
        });
        return;
    }
    // A box that waits for the operator says it once, however often the cycle meets the problem
    // while nobody is at the desk.
    if (m_toldWaiting.contains(text))
        return;
    m_toldWaiting << text;
    EventPump::queueOwnWork(&m_sender, [this, text] {
        MsgBox(m_services.dialogs, text);
        // Taken off the list only after MsgBox has returned, so the same problem can be told again
        // from then on.
        m_toldWaiting.removeOne(text);
    });
}

void LogMailer::send(Kind kind, MailMessage &m, std::function<QString(const HostIdentity &)> body)
{
    const EmailSettings &mail = m_state.email;
    m.server = mail.ServerName;
    m.username = mail.SMTPUsername;
    // Without a user name no password is passed on, even if one is still stored.
    m.password = mail.SMTPUsername.isEmpty() ? QString() : mail.SMTPPassword;
    m.fromAddress = mail.FromAddress;
    m.fromName = mail.FromName;
    // These entries, as typed, are what the audit trail names; the message itself gets the single
    // addresses. An entry "a; b" makes two recipients but one audit line.
    const QStringList entries = flaggedRecipients(kind);
    // An entry may hold several addresses separated by ";".
    for (const QString &entry : entries)
        for (const QString &a : entry.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!a.trimmed().isEmpty())
                m.recipients << a.trimmed();

    // Checked before the attachment is read and before the body exists, so the check cannot depend
    // on either.
    const QString problem = MailMessageProblem(m);
    if (!problem.isEmpty()) {
        showPreparationError(kind, entries, ErrInvalidArgument, problem);
        return;
    }
    if (!m.attachment.isEmpty()) {
        // The file as it is now, between two data lines: later lines are not part of this mail.
        m.attachmentData = FileSnapshot::take(m.attachment);
        if (!m.attachmentData) {
            showPreparationError(kind, entries, ErrFileNotFound, QStringLiteral("File not found: ") + m.attachment);
            return;
        }
    }

    // The message is copied into the job, so everything except the body has to be filled in before
    // this point.
    MailSender::Job job;
    job.message = m;
    job.limits = MailLimitsFromSettings(m_services.settings);
    // Captures the identity function itself, not this, and calls it only when the sender prepares
    // the mail.
    job.prepare = [hostIdentity = m_hostIdentity, body = std::move(body)](MailMessage &message) {
        message.body = body(hostIdentity());
    };
    // entries is captured by value: the result is recorded for those the mail was meant for, even
    // if the flags change while it is under way.
    job.done = [this, kind, entries](const MailResult &result) { report(kind, entries, result); };
    m_sender.queue(std::move(job));
}

void LogMailer::report(Kind kind, const QStringList &entries, const MailResult &result)
{
    const QString &prefix = result.ok ? (kind == Kind::Log ? LogMailAuditPrefix : AlarmMailAuditPrefix)
                                      : (kind == Kind::Log ? LogMailFailedPrefix : AlarmMailFailedPrefix);
    // Written before the early return below, so that a mail given up at exit still leaves its
    // trace.
    for (const QString &entry : entries)
        m_audit.AuditEvent(MailAuditEntry(prefix, entry));
    // Given up at exit or log-out: the audit trail says so, a box would only hold the way out.
    if (result.abandoned || m_sender.settling())
        return;
    if (result.ok)
        tell(MailSentNotice, MailNoticeSeconds);
    else
        tell(MailFailedNotice + MailCrLf + result.explanation, MailNoticeSeconds);
}

void LogMailer::EmailLogFile(const QString &LogFilePath)
{
    // Asked first so that no file is read and no error is shown when no log mail is wanted.
    if (flaggedRecipients(Kind::Log).isEmpty())
        return;
    MailMessage m;
    m.subject = QStringLiteral("Log file for Unit #") + m_state.unit.UnitSN + QLatin1Char(' ') + nowText();
    m.attachment = LogFilePath;
    // Port and path are copied now; by the time the body is composed the program may be on another
    // port or file.
    send(Kind::Log, m, [commPort = m_state.link.CommPort, LogFilePath](const HostIdentity &host) {
        return LogMailBody(host, commPort, LogFilePath);
    });
}

void LogMailer::AlarmEmail(const QString &AlarmCondition)
{
    if (flaggedRecipients(Kind::Alarm).isEmpty())
        return;
    MailMessage m;
    m.subject = QStringLiteral("Alarm Condition in Unit #") + m_state.unit.UnitSN + QLatin1Char(' ') + nowText();
    // The report says the moment it was raised; the alarm settings are read after it.
    AlarmReportText text;
    text.unitSN = m_state.unit.UnitSN;
    text.commPort = m_state.link.CommPort;
    text.condition = AlarmCondition;
    const auto &pv = m_state.values.PVValue;
    // The fifth report value comes from index 5, not 4; AlarmReportBody prints it as the hot gas
    // output, so the order here must match its indexes.
    text.values = {pv[0], pv[1], pv[2], pv[3], pv[5]};
    const auto &sp = m_state.setPoints.loops;
    text.setPoints = {sp[0].SetPoint, sp[1].SetPoint, sp[2].SetPoint};
    text.logging = m_files.filelog;
    // Only the name is fixed here. The content is taken in send, after the settings have been
    // read, so it can include lines logged in the meantime.
    if (m_files.filelog)
        m.attachment = m_files.FileName;
    // Both are moved into the coroutine, since this method returns while mailAlarm may still be
    // waiting for the unit.
    mailAlarm(std::move(m), std::move(text));
}

QCoro::Task<> LogMailer::mailAlarm(MailMessage m, AlarmReportText text)
{
    // Lives in the coroutine's frame, so it lasts across the waits and ends at whichever co_return
    // is reached.
    PollingOff polling(m_services.timer1, PollingOff::StartAtEnd);
    // Taken before the wait, because afterwards the mailer may be gone and its members must not be
    // touched until this local copy has been tested.
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> lines =
        co_await alarmSettingLines([this](QString address) { return readPanelWord(std::move(address)); });
    if (alive.expired())
        co_return;
    // nullopt stops the mail and is reported as a failure. An empty string passes, and the report
    // then goes out without setting lines.
    if (!lines) {
        showPreparationError(Kind::Alarm, flaggedRecipients(Kind::Alarm), ErrTypeMismatch, QStringLiteral("Type mismatch"));
        co_return;
    }
    text.settingLines = *lines;
    send(Kind::Alarm, m, [text](const HostIdentity &host) { return AlarmReportBody(host, text); });
}

} // namespace kv
