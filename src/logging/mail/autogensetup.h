#pragma once
// What the automatic-log window does, without its widgets: the opening, the 2 s tick, Begin and
// Stop Log, Browse, the filter switches, the test commands and the closing. The window keeps
// an AutoGenForm in step with its controls and calls these.
#include "platform/hookset.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace kv {

struct EmailSettings;
struct UnitIdentity;
struct LogFileState;
struct UnitLogState;
struct Services;
class AuditLogger;

inline const QString AutoGenCaption = QStringLiteral("Auto-Generate Log Files");
inline const QString BeginLogCaption = QStringLiteral("Begin Log");
inline const QString StopLogCaption = QStringLiteral("Stop Log");
inline const QString TimeDaysKey = QStringLiteral("TimeDays");
inline const QString TimeHoursKey = QStringLiteral("TimeHours");
inline const QString AutoGenSelectedEntry = QStringLiteral("File autogeneration selected.");
inline const QString AutoGenClosedEntry = QStringLiteral("File autogeneration closed.");

// The pause between alarm mails, by list index (0 is the empty item).
inline constexpr std::array<float, 7> AlarmFrequencyValues{0.0f, 0.010417f, 0.020833f, 0.041667f,
                                                           0.083333f, 0.166667f, 0.333333f};
QStringList AlarmFrequencyTexts();
// "08:00"-style texts of the 48 half hours in the system's time format.
QStringList LogTimeTexts();
inline constexpr int LogTimeItems = 48;

// Browse's proposal: SN_M-D-YY_hhmm, month and day without a leading zero (the first file's
// name otherwise is ProposedLogName's, with two digits each).
QString AutoGenBrowseName(const QString &unitSN, const QDateTime &now, bool encrypted);

// The controls' contents.
struct AutoGenForm {
    bool filtersOn = false, sendFilters = false, sendFiltersVisible = false;
    QString path;
    bool pathEnabled = true;
    int daysScroll = -7; // vsbDays: -7 .. -1
    QString daysText = QStringLiteral("7");
    int timeIndex = -1;  // cmbLogTime
    bool scheduleEnabled = true;
    QString logControlCaption = BeginLogCaption;
    int numberIndex = 0;     // cmbNumber: "1".."10"
    int frequencyIndex = -1; // cmbFrequency
    std::array<bool, 5> email{}, almEmail{};
    std::array<QString, 5> toName, toAddress;
    QString server, username, password, fromAddress, fromName;
    QString statusText, dateTimeText, nextFileText, logFileText;
};

class AutoGenSetup {
public:
    struct Hooks {
        std::function<bool(const QString &path, const QString &mode)> LogToFile;
        std::function<void()> CloseLogFile;
        std::function<void(const QString &)> AlarmEmail;
        std::function<void(const QString &)> EmailLogFile;
        std::function<void()> showSourceViewer;
        std::function<QString()> documentsFolder; // GetFilePath(5)

        QStringList missing() const
        {
            return hooks::unset<Hooks>({
                {"LogToFile", bool(LogToFile)}, {"CloseLogFile", bool(CloseLogFile)},
                {"AlarmEmail", bool(AlarmEmail)}, {"EmailLogFile", bool(EmailLogFile)},
                {"showSourceViewer", bool(showSourceViewer)}, {"documentsFolder", bool(documentsFolder)}
            });
        }
    };
    // email: the mail of each roll-over; unit: its serial names the logs.
    AutoGenSetup(EmailSettings &email, const UnitIdentity &unit, LogFileState &files, UnitLogState &autoLog,
                 Services &services, AuditLogger &audit, Hooks hooks);

    void open(AutoGenForm &f);
    void tick(AutoGenForm &f);
    // cmdLogControl: Begin Log or Stop Log by its caption.
    void logControl(AutoGenForm &f);
    void browse(AutoGenForm &f);
    void filtersOnClicked(AutoGenForm &f);
    void sendFiltersClicked(AutoGenForm &f);
    void daysTextChanged(AutoGenForm &f);
    void daysScrollChanged(AutoGenForm &f);
    void showSourceViewer()
    {
        m_hooks.showSourceViewer();
    }
    void testAlarmEmail();
    void testLogEmail();
    void rollover();
    void close(AutoGenForm &f);

    const QString &logFolder() const { return m_logFolder; }

private:
    void beginLog(AutoGenForm &f);
    void stopLog(AutoGenForm &f);
    void loadEmailSetup(AutoGenForm &f) const;
    void saveEmailRecipients(const AutoGenForm &f);
    QDateTime now() const;
    QString nextLogPath() const;

    EmailSettings &m_email;
    const UnitIdentity &m_unit;
    LogFileState &m_files;
    UnitLogState &m_autoLog;
    Services &m_services;
    AuditLogger &m_audit;
    Hooks m_hooks;
    QString m_logFolder; // always ends with "/"
};

} // namespace kv
