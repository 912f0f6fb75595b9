/*
 * Moves values between an AutoGenForm and the shared mail, log-file and schedule state, and starts
 * or stops the rolling log. open fills the form and ends with a tick; each later tick refreshes
 * the status lines and copies the mail fields back, so open must come first. logControl begins or
 * stops a log through the hooks, and close stores the schedule and filter choices that the next
 * open restores. The folder found by open or chosen in browse is the base for later file names.
 */
#include "logging/mail/autogensetup.h"

#include "platform/clock.h"
#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "link/linkinterfaces.h"
#include "logging/mail/logfilters.h"
#include "logging/logformat.h"
#include "logging/logstate.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "link/unitnames.h"
#include "link/unitsettings.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Time indexes count half hours from midnight, so 17 stands for 08:30.
constexpr int DefaultTimeIndex = 16;  // 08:00
constexpr int FallbackTimeIndex = 8;  // 04:00
constexpr int MaxAutoGenDays = 30;

QString withSlash(QString folder)
{
    // An empty folder stays empty, since a lone slash would mean the root directory.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString flagDigit(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

QStringList AlarmFrequencyTexts()
{
    // Item n belongs to AlarmFrequencyValues[n], so both lists must change together. The values
    // are fractions of a day: 15 minutes is 15 / 1440 = 0.010417.
    return {QString(),
            QStringLiteral("15 minutes"),
            QStringLiteral("30 minutes"),
            QStringLiteral("1 hour"),
            QStringLiteral("2 hours"),
            QStringLiteral("4 hours"),
            QStringLiteral("8 hours")};
}

QStringList LogTimeTexts()
{
    QStringList texts;
    for (int i = 0; i < LogTimeItems; ++i)
        texts << QLocale().toString(QTime(i / 2, (i % 2) * 30), QLocale::ShortFormat);
    return texts;
}

QString AutoGenBrowseName(const QString &unitSN, const QDateTime &now, bool encrypted)
{
    // A serial that fails the name check is left out, and the proposal then starts with the
    // underscore.
    const QString sn = IsSafeUnitName(unitSN) ? unitSN : QString();
    return sn + QLatin1Char('_') + now.toString(QStringLiteral("M-d-yy_HHmm"))
           + (encrypted ? QStringLiteral(".log") : QStringLiteral(".txt"));
}

AutoGenSetup::AutoGenSetup(EmailSettings &email, const UnitIdentity &unit, LogFileState &files, UnitLogState &autoLog,
                           Services &services, AuditLogger &audit, Hooks hooks)
    : m_email(email), m_unit(unit), m_files(files), m_autoLog(autoLog), m_services(services), m_audit(audit), m_hooks(std::move(hooks))
{
    // Checks the stored member, because the parameter has already been moved from.
    hooks::report("AutoGenSetup", m_hooks.missing());
}

QDateTime AutoGenSetup::now() const { return fromDateSerial(m_services.clock.now()); }

QString AutoGenSetup::nextLogPath() const
{
    return m_logFolder + ProposedLogName(m_unit.UnitSN, now(), m_files.FileEncryption);
}

void AutoGenSetup::open(AutoGenForm &f)
{
    SettingsStore &settings = m_services.settings;
    // A box set from its setting behaves as if clicked: it stores the setting again.
    if (settings.getFlag(FiltersOnKey).value_or(false)) {
        f.filtersOn = true;
        filtersOnClicked(f);
    }
    // Read even when filters are off; the switch then stays hidden, because visibility follows
    // filtersOn alone.
    if (settings.getFlag(SendFiltersKey).value_or(false)) {
        f.sendFilters = true;
        sendFiltersClicked(f);
    }
    f.sendFiltersVisible = f.filtersOn;

    loadEmailSetup(f);
    // The caption also decides what logControl does, so a log that is already running must open
    // the window with Stop Log.
    f.logControlCaption = (m_files.AutoGenEnable || m_files.filelog) ? StopLogCaption : BeginLogCaption;

    EmailSettings &mail = m_email;
    if (mail.MaxEmailCount == 0)
        mail.MaxEmailCount = 1;
    // Counts 1 to 10 become indexes 0 to 9. A stored 25 shows as index 9, and the closing tick
    // writes 10 back.
    f.numberIndex = std::clamp(mail.MaxEmailCount, 1, 10) - 1;
    // The setting is compared as float because the table holds floats. With no match the index
    // stays -1, which tick takes as leaving the stored interval alone.
    f.frequencyIndex = -1;
    for (size_t i = 0; i < AlarmFrequencyValues.size(); ++i)
        if (static_cast<float>(mail.AlarmEmailFrequency) == AlarmFrequencyValues[i])
            f.frequencyIndex = static_cast<int>(i);

    QString folder = m_files.PrevPath;
    if (folder.isEmpty())
        folder = m_hooks.documentsFolder();
    m_logFolder = withSlash(nearestExistingFolder(folder));
    f.path = nextLogPath();

    f.daysText = QString::number(-f.daysScroll);
    // Days are kept negative, as on the scroll bar: a stored -3 shows as 3, and -30 is held at -7.
    // A missing or zero setting keeps the form's own value.
    if (const auto days = settings.getWhole(TimeDaysKey); days && *days != 0)
        f.daysScroll = static_cast<int>(std::clamp<qint64>(*days, -7, -1));
    f.daysText = QString::number(-f.daysScroll);

    f.timeIndex = DefaultTimeIndex;
    // The stored number is a half-hour index. A missing or out-of-range value gives 08:00, and -1,
    // an empty selection, gives 04:00.
    if (const auto hours = settings.getWhole(TimeHoursKey)) {
        if (*hours == -1)
            f.timeIndex = FallbackTimeIndex;
        else if (*hours >= 0 && *hours < LogTimeItems)
            f.timeIndex = static_cast<int>(*hours);
    }
    // Must follow loadEmailSetup: tick copies the form's mail fields into the shared settings and
    // would otherwise overwrite them with blanks.
    tick(f);
}

// Besides refreshing the status lines, this carries the mail edits into the shared settings, so
// they take effect while the window is still open.
void AutoGenSetup::tick(AutoGenForm &f)
{
    const QDateTime t = now();
    f.dateTimeText = QStringLiteral("Current Date/Time: ") + shortDateText(t) + QLatin1Char(' ') + minuteTimeText(t.time());
    QString status;
    if (m_files.AutoGenEnable) {
        f.nextFileText = QStringLiteral("Next File Starts: ") + DateSerialText(m_autoLog.AutoGenRollTime);
        // With auto-generation on, the path field only shows the current file and is locked.
        f.pathEnabled = false;
        f.path = m_files.FileName;
        status = QStringLiteral("Log Status:  Auto-generation of log files enabled.");
    } else {
        f.nextFileText = QStringLiteral("Next File Starts: ");
        f.pathEnabled = true;
        status = QStringLiteral("Log Status:  Auto-generation of log files disabled.");
    }
    f.logFileText = m_autoLog.AutoGenCounter != 0
                        ? QStringLiteral("Current Log File: ") + QString::number(m_autoLog.AutoGenCounter)
                        : QStringLiteral("Current Log File:");
    f.statusText = status + (m_files.filelog ? QStringLiteral("  Currently logging to file.")
                                             : QStringLiteral("  No log files open."));

    EmailSettings &mail = m_email;
    mail.FromName = f.fromName;
    mail.FromAddress = f.fromAddress;
    mail.ServerName = f.server;
    mail.SMTPUsername = f.username;
    mail.SMTPPassword = f.password;
    // Index 4 means 5 mails; an empty selection (-1) counts as index 0 and gives 1.
    mail.MaxEmailCount = std::clamp(f.numberIndex, 0, 9) + 1;
    // The empty item means no repeats, so it overrides the count set just above.
    if (f.frequencyIndex == 0) {
        mail.AlarmEmailFrequency = 0;
        mail.MaxEmailCount = 1;
    } else if (f.frequencyIndex > 0 && f.frequencyIndex < static_cast<int>(AlarmFrequencyValues.size())) {
        mail.AlarmEmailFrequency = AlarmFrequencyValues[size_t(f.frequencyIndex)];
    }
    saveEmailRecipients(f);
}

void AutoGenSetup::loadEmailSetup(AutoGenForm &f) const
{
    const EmailSettings &mail = m_email;
    for (size_t k = 0; k < 5; ++k) {
        f.email[k] = mail.EmailFlg[k];
        f.almEmail[k] = mail.AlmEmailFlg[k];
        f.toAddress[k] = mail.ToAddress[k];
        f.toName[k] = mail.ToName[k];
    }
    f.fromName = mail.FromName;
    f.fromAddress = mail.FromAddress;
    f.server = mail.ServerName;
    f.username = mail.SMTPUsername;
    f.password = mail.SMTPPassword;
}

void AutoGenSetup::saveEmailRecipients(const AutoGenForm &f)
{
    EmailSettings &mail = m_email;
    for (size_t k = 0; k < 5; ++k) {
        mail.EmailFlg[k] = f.email[k];
        mail.AlmEmailFlg[k] = f.almEmail[k];
        mail.ToAddress[k] = f.toAddress[k];
        mail.ToName[k] = f.toName[k];
    }
}

void AutoGenSetup::logControl(AutoGenForm &f)
{
    // Compares the caption text itself, so beginLog and stopLog must set exactly these constants.
    if (f.logControlCaption == BeginLogCaption)
        beginLog(f);
    else
        stopLog(f);
}

// The checks come first and return before any shared state is changed. A bad time or day value is
// also replaced in the form.
void AutoGenSetup::beginLog(AutoGenForm &f)
{
    if (f.timeIndex < 0 || f.timeIndex >= LogTimeItems) {
        MsgBox(m_services.dialogs, QStringLiteral("Invalid time value entered."), Msg::OkOnly, BeginLogCaption);
        f.timeIndex = 0;
        return;
    }
    // Fewer than one day would start a new file in every cycle.
    const auto days = NumericValue(f.daysText);
    // The upper limit is tested before rounding and the lower one after: 30.4 and 0.5 are refused,
    // while 0.6 passes as 1 day.
    if (!days || *days > MaxAutoGenDays || std::nearbyint(*days) < 1) {
        MsgBox(m_services.dialogs, QStringLiteral("Invalid day value entered."), Msg::OkOnly, BeginLogCaption);
        f.daysText = QStringLiteral("7");
        return;
    }
    if (f.path.isEmpty()) {
        MsgBox(m_services.dialogs, QStringLiteral("You must specify a file path."), Msg::OkOnly, BeginLogCaption);
        return;
    }
    f.scheduleEnabled = false;
    f.logControlCaption = StopLogCaption;

    m_autoLog.AutoGenDay = static_cast<int>(std::nearbyint(*days)); // halves to the even neighbour
    // A fraction of a day, as in the serial clock: index 16 gives 16 / 48 = 0.333, which is 08:00.
    m_autoLog.AutoGenTime = f.timeIndex / 48.0;
    const double nowSerial = m_services.clock.now();
    const double today = std::floor(nowSerial);
    // The first roll is today if the time is still ahead, otherwise a full period later. For 08:00
    // and 7 days, starting at 06:00 rolls today at 08:00, and starting at 10:00 rolls at today + 7
    // + 0.333.
    m_autoLog.AutoGenRollTime = (m_autoLog.AutoGenTime > nowSerial - today)
                                    ? today + m_autoLog.AutoGenTime
                                    : today + m_autoLog.AutoGenDay + m_autoLog.AutoGenTime;
    // Must run before AutoGenEnable is set: with it set, tick would replace f.path by the current
    // file name, and LogToFile below would lose the path the user chose.
    tick(f);
    m_files.AutoGenEnable = true;
    m_autoLog.AutoGenCounter = 1;
    // An earlier log is closed before the new one is opened.
    if (m_files.FileOpen || m_files.filelog)
        m_hooks.CloseLogFile();
    m_audit.AuditLog(AutoGenSelectedEntry);
    m_files.InitDir = m_logFolder;
    m_hooks.LogToFile(f.path, QString());
}

void AutoGenSetup::stopLog(AutoGenForm &f)
{
    if (MsgBoxDestructive(m_services.dialogs, QStringLiteral("Are you sure you wish to quit logging?"), Msg::YesNo) != Msg::Yes)
        return;
    m_hooks.CloseLogFile();
    // If filelog is still set, the log did not close; the schedule and caption stay as they are,
    // so Stop Log can be tried again.
    if (m_files.filelog)
        return;
    f.path = nextLogPath();
    f.logControlCaption = BeginLogCaption;
    f.scheduleEnabled = true;
    m_autoLog.AutoGenRollTime = 0;
    m_autoLog.AutoGenDay = 0;
    m_autoLog.AutoGenTime = 0;
    m_autoLog.AutoGenCounter = 0;
    m_files.AutoGenEnable = false;
    m_audit.AuditLog(AutoGenClosedEntry);
}

void AutoGenSetup::browse(AutoGenForm &f)
{
    const QString proposed = m_logFolder + AutoGenBrowseName(m_unit.UnitSN, now(), m_files.FileEncryption);
    const QString filter = m_files.FileEncryption
                               ? QStringLiteral("Log (*.log);;*.txt (*.txt);;All Files (*)")
                               : QStringLiteral("*.txt (*.txt);;Log (*.log);;All Files (*)");
    const QString chosen = m_services.dialogs.saveFileName(QString(), proposed, filter);
    // An empty result means no file was chosen, and the path and folder stay unchanged.
    if (chosen.isEmpty())
        return;
    f.path = chosen;
    m_logFolder = withSlash(QFileInfo(chosen).path());
}

void AutoGenSetup::filtersOnClicked(AutoGenForm &f)
{
    m_services.settings.save(FiltersOnKey, flagDigit(f.filtersOn));
    // Switching filters off also clears the send switch and its stored flag, since that switch is
    // about to be hidden. The caller must already have put the new state into f.filtersOn.
    if (!f.filtersOn) {
        f.sendFilters = false;
        m_services.settings.save(SendFiltersKey, flagDigit(false));
    }
    f.sendFiltersVisible = f.filtersOn;
}

void AutoGenSetup::sendFiltersClicked(AutoGenForm &f) { m_services.settings.save(SendFiltersKey, flagDigit(f.sendFilters)); }

void AutoGenSetup::daysTextChanged(AutoGenForm &f)
{
    // Only checks that the text is a number; the range is left to beginLog.
    if (!NumericValue(f.daysText))
        f.daysText = QStringLiteral("7");
}

void AutoGenSetup::daysScrollChanged(AutoGenForm &f) { f.daysText = QString::number(-f.daysScroll); }

void AutoGenSetup::testAlarmEmail()
{
    m_hooks.AlarmEmail(QStringLiteral("Test Alarm E-mail"));
}

void AutoGenSetup::testLogEmail()
{
    m_hooks.EmailLogFile(m_files.FileName);
}

// Makes the schedule due now; no file is changed here.
void AutoGenSetup::rollover() { m_autoLog.AutoGenRollTime = m_services.clock.now(); }

void AutoGenSetup::close(AutoGenForm &f)
{
    saveEmailRecipients(f);
    SettingsStore &settings = m_services.settings;
    // Stored in the negative form that open expects.
    settings.save(TimeDaysKey, QString::number(f.daysScroll));
    settings.save(TimeHoursKey, QString::number(f.timeIndex));
    settings.save(SendFiltersKey, flagDigit(f.sendFilters));
    settings.save(FiltersOnKey, flagDigit(f.filtersOn));
}

} // namespace kv
