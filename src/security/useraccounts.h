#pragma once
// The person accounts of table `users` as the login and the account pages use them. Rows keep
// the table's own order (by row id); unit rows are rows like any other. Every object opens its
// own connection, as several copies of the program share the file.
#include "link/userdb.h"

#include <QString>
#include <QVector>
#include <optional>

namespace kv {

class SettingsStore;

inline const std::array<QString, 4> LevelNames{
    QStringLiteral("Level Zero User"), QStringLiteral("Level One User"), QStringLiteral("Level Two User"),
    QStringLiteral("Administrator User")};

struct UserRecord {
    qint64 id = 0;
    QString firstname, LastName, Username;
    QString Password; // the stored digest (passwordhash.h), never the typed text
    double PasswordDate = 0; // date serial; 0 = never saved
    int Level = 0;
    double Date = 0;
};

class UserAccounts {
public:
    explicit UserAccounts(const QString &dataPath, UserDatabase::Mode mode = UserDatabase::Mode::ExistingOnly);

    bool isOpen() const { return m_db.isOpen(); }
    QString errorText() const { return m_db.errorText(); }

    QVector<UserRecord> rows() const;
    // First row in table order whose user name matches (letter case ignored); nullopt for none.
    std::optional<UserRecord> findByName(const QString &name) const;
    int countByName(const QString &name) const;
    // Searches one field ("firstname", "LastName", "Username") for an exact text; the first row.
    std::optional<UserRecord> findByField(const QString &field, const QString &text) const;

    enum class Write { Done, NotFound, LastAdministrator, Failed };
    // Stores a new row; its id is set. False when the database refused it.
    bool add(UserRecord &record);
    // Writes or deletes the row of that id. Neither ever leaves the table without an
    // administrator: the rule is part of the one statement, so another copy sharing the file
    // cannot slip in between a check and the write.
    Write update(const UserRecord &record);
    Write remove(qint64 id);
    int administratorCount() const;
    // Replaces only the stored digest: the password's age stays.
    bool setPassword(qint64 id, const QString &digest);

    // A fresh database has nobody who could log in: one administrator is added, named and
    // passworded from the settings "DefaultAdminUser" / "DefaultAdminPassword" (defaults below),
    // when no row carries a password. The built-in password is known to everybody: that account
    // starts with its password expired, to be changed at its first login; a password the site
    // set is its own choice. True when an account was added.
    bool ensureFirstAdministrator(const SettingsStore &settings, double now, int iterations = 0);

private:
    QVector<UserRecord> select(const QString &where, const QVariantList &values) const;

    UserDatabase m_db;
};

// The audit entries of a start that had to add the first administrator.
inline const QString UserDatabaseMadeEntry =
    QStringLiteral("User database was missing; a new one was made with the first administrator.");
inline const QString FirstAdministratorAddedEntry =
    QStringLiteral("User database held no account with a password; the first administrator was added.");

inline const QString DefaultAdminUser = QStringLiteral("admin");
inline const QString DefaultAdminPassword = QStringLiteral("vantrel1");

// A password never set through the program (no date) has expired whatever the validity; else
// it expires `expiration` days after it was set (0: never).
bool PasswordExpired(const UserRecord &record, double expiration, double now);

// Date-time text of the table (ISO local time) and back; an empty or unreadable text gives 0.
double UserDateFromText(const QString &text);

} // namespace kv
