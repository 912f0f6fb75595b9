/*
 * Checks how a unit's settings become one row of the user database, and how that database is
 * created and opened. Plain values are turned into text fields by BuildUnitSettingsRow, and
 * WriteUnitSettingsRow stores them in the first row whose user name is the unit's serial.
 * UnitSettingsWriter does the same from live program state, either directly or through SettingsIO.
 * The tests seed three rows, write, then read the table back as joined texts, so changes to
 * neighbouring rows show up too.
 */
#include "link/settingsio.h"
#include "platform/settingsstore.h"
#include "testenv.h"
#include "link/unitsettings.h"
#include "link/userdb.h"
#include "stateaccess.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// A user database with a person, the unit's row, and a second row of the same name that must
// never be touched.
void makeUsers(const QString &dataPath)
{
    UserDatabase db(dataPath, UserDatabase::Mode::CreateIfMissing);
    // A fatal assertion leaves only this helper, not the test that called it, so the test goes on
    // after a failed set-up.
    ASSERT_TRUE(db.isOpen()) << db.errorText().toStdString();
    QSqlQuery q(db.database());
    // Insertion order fixes the indexes used later: row 0 is alice, row 1 the unit's row, row 2
    // its duplicate.
    for (const char *name : {"alice", "0802286", "0802286"}) {
        q.prepare(QStringLiteral("INSERT INTO users (Username, AutoGenDay, AutoGenCounter, AutoGenTime, LogPath)"
                                 " VALUES (?, 3, 9, 'earlier', 'old/')"));
        q.addBindValue(QLatin1String(name));
        ASSERT_TRUE(q.exec());
    }
}

