/*
 * Reads audit-trail SQLite files under limits on work and size, and turns their records into list,
 * export and print lines. AuditRowStream does the bulk read: its constructor checks the schema,
 * adds up the records' bytes and starts the sorted query, all in one snapshot, and next() hands
 * the rows to a callback; ReadAuditRows runs such a stream to its end. AuditRowReader fetches
 * single records again by the rowid the stream gave out. WorkBound ends a statement that works too
 * long, and must go before its connection closes. AuditTrailActions joins the reading to the
 * dialogs, settings and audit log.
 */
#include "security/auditviewer.h"
#include "platform/durablequeue.h"
#include "link/settingkeys.h"
#include "platform/wholefile.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "link/audittrail.h"
#include "platform/paths.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "link/userdb.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <utility>

namespace kv {

namespace {

// Qt registers connections by name, so each stream needs a name of its own; a second one under the
// same name would replace the first. The atomic counter gives kv-atread-1, kv-atread-2 and so on,
// whichever thread asks.
QString auditReaderConnection()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("kv-atread-%1").arg(++counter);
}

const QString ExportFilter = QStringLiteral("Text (*.txt);;All Files (*)");

} // namespace

namespace {

// Ends the statement running on `db` once it has worked past the limits without handing over a
// row. Installed before the first statement: the file's own schema is outside input too.
class WorkBound {
public:
    WorkBound(sqlite3 *db, const AuditReadLimits &limits, qint64 fileBytes)
        : m_db(db), m_limits(limits), m_fileBytes(fileBytes)
    {
        restart();
        // SQLite keeps this object's address and calls tick through it, so the object must not
        // move until the destructor takes the handler out.
        if (m_db)
            sqlite3_progress_handler(m_db, AuditReadLimits::InstructionsPerTick, &WorkBound::tick, this);
    }
    ~WorkBound()
    {
        if (m_db)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    // A row came: the bound counts again from here.
    void rowDelivered()
    {
        m_ticks = 0;
        m_allowed = m_limits.ticksPerRow;
    }
    // A new statement: the allowance of the file's size again.
    void restart()
    {
        m_ticks = 0;
        // With the default limits a file of 1,600,000 bytes gets 200,000 + 1,600,000 / 16 =
        // 300,000 ticks. The max keeps a limit of zero from dividing by zero.
        m_allowed = m_limits.ticksPerRow + m_fileBytes / std::max<qint64>(1, m_limits.fileBytesPerTick);
    }
    bool exceeded() const { return m_exceeded; }

private:
    static int tick(void *self)
    {
        auto *b = static_cast<WorkBound *>(self);
        // The flag is never cleared: later statements on this connection end at their next tick
        // too, and exceeded() can still tell the caller why. The non-zero return is what makes
        // SQLite interrupt the statement.
        if (++b->m_ticks > b->m_allowed)
            b->m_exceeded = true;
        return b->m_exceeded ? 1 : 0;
    }

    sqlite3 *m_db;
    AuditReadLimits m_limits;
    qint64 m_fileBytes;
    qint64 m_allowed = 0;
    qint64 m_ticks = 0;
    bool m_exceeded = false;
};

// Null when the driver hands out something other than a sqlite3 pointer; the stream then refuses
// the file, as its limits and column checks need the handle.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.data());
}

// Whether the file holds what the program writes: a plain table "users" (not a view, not a
// virtual table) with the record's columns, each read as stored. A view or a computed column
// would run the file's own SQL on every read, a default would give every older record a text the
// file holds once, a collation or trigger is the file's own code; the program writes none of them.
bool isAuditSchema(QSqlDatabase &db, sqlite3 *handle)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master")))
        return false;
    int tables = 0;
    while (q.next()) {
        const QString type = q.value(0).toString();
        const QString name = q.value(1).toString();
        // SQLite makes indexes of its own for UNIQUE and primary keys, named sqlite_ and with no
        // SQL stored. The test below lets those pass and refuses an index that has SQL text.
        const bool internal = name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
        if (name.compare(QLatin1String("users"), Qt::CaseInsensitive) == 0) {
            // A virtual table is listed with type "table" as well; its text, CREATE VIRTUAL TABLE,
            // tells it apart.
            if (type != QLatin1String("table") ||
                !q.value(2).toString().trimmed().startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
                return false;
            ++tables;
        } else if (type == QLatin1String("view") || type == QLatin1String("trigger") ||
                   (type == QLatin1String("index") && !(internal && q.value(2).isNull()))) {
            return false;
        }
    }
    if (tables != 1)
        return false;
    // Unlike table_info, table_xinfo also lists hidden and generated columns, with a non-zero
    // "hidden" value.
    if (!q.exec(QStringLiteral("PRAGMA table_xinfo(users)")))
        return false;
    QSet<QString> columns;
    while (q.next()) {
        if (q.value(QStringLiteral("hidden")).toInt() != 0 || !q.value(QStringLiteral("dflt_value")).isNull())
            return false;
        const QString column = q.value(QStringLiteral("name")).toString();
        const char *collation = nullptr;
        if (sqlite3_table_column_metadata(handle, "main", "users", column.toUtf8().constData(), nullptr, &collation,
                                          nullptr, nullptr, nullptr) != SQLITE_OK ||
            !collation || qstricmp(collation, "BINARY") != 0)
            return false;
        columns.insert(column.toLower());
    }
    // A column of that name would stand for the record's own key, by which a view finds it again.
    for (const char *c : {"rowid", "_rowid_", "oid"})
        if (columns.contains(QLatin1String(c)))
            return false;
    for (const char *c : {"id", "logdate", "loguser", "logsn", "logentry"})
        if (!columns.contains(QLatin1String(c)))
            return false;
    return true;
}

// What reading every record would give, counted before the sort gathers them: false when it
// passes `bound` bytes or the read fails. The records are streamed, never held.
bool recordsWithin(sqlite3 *handle, qint64 bound, WorkBound &work)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT LogDate, LogUser, logSN, LogEntry FROM users", -1, &st, nullptr) != SQLITE_OK)
        return false;
    qint64 bytes = 0;
    int rc = SQLITE_ROW;
    // The total is tested before the step, so passing the bound leaves rc at SQLITE_ROW and the
    // function returns false. An interrupted or failed step gives another code and fails too;
    // success needs SQLITE_DONE within the bound.
    while (bytes <= bound && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < 4; ++c)
            bytes += sqlite3_column_bytes(st, c);
        work.rowDelivered();
    }
    sqlite3_finalize(st);
    return bytes <= bound && rc == SQLITE_DONE;
}

} // namespace

