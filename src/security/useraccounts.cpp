/*
 * Reads go through one private select, which joins a condition to the fixed column list and turns
 * the result into records; a closed database or a failed query looks the same there as no match.
 * Insert and update share one helper for binding fields. Update and delete carry the
 * last-administrator rule in their own WHERE clause, so a write that changes no row needs a second
 * read to learn why. Dates are text in the table and serial numbers in memory, with 0 standing for
 * none.
 */
#include "security/useraccounts.h"

#include "platform/datetime.h"
#include "security/passwordhash.h"
#include "platform/settingsstore.h"

#include <QSqlQuery>
#include <QVariant>

namespace kv {

namespace {

// recordFrom reads these columns by position, 0 for id up to 7 for Date, so both must change
// together.
const QString SelectColumns = QStringLiteral(
    "SELECT id, firstname, LastName, Username, Password, PasswordDate, Level, \"Date\" FROM users");

UserRecord recordFrom(const QSqlQuery &q)
{
    UserRecord r;
    r.id = q.value(0).toLongLong();
    r.firstname = q.value(1).toString();
    r.LastName = q.value(2).toString();
    r.Username = q.value(3).toString();
    r.Password = q.value(4).toString();
    r.PasswordDate = UserDateFromText(q.value(5).toString());
    // A stored level outside the range is pulled to the nearer end: 7 reads as 3 and -1 as 0.
    r.Level = qBound(0, q.value(6).toInt(), 3);
    r.Date = UserDateFromText(q.value(7).toString());
    return r;
}

QVariant dateValue(double serial)
{
    // No date is written as an empty string, which UserDateFromText turns back into 0.
    return serial > 0 ? QVariant(UserDatabase::dateTimeText(serial)) : QVariant(QString());
}

} // namespace

double UserDateFromText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0;
    const QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return dt.isValid() ? toDateSerial(dt) : 0;
}

UserAccounts::UserAccounts(const QString &dataPath, UserDatabase::Mode mode) : m_db(dataPath, mode) {}

// `where` becomes part of the SQL text, so it must be a fragment built in the code; outside text
// belongs in `values`, in the order of the question marks.
QVector<UserRecord> UserAccounts::select(const QString &where, const QVariantList &values) const
{
    QVector<UserRecord> out;
    if (!isOpen())
        return out;
    QSqlQuery q(m_db.database());
    q.prepare(SelectColumns + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
              + QStringLiteral(" ORDER BY id"));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return out;
    while (q.next())
        out.push_back(recordFrom(q));
    return out;
}

QVector<UserRecord> UserAccounts::rows() const { return select(QString(), {}); }

std::optional<UserRecord> UserAccounts::findByName(const QString &name) const
{
    return findByField(QStringLiteral("Username"), name);
}

int UserAccounts::countByName(const QString &name) const
{
    return int(select(QStringLiteral("Username = ? COLLATE NOCASE"), {name}).size());
}

std::optional<UserRecord> UserAccounts::findByField(const QString &field, const QString &text) const
{
    // Only these columns are ever searched; the text itself is always a bound value.
    static const QStringList allowed{QStringLiteral("firstname"), QStringLiteral("LastName"),
                                     QStringLiteral("Username")};
    // A column name cannot be bound as a value and goes into the SQL as it is, hence the fixed
    // list.
    if (!allowed.contains(field))
        return std::nullopt;
    const QVector<UserRecord> found = select(field + QStringLiteral(" = ? COLLATE NOCASE"), {text});
    if (found.isEmpty())
        return std::nullopt;
    return found.front();
}

// The account's own columns, in the order the INSERT and the UPDATE name them.
static void bindAccountFields(QSqlQuery &q, const UserRecord &record)
{
    q.addBindValue(record.firstname);
    q.addBindValue(record.LastName);
    q.addBindValue(record.Username);
    q.addBindValue(record.Password);
    q.addBindValue(dateValue(record.PasswordDate));
    q.addBindValue(record.Level);
    q.addBindValue(dateValue(record.Date));
}

bool UserAccounts::add(UserRecord &record)
{
    if (!isOpen())
        return false;
    QSqlQuery q(m_db.database());
    q.prepare(QStringLiteral("INSERT INTO users (firstname, LastName, Username, Password, PasswordDate, Level, "
                             "\"Date\") VALUES (?, ?, ?, ?, ?, ?, ?)"));
    bindAccountFields(q, record);
    if (!q.exec())
        return false;
    // The caller's record keeps its old id when the insert fails.
    record.id = q.lastInsertId().toLongLong();
    return true;
}

