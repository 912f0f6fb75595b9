// The audit trail on SQLite files: names, selection, rows, failures.
#include "link/audittrail.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"
#include "link/unittext.h"
#include "stateaccess.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Runs the audit trail on real SQLite files in the test environment's folder and reads the rows
// back over a separate connection. A test sets the serial number, user and regeneration choice in
// the program state, which the trail works from. Selection or creation then leaves a file name in
// AuditFile, and later entries go to that file; tests that set AuditFile themselves skip that
// step. The fake clock decides both the row dates and the dated file names. Failures are looked
// for in lastError and in the scripted dialogs.
struct AuditRig {
    // The members build on one another in this order: the settings path comes from env, the
    // services are made from the fakes above them, and the trail from the state and the services.
    TestEnv env;
    // The seconds matter: this time gives the date, minute and second forms 03_05_2024, 1412 and
    // 141207 in file names.
    FakeClock clock{toDateSerial(QDateTime(QDate(2024, 3, 5), QTime(14, 12, 7)))};
    FakeEventPump pump{clock};
    FakeSampleTimer timer;
    ScriptedDialogs dialogs{&clock};
    RecordingDesktop desktop;
    SettingsStore settings{env.path(QStringLiteral("settings.ini"))};
    Services services{clock, pump, timer, dialogs, desktop, settings};
    ProgramState state;
    AuditTrail trail{test::userSession(state), state.unit, services};

    QString dir() const { return trail.folder(); }
    QString file(const QString &name) const { return dir() + QLatin1Char('/') + name; }
    // Makes an empty file, or empties an existing one, since opening for writing alone truncates.
    // That is enough for selection, which is tested on names. The folder is made first because the
    // trail may not have created it yet.
    void touch(const QString &name) const
    {
        QDir().mkpath(dir());
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
    }
};

struct Row {
    QString date, user, sn, entry;
};

// Returns the rows in id order, so the tests can take the first as the oldest. A file that cannot
// be opened gives an empty list, not a failure, so a test expecting no rows should also check that
// the file is there.
std::vector<Row> rowsOf(const QString &path)
{
    std::vector<Row> rows;
    {
        // The connection and its query live in this inner block because Qt wants no object using a
        // connection when removeDatabase is called for it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_read"));
        db.setDatabaseName(path);
        // Read-only, so that looking at a missing file does not create it and reading cannot
        // change what is being checked.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT LogDate, LogUser, logSN, LogEntry FROM users ORDER BY id"));
            while (q.next())
                rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString()});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test_read"));
    return rows;
}

// The start of the entry a new file opens with. The program's version follows it, so most checks
// compare the start of the entry.
const QString kCreated = QStringLiteral("New Log File Created by Kelm Vantrel ver.");

} // namespace

TEST(AuditTrail, GeneralFileIsCreatedAndReceivesRows)
{
    AuditRig rig;
    // Declared before the selection so that it is in place when the new file's folder is synced.
    const DeviceSyncRecord syncs;
    rig.trail.SelectAuditTrailFile();
    EXPECT_EQ(rig.state.user.AuditFile, QStringLiteral("ATLog.atdb"));
    const QString path = rig.file(QStringLiteral("ATLog.atdb"));
    ASSERT_TRUE(QFileInfo::exists(path));
    // A power cut after the first entry finds the new file in its folder.
    EXPECT_TRUE(syncs.synced().contains(QDir::cleanPath(rig.dir()) + QLatin1Char('/')));
    // Masks out the owner's bits and expects nothing left: neither group nor others may read or
    // write the trail.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // Set after the file is made, which is why the creation row has no user and the next one has
    // operator1.
    test::writableUser(rig.state).CurrentUser = QStringLiteral("operator1");
    rig.trail.AuditLog(QStringLiteral("Comm 3 selected."));
    // The row is in the file when AuditLog returns.
    const auto rows = rowsOf(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].entry.startsWith(kCreated));
    EXPECT_TRUE(rows[0].user.isEmpty());
    EXPECT_EQ(rows[1].entry, QStringLiteral("Comm 3 selected."));
    EXPECT_EQ(rows[1].user, QStringLiteral("operator1"));
    EXPECT_EQ(rows[1].date, QStringLiteral("2024-03-05T14:12:07"));
    EXPECT_TRUE(rig.dialogs.records().empty());

    // A second selection keeps the file; nothing new is made.
    rig.trail.SelectAuditTrailFile();
    EXPECT_EQ(rig.state.user.AuditFile, QStringLiteral("ATLog.atdb"));
    // Counts the files too, as a second file under another name would not show in AuditFile alone.
    EXPECT_EQ(QDir(rig.dir()).entryList(QDir::Files).size(), 1);
}