bool ReadAuditRows(const QString &path, const std::function<bool(const AuditRow &)> &row, QString *error)
{
    DurableQueue::flushAll(); // the entries handed to the writer are read with the rest
    return ReadAuditRows(path, row, AuditReadLimits{}, error);
}

bool ReadAuditRows(const QString &path, const std::function<bool(const AuditRow &)> &row,
                   const AuditReadLimits &limits, QString *error)
{
    AuditRowStream stream(path, limits);
    // A true from next() only means that more rows may follow, so the loop asks again. A stop by
    // the callback ends the loop too and still counts as success.
    while (stream.next(std::numeric_limits<int>::max(), row)) {
    }
    if (!stream.ok() && error)
        *error = stream.problem();
    return stream.ok();
}

// What one read holds. ok turns true once the sorted query has started, and false again if a later
// row fails. over means that the connection was given back or never made; query and bound may be
// used only while it is false.
struct AuditRowStream::State {
    QString path;
    QString name = auditReaderConnection();
    std::optional<QSqlDatabase> db;
    std::unique_ptr<WorkBound> bound;
    std::optional<QSqlQuery> query;
    bool snapshot = false;
    qint64 bytes = 0;
    qint64 byteBound = 0;
    bool ok = false;
    bool over = false;
    QString problem;

