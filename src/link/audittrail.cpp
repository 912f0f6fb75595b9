#include "link/audittrail.h"

#include "platform/appinfo.h"
#include "platform/wholefile.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkui.h"
#include "platform/paths.h"
#include "link/programstate.h"
#include "link/services.h"
#include "link/unitnames.h"
#include "link/unittext.h"

#include "platform/durablequeue.h"
#include "platform/eventpump.h"

#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <functional>

namespace kv {

namespace {

Q_LOGGING_CATEGORY(lcAudit, "kv.audit", QtWarningMsg)

// Copies of the program share the files; a writer waits this long for another's lock.
constexpr const char *kConnectOptions = "QSQLITE_BUSY_TIMEOUT=5000";

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("kv_audit_%1").arg(++counter);
}

// Runs the prepared statement, or `statement` when one is given.
bool execOrError(QSqlQuery &q, QString *error, const QString &statement = QString())
{
    if (statement.isEmpty() ? q.exec() : q.exec(statement))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

// Runs `work` on a connection of its own to an existing file and releases it afterwards.
bool withDatabase(const QString &path, const std::function<bool(QSqlDatabase &, QString *)> &work, QString *error)
{
    const QString name = nextConnectionName();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QString::fromLatin1(kConnectOptions));
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            // An entry is on the device once its INSERT returns, whatever the build's default.
            QSqlQuery sync(db);
            ok = execOrError(sync, error, QStringLiteral("PRAGMA synchronous=FULL")) && work(db, error);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString isoNow(const Clock &clock)
{
    return fromDateSerial(clock.now()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

std::optional<QDateTime> AuditFileDate(const QString &suffix)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{2})_(\\d{2})_(\\d{4})(?: (\\d{2})(\\d{2})(\\d{2})?)?$"));
    const auto m = re.match(suffix);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0, 0);
    if (m.hasCaptured(4)) {
        const int sec = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), sec);
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}

QString AuditPathEntry(const QString &prefix, const QString &path)
{
    if (prefix.size() + path.size() <= AuditPathEntryLength)
        return prefix + path;
    const qsizetype keep = std::max<qsizetype>(0, AuditPathEntryLength - prefix.size() - 1);
    return prefix + QLatin1Char('~') + path.right(keep);
}

// Lives on the writer's thread: one connection kept open, one transaction per pass of the writer,
// committed (and so synced) once at the pass's end.
struct AuditTrail::Writer {
    using Failed = std::function<void(const QString &error)>;

    const QString connection = nextConnectionName();
    QString openPath;
    bool inTransaction = false;
    Failed onCommitFailure;

    bool open(const QString &path, QString *error)
    {
        if (openPath == path && QSqlDatabase::database(connection, false).isOpen())
            return true;
        commit();
        close();
        // SQLite would make an empty file without the table; a proper one keeps the entry.
        if (!QFileInfo::exists(path) && !AuditTrail::createEmptyFile(path, error) && !QFileInfo::exists(path))
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QString::fromLatin1(kConnectOptions));
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            return false;
        }
        QSqlQuery sync(db);
        if (!execOrError(sync, error, QStringLiteral("PRAGMA synchronous=FULL"))) {
            sync = QSqlQuery();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            return false;
        }
        openPath = path;
        return true;
    }

    void entry(DurableQueue::Pass &pass, const QString &path, const QStringList &row, const Failed &failed)
    {
        QString error;
        if (!open(path, &error)) {
            failed(error);
            return;
        }
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (!inTransaction) {
            if (!db.transaction()) {
                failed(db.lastError().text());
                return;
            }
            inTransaction = true;
            pass.finally(QStringLiteral("audit:") + path, [this] { commit(); });
        }
        onCommitFailure = failed;
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("INSERT INTO users (LogDate, LogUser, logSN, LogEntry) VALUES (?, ?, ?, ?)"))) {
            failed(q.lastError().text());
            return;
        }
        for (const QString &v : row)
            q.addBindValue(v);
        if (!q.exec())
            failed(q.lastError().text());
    }

    void commit()
    {
        if (!inTransaction)
            return;
        inTransaction = false;
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (!db.commit()) {
            const QString error = db.lastError().text();
            db.rollback();
            if (onCommitFailure)
                onCommitFailure(error);
        }
    }

    void close()
    {
        if (openPath.isEmpty())
            return;
        openPath.clear();
        {
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
};

AuditTrail::AuditTrail(UserSession user, const UnitIdentity &unit, Services &services, LinkUi *ui, DurableQueue *writes)
    : m_session(user), m_user(m_session.state()), m_unit(unit), m_services(services), m_ui(ui), m_writes(writes),
      m_writer(std::make_shared<Writer>()), m_reports(std::make_unique<QObject>())
{
}

AuditTrail::~AuditTrail()
{
    if (!m_writes)
        return;
    // The connection is the writer thread's: it closes there, after the last entry.
    m_writes->post([writer = m_writer](DurableQueue::Pass &) {
        writer->commit();
        writer->close();
    });
    m_writes->flush();
}

void AuditTrail::flushWrites() const
{
    if (m_writes)
        m_writes->flush();
}

void AuditTrail::failed(const QString &error)
{
    m_lastError = error;
    MsgBox(m_services.dialogs, error.isEmpty() ? QStringLiteral("The audit trail could not be written.") : error,
           int(Msg::OkOnly) | int(Msg::Exclamation), QStringLiteral("Audit Trail"));
}

void AuditTrail::busy(bool on)
{
    if (m_ui)
        m_ui->setBusyCursor(on);
}

QString AuditTrail::auditBase() const
{
    // The serial number comes from the wire: it names a file only when it is plainly a name.
    const QString &sn = m_unit.UnitSN;
    return IsSafeUnitName(sn) ? sn : AuditGeneralBase;
}

QString AuditTrail::folder() const
{
    QString dir = m_user.DataPath;
    if (dir.isEmpty())
        return dataPath();
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    return dir;
}

QString AuditTrail::currentFilePath() const
{
    const QString &name = m_user.AuditFile;
    return folder() + QLatin1Char('/') + (name.isEmpty() ? AuditGeneralBase + AuditExtension : name);
}

bool AuditTrail::createEmptyFile(const QString &path, QString *error)
{
    QFile f(path);
    // NewOnly: an audit file is never replaced, not even by a race with another copy.
    if (!OpenOwnerOnly(f, QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.close();
    const bool ok = withDatabase(
        path,
        [](QSqlDatabase &db, QString *err) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, LogDate TEXT, "
                                     "LogUser TEXT, logSN TEXT, LogEntry TEXT)"));
            return execOrError(q, err);
        },
        error);
    if (!ok)
        QFile::remove(path);
    else
        SyncFolderOf(path);
    return ok;
}

