#pragma once
// Reading an audit-trail file back: the rows in date order for the viewer, the text export and
// the printout, and the audit-file options of the Security page. A file chosen by the operator is
// only ever read, and only when it exists.
#include "link/usersession.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

namespace kv {

struct Services;
class AuditLogger;

struct AuditRow {
    QString LogDate; // ISO local time as stored
    QString LogUser, logSN, LogEntry;
    qint64 rowid = 0; // where the file keeps the record; AuditRowReader finds it again by this
};

inline const QString AuditViewerCaption = QStringLiteral(" - Audit Trail Log");
inline const QString AuditListHeading = QStringLiteral("Log Date\t\t\tUser\t\tSN\t\tLog Entry");
inline const QString AuditExportHeading = QStringLiteral("Log Date\t\tUser\t\tSN\t\tLog Entry");
inline constexpr int AuditPrintFirstPageLines = 79;
inline constexpr int AuditPrintPageLines = 82;

// How much work reading an audit file may take, counted in SQLite's own steps (never in time, so
// the machine's speed and load decide nothing). Before the first row the rows are sorted: that
// takes steps in proportion to the rows, and a file holds no more rows than its size allows, so
// the allowance grows with the file's size. Between two rows a fixed allowance holds.
struct AuditReadLimits {
    static constexpr int InstructionsPerTick = 1000; // SQLite's own steps between two looks
    qint64 ticksPerRow = 200000;
    qint64 fileBytesPerTick = 16; // a record takes some ten steps to sort, and more than 8 bytes
    // What a read may give, counted in the bytes of its fields: a stored field gives back no more
    // than its own bytes, save a number, whose text may be some three times its stored size.
    static constexpr qint64 BytesPerFileByte = 4;
    static constexpr qint64 BytesAllowance = 64 * 1024;
    static qint64 byteBound(qint64 fileBytes) { return BytesPerFileByte * fileBytes + BytesAllowance; }
};

// Calls `row` for each record of the file at `path`, ordered by date, until it returns false.
// False (reason in *error) when the file is missing, is no audit file (anything but a plain
// table "users" with the record's columns, read as stored: no default, computed column, collation,
// view or trigger), when its records would read back more bytes than AuditReadLimits::byteBound
// of its size, or cannot be read, or when reading it was ended by the limits; rows delivered
// before a failure stay delivered. The file is opened
// read-only.
bool ReadAuditRows(const QString &path, const std::function<bool(const AuditRow &)> &row, QString *error = nullptr);
bool ReadAuditRows(const QString &path, const std::function<bool(const AuditRow &)> &row,
                   const AuditReadLimits &limits, QString *error = nullptr);

// The same read a few rows at a time, for a reader that shows what it has between two turns of
// the event loop. The file stays open, in one snapshot, from the first row to the last.
class AuditRowStream {
public:
    AuditRowStream(const QString &path, const AuditReadLimits &limits = {});
    ~AuditRowStream();
    AuditRowStream(const AuditRowStream &) = delete;
    AuditRowStream &operator=(const AuditRowStream &) = delete;
    // Hands up to `count` further rows to `row`, which ends the read by returning false; false once
    // the read is over, and the file given back.
    bool next(int count, const std::function<bool(const AuditRow &)> &row);
    // Whether the rows were all read (once over), or else why not.
    bool ok() const;
    const QString &problem() const;

private:
    struct State;
    std::unique_ptr<State> m_s;
};

// Reads single records of an audit file by their rowid, as a view shows them: the file is opened
// read-only when the reader is made and stays open, holding no lock between reads. Each read is bounded as a row of
// ReadAuditRows is. A record gone since (the log erased) reads as nothing.
class AuditRowReader {
public:
    explicit AuditRowReader(const QString &path);
    ~AuditRowReader();
    AuditRowReader(const AuditRowReader &) = delete;
    AuditRowReader &operator=(const AuditRowReader &) = delete;

    bool row(qint64 rowid, AuditRow &out);

private:
    struct Handle;
    Handle *m_h;
};

// The operator's messages: a file that is no audit file, and one whose reading was ended.
QString AuditFileInvalidText(const QString &path);
QString AuditReadEndedText(const QString &path);

// One row of the viewer's list; `narrowUser` tells whether the user name is no wider than
// "abcdefghi" on the list, which earns it a second tab.
// A field as a record line carries it: its separators (TAB, CR, LF) and other control
// characters written as escapes ("\t", "\r", "\n", "\xNN", a backslash doubled), so a stored
// field can never end a line or start a column.
QString EscapeAuditField(const QString &field);
QString FormatAuditRow(const AuditRow &row, bool narrowUser);
// One line of the text export (no line end).
QString FormatAuditExportRow(const AuditRow &row);
// Date texts of the list ("MM/dd/yyyy hh:mm:ss") and of the export ("MM/dd/yy hh:mm:ss");
// a date that does not read is shown as stored.
QString AuditDateText(const QString &stored, bool fourDigitYear);

// The printed lines after the heading: records, with a page line and an empty line starting
// each further page (79 records on the first page, 82 on each further one).
struct AuditPrintLine {
    QString text;
    bool newPage = false; // a page break comes before this line
    bool centred = false;
};
QVector<AuditPrintLine> AuditPrintBody(const QStringList &records, const QString &title);

class AuditTrailActions {
public:
    AuditTrailActions(UserSession user, Services &services, AuditLogger &audit);

    QString currentFile() const; // DataPath + AuditFile

    // The "Open" dialog; the path to load, or empty (cancelled or refused with a message).
    QString chooseFileToOpen();
    // "Export" of the current file; the path written, or empty (cancelled, or refused with a message).
    QString ExportAuditTrail();

    // Tells the operator why the file at `path` was not read, unless it does not exist.
    void reportUnreadable(const QString &path, const QString &problem);

    // Audit-file options. `pressed`: the operator's mouse press (recorded); false when selected
    // by code.
    void chooseRegeneration(int ATRegen, bool pressed);
    void createNewLog();
    void eraseLog();
    QString currentFileLabel() const;

private:
    UserSession m_session;
    const UserState &m_user;
    Services &m_sv;
    AuditLogger &m_audit;
};

} // namespace kv
