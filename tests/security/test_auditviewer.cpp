#include "operatorhands.h"
#include "security/auditlogwindow.h"
#include "security/auditprint.h"
#include "link/audittrail.h"
#include "security/auditviewer.h"
#include "nullhooks.h"
#include "platform/paths.h"
#include "securityrig.h"
#include "hostilefiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPrinter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include "pdftext.h"
#include "waits.h"
#include <gtest/gtest.h>
#include <limits>

using namespace kv;
using namespace kv::test;

namespace {

struct AuditFixture : ::testing::Test {
    SecurityRig rig;
    AuditTrailActions actions{rig.session, rig.sv, rig.audit};
    QString file;

    void SetUp() override
    {
        rig.user.AuditFile = QStringLiteral("3160527.atdb");
        file = actions.currentFile();
        ASSERT_TRUE(AuditTrail::createEmptyFile(file, nullptr));
    }
    void addRows(const QList<QStringList> &rows)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            db.transaction();
            QSqlQuery q(db);
            for (const QStringList &r : rows) {
                q.prepare(QStringLiteral("INSERT INTO users (LogDate, LogUser, logSN, LogEntry) VALUES (?, ?, ?, ?)"));
                for (const QString &v : r)
                    q.addBindValue(v);
                ASSERT_TRUE(q.exec());
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    }
};

TEST_F(AuditFixture, RowsComeInDateOrderAndMissingFilesAreNotMade)
{
    addRows({{"2026-03-02T10:00:00", "bob", "3160527", "second"}, {"2026-03-01T09:30:05", "al", "3160527", "first"}});
    QStringList entries;
    ASSERT_TRUE(ReadAuditRows(file, [&](const AuditRow &r) {
        entries << r.LogEntry;
        return true;
    }));
    EXPECT_EQ(entries, (QStringList{"first", "second"}));

    const QString missing = rig.env.path(QStringLiteral("data/none.atdb"));
    QString error;
    EXPECT_FALSE(ReadAuditRows(missing, [](const AuditRow &) { return true; }, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(AuditRowText, ListAndExportForms)
{
    const AuditRow shortUser{"2026-03-01T09:30:05", "al", "3160527", "Login successful."};
    const AuditRow longUser{"2026-03-01T09:30:05", "longname", "3160527", "x"};
    EXPECT_EQ(FormatAuditRow(shortUser, true), "03/01/2026 09:30:05\tal\t\t3160527\t\tLogin successful.");
    EXPECT_EQ(FormatAuditRow(shortUser, false), "03/01/2026 09:30:05\tal\t3160527\t\tLogin successful.");
    EXPECT_EQ(FormatAuditExportRow(shortUser), "03/01/26 09:30:05\tal\t\t3160527\t\tLogin successful.");
    EXPECT_EQ(FormatAuditExportRow(longUser), "03/01/26 09:30:05\tlongname\t3160527\t\tx"); // 8 characters: one tab
}

// A stored field (an older file, or one written by anything else) can neither end an exported
// line nor start a column: its separators come out escaped.
TEST(AuditRowText, FieldsCannotForgeLinesOrColumns)
{
    const AuditRow forged{"2026-03-01T09:30:05", "al\tx", "A\r\nB=C;", "Air SP: 1-->2\r\n03/01/26 09:30:06\tadmin\t\tforged\\"};
    const QString line = FormatAuditExportRow(forged);
    EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')));
    EXPECT_EQ(line.count(QLatin1Char('\t')), 5); // the row's own separators only
    EXPECT_EQ(line, "03/01/26 09:30:05\tal\\tx\t\tA\\r\\nB=C;\t\tAir SP: 1-->2\\r\\n03/01/26 09:30:06\\tadmin\\t\\tforged\\\\");
    EXPECT_FALSE(FormatAuditRow(forged, true).contains(QLatin1Char('\n')));
    EXPECT_EQ(EscapeAuditField(QStringLiteral("a\x01" "b")), QStringLiteral("a\\x01b"));
}

TEST(AuditPrint, SeventyNineRecordsFillTheFirstPage)
{
    QStringList records;
    for (int i = 0; i < 79; ++i)
        records << QString::number(i);
    auto body = AuditPrintBody(records, QStringLiteral("T"));
    ASSERT_EQ(body.size(), 81);
    EXPECT_TRUE(body[79].newPage);
    EXPECT_EQ(body[79].text, "T - Page 2");
    EXPECT_TRUE(body[80].text.isEmpty());
    for (int i = 0; i < 82; ++i)
        records << QString::number(i);
    body = AuditPrintBody(records, QStringLiteral("T"));
    EXPECT_EQ(body.last().text, QString());
    EXPECT_EQ(body[body.size() - 2].text, "T - Page 3");
}

TEST_F(AuditFixture, ExportWritesTheCurrentFileAndRecordsThePath)
{
    addRows({{"2026-03-01T09:30:05", "al", "3160527", "first"}});
    const QString existing = rig.env.path(QStringLiteral("taken.txt"));
    ASSERT_TRUE(writeAll(existing, "old"));
    QString longPath = rig.env.path(QStringLiteral("export"));
    while (longPath.size() < 84)
        longPath += QStringLiteral("x");
    longPath += QStringLiteral(".txt");

    rig.dialogs.queueFileName(existing);
    rig.dialogs.queueAnswer(Msg::No); // not replaced: the dialog again
    rig.dialogs.queueFileName(longPath);
    EXPECT_EQ(actions.ExportAuditTrail(), longPath);

    EXPECT_EQ(readAll(existing), "old");
    // Only the file written is recorded: No to "replace?" exported nothing.
    EXPECT_EQ(rig.audit.texts(), (QStringList{"AT Log exported: ~" + longPath.right(82)}));
    EXPECT_EQ(rig.audit.texts()[0].size(), 100);
    EXPECT_EQ(readAll(longPath), "Log Date\t\tUser\t\tSN\t\tLog Entry\r\n03/01/26 09:30:05\tal\t\t3160527\t\tfirst\r\n");
    const auto ask = rig.dialogs.messages().at(0);
    EXPECT_EQ(ask.prompt, existing + " already exists.\rWould you like to replace it?");
    EXPECT_EQ(ask.title, "Save Settings");
}

TEST_F(AuditFixture, ExportThatCannotBeMadeIsToldOnce)
{
    addRows({{"2026-03-01T09:30:05", "al", "3160527", "first"}});
    const QString folder = rig.env.path(QStringLiteral("a folder.txt"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The path chosen is a folder: nothing can be written there.
    rig.dialogs.queueFileName(folder);
    rig.dialogs.queueAnswer(Msg::Yes);
    EXPECT_TRUE(actions.ExportAuditTrail().isEmpty());
    ASSERT_EQ(rig.dialogs.messages().size(), 2u);
    EXPECT_TRUE(rig.dialogs.messages()[1].prompt.contains(folder)) << rig.dialogs.messages()[1].prompt.toStdString();

    // An audit file that cannot be read exports nothing, and says so.
    rig.dialogs.clear();
    ASSERT_TRUE(QFile::remove(file));
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("third.txt")));
    EXPECT_TRUE(actions.ExportAuditTrail().isEmpty());
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_FALSE(QFile::exists(rig.env.path(QStringLiteral("third.txt"))));
    EXPECT_TRUE(rig.audit.texts().isEmpty()) << "no export was made";
}

TEST_F(AuditFixture, OpenRefusesTheUserDatabase)
{
    rig.dialogs.queueFileName(rig.user.DataPath + QStringLiteral("/DATA1.sqlite"));
    EXPECT_TRUE(actions.chooseFileToOpen().isEmpty());
    EXPECT_EQ(rig.prompts(), QStringList{"'data1.sqlite' is not a valid audit trail log file."});
    rig.dialogs.queueFileName(file);
    EXPECT_EQ(actions.chooseFileToOpen(), file);
}

TEST_F(AuditFixture, RegenerationChoices)
{
    actions.chooseRegeneration(1, false); // selected by code: no entry
    EXPECT_TRUE(rig.audit.entries.empty());
    EXPECT_EQ(rig.settings.get(QStringLiteral("ATRegen")), "1");
    actions.chooseRegeneration(0, true);
    EXPECT_EQ(rig.audit.texts(), QStringList{"'AT log files never regenerated' selected."});
    EXPECT_EQ(rig.user.AuditFile, "ATLog.atdb");
    EXPECT_EQ(rig.user.ATRegen, 0);
    actions.createNewLog();
    EXPECT_EQ(rig.audit.texts().last(), "Manual AT Log generation selected.");
    EXPECT_EQ(rig.audit.created, 1);
}

TEST_F(AuditFixture, ViewerListsHeadingThenRowsAndSelectsTheEnd)
{
    AuditLogWindow w(actions, {});
    w.refresh();
    EXPECT_EQ(w.windowTitle(), file + " - Audit Trail Log");
    ASSERT_EQ(w.lstATLog()->model()->rowCount(), 1);
    EXPECT_EQ(w.lstATLog()->model()->index(0, 0).data().toString(), AuditListHeading);
    EXPECT_EQ(w.lstATLog()->currentIndex().row(), 0);

    QList<QStringList> rows;
    for (int i = 0; i < 2450; ++i)
        rows << QStringList{QStringLiteral("2026-03-01T09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')), "al", "1", "e"};
    addRows(rows);
    AuditLogWindow counted(actions, {});
    counted.refresh();
    // A long file is read on after the call, a share between two turns of the event loop.
    EXPECT_EQ(counted.lstATLog()->model()->rowCount(), 1);
    ASSERT_TRUE(waitFor([&] { return counted.lstATLog()->model()->rowCount() == 2451; }));
    EXPECT_EQ(counted.lstATLog()->currentIndex().row(), 2450);
}

// An audit file made by anything else: whatever it holds, reading it ends within its bound with
// the rows of a plain "users" table, or is refused with a message, and runs none of the file's
// own SQL (a view, a computed column), nor reads a text the file holds once into every record (a
// default). What the program never writes (a trigger, a collation, an index) is refused too.
TEST_F(AuditFixture, FilesThatAreNoAuditFilesAreRefusedWithinTheirBound)
{
    const auto made = [this](const QString &name, const QStringList &sql) {
        const QString path = rig.env.path(name);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hostile"));
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            for (const QString &statement : sql)
                EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("hostile"));
        return path;
    };
    const QString columns = QStringLiteral("id INTEGER PRIMARY KEY, LogDate TEXT, LogUser TEXT, logSN TEXT, LogEntry TEXT");
    const QString endless = QStringLiteral(
        "CREATE VIEW users AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
        "SELECT n AS id, '2026-01-01T00:00:00' AS LogDate, '' AS LogUser, '' AS logSN, '' AS LogEntry "
        "FROM r WHERE n < 0");
    struct Case {
        const char *what;
        QString path;
        bool rows; // read, with its one row
    };
    HostileFiles hostile(rig.env.path(QString()), 0);
    std::vector<Case> cases = {
        {"users is a view over an endless recursive query", made("view.atdb", {endless}), false},
        {"no users table", made("none.atdb", {"CREATE TABLE other (x)"}), false},
        {"users lacks the record's columns", made("columns.atdb", {"CREATE TABLE users (id INTEGER PRIMARY KEY, LogDate TEXT)"}), false},
        {"a computed column", made("computed.atdb", {"CREATE TABLE users (id INTEGER PRIMARY KEY, LogDate TEXT, LogUser TEXT, "
                                                     "logSN TEXT, LogEntry TEXT AS (hex(zeroblob(100000000))))"}), false},
        {"a virtual table", made("virtual.atdb", {"CREATE VIRTUAL TABLE users USING fts5(id, LogDate, LogUser, logSN, LogEntry)"}), false},
        {"a trigger that would insert without end",
         made("trigger.atdb", {"CREATE TABLE users (" + columns + ")",
                               "INSERT INTO users (LogDate, LogUser, logSN, LogEntry) VALUES ('2026-01-01T00:00:00', 'al', '1', 'e')",
                               "CREATE TRIGGER again AFTER INSERT ON users BEGIN INSERT INTO users (LogDate) VALUES (NEW.LogDate); END"}),
         false},
        {"a record column added later with a default",
         made("default.atdb", {"CREATE TABLE users (id INTEGER PRIMARY KEY, LogDate TEXT, LogUser TEXT, logSN TEXT)",
                               "INSERT INTO users (LogDate, LogUser, logSN) VALUES ('2026-01-01T00:00:00', 'al', '1')",
                               "ALTER TABLE users ADD COLUMN LogEntry TEXT DEFAULT 'e'"}),
         false},
        {"a column of its own with a default",
         made("extradefault.atdb", {"CREATE TABLE users (" + columns + ", extra TEXT DEFAULT 'x')"}), false},
        {"a collation of its own", made("collation.atdb", {"CREATE TABLE users (id INTEGER PRIMARY KEY, LogDate TEXT COLLATE NOCASE, "
                                                           "LogUser TEXT, logSN TEXT, LogEntry TEXT)"}), false},
        {"a view beside the table", made("sideview.atdb", {"CREATE TABLE users (" + columns + ")",
                                                           "CREATE VIEW v AS SELECT * FROM users"}), false},
        {"an index of its own", made("index.atdb", {"CREATE TABLE users (" + columns + ")",
                                                    "CREATE INDEX byuser ON users (lower(LogUser))"}), false},
        {"a table without the record's own key", made("norowid.atdb", {"CREATE TABLE users (" + columns + ") WITHOUT ROWID"}), false},
        {"a column standing for the record's own key",
         made("rowidcolumn.atdb", {"CREATE TABLE users (" + columns + ", RowID INTEGER)",
                                   "INSERT INTO users (LogDate, LogUser, logSN, LogEntry, RowID) VALUES ('2026-01-01T00:00:00', 'al', '1', 'e', 7)"}),
         false},
        {"not a database", rig.env.path(QStringLiteral("text.atdb")), false},
    };
    {
        QFile f(cases.back().path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SQLite format 3? no: a text file\n");
    }
    for (const HostileFile &h : hostile.files())
        if (!QFileInfo(h.path).isFile() || QFileInfo(h.path).isSymLink())
            cases.push_back({h.what, h.path, false});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int rows = 0;
        QString error;
        const bool ok = ReadAuditRows(c.path, [&rows](const AuditRow &) { return ++rows < 1000; }, &error);
        EXPECT_EQ(ok, c.rows) << error.toStdString();
        EXPECT_EQ(rows, c.rows ? 1 : 0);
        if (!c.rows)
            EXPECT_EQ(error, AuditFileInvalidText(c.path));

        // The viewer tells the operator once and shows the heading.
        rig.dialogs.clear();
        AuditLogWindow w(actions, {});
        w.LoadAuditTrail(c.path);
        EXPECT_EQ(w.lstATLog()->model()->rowCount(), c.rows ? 2 : 1);
        EXPECT_EQ(rig.prompts(), c.rows ? QStringList() : QStringList{AuditFileInvalidText(c.path)});
    }
    EXPECT_FALSE(hostile.fifoWaitedOn());
}

// Whatever a file of about the program's shape holds, the fields it gives back come to at most a
// few times its own size: a default stored once in the schema and read into every older record
// (the columns added by ALTER TABLE ... ADD COLUMN ... DEFAULT) is refused, not read.
TEST_F(AuditFixture, NoFileReadsBackMoreThanAFewTimesItsSize)
{
    const auto made = [this](const QString &name, int rows, const QString &missing, const QString &defaulted) {
        const QString path = rig.env.path(name);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grown"));
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QStringList columns{"LogDate", "LogUser", "logSN", "LogEntry"};
            columns.removeAll(missing);
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("CREATE TABLE users (id INTEGER PRIMARY KEY, " + columns.join(" TEXT, ") + " TEXT)"));
            db.transaction();
            EXPECT_TRUE(q.prepare("INSERT INTO users (" + columns.join(", ") + ") VALUES (" +
                                  QStringList(columns.size(), QStringLiteral("?")).join(", ") + ")"));
            for (int i = 0; i < rows; ++i) {
                for (int c = 0; c < columns.size(); ++c)
                    q.bindValue(c, c == 0 ? QStringLiteral("2026-01-01T00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')) : QStringLiteral("a"));
                EXPECT_TRUE(q.exec());
            }
            db.commit();
            EXPECT_TRUE(q.exec("ALTER TABLE users ADD COLUMN " + missing + " TEXT DEFAULT '" + defaulted + "'"))
                << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("grown"));
        return path;
    };
    const QString kb(4096, QLatin1Char('x'));
    const QString mb(1 << 20, QLatin1Char('x'));
    struct Case {
        const char *what;
        QString path;
    };
    const std::vector<Case> cases = {
        {"the entry added with a 4-KB default", made("entry.atdb", 2000, "LogEntry", kb)},
        {"the user added with a 4-KB default", made("user.atdb", 2000, "LogUser", kb)},
        {"the date added with a 4-KB default", made("date.atdb", 2000, "LogDate", "2026-01-01T00:00:00" + kb)},
        // The file: 3.2 MB that read back as every record with a megabyte.
        {"the entry added with a 1-MB default", made("megabyte.atdb", 67000, "LogEntry", mb)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 size = QFileInfo(c.path).size();
        qint64 bytes = 0;
        int rows = 0;
        QString error;
        const bool ok = ReadAuditRows(c.path, [&](const AuditRow &r) {
            bytes += r.LogDate.size() + r.LogUser.size() + r.logSN.size() + r.LogEntry.size();
            ++rows;
            return true;
        }, &error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(rows, 0);
        EXPECT_LE(bytes, AuditReadLimits::byteBound(size));
        EXPECT_EQ(error, AuditFileInvalidText(c.path));
    }

    // Through the viewer: the message, and the heading alone.
    rig.dialogs.clear();
    AuditLogWindow w(actions, {});
    w.LoadAuditTrail(cases.back().path);
    EXPECT_EQ(w.lstATLog()->model()->rowCount(), 1);
    EXPECT_EQ(rig.prompts(), QStringList{AuditFileInvalidText(cases.back().path)});
}

// The work of one read is bounded between rows: a statement that runs past the bound is ended and
// the operator told, with the rows delivered before it kept.
TEST_F(AuditFixture, AReadThatWorksPastItsBoundIsEndedAndTold)
{
    QList<QStringList> rows;
    for (int i = 0; i < 3000; ++i)
        rows << QStringList{QStringLiteral("2026-03-01T09:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                            "al", "1", "e"};
    addRows(rows);
    int delivered = 0;
    QString error;
    EXPECT_TRUE(ReadAuditRows(file, [&](const AuditRow &) { return ++delivered > 0; }, &error)) << error.toStdString();
    EXPECT_EQ(delivered, 3000);

    // Sorting the rows takes more than a few of SQLite's steps before the first row.
    AuditReadLimits tight;
    tight.ticksPerRow = 2;
    tight.fileBytesPerTick = std::numeric_limits<qint64>::max();
    delivered = 0;
    EXPECT_FALSE(ReadAuditRows(file, [&](const AuditRow &) { return ++delivered > 0; }, tight, &error));
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(error, AuditReadEndedText(file));
}

// A file of the program's own shape opens whatever its size and however slow the machine: the
// work its sort may take grows with the file, and is counted in SQLite's steps, not in time. The
// rows here are as dense as the shape allows (every field empty) and come in reverse date order,
// and a row's own allowance is far too small for the sort: the file's size pays for it.
TEST_F(AuditFixture, AFileOfTheProgramsOwnShapeOpensWhateverItsSize)
{
    constexpr int Rows = 200000;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dense"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        db.transaction();
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO users (id, LogDate, LogUser, logSN, LogEntry) VALUES (?, ?, '', '', '')")));
        for (int i = 0; i < Rows; ++i) {
            q.bindValue(0, i + 1);
            q.bindValue(1, i % 10 == 0 ? QString() : QString::number(Rows - i));
            ASSERT_TRUE(q.exec());
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dense"));

    AuditReadLimits small;
    small.ticksPerRow = 20;
    int delivered = 0;
    QString previous, error;
    bool ordered = true;
    EXPECT_TRUE(ReadAuditRows(file, [&](const AuditRow &r) {
        ordered = ordered && previous <= r.LogDate;
        previous = r.LogDate;
        return ++delivered > 0;
    }, small, &error)) << error.toStdString();
    EXPECT_EQ(delivered, Rows);
    EXPECT_TRUE(ordered);

    // The same file without the allowance of its size is ended: the bound is there.
    small.fileBytesPerTick = std::numeric_limits<qint64>::max();
    delivered = 0;
    EXPECT_FALSE(ReadAuditRows(file, [&](const AuditRow &) { return ++delivered > 0; }, small, &error));
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(error, AuditReadEndedText(file));
}

// The list holds where each record is and reads the rows it shows from the file: they come in date
// order with their fields, and between two reads the file is left free for the audit trail's own
// writes (a writer that does not wait is not refused).
TEST_F(AuditFixture, TheViewerReadsTheRowsItShowsAndLeavesTheFileFreeForWrites)
{
    QList<QStringList> rows;
    for (int i = 0; i < 300; ++i) // written newest first
        rows << QStringList{QStringLiteral("2026-03-01T09:%1:%2").arg((299 - i) / 60, 2, 10, QLatin1Char('0')).arg((299 - i) % 60, 2, 10, QLatin1Char('0')),
                            i % 2 ? "al" : "administrator", "3160527", QStringLiteral("entry %1").arg(299 - i)};
    addRows(rows);
    AuditLogWindow w(actions, {});
    w.refresh();
    const QAbstractItemModel *m = w.lstATLog()->model();
    ASSERT_EQ(m->rowCount(), 301);
    for (const int row : {1, 150, 299, 300, 2}) { // blocks read out of order, one read again
        SCOPED_TRACE(row);
        const AuditRow r{QStringLiteral("2026-03-01T09:%1:%2").arg((row - 1) / 60, 2, 10, QLatin1Char('0')).arg((row - 1) % 60, 2, 10, QLatin1Char('0')),
                         row % 2 ? "al" : "administrator", "3160527", QStringLiteral("entry %1").arg(row - 1)};
        EXPECT_EQ(m->index(row, 0).data().toString(), FormatAuditRow(r, r.LogUser == "al"));
        EXPECT_EQ(m->index(row, 0).data(Qt::UserRole + 1).toStringList(),
                  (QStringList{AuditDateText(r.LogDate, true), r.LogUser, r.logSN, r.LogEntry}));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO users (LogDate, LogUser, logSN, LogEntry) "
                                          "VALUES ('2026-03-01T10:00:00', 'al', '3160527', 'written while shown')")))
            << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    EXPECT_EQ(m->rowCount(), 301); // shown as it was read until refreshed
    w.refresh();
    ASSERT_EQ(m->rowCount(), 302);
    EXPECT_TRUE(m->index(301, 0).data().toString().endsWith(QStringLiteral("written while shown")));
}

TEST_F(AuditFixture, OpeningTheWindowAgainReadsTheCurrentFileAgain)
{
    AuditLogWindow w(actions, {});
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.lstATLog()->model()->rowCount(), 1);
    hands::closeBox(&w);
    addRows({{"2026-03-01T09:30:05", "al", "3160527", "later"}});
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.lstATLog()->model()->rowCount(), 2);
}

TEST_F(AuditFixture, PrintGoesToTheChosenPrinterAndIsRecorded)
{
    QList<QStringList> rows;
    for (int i = 0; i < 100; ++i)
        rows << QStringList{QStringLiteral("2026-03-01T10:%1:17").arg(i % 60, 2, 10, QLatin1Char('0')), "al", "1",
                            QStringLiteral("entry %1").arg(i)};
    addRows(rows);
    rig.user.CurrentUser = QStringLiteral("al");
    const QString pdf = rig.env.path(QStringLiteral("print.pdf"));
    AuditPrintHooks h;
    h.makePrinter = [&pdf] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        return p;
    };
    h = nullHooks(std::move(h));
    rig.dialogs.queueAnswer(Msg::Cancel);
    EXPECT_FALSE(PrintAuditTrail(rig.user, rig.sv, rig.audit, file, h));
    EXPECT_TRUE(rig.dialogs.messages().back().prompt.startsWith("Printing to "));
    EXPECT_FALSE(QFile::exists(pdf));

    EXPECT_TRUE(PrintAuditTrail(rig.user, rig.sv, rig.audit, file, h));
    EXPECT_EQ(rig.audit.texts(), QStringList{"Audit trail log sent to printer."});
    // Read back: the title, the header and the records, each with its seconds.
    const QString printed = pdfText(pdf);
    EXPECT_TRUE(printed.contains(QStringLiteral("Printed by al"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Log Entry"))) << printed.toStdString();
    for (int i : {0, 37, 99}) {
        EXPECT_TRUE(printed.contains(QStringLiteral("entry %1").arg(i))) << i;
        EXPECT_TRUE(printed.contains(QStringLiteral("10:%1:17").arg(i % 60, 2, 10, QLatin1Char('0')))) << i;
    }
}

} // namespace