TEST(AuditTrail, MonthlyAndYearlyChoicesStartANewFileAtTheTurn)
{
    struct Case {
        const char *name;
        int ATRegen;
        QDate later;
        int files; // after the second entry
    };
    // What counts is the calendar, not the time elapsed: 5 March to 1 April is under a month yet
    // starts a new file, while 5 March to 31 December stays within the year. The monthly choice
    // must compare the year as well, or March 2025 would pass for March 2024.
    const Case cases[] = {
        {"never", 0, QDate(2025, 1, 2), 1},
        {"monthly, same month", 1, QDate(2024, 3, 31), 1},
        {"monthly, next month", 1, QDate(2024, 4, 1), 2},
        {"monthly, same month a year on", 1, QDate(2025, 3, 5), 2},
        {"yearly, later month", 2, QDate(2024, 12, 31), 1},
        {"yearly, next year", 2, QDate(2025, 1, 1), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AuditRig rig;
        test::writableUnit(rig.state).UnitSN = QStringLiteral("3160527");
        test::writableUser(rig.state).ATRegen = c.ATRegen;
        rig.trail.SelectAuditTrailFile();
        const QString first = rig.state.user.AuditFile;
        rig.trail.AuditLog(QStringLiteral("before"));
        // Just after midnight on the later day, with no new selection in between, so AuditLog
        // itself has to notice the turn.
        rig.clock.setNow(toDateSerial(QDateTime(c.later, QTime(0, 0, 5))));
        rig.trail.AuditLog(QStringLiteral("after"));
        EXPECT_EQ(QDir(rig.dir()).entryList(QDir::Files).size(), c.files);
        // With one file the later entry is its last row. With two, the first file must end at the
        // earlier entry, so the change of file comes before the write.
        EXPECT_EQ(rowsOf(rig.file(first)).back().entry, c.files == 1 ? "after" : "before");
        if (c.files == 2) {
            const QString second = rig.state.user.AuditFile;
            // The serial number, a space and the date, for example 3160527 04_01_2024 before the
            // extension.
            EXPECT_EQ(second, QStringLiteral("3160527 ") + c.later.toString(QStringLiteral("MM_dd_yyyy")) + AuditExtension);
            const auto rows = rowsOf(rig.file(second));
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_TRUE(rows[0].entry.startsWith(kCreated));
            EXPECT_EQ(rows[1].entry, "after");
        }
    }
}

TEST(AuditTrail, NewFilesForAUnitNeverReplaceAnExistingOne)
{
    AuditRig rig;
    test::writableUnit(rig.state).UnitSN = QStringLiteral("0802286");
    rig.trail.SelectAuditTrailFile();
    EXPECT_EQ(rig.state.user.AuditFile, QStringLiteral("0802286.atdb"));
    auto rows = rowsOf(rig.file(QStringLiteral("0802286.atdb")));
    ASSERT_EQ(rows.size(), 1u);
    // The creation row carries neither user nor serial number, even though the unit's serial is
    // already set here.
    EXPECT_EQ(rows[0].entry, kCreated + QStringLiteral("100"));
    EXPECT_TRUE(rows[0].user.isEmpty());
    EXPECT_TRUE(rows[0].sn.isEmpty());

    test::writableUser(rig.state).CurrentUser = QStringLiteral("op");
    rig.trail.AuditLog(QStringLiteral("Connected to unit 0802286."));

    // The clock stands still, so each call finds the earlier names taken and falls back to a finer
    // one: the date, then the minute, then the second.
    const QStringList expected{QStringLiteral("0802286 03_05_2024.atdb"), QStringLiteral("0802286 03_05_2024 1412.atdb"),
                               QStringLiteral("0802286 03_05_2024 141207.atdb")};
    for (const QString &name : expected) {
        rig.trail.CreateAuditTrailFile();
        EXPECT_EQ(rig.state.user.AuditFile, name);
        // A single row, the creation entry, shows that the file is new and not an older one taken
        // over.
        EXPECT_EQ(rowsOf(rig.file(name)).size(), 1u) << name.toStdString();
    }
    // Same second again: every name is taken; nothing is replaced and the current file stays.
    rig.trail.CreateAuditTrailFile();
    EXPECT_EQ(rig.state.user.AuditFile, expected.last());
    // With the file name unchanged, this text is the sign that the fourth creation failed.
    EXPECT_FALSE(rig.trail.lastError().isEmpty());
    EXPECT_EQ(rowsOf(rig.file(QStringLiteral("0802286.atdb"))).size(), 2u) << "the first file keeps its rows";
    EXPECT_TRUE(rig.dialogs.records().empty()) << "creation fails silently";

    // The newest of them is chosen, the seconds form included.
    test::writableUser(rig.state).AuditFile.clear();
    // The names read as midnight, 14:12:00 and 14:12:07 of the same day, so the seconds form is
    // the latest.
    rig.trail.SelectAuditTrailFile();
    EXPECT_EQ(rig.state.user.AuditFile, expected.last());
}

TEST(AuditTrail, SelectionChoosesTheNewestNameOfTheUnitAndIgnoresStrays)
{
    struct Case {
        const char *name;
        QStringList files;
        QString chosen;
    };
    // A name counts when it is the serial alone or the serial, a space and a valid date with an
    // optional time. The strays break this one way each: a word for the date, a character before
    // the serial, month 13, a second extension, a longer serial and the time 2561. Names are
    // compared as dates, so February 2024 beats November 2023 although it sorts before it as text.
    const Case cases[] = {
        {"only the plain file", {QStringLiteral("0802286.atdb")}, QStringLiteral("0802286.atdb")},
        {"the latest date and time",
         {QStringLiteral("0802286.atdb"), QStringLiteral("0802286 03_05_2024.atdb"),
          QStringLiteral("0802286 03_05_2024 1412.atdb"), QStringLiteral("0802286 12_31_2023 2359.atdb")},
         QStringLiteral("0802286 03_05_2024 1412.atdb")},
        {"month order, not name order",
         {QStringLiteral("0802286 11_01_2023.atdb"), QStringLiteral("0802286 02_01_2024.atdb")},
         QStringLiteral("0802286 02_01_2024.atdb")},
        {"stray names ignored",
         {QStringLiteral("0802286.atdb"), QStringLiteral("0802286 backup.atdb"), QStringLiteral("x0802286 01_01_2030.atdb"),
          QStringLiteral("0802286 13_45_2030.atdb"), QStringLiteral("0802286 01_01_2030.atdb.bak"),
          QStringLiteral("08022861 01_01_2030.atdb"), QStringLiteral("0802286 01_01_2030 2561.atdb")},
         QStringLiteral("0802286.atdb")},
        {"other units and the general file ignored",
         {QStringLiteral("0802286 01_01_2020.atdb"), QStringLiteral("0802287 01_01_2030.atdb"), QStringLiteral("ATLog.atdb")},
         QStringLiteral("0802286 01_01_2020.atdb")},
    };
    for (const auto &c : cases) {
        AuditRig rig;
        test::writableUnit(rig.state).UnitSN = QStringLiteral("0802286");
        for (const QString &f : c.files)
            rig.touch(f);
        rig.trail.SelectAuditTrailFile();
        EXPECT_EQ(rig.state.user.AuditFile, c.chosen) << c.name;
        // The count matches the files laid out, so a usable file was chosen without making
        // another.
        EXPECT_EQ(QDir(rig.dir()).entryList(QDir::Files).size(), c.files.size()) << c.name << ": nothing created";
    }
}

TEST(AuditTrail, UnsafeSerialNumberNeverReachesAPath)
{
    // Separators, a blank and control characters are refused, and so is a plain number of eight
    // digits, where the seven digits used in other tests are accepted.
    for (const QString &sn : {QStringLiteral("../../x"), QStringLiteral("a/b"), QStringLiteral("12345678"),
                              QStringLiteral("ab cd"), QStringLiteral("\x01\x02")}) {
        AuditRig rig;
        test::writableUnit(rig.state).UnitSN = sn;
        EXPECT_EQ(rig.trail.auditBase(), QStringLiteral("ATLog"));
        rig.trail.SelectAuditTrailFile();
        EXPECT_EQ(rig.state.user.AuditFile, QStringLiteral("ATLog.atdb"));
        rig.trail.AuditLog(QStringLiteral("Connected."));
        const auto rows = rowsOf(rig.file(QStringLiteral("ATLog.atdb")));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].sn, CleanUnitText(sn)) << "kept as data, bound, not as a name";
        // Folders are counted as well as files, since a serial such as a/b used as a name could
        // leave a subfolder behind.
        EXPECT_EQ(QDir(rig.dir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }
}

TEST(AuditTrail, EntriesAreStoredVerbatim)
{
    AuditRig rig;
    rig.trail.SelectAuditTrailFile();
    // Holds quotes, a statement end and a comment mark that would break SQL put together as text,
    // and a degree sign to show that characters outside ASCII survive.
    const QString nasty = QStringLiteral("Set point '25'); DROP TABLE users; -- \"quoted\" \u00b0C");
    rig.trail.AuditLog(nasty);
    const auto rows = rowsOf(rig.trail.currentFilePath());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].entry, nasty);
}

