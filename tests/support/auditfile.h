#pragma once
// The entries of an audit file as SQLite holds them, oldest first, read on a connection of their
// own so that a test sees what reached the file, not what the program meant to write.
#include "platform/durablequeue.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

namespace kv::test {

inline QStringList AuditFileEntries(const QString &path, const QString &column = QStringLiteral("LogEntry"))
{
    DurableQueue::flushAll(); // what the program handed its writer, stored or failed
    QStringList entries;
    const QString name = QStringLiteral("auditfile_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM users ORDER BY id"));
            while (q.next())
                entries << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return entries;
}

} // namespace kv::test