bool AuditTrail::insertRow(const QString &path, const QString &logDate, const QString &user, const QString &sn,
                           const QString &entry, QString *error)
{
    return withDatabase(
        path,
        [&](QSqlDatabase &db, QString *err) {
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("INSERT INTO users (LogDate, LogUser, logSN, LogEntry) VALUES (?, ?, ?, ?)"))) {
                if (err)
                    *err = q.lastError().text();
                return false;
            }
            q.addBindValue(logDate);
            q.addBindValue(user);
            q.addBindValue(sn);
            q.addBindValue(entry);
            return execOrError(q, err);
        },
        error);
}

// The date of the first row of an audit file; nullopt for an empty or unreadable one.
static std::optional<QDate> firstEntryDate(const QString &path)
{
    std::optional<QDate> first;
    withDatabase(
        path,
        [&](QSqlDatabase &db, QString *) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT MIN(LogDate) FROM users")) || !q.next())
                return false;
            const QDateTime d = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
            if (d.isValid())
                first = d.date();
            return true;
        },
        nullptr);
    return first;
}

bool AuditTrail::periodTurned() const
{
    const int regen = m_user.ATRegen;
    if (regen != 1 && regen != 2)
        return false;
    const QString path = currentFilePath();
    if (m_firstDatePath != path || !m_firstDate) {
        if (!QFileInfo::exists(path))
            return false;
        m_firstDate = firstEntryDate(path);
        m_firstDatePath = path;
    }
    if (!m_firstDate)
        return false;
    const QDate today = fromDateSerial(m_services.clock.now()).date();
    return m_firstDate->year() != today.year() || (regen == 1 && m_firstDate->month() != today.month());
}

void AuditTrail::AuditLog(const QString &entry)
{
    // After a log-out nobody may act: an act recorded then would be an act of nobody's.
    const std::optional<QString> who = actor();
    if (!who) {
        qCWarning(lcAudit, "refused an entry for nobody: %s", qPrintable(CleanUnitText(entry, AuditEntryCap)));
        return;
    }
    write(entry, *who);
}

std::optional<QString> AuditTrail::actor() const
{
    if (m_user.UserLevel < 0 && m_user.CurrentUser.isEmpty())
        return std::nullopt;
    return m_user.CurrentUser;
}

void AuditTrail::AuditLogBy(const QString &entry, const QString &actor) { write(entry, actor); }

void AuditTrail::AuditEvent(const QString &entry) { write(entry, m_user.CurrentUser); }