// A unit's serial and the unit text inside an entry reach the file as one line each, capped.
TEST(AuditTrail, UnitTextInARecordIsOneLine)
{
    AuditRig rig;
    test::writableUnit(rig.state).UnitSN = QStringLiteral("A\r\nB=C;");
    rig.trail.SelectAuditTrailFile();
    rig.trail.AuditLog(QStringLiteral("Connected to unit A\r\nB=C;."));
    // 65536 characters after a prefix of 7, which must be cut to exactly AuditEntryCap.
    rig.trail.AuditLog(QStringLiteral("Fault: ") + QString(64 * 1024, QLatin1Char('X')));
    const auto rows = rowsOf(rig.trail.currentFilePath());
    ASSERT_EQ(rows.size(), 3u);
    // Carriage return and line feed together become one blank, not two. The equals sign and
    // semicolon stay.
    EXPECT_EQ(rows[1].sn, QStringLiteral("A B=C;"));
    EXPECT_EQ(rows[1].entry, QStringLiteral("Connected to unit A B=C;."));
    EXPECT_EQ(rows[2].entry.size(), AuditEntryCap);
}

TEST(AuditTrail, FailureShowsItsTextAndTheCallerGoesOn)
{
    AuditRig rig;
    // Called for the folder it creates; the open below would fail without it.
    rig.touch(QStringLiteral("broken.atdb"));
    QFile f(rig.file(QStringLiteral("broken.atdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z')); // not a database
    // Closed before the entry is logged, so the bytes are in the file when the trail opens it.
    f.close();
    // Named directly, because a selection would choose ATLog.atdb for a unit without a serial.
    test::writableUser(rig.state).AuditFile = QStringLiteral("broken.atdb");
    rig.trail.AuditLog(QStringLiteral("Communication with Tavik lost."));
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    const MessageBoxRequest box = rig.dialogs.messages().front();
    EXPECT_EQ(box.title, QStringLiteral("Audit Trail"));
    EXPECT_EQ(box.style, 48);
    EXPECT_FALSE(box.prompt.isEmpty());
    // The box shows the same text that lastError keeps, so the operator and the calling code learn
    // the same reason.
    EXPECT_EQ(box.prompt, rig.trail.lastError());
    EXPECT_EQ(QFileInfo(f.fileName()).size(), 4096) << "the file is left as it was";
}

TEST(AuditTrail, MissingCurrentFileIsMadeSoTheEntryIsKept)
{
    AuditRig rig;
    test::writableUser(rig.state).AuditFile = QStringLiteral("0802286.atdb");
    rig.trail.AuditLog(QStringLiteral("Unit started from Vantrel."));
    const auto rows = rowsOf(rig.file(QStringLiteral("0802286.atdb")));
    // One row, not two: a file made while logging gets no creation entry, unlike one made by
    // selection.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entry, QStringLiteral("Unit started from Vantrel."));
    EXPECT_TRUE(rig.dialogs.records().empty());
}

TEST(AuditTrail, ClearRemovesRowsAndKeepsTheFile)
{
    AuditRig rig;
    rig.trail.SelectAuditTrailFile();
    rig.trail.AuditLog(QStringLiteral("one"));
    rig.trail.AuditLog(QStringLiteral("two"));
    rig.trail.ClearAuditTrail();
    EXPECT_TRUE(rig.trail.lastError().isEmpty());
    // The creation entry goes with the others. An empty list would also come from an unreadable
    // file, so the entry logged next shows that the file still works.
    EXPECT_TRUE(rowsOf(rig.trail.currentFilePath()).empty());
    rig.trail.AuditLog(QStringLiteral("three"));
    EXPECT_EQ(rowsOf(rig.trail.currentFilePath()).size(), 1u);

    // A missing file is reported, not created.
    test::writableUser(rig.state).AuditFile = QStringLiteral("gone.atdb");
    rig.trail.ClearAuditTrail();
    EXPECT_FALSE(rig.trail.lastError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(rig.file(QStringLiteral("gone.atdb"))));
}

TEST(AuditFileDate, Suffixes)
{
    struct Case {
        QString suffix;
        QDateTime expected; // invalid: not a date suffix
    };
    // Digits in the right places are not enough: 30 February and 24:60 are refused. Month and day
    // need two digits, nothing may follow the time, and a date without a time means midnight.
    const Case cases[] = {
        {QStringLiteral("03_05_2024 1412"), QDateTime(QDate(2024, 3, 5), QTime(14, 12))},
        {QStringLiteral("12_31_2023"), QDateTime(QDate(2023, 12, 31), QTime(0, 0))},
        {QStringLiteral("03_05_2024 141207"), QDateTime(QDate(2024, 3, 5), QTime(14, 12, 7))},
        {QStringLiteral("02_30_2024"), QDateTime()},
        {QStringLiteral("03_05_2024 2460"), QDateTime()},
        {QStringLiteral("3_5_2024"), QDateTime()},
        {QStringLiteral("backup"), QDateTime()},
        {QStringLiteral("03_05_2024 1412 copy"), QDateTime()},
    };
    for (const auto &c : cases) {
        const auto d = AuditFileDate(c.suffix);
        if (c.expected.isValid()) {
            // An assertion that ends the test here, because the next line reads the optional's
            // value.
            ASSERT_TRUE(d.has_value()) << c.suffix.toStdString();
            EXPECT_EQ(*d, c.expected) << c.suffix.toStdString();
        } else {
            EXPECT_FALSE(d.has_value()) << c.suffix.toStdString();
        }
    }
}

TEST(AuditPathEntry, KeepsTheEndOfALongPath)
{
    const QString prefix = QStringLiteral("Log file closed: ");
    const QString shortPath = QStringLiteral("/home/op/run1.log");
    EXPECT_EQ(AuditPathEntry(prefix, shortPath), prefix + shortPath);

    // 138 characters, which with the prefix of 17 makes 155. The result keeps the prefix, a tilde
    // and the last 82 characters of the path, 100 in all, so the file's own name survives.
    const QString longPath = QStringLiteral("/home/op/") + QString(120, QLatin1Char('d')) + QStringLiteral("/run1.log");
    const QString e = AuditPathEntry(prefix, longPath);
    EXPECT_EQ(e.size(), 100);
    EXPECT_TRUE(e.startsWith(prefix + QLatin1Char('~')));
    EXPECT_TRUE(e.endsWith(QStringLiteral("/run1.log")));

    // 83 characters and the prefix of 17 make exactly 100, the longest entry left whole and
    // without a tilde.
    const QString exact = QString(100 - prefix.size(), QLatin1Char('p'));
    EXPECT_EQ(AuditPathEntry(prefix, exact), prefix + exact);
}

// After a log-out nobody can act: an act's entry then is refused (and traced), while what happens
// without anyone's act (the link lost, a log ended by the program) is still recorded.
TEST(AuditTrail, AnActAfterTheLogOutIsRefusedAnEventIsKept)
{
    AuditRig rig;
    rig.trail.SelectAuditTrailFile();
    const QString path = rig.file(QStringLiteral("ATLog.atdb"));
    UserState &user = test::writableUser(rig.state);
    struct Case {
        const char *name;
        int level;
        const char *userName;
        bool event;
        bool kept;
    };
    // An entry is refused when three things meet: the level is -1, the name is empty and it is not
    // an event. A log-out can still record itself while the name is held, and level 0 without a
    // name is the state before accounts exist.
    const Case cases[] = {
        {"an act of a user logged in", 3, "admin", false, true},
        {"a log-out's own entry, the name still held", -1, "admin", false, true},
        {"an act after the log-out", -1, "", false, false},
        {"an event after the log-out", -1, "", true, true},
        {"an act before any account exists", 0, "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        user.UserLevel = c.level;
        user.CurrentUser = QString::fromLatin1(c.userName);
        // All cases share one file, so the rows are counted afresh before each entry.
        const size_t before = rowsOf(path).size();
        const QString entry = QStringLiteral("Entry: ") + QString::fromLatin1(c.name);
        if (c.event)
            rig.trail.AuditEvent(entry);
        else
            rig.trail.AuditLog(entry);
        const auto rows = rowsOf(path);
        ASSERT_EQ(rows.size(), before + (c.kept ? 1 : 0));
        if (c.kept) {
            EXPECT_EQ(rows.back().entry, entry);
            // An event kept after the log-out has an empty user and is not put down to the last
            // one.
            EXPECT_EQ(rows.back().user, QString::fromLatin1(c.userName));
        }
    }
    EXPECT_TRUE(rig.dialogs.records().empty()) << "a refusal is no failure the operator is shown";
}