    // Gives the file back: the statement, the snapshot, the connection.
    void close()
    {
        // next() closes at the end of the rows and the destructor calls again, so a second call
        // must do nothing.
        if (over)
            return;
        over = true;
        if (query)
            query->finish();
        query.reset();
        if (db) {
            if (snapshot)
                db->rollback();
            bound.reset();
            db->close();
            db.reset();
        }
        // Qt wants no QSqlDatabase object of a connection left when it is removed, hence the
        // resets above. Without the removal each read would leave a name in the registry.
        QSqlDatabase::removeDatabase(name);
    }
};

// Either leaves a sorted query ready for next(), with ok true, or closes everything and leaves the
// reason in problem. The order of the checks matters: the schema comes first, so that the count
// reads a plain table and not a view's SQL, and the count comes before the sort, so that the sort
// never gathers more than the bound.
AuditRowStream::AuditRowStream(const QString &path, const AuditReadLimits &limits) : m_s(std::make_unique<State>())
{
    State &s = *m_s;
    s.path = path;
    // QSQLITE would make a missing file; a folder or a device is no audit file either.
    if (!QFileInfo::exists(path)) {
        s.problem = QStringLiteral("%1 does not exist.").arg(path);
        // No connection is registered yet, so over is set by hand instead of through close().
        s.over = true;
        return;
    }
    if (!QFileInfo(path).isFile()) {
        s.problem = AuditFileInvalidText(path);
        s.over = true;
        return;
    }
    s.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), s.name);
    QSqlDatabase &db = *s.db;
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        s.problem = QStringLiteral("%1 cannot be read.").arg(path);
        s.close();
        return;
    }
    sqlite3 *handle = sqliteHandle(db);
    const qint64 fileBytes = QFileInfo(path).size();
    // A file of 100,000 bytes may give back 4 * 100,000 + 65,536 = 465,536 bytes of fields.
    s.byteBound = AuditReadLimits::byteBound(fileBytes);
    s.bound = std::make_unique<WorkBound>(handle, limits, fileBytes);
    WorkBound &bound = *s.bound;
    if (handle) // no field, nor a sorted record, larger than the file
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(fileBytes, 4096, 1 << 30)));
    // One snapshot for the count and the read.
    s.snapshot = handle && db.transaction();
    if (!handle) {
        s.problem = QStringLiteral("%1 cannot be read.").arg(path);
    } else if (!isAuditSchema(db, handle)) {
        // The bound is asked first: a statement it interrupted fails the check just as a wrong
        // schema does, and the operator should be told which it was.
        s.problem = bound.exceeded() ? AuditReadEndedText(path) : AuditFileInvalidText(path);
    } else if (!recordsWithin(handle, s.byteBound, bound)) {
        s.problem = bound.exceeded() ? AuditReadEndedText(path) : AuditFileInvalidText(path);
    } else {
        // Counting the rows left only the fixed allowance per row; the sort needs the share for
        // the file's size again.
        bound.restart();
        s.query.emplace(db);
        s.query->setForwardOnly(true);
        // id settles the order of records with the same LogDate. rowid comes last, as column 4,
        // and fills AuditRow::rowid.
        if (s.query->exec(QStringLiteral("SELECT LogDate, LogUser, logSN, LogEntry, rowid FROM users ORDER BY LogDate, id"))) {
            s.ok = true;
            return;
        }
        s.problem = bound.exceeded() ? AuditReadEndedText(path) : AuditFileInvalidText(path);
    }
    s.close();
}

AuditRowStream::~AuditRowStream() { m_s->close(); }