// All rows in table order, each as "column=value" texts of the fields the saver writes.
QStringList rows(const QString &dataPath)
{
    UserDatabase db(dataPath, UserDatabase::Mode::ExistingOnly);
    QStringList out;
    QSqlQuery q(db.database());
    q.exec(QStringLiteral("SELECT Username, graphproperties, displayvariables, AutoGenEnable, AutoGenDay,"
                          " AutoGenTime, AutoGenRollTime, AutoGenCounter, LogPath, logging FROM users ORDER BY id"));
    while (q.next()) {
        QStringList fields;
        // Fields follow the SELECT order with a bar between them, and a NULL column gives an empty
        // text. An untouched row therefore reads alice||||3|earlier||9|old/| with four columns
        // unset besides the seeded ones.
        for (int i = 0; i < q.record().count(); ++i)
            fields << q.value(i).toString();
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// The roll-over values are filled in whether or not autoGen is set, so a test can tell if the
// saver wrote or skipped them.
UnitSettingsRow sampleRow(bool autoGen)
{
    GraphScale scale;
    PollList poll;
    ShownTraces shown;
    shown.PVShown[0] = shown.PVShown[1] = shown.PVShown[5] = true;
    UnitLogState log;
    LogFileFacts files;
    files.AutoGenEnable = autoGen;
    log.AutoGenDay = 7;
    // Times are day numbers counted from 1899-12-30, with the time of day as the fraction: 0.5 is
    // stored as 1899-12-30T12:00:00.
    log.AutoGenTime = 0.5;
    log.AutoGenRollTime = 46088.5; // 2026-03-07 12:00
    log.AutoGenCounter = 2;
    files.FileName = QStringLiteral("/data/logs/run1.txt");
    files.filelog = true;
    return BuildUnitSettingsRow(scale, poll, shown, log, files);
}

} // namespace

TEST(UnitSettingsRow, FieldTexts)
{
    GraphScale scale;
    EXPECT_EQ(GraphPropertiesText(scale), QStringLiteral("80;10;1;100;0;10;1;20"));
    scale.TimeLine = 2;
    scale.TimeDivision = 0.25;
    scale.TempLower = -40.5;
    // The last two fields are sixty times the stored numbers: TimeDivision 0.25 gives 15 and
    // TimeLine 2 gives 120. TempLower goes into the second field unscaled.
    EXPECT_EQ(GraphPropertiesText(scale), QStringLiteral("80;-40.5;1;100;0;10;15;120"));

    PollList poll;
    ShownTraces shown;
    EXPECT_EQ(DisplayVariablesText(poll, shown), QString());
    shown.PVShown[0] = shown.PVShown[1] = shown.PVShown[5] = true;
    shown.PVShown[9] = true; // beyond PVCount: not a variable in use
    EXPECT_EQ(DisplayVariablesText(poll, shown), QStringLiteral("00;01;05;"));
    poll.PVCount = 21;
    shown.PVShown[21] = true;
    // The limit includes PVCount itself, so trace 21 is listed. Trace 9, flagged earlier, appears
    // now that it lies within the range.
    EXPECT_EQ(DisplayVariablesText(poll, shown), QStringLiteral("00;01;05;09;21;"));

    // The path keeps its final slash, and a name without any slash has an empty path.
    for (auto [name, path] : {std::pair{"/data/logs/run1.txt", "/data/logs/"}, {"run1.txt", ""}, {"", ""}, {"/x", "/"}})
        EXPECT_EQ(LogPathOf(QLatin1String(name)), QLatin1String(path)) << name;
}

TEST(UnitSettingsRow, UpdatesOnlyTheUnitsFirstRow)
{
    test::TestEnv env;
    const QString dp = env.path(QStringLiteral("data"));
    makeUsers(dp);

    ASSERT_TRUE(WriteUnitSettingsRow(dp, QStringLiteral("0802286"), sampleRow(false)));
    QStringList r = rows(dp);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0], QStringLiteral("alice||||3|earlier||9|old/|"));
    // Automatic generation off: the roll-over fields keep what they held.
    EXPECT_EQ(r[1], QStringLiteral("0802286|80;10;1;100;0;10;1;20|00;01;05;|0|3|earlier||9|/data/logs/|1"));
    EXPECT_EQ(r[2], QStringLiteral("0802286||||3|earlier||9|old/|"));

    // Writes over the row left by the first save: the day goes from 3 to 7, the counter from 9 to
    // 2, and both times appear in ISO form.
    ASSERT_TRUE(WriteUnitSettingsRow(dp, QStringLiteral("0802286"), sampleRow(true)));
    r = rows(dp);
    EXPECT_EQ(r[1], QStringLiteral("0802286|80;10;1;100;0;10;1;20|00;01;05;|1|7|1899-12-30T12:00:00|"
                                   "2026-03-07T12:00:00|2|/data/logs/|1"));
    EXPECT_EQ(r[2], QStringLiteral("0802286||||3|earlier||9|old/|"));
}

// Nothing is written, and no row is added, for a unit that has no row or whose serial is no
// plain name: such a serial reaches neither the SQL text nor a path.
TEST(UnitSettingsRow, WritesNothingWithoutASafeMatchingRow)
{
    test::TestEnv env;
    const QString dp = env.path(QStringLiteral("data"));
    makeUsers(dp);
    const QStringList before = rows(dp);
    // Besides an empty and an unknown serial, these cover quotes, a path, a trailing blank, one
    // digit too many and a wildcard. Near matches must fail as well, since the name has to match
    // exactly.
    for (const char *sn : {"", "0999999", "x' OR '1'='1", "../../x", "0802286 ", "08022860", "alice%"}) {
        EXPECT_FALSE(WriteUnitSettingsRow(dp, QLatin1String(sn), sampleRow(true))) << sn;
        EXPECT_EQ(rows(dp), before) << sn;
    }
}

TEST(UnitSettingsRow, MissingDatabaseIsNotCreated)
{
    test::TestEnv env;
    const QString dp = env.path(QStringLiteral("data"));
    EXPECT_FALSE(WriteUnitSettingsRow(dp, QStringLiteral("0802286"), sampleRow(false)));
    // Opening in a mode that creates the file would leave one behind here even though the write
    // reported failure.
    EXPECT_FALSE(QFile::exists(UserDatabase::filePathIn(dp)));
    EXPECT_FALSE(WriteUnitSettingsRow(QString(), QStringLiteral("0802286"), sampleRow(false)));
}

