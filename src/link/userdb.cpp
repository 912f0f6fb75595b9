/*
 * Opens the SQLite file of user accounts, creating it and its table when the mode allows. The
 * constructor does all the work and stops at the first failure, leaving the reason in m_error and
 * m_open false. The object holds only a connection name; the connection itself stays in Qt's
 * registry until the destructor removes it.
 */
#include "link/userdb.h"
#include "platform/wholefile.h"

#include "platform/datetime.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace kv {

namespace {

QString nextConnectionName()
{
    // Qt registers connections by name, and adding a name already in use replaces the older
    // connection. The counter keeps names apart (kv-userdb-1, kv-userdb-2), and being atomic it
    // does so across threads too.
    static std::atomic<int> counter{0};
    return QStringLiteral("kv-userdb-%1").arg(++counter);
}

} // namespace

QString UserDatabase::filePathIn(const QString &dataPath)
{
    QString dir = dataPath;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + fileName();
}

QString UserDatabase::dateTimeText(double dateSerial)
{
    return fromDateSerial(dateSerial).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

UserDatabase::UserDatabase(const QString &dataPath, Mode mode) : m_connection(nextConnectionName())
{
    // Refused before filePathIn, which would turn an empty folder into "/Data1.sqlite" in the
    // root.
    if (dataPath.isEmpty()) {
        m_error = QStringLiteral("No data folder is set.");
        return;
    }
    const QString path = filePathIn(dataPath);
    if (!QFileInfo::exists(path)) {
        if (mode == Mode::ExistingOnly) {
            m_error = QStringLiteral("The user database %1 does not exist.").arg(path);
            return;
        }
        makePrivateDir(dataPath);
        // An empty file is a valid empty database; making it ourselves gives it owner-only
        // permissions before SQLite writes anything, and SQLite's journals copy them.
        QFile f(path);
        if (!OpenOwnerOnly(f, QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_error = QStringLiteral("Cannot create the user database %1: %2").arg(path, f.errorString());
            return;
        }
        f.close();
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Waits up to 5000 ms for another program copy's lock before a statement fails. Qt reads the
    // options in open(), so they must be set before it.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_error = QStringLiteral("Cannot open the user database %1: %2").arg(path, db.lastError().text());
        return;
    }
    // SQLite can open a file that is no database and fail only at the first statement, so success
    // is decided here.
    m_open = createSchema();
    if (!m_open)
        db.close();
}

UserDatabase::~UserDatabase()
{
    {
        // The false keeps Qt from opening the connection just to close it. The inner block ends
        // this handle before removeDatabase, which needs every handle gone.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase UserDatabase::database() const { return QSqlDatabase::database(m_connection, false); }

bool UserDatabase::createSchema()
{
    QSqlQuery q(database());
    // Person accounts and unit rows share the table; a unit's row is named after its serial.
    const char *statements[] = {
        "CREATE TABLE IF NOT EXISTS users ("
        " id INTEGER PRIMARY KEY,"
        " firstname TEXT, LastName TEXT, Username TEXT, Password TEXT, PasswordDate TEXT,"
        " Level INTEGER, \"Date\" TEXT,"
        " graphproperties TEXT, displayvariables TEXT,"
        " AutoGenEnable INTEGER, AutoGenDay INTEGER, AutoGenTime TEXT, AutoGenRollTime TEXT,"
        " AutoGenCounter INTEGER, LogPath TEXT, logging INTEGER)",
        "CREATE INDEX IF NOT EXISTS users_username ON users (Username)",
    };
    for (const char *sql : statements) {
        if (!q.exec(QString::fromLatin1(sql))) {
            m_error = QStringLiteral("The user database is not usable: %1").arg(q.lastError().text());
            return false;
        }
    }
    return true;
}

} // namespace kv