namespace {
// Holds while the row `id` is not the table's only administrator.
const QString AnotherAdministrator =
    QStringLiteral("EXISTS (SELECT 1 FROM users WHERE Level = 3 AND id <> ?)");
} // namespace

// Tells a write that touched nothing apart: the row is gone, or the rule held it back.
static UserAccounts::Write missedWrite(const UserAccounts &accounts, qint64 id)
{
    // The row is still there although the write skipped it, so only the administrator condition
    // can have stopped it.
    for (const UserRecord &r : accounts.rows())
        if (r.id == id)
            return UserAccounts::Write::LastAdministrator;
    return UserAccounts::Write::NotFound;
}

UserAccounts::Write UserAccounts::update(const UserRecord &record)
{
    if (!isOpen())
        return Write::Failed;
    QSqlQuery q(m_db.database());
    // The row is written if its new level is 3, its stored level is not 3, or another
    // administrator exists. Lowering the sole administrator from 3 to 1 fails all three tests and
    // touches nothing.
    q.prepare(QStringLiteral("UPDATE users SET firstname = ?, LastName = ?, Username = ?, Password = ?, "
                             "PasswordDate = ?, Level = ?, \"Date\" = ? WHERE id = ? AND (? = 3 OR Level <> 3 OR ")
              + AnotherAdministrator + QLatin1Char(')'));
    bindAccountFields(q, record);
    // These three follow the question marks after the SET list: the row to write, its new level,
    // and the row to leave out when looking for another administrator.
    q.addBindValue(record.id);
    q.addBindValue(record.Level);
    q.addBindValue(record.id);
    if (!q.exec())
        return Write::Failed;
    return q.numRowsAffected() > 0 ? Write::Done : missedWrite(*this, record.id);
}

UserAccounts::Write UserAccounts::remove(qint64 id)
{
    if (!isOpen())
        return Write::Failed;
    QSqlQuery q(m_db.database());
    q.prepare(QStringLiteral("DELETE FROM users WHERE id = ? AND (Level <> 3 OR ") + AnotherAdministrator
              + QLatin1Char(')'));
    q.addBindValue(id);
    q.addBindValue(id);
    if (!q.exec())
        return Write::Failed;
    return q.numRowsAffected() > 0 ? Write::Done : missedWrite(*this, id);
}

int UserAccounts::administratorCount() const
{
    return int(select(QStringLiteral("Level = 3"), {}).size());
}

bool UserAccounts::setPassword(qint64 id, const QString &digest)
{
    if (!isOpen())
        return false;
    QSqlQuery q(m_db.database());
    q.prepare(QStringLiteral("UPDATE users SET Password = ? WHERE id = ?"));
    q.addBindValue(digest);
    q.addBindValue(id);
    return q.exec() && q.numRowsAffected() > 0;
}

bool PasswordExpired(const UserRecord &record, double expiration, double now)
{
    // With a password date of 100 and a validity of 30, the password still holds at 130 and has
    // expired at 130.5.
    return record.PasswordDate <= 0 || (expiration != 0 && now > record.PasswordDate + expiration);
}

bool UserAccounts::ensureFirstAdministrator(const SettingsStore &settings, double now, int iterations)
{
    if (!isOpen())
        return false;
    {
        // The inner block destroys this query before add() writes to the same table. A count that
        // cannot be read also ends here, so an account is added only when the table is known to
        // hold no password.
        QSqlQuery q(m_db.database());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM users WHERE Password IS NOT NULL AND Password <> ''"))
            || !q.next() || q.value(0).toLongLong() > 0)
            return false;
    }
    QString name = settings.get(QStringLiteral("DefaultAdminUser")).trimmed();
    QString password = settings.get(QStringLiteral("DefaultAdminPassword")).trimmed();
    if (name.isEmpty())
        name = DefaultAdminUser;
    // Settings are trimmed first, so a password of blanks counts as unset and the built-in one is
    // used.
    const bool builtIn = password.isEmpty();
    if (builtIn)
        password = DefaultAdminPassword;
    UserRecord r;
    r.Username = name;
    r.Password = HashPassword(password, iterations);
    // PasswordExpired reports a date of 0 as expired even when the validity is 0, meaning
    // unlimited.
    r.PasswordDate = builtIn ? 0 : now;
    r.Level = 3;
    r.Date = now;
    return add(r);
}

} // namespace kv