TEST(UserDatabase, CreatesAPrivateFileWithTheAccountAndUnitColumns)
{
    test::TestEnv env;
    const QString dp = env.path(QStringLiteral("data/kelm-vantrel"));
    {
        // The inner block closes this connection before the file's permissions are checked and the
        // database is opened again.
        UserDatabase db(dp, UserDatabase::Mode::CreateIfMissing);
        ASSERT_TRUE(db.isOpen()) << db.errorText().toStdString();
        const QSqlRecord rec = db.database().record(QStringLiteral("users"));
        for (const char *col : {"id", "firstname", "LastName", "Username", "Password", "PasswordDate", "Level", "Date",
                                "graphproperties", "displayvariables", "AutoGenEnable", "AutoGenDay", "AutoGenTime",
                                "AutoGenRollTime", "AutoGenCounter", "LogPath", "logging"})
            EXPECT_GE(rec.indexOf(QLatin1String(col)), 0) << col;
    }
    const QString file = UserDatabase::filePathIn(dp);
    // Qt reports the current user's rights in separate User bits, which are masked out. What
    // remains must be the owner's read and write, with nothing for group or others.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    UserDatabase again(dp, UserDatabase::Mode::ExistingOnly);
    EXPECT_TRUE(again.isOpen());
}

TEST(UserDatabase, FileThatIsNoDatabaseIsReportedNotUsed)
{
    test::TestEnv env;
    const QString dp = env.path(QStringLiteral("data"));
    ASSERT_TRUE(test::writeAll(UserDatabase::filePathIn(dp), QByteArray(4096, 'Z')));
    UserDatabase db(dp, UserDatabase::Mode::CreateIfMissing);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.errorText().isEmpty());
    // The file exists, so CreateIfMissing must not replace it: every byte is still there after the
    // failed open.
    EXPECT_EQ(test::readAll(UserDatabase::filePathIn(dp)), QByteArray(4096, 'Z'));
}

TEST(UnitSettingsRow, SavingSettingsRecordsTheConnectedUnit)
{
    test::TestEnv env;
    ProgramState state;
    test::writableUser(state).DataPath = env.path(QStringLiteral("data"));
    test::writableUnit(state).UnitSN = QStringLiteral("0802286");
    test::writableShown(state).PVShown[2] = true;
    // The row has to exist before saving, because the writer updates rows and does not add them.
    makeUsers(state.user.DataPath);
    UnitLogState log;
    LogFileFacts files;
    UnitSettingsWriter writer(state, log, files);
    SettingsStore store(env.path(QStringLiteral("s.ini")));
    MainWindowSettings main;
    SettingsIO io(store, state, main, &writer);
    ASSERT_TRUE(io.SaveSettings(QString()));
    // With no log open, the seeded path old/ is replaced by an empty one and logging becomes 0,
    // while the day, time and counter keep their seeded values because automatic generation is
    // off.
    EXPECT_EQ(rows(state.user.DataPath)[1], QStringLiteral("0802286|80;10;1;100;0;10;1;20|02;|0|3|earlier||9||0"));
}

// The writer holds the log files' own facts: a log started after it was built is in the row.
TEST(UnitSettingsRow, RecordsTheLogAsTheLogFilesHoldIt)
{
    test::TestEnv env;
    ProgramState state;
    test::writableUser(state).DataPath = env.path(QStringLiteral("data"));
    test::writableUnit(state).UnitSN = QStringLiteral("0802286");
    makeUsers(state.user.DataPath);
    UnitLogState log;
    LogFileFacts files;
    // The writer refers to log and files instead of copying them, so both must outlive it.
    UnitSettingsWriter writer(state, log, files);

    files.filelog = true;
    files.FileName = QStringLiteral("/data/logs/run1.txt");
    writer.SaveUnitSettings();
    EXPECT_EQ(rows(state.user.DataPath)[1], QStringLiteral("0802286|80;10;1;100;0;10;1;20||0|3|earlier||9|/data/logs/|1"));

    // FileName stays set; the check below looks only at the logging field, the last in the row.
    files.filelog = false;
    writer.SaveUnitSettings();
    EXPECT_TRUE(rows(state.user.DataPath)[1].endsWith(QStringLiteral("|0")));
}