// True says only that the asked number of rows was handed over: with 10 rows, next(5) gives true
// twice and false the third time. After false, ok() tells a finished or stopped read from a failed
// one.
bool AuditRowStream::next(int count, const std::function<bool(const AuditRow &)> &row)
{
    State &s = *m_s;
    if (s.over)
        return false;
    QSqlQuery &q = *s.query;
    WorkBound &bound = *s.bound;
    for (int n = 0; n < count; ++n) {
        if (!q.next()) {
            // A statement ended by the bound ends as if the rows had run out.
            if (bound.exceeded() || q.lastError().isValid()) {
                s.ok = false;
                s.problem = bound.exceeded() ? AuditReadEndedText(s.path) : AuditFileInvalidText(s.path);
            }
            s.close();
            return false;
        }
        const AuditRow r{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toLongLong()};
        // These sizes are UTF-16 units, which for the same text are never more than the UTF-8
        // bytes recordsWithin counted, so the same bound serves both.
        s.bytes += r.LogDate.size() + r.LogUser.size() + r.logSN.size() + r.LogEntry.size();
        if (s.bytes > s.byteBound) {
            s.ok = false;
            s.problem = bound.exceeded() ? AuditReadEndedText(s.path) : AuditFileInvalidText(s.path);
            s.close();
            return false;
        }
        if (!row(r)) {
            s.close();
            return false;
        }
        bound.rowDelivered();
    }
    return true;
}

bool AuditRowStream::ok() const { return m_s->ok; }
const QString &AuditRowStream::problem() const { return m_s->problem; }

// One connection with one prepared statement, used again for each record. st stays null unless
// open() succeeded. SQLite holds this object's address for tick, so it must not move while the
// connection is open.
struct AuditRowReader::Handle {
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    qint64 ticks = 0;
    bool tried = false;
    QString path;

    static int tick(void *self)
    {
        auto *h = static_cast<Handle *>(self);
        return ++h->ticks > AuditReadLimits{}.ticksPerRow ? 1 : 0;
    }
    bool open()
    {
        // Opening is tried once. Later calls only report whether the statement exists, so a failed
        // reader stays failed and does not pick up a file that has since come under the same name.
        if (std::exchange(tried, true))
            return st != nullptr;
        if (!QFileInfo(path).isFile() ||
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db, 2000);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(QFileInfo(path).size(), 4096, 1 << 30)));
        sqlite3_progress_handler(db, AuditReadLimits::InstructionsPerTick, &Handle::tick, this);
        ticks = 0;
        if (sqlite3_prepare_v2(db, "SELECT LogDate, LogUser, logSN, LogEntry FROM users WHERE rowid = ?", -1, &st,
                               nullptr) != SQLITE_OK)
            st = nullptr;
        return st != nullptr;
    }
};

AuditRowReader::AuditRowReader(const QString &path) : m_h(new Handle)
{
    m_h->path = path;
    DurableQueue::flushAll();
    m_h->open(); // now: the file read is the file listed, even if another takes its name meanwhile
}

// The statement must be finalized before sqlite3_close, which would otherwise refuse and leave the
// connection open. Both calls accept null, as after a failed open.
AuditRowReader::~AuditRowReader()
{
    sqlite3_finalize(m_h->st);
    sqlite3_close(m_h->db);
    delete m_h;
}

// Changes out only when it returns true. False covers a record that is gone, a file that did not
// open, a lock that outlasts the two-second wait and a read ended by the tick limit, which counts
// from zero for each record.
bool AuditRowReader::row(qint64 rowid, AuditRow &out)
{
    if (!m_h->open())
        return false;
    const auto text = [this](int column) {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_h->st, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_h->st, column)); // after the text: its size in UTF-8
    };
    m_h->ticks = 0;
    sqlite3_bind_int64(m_h->st, 1, rowid);
    const bool found = sqlite3_step(m_h->st) == SQLITE_ROW;
    if (found)
        out = AuditRow{text(0), text(1), text(2), text(3), rowid};
    sqlite3_reset(m_h->st); // ends the read: a writer is never held off between reads
    return found;
}

QString AuditFileInvalidText(const QString &path)
{
    return QStringLiteral("'%1' is not a valid audit trail log file.").arg(QFileInfo(path).fileName());
}

QString AuditReadEndedText(const QString &path)
{
    return QStringLiteral("%1 could not be read: reading it took far longer than any audit trail file needs, "
                          "and was ended.")
        .arg(path);
}

