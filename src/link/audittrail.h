#pragma once
// The audit trail: one SQLite file per unit in the data folder, table `users` with one row per
// entry (time, user, unit serial number, sentence). Several copies of the program may write the
// same files, so every call opens its own connection and waits on a locked file for a while.
#include "link/linkinterfaces.h"
#include "link/usersession.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class QObject;

namespace kv {

struct UnitIdentity;
struct Services;
class LinkUi;
class DurableQueue;

inline const QString AuditExtension = QStringLiteral(".atdb");
inline const QString AuditGeneralBase = QStringLiteral("ATLog");
inline constexpr int AuditPathEntryLength = 100;

// The date a file-name suffix names: "MM_DD_YYYY", "MM_DD_YYYY hhmm" or "MM_DD_YYYY hhmmss".
// nullopt when the suffix is not one of these forms or names no real date and time.
std::optional<QDateTime> AuditFileDate(const QString &suffix);

// An entry that carries a file path, kept to 100 characters: the prefix and the path when both
// fit, otherwise the prefix, "~" and the end of the path.
QString AuditPathEntry(const QString &prefix, const QString &path);

class AuditTrail : public AuditLogger {
public:
    // user: who writes and into which file (the trail names its file through it); unit: the
    // serial each entry carries. writes: the thread that stores the entries, which keeps one
    // connection open; none: each entry is stored by the caller before AuditLog returns.
    AuditTrail(UserSession user, const UnitIdentity &unit, Services &services, LinkUi *ui = nullptr,
               DurableQueue *writes = nullptr);
    ~AuditTrail() override;

    // Adds one row to the current file, in the order of the calls; with a writer thread the row
    // is stored after this returns, on the device before any later record is reported written. A
    // failure shows its text in a box titled "Audit Trail" and the caller goes on.
    void AuditLog(const QString &entry) override;
    std::optional<QString> actor() const override;
    void AuditLogBy(const QString &entry, const QString &actor) override;
    void AuditEvent(const QString &entry) override;
    // Makes the newest file of the current base (the unit's serial number, else "ATLog") current,
    // creating one when there is none.
    void SelectAuditTrailFile() override;
    // Starts a new file of the current base and makes it current. Fails silently.
    void CreateAuditTrailFile() override;
    // Deletes every row of the current file; the failure text is in lastError().
    void ClearAuditTrail() override;
    // Returns once every entry handed to the writer thread is stored or has failed.
    void flushWrites() const;

    // The base of the current unit's file names.
    QString auditBase() const;
    // Folder of the audit files (UserState::DataPath, else the program's data folder).
    QString folder() const;
    QString currentFilePath() const;
    QString lastError() const { return m_lastError; }

    // Creates a new audit file with the table and no rows, readable by the owner only. Never
    // replaces an existing file. False (with the reason in *error) when it cannot.
    static bool createEmptyFile(const QString &path, QString *error);

private:
    void write(const QString &entry, const QString &user);
    bool insertRow(const QString &path, const QString &logDate, const QString &user, const QString &sn,
                   const QString &entry, QString *error);
    void busy(bool on);
    // The current file holds entries of an earlier month (or year) than the choice of
    // UserState::ATRegen allows.
    bool periodTurned() const;

    void failed(const QString &error);

    UserSession m_session;
    const UserState &m_user;
    const UnitIdentity &m_unit;
    Services &m_services;
    LinkUi *m_ui;
    QString m_lastError;
    DurableQueue *m_writes;
    // The writer thread's connection and its open transaction.
    struct Writer;
    std::shared_ptr<Writer> m_writer;
    std::unique_ptr<QObject> m_reports; // failures come back to this thread through it
    // The date of the current file's first entry, read once per file (the monthly or yearly file).
    mutable QString m_firstDatePath;
    mutable std::optional<QDate> m_firstDate;
};

} // namespace kv