void AuditTrail::write(const QString &entry, const QString &user)
{
    // "Every Month" / "Every Year": the first entry of a new month or year opens a new file.
    if (periodTurned())
        CreateAuditTrailFile();
    const QString path = currentFilePath();
    // Entries carry unit text (serials, paths, values): each record stays one line.
    const QStringList row{isoNow(m_services.clock), user, CleanUnitText(m_unit.UnitSN),
                          CleanUnitText(entry, AuditEntryCap)};
    if (m_writes) {
        if (m_firstDatePath != path || !m_firstDate) {
            m_firstDatePath = path;
            m_firstDate = QDateTime::fromString(row.first(), Qt::ISODate).date();
        }
        const QPointer<QObject> back(m_reports.get());
        // Told from the event loop once the link is free, as the cycle's own notices are.
        auto report = [this, back](const QString &why) {
            if (back)
                QMetaObject::invokeMethod(
                    back.data(), [this, why] { EventPump::queueOwnWork(m_reports.get(), [this, why] { failed(why); }); },
                    Qt::QueuedConnection);
        };
        // Never dropped: an entry waits for the disk however long it takes.
        m_writes->post([writer = m_writer, path, row, report](DurableQueue::Pass &pass) {
            writer->entry(pass, path, row, report);
        });
        return;
    }
    QString error;
    // SQLite would make an empty file without the table; make a proper one instead, so the entry
    // is kept.
    bool ok = QFileInfo::exists(path) || createEmptyFile(path, &error) || QFileInfo::exists(path);
    busy(true);
    if (ok)
        ok = insertRow(path, row[0], row[1], row[2], row[3], &error);
    busy(false);
    if (!ok)
        failed(error);
}

void AuditTrail::CreateAuditTrailFile()
{
    flushWrites(); // the old file's entries go in first, and the names taken are on the disk
    busy(true);
    const QString base = auditBase();
    const QDir dir(folder());
    const QDateTime now = fromDateSerial(m_services.clock.now());
    const QString dated = base + QLatin1Char(' ') + now.toString(QStringLiteral("MM_dd_yyyy"));
    const QStringList candidates{base, dated, dated + QLatin1Char(' ') + now.toString(QStringLiteral("HHmm")),
                                 // A name that is taken gets seconds instead of being replaced.
                                 dated + QLatin1Char(' ') + now.toString(QStringLiteral("HHmmss"))};
    QString name;
    for (const QString &c : candidates) {
        if (!QFileInfo::exists(dir.filePath(c + AuditExtension))) {
            name = c + AuditExtension;
            break;
        }
    }
    QString error;
    if (name.isEmpty() || !createEmptyFile(dir.filePath(name), &error)) {
        m_lastError = name.isEmpty() ? QStringLiteral("Every audit file name of this minute is taken.") : error;
        busy(false);
        return;
    }
    m_session.nameAuditFile(name);
    const QString entry = QStringLiteral("New Log File Created by ") + QLatin1String(AppTitle) + QStringLiteral(" ver.")
        + QString::number(AppVersionMajor) + QString::number(AppVersionMinor) + QString::number(AppVersionPatch);
    if (!insertRow(dir.filePath(name), isoNow(m_services.clock), QString(), QString(), entry, &error))
        m_lastError = error;
    busy(false);
}

void AuditTrail::SelectAuditTrailFile()
{
    const QString base = auditBase();
    const QDir dir(folder());
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    QString choice;
    double choiceDate = 0;
    for (const QString &name : names) {
        if (!name.endsWith(AuditExtension) || !name.startsWith(base))
            continue;
        const QString stem = name.chopped(AuditExtension.size());
        double date = 0;
        if (stem != base) {
            // Only the three forms of a name count; a stray file that merely holds the base is
            // no audit file of this unit.
            if (!stem.startsWith(base + QLatin1Char(' ')))
                continue;
            const std::optional<QDateTime> d = AuditFileDate(stem.mid(base.size() + 1));
            if (!d)
                continue;
            date = toDateSerial(*d);
        }
        if (choice.isEmpty() || date >= choiceDate) {
            choice = name;
            choiceDate = date;
        }
    }
    if (!choice.isEmpty())
        m_session.nameAuditFile(choice);
    else
        CreateAuditTrailFile();
}

void AuditTrail::ClearAuditTrail()
{
    flushWrites(); // the entries handed in before are erased with the rest, not stored after
    m_firstDatePath.clear();
    const QString path = currentFilePath();
    if (!QFileInfo::exists(path)) {
        m_lastError = QStringLiteral("The audit trail file %1 does not exist.").arg(path);
        return;
    }
    QString error;
    const bool ok = withDatabase(
        path,
        [](QSqlDatabase &db, QString *err) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM users"));
            return execOrError(q, err);
        },
        &error);
    m_lastError = ok ? QString() : error;
    busy(false);
}

} // namespace kv