QString AuditDateText(const QString &stored, bool fourDigitYear)
{
    const QDateTime dt = QDateTime::fromString(stored.trimmed(), Qt::ISODate);
    if (!dt.isValid())
        return stored;
    return dt.toString(fourDigitYear ? QStringLiteral("MM/dd/yyyy hh:mm:ss") : QStringLiteral("MM/dd/yy hh:mm:ss"));
}

// Doubling the backslash keeps the escapes unambiguous: a stored TAB becomes \t, while a stored
// backslash followed by t becomes \\t. Control characters without a short form get two hex digits,
// so code 27 becomes \x1b.
QString EscapeAuditField(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar ch : field) {
        switch (ch.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        default:
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(uint(ch.unicode()), 2, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out;
}

QString FormatAuditRow(const AuditRow &row, bool narrowUser)
{
    // The date is escaped before it is parsed: escaping leaves a readable date as it is, and an
    // unreadable one comes back with its control characters already written out.
    return AuditDateText(EscapeAuditField(row.LogDate), true) + QLatin1Char('\t') + EscapeAuditField(row.LogUser) +
           QLatin1Char('\t') + (narrowUser ? QStringLiteral("\t") : QString()) + EscapeAuditField(row.logSN) +
           QStringLiteral("\t\t") + EscapeAuditField(row.LogEntry);
}

QString FormatAuditExportRow(const AuditRow &row)
{
    // With tab stops every 8 columns the user name starts at column 24, after a 17-character date.
    // A name of 5 letters then needs two tabs to reach column 40, where a name of 10 letters gets
    // with one.
    return AuditDateText(EscapeAuditField(row.LogDate), false) + QLatin1Char('\t') + EscapeAuditField(row.LogUser) +
           QLatin1Char('\t') + (row.LogUser.size() < 8 ? QStringLiteral("\t") : QString()) +
           EscapeAuditField(row.logSN) + QStringLiteral("\t\t") + EscapeAuditField(row.LogEntry);
}

QVector<AuditPrintLine> AuditPrintBody(const QStringList &records, const QString &title)
{
    QVector<AuditPrintLine> out;
    int page = 1;
    int onPage = 0;
    for (const QString &r : records) {
        out.push_back({r, false, false});
        ++onPage;
        // The title and the empty line are not counted in onPage, so a further page holds 82
        // records besides them. For example, 100 records give 79 lines, the title with "Page 2",
        // the empty line and 21 more records, 102 lines in all.
        const int room = page == 1 ? AuditPrintFirstPageLines : AuditPrintPageLines;
        if (onPage == room) {
            ++page;
            onPage = 0;
            out.push_back({title + QStringLiteral(" - Page ") + QString::number(page), true, true});
            out.push_back({QString(), false, false});
        }
    }
    return out;
}

// m_user is bound to the state reached through m_session, so m_session must stay declared before
// it.
AuditTrailActions::AuditTrailActions(UserSession user, Services &services, AuditLogger &audit)
    : m_session(user), m_user(m_session.state()), m_sv(services), m_audit(audit)
{
}

QString AuditTrailActions::currentFile() const
{
    // Worked out anew on each call, so a changed folder or file name counts from the next read. A
    // DataPath of /data and an empty AuditFile give /data/ATLog.atdb.
    QString dir = m_user.DataPath.isEmpty() ? dataPath() : m_user.DataPath;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + (m_user.AuditFile.isEmpty() ? QStringLiteral("ATLog.atdb") : m_user.AuditFile);
}

QString AuditTrailActions::chooseFileToOpen()
{
    const QString dir = m_user.DataPath.isEmpty() ? dataPath() : m_user.DataPath;
    const QString path =
        m_sv.dialogs.openFileName(QStringLiteral("Open"), dir, QStringLiteral("Log Files (*.atdb)"));
    if (path.isEmpty())
        return QString();
    // The user database is refused by its file name alone, in whatever folder and letter case.
    if (QFileInfo(path).fileName().compare(UserDatabase::fileName(), Qt::CaseInsensitive) == 0) {
        MsgBox(m_sv.dialogs, AuditFileInvalidText(UserDatabase::fileName().toLower()), int(Msg::OkOnly) | Msg::Information);
        return QString();
    }
    return path;
}

QString AuditTrailActions::ExportAuditTrail()
{
    const QString file = m_user.AuditFile.isEmpty() ? QStringLiteral("ATLog.atdb") : m_user.AuditFile;
    const qsizetype dot = file.indexOf(QLatin1Char('.'));
    const QString initial = documentsPath() + QLatin1Char('/') + (dot < 0 ? file + QLatin1Char('.') : file.left(dot + 1))
        + QStringLiteral("txt");
    QString path;
    for (;;) {
        path = m_sv.dialogs.saveFileName(QStringLiteral("Export"), initial, ExportFilter);
        if (path.isEmpty())
            return QString();
        if (!QFileInfo::exists(path))
            break;
        // Any answer but Yes goes back to the file dialog; cancelling that dialog is the way out.
        if (MsgBoxDestructive(m_sv.dialogs,
                   path + QStringLiteral(" already exists.") + QLatin1Char('\r') + QStringLiteral("Would you like to replace it?"),
                   int(Msg::YesNo) | Msg::Exclamation, QStringLiteral("Save Settings"))
            == Msg::Yes)
            break;
    }

    const auto fail = [this](const QString &problem) {
        MsgBox(m_sv.dialogs, problem, int(Msg::OkOnly) | Msg::Exclamation, QStringLiteral("Export"));
        return QString();
    };
    QStringList lines{AuditExportHeading};
    QString error;
    // The rows are all gathered before the target is written, so a failed read leaves a file that
    // was to be replaced as it was.
    if (!ReadAuditRows(
            currentFile(),
            [&lines](const AuditRow &r) {
                lines << FormatAuditExportRow(r);
                return true;
            },
            &error))
        return fail(QStringLiteral("The audit trail could not be read: ") + error);
    if (!WriteWholeFile(path, lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n", &error))
        return fail(QStringLiteral("Cannot write %1: %2").arg(path, error));
    // Recorded once the file is written: a No or a failure exported nothing.
    m_audit.AuditLog(AuditPathEntry(QStringLiteral("AT Log exported: "), path));
    return path;
}

void AuditTrailActions::reportUnreadable(const QString &path, const QString &problem)
{
    // A current file not made yet is no fault: the list shows its heading only.
    if (QFileInfo::exists(path))
        MsgBox(m_sv.dialogs, problem, int(Msg::OkOnly) | Msg::Exclamation);
}

void AuditTrailActions::chooseRegeneration(int ATRegen, bool pressed)
{
    static const char *entries[] = {"'AT log files never regenerated' selected.",
                                    "'AT log files generated monthly' selected.",
                                    "'AT log files generated yearly' selected."};
    // ATRegen is used as an index into the three entries, so its range is checked first; another
    // value records and saves nothing.
    if (ATRegen < 0 || ATRegen > 2)
        return;
    if (pressed)
        m_audit.AuditLog(QLatin1String(entries[ATRegen]));
    m_session.setAuditRegeneration(ATRegen);
    m_sv.settings.save(settingkey::ATRegen, QString::number(ATRegen));
    // Choice 0 goes back to the one fixed file name; choices 1 and 2 leave the name as it is here.
    if (ATRegen == 0)
        m_session.nameAuditFile(QStringLiteral("ATLog.atdb"));
}

void AuditTrailActions::createNewLog()
{
    m_audit.AuditLog(QStringLiteral("Manual AT Log generation selected."));
    m_audit.CreateAuditTrailFile();
}

void AuditTrailActions::eraseLog() { m_audit.ClearAuditTrail(); }

QString AuditTrailActions::currentFileLabel() const
{
    return QStringLiteral("Current audit trail file: \n") + m_user.AuditFile;
}

} // namespace kv
