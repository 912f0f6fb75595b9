#pragma once
// The user database: person accounts and one settings row per unit, table `users` of
// "Data1.sqlite" in the data folder. Each user opens its own connection, as several program
// copies share the file.
#include <QSqlDatabase>
#include <QString>

namespace kv {

class UserDatabase {
public:
    enum class Mode {
        CreateIfMissing, // the file (owner-only) and the table are made when missing
        ExistingOnly,    // a missing file is not created; the database stays closed
    };

    static QString fileName() { return QStringLiteral("Data1.sqlite"); }
    static QString filePathIn(const QString &dataPath);
    // Date-times in the table: ISO 8601 local time, "yyyy-MM-ddTHH:mm:ss".
    static QString dateTimeText(double dateSerial);

    UserDatabase(const QString &dataPath, Mode mode);
    ~UserDatabase();
    UserDatabase(const UserDatabase &) = delete;
    UserDatabase &operator=(const UserDatabase &) = delete;

    bool isOpen() const { return m_open; }
    QString errorText() const { return m_error; }
    QSqlDatabase database() const;

private:
    bool createSchema();

    QString m_connection;
    QString m_error;
    bool m_open = false;
};

} // namespace kv
