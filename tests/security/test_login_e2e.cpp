// The real program started at its login window against the simulator: no main window and no
// traffic before a login, three failures end it, a good login runs the start-up.
#include "operatorhands.h"
#include "person.h"
#include "wholeprogramrig.h"
#include "auditfile.h"

#include "security/auditlogwindow.h"
#include "security/login.h"
#include "security/loginwindow.h"
#include "security/passwordhash.h"
#include "platform/paths.h"
#include "security/securitypages.h"
#include "security/useraccounts.h"
#include "stateaccess.h"
#include "graph/livegraph.h"
#include "graph/screenmemory.h"
#include "logging/logfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <algorithm>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Keeps the rig, which owns the program, together with the login window a test types into. Tests
// build one on the stack and prepare the unit, settings and accounts through the rig before they
// call start().
struct LoginStart {
    ProgramRig rig;
    // A plain pointer filled by start(). It is not cleared when the program unloads the window, so
    // a test that goes on after that fetches the window again from forms().
    LoginWindow *login = nullptr;

    // Builds a Program on the rig's services with the login asked first, and succeeds only if the
    // login window is visible after one pass of events. Settings and accounts the start depends on
    // must be stored before the call. Calling it again after resetting rig.program stands for a
    // second start on the same data folder.
    bool start()
    {
        Program::Options o;
        // Exits and quits are only counted, so the test process lives on and can check them. Both
        // callbacks hold this, so the LoginStart must stay at its address while the program runs.
        o.exitNow = [this](int) { ++rig.exits; };
        o.quit = [this](int) { ++rig.quits; };
        o.loginFirst = true;
        // The new program is constructed before the assignment destroys one still held, so a test
        // that restarts resets rig.program first to keep the two from overlapping.
        rig.program = std::make_unique<Program>(rig.sv, o);
        if (!rig.program->start())
            return false;
        login = qobject_cast<LoginWindow *>(rig.program->forms().form(form::Login));
        // The window's own start-up runs once events do.
        rig.pump.pumpOnce();
        return login && login->isVisible();
    }
    // Makes one login attempt: fills both boxes and clicks cmdOK. click() runs directly connected
    // handlers before it returns, so callers check the outcome at once. login must not be null,
    // which holds after a successful start().
    void type(const QString &name, const QString &password)
    {
        login->txtUserName()->setText(name);
        login->txtPassword()->setText(password);
        login->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    }    // On a TCP unit, logged in as the administrator a first start makes.
    ::testing::AssertionResult startAsAdministrator()
    {
        // The simulated unit must be there before the program starts. A failure carries its reason
        // to the caller's ASSERT_TRUE.
        if (!rig.tcpUnit())
            return ::testing::AssertionFailure() << rig.sim->error().toStdString();
        if (!start())
            return ::testing::AssertionFailure() << "the login window did not come";
        type(DefaultAdminUser, DefaultAdminPassword);
        // Success says only that the name and password were typed, not that they were accepted; a
        // test that depends on the login checks the level or the window itself.
        return ::testing::AssertionSuccess();
    }
};

// Types three wrong passwords and follows the quit count: 0 after two attempts, 1 after the third,
// with the notice shown once. The simulator has received nothing by the end, so no link traffic
// came before a login.
TEST(LoginStartUp, ThreeFailuresEndTheProgramBeforeAnythingIsSent)
{
    LoginStart s;
    ASSERT_TRUE(s.rig.tcpUnit()) << s.rig.sim->error().toStdString();
    ASSERT_TRUE(s.start());
    EXPECT_FALSE(s.rig.program->window().isVisible());

    s.type(QStringLiteral("admin"), QStringLiteral("wrong1"));
    s.type(QStringLiteral("admin"), QStringLiteral("wrong2"));
    // Checked between the second and third attempt, so a limit that struck too early would fail
    // here rather than pass unseen.
    EXPECT_EQ(s.rig.quits, 0);
    s.type(QStringLiteral("admin"), QStringLiteral("wrong3"));
    EXPECT_EQ(s.rig.quits, 1);
    EXPECT_EQ(s.rig.dialogs.countMessages(LoginThirdFailureNotice), 1);
    EXPECT_FALSE(s.rig.program->window().isVisible());
    EXPECT_TRUE(s.rig.received().isEmpty());
}

TEST(LoginStartUp, DefaultAdministratorFromTheSettingsStartsTheMainWindow)
{
    LoginStart s;
    ASSERT_TRUE(s.rig.tcpUnit()) << s.rig.sim->error().toStdString();
    // Both settings are stored ahead of start(), because the first administrator is made during
    // the start when there is no user database yet.
    s.rig.store(QStringLiteral("DefaultAdminUser"), QStringLiteral("operator"));
    s.rig.store(QStringLiteral("DefaultAdminPassword"), QStringLiteral("demo2026"));
    ASSERT_TRUE(s.start());
    // The name is typed with a space on each side, yet CurrentUser and LastUser are expected below
    // as plain "operator".
    s.type(QStringLiteral(" operator "), QStringLiteral("demo2026"));

    Program &p = *s.rig.program;
    EXPECT_EQ(p.startUpOutcome(), StartUpOutcome::Completed);
    EXPECT_TRUE(p.window().isVisible());
    EXPECT_EQ(p.state().user.CurrentUser, "operator");
    EXPECT_EQ(p.state().user.UserLevel, 3);
    // Only the head of the traffic is compared, which leaves open what follows the link test. If
    // fewer commands arrived, mid() gives a shorter list and the comparison fails.
    EXPECT_EQ(s.rig.received().mid(0, LinkTestSequence.size()), LinkTestSequence);
    // The main window's start-up unloads the login window.
    s.rig.pump.pumpOnce();
    EXPECT_FALSE(p.forms().IsFormLoaded(form::Login));
    EXPECT_TRUE(p.window().isItemEnabled(menu::mnuFile));
    EXPECT_EQ(s.rig.settings.get(QStringLiteral("LastUser")), "operator");
    EXPECT_EQ(s.rig.quits, 0);
}

// Takes one program through login, log-out, four failed attempts and a second login. The login
// window is fetched anew through showForm() because the main window's start-up unloads the one
// that start() found.
TEST(LoginStartUp, LoggingOutWithdrawsTheMenusAndShowsTheLoginAgain)
{
    LoginStart s;
    ASSERT_TRUE(s.startAsAdministrator());
    Program &p = *s.rig.program;
    ASSERT_TRUE(p.window().isVisible());
    s.rig.pump.pumpOnce();

    auto *again = qobject_cast<LoginWindow *>(p.forms().showForm(form::Login));
    ASSERT_TRUE(again);
    s.rig.pump.pumpOnce();
    EXPECT_TRUE(again->cmdLogOut()->isVisible());
    again->cmdLogOut()->click();
    // A log-out leaves level -1, which differs from the 0 a fresh start has before any login.
    EXPECT_EQ(p.state().user.UserLevel, -1);
    EXPECT_FALSE(p.window().isItemEnabled(menu::mnuFile));
    EXPECT_EQ(s.rig.dialogs.countMessages(QStringLiteral("admin has logged out.")), 1);
    // Once the main window is open, failures do not end the program.
    for (int i = 0; i < 4; ++i) {
        // Four attempts go one past the three that end the program at start-up, so a failure count
        // still in force would show up as a quit.
        again->txtUserName()->setText(QStringLiteral("admin"));
        again->txtPassword()->setText(QStringLiteral("bad999"));
        again->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    }
    EXPECT_EQ(s.rig.quits, 0);
    // The same window takes the right password after the four failures: the level returns to 3,
    // the menu is enabled again and the window hides.
    again->txtUserName()->setText(DefaultAdminUser);
    again->txtPassword()->setText(DefaultAdminPassword);
    again->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    EXPECT_EQ(p.state().user.UserLevel, 3);
    EXPECT_TRUE(p.window().isItemEnabled(menu::mnuFile));
    EXPECT_FALSE(again->isVisible());
}

// Every row of the program's audit files as (user, entry), whichever file each went to.
std::vector<std::pair<QString, QString>> auditRows()
{
    // Reads the user column and the entry column of each file in two calls and pairs them by
    // position. Files come in name order, so the result is ordered by file and not by time across
    // files.
    std::vector<std::pair<QString, QString>> rows;
    const QDir dir(dataPath());
    for (const QString &f : dir.entryList({QStringLiteral("*.atdb")}, QDir::Files, QDir::Name)) {
        const QStringList users = AuditFileEntries(dir.filePath(f), QStringLiteral("LogUser"));
        const QStringList entries = AuditFileEntries(dir.filePath(f));
        // Should the two reads differ in length, the loop stops at the shorter list: 3 users and 2
        // entries give 2 rows, and no index runs past an end.
        for (qsizetype i = 0; i < std::min(users.size(), entries.size()); ++i)
            rows.emplace_back(users[i], entries[i]);
    }
    return rows;
}

// What reaches the audit files names whom it concerns: the login and the log-out the user who
// logged in and out, a failed attempt the name typed; the log-out leaves nobody named.
TEST(LoginStartUp, LoginsAndLogOutsAreAuditedUnderTheNamesTheyConcern)
{
    LoginStart s;
    ASSERT_TRUE(s.startAsAdministrator());
    Program &p = *s.rig.program;
    ASSERT_EQ(p.state().user.UserLevel, 3);
    s.rig.pump.pumpOnce();

    auto *again = qobject_cast<LoginWindow *>(p.forms().showForm(form::Login));
    ASSERT_TRUE(again);
    s.rig.pump.pumpOnce();
    again->cmdLogOut()->click();
    EXPECT_EQ(p.state().user.UserLevel, -1);
    EXPECT_TRUE(p.state().user.CurrentUser.isEmpty());
    // This test makes no account of that name, so the attempt fails on an unknown user. The entry
    // must carry the typed name although CurrentUser is empty at this moment.
    again->txtUserName()->setText(QStringLiteral("intruder"));
    again->txtPassword()->setText(QStringLiteral("bad999"));
    again->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    EXPECT_EQ(p.state().user.UserLevel, -1);

    const auto rows = auditRows();
    // Gathers the user of each row with exactly this entry text and keeps repeats. Comparing the
    // result with a list of one name therefore checks both who is named and that the entry was
    // written once.
    const auto usersOf = [&rows](const QString &entry) {
        QStringList users;
        for (const auto &[user, e] : rows)
            if (e == entry)
                users << user;
        return users;
    };
    EXPECT_EQ(usersOf(LoginSucceededEntry), QStringList{DefaultAdminUser});
    EXPECT_EQ(usersOf(QStringLiteral("Logged out.")), QStringList{DefaultAdminUser});
    EXPECT_EQ(usersOf(LoginFailedEntry), QStringList{QStringLiteral("intruder")});
}

// The advanced settings opened from the login window, before anybody logged in, act with an
// administrator's level and name nobody; a login afterwards gives the user's own level.
TEST(LoginStartUp, AdvancedSettingsBeforeAnyLoginActAsAnAdministrator)
{
    LoginStart s;
    ASSERT_TRUE(s.rig.tcpUnit()) << s.rig.sim->error().toStdString();
    {
        // The account goes in before the program starts, inside a scope that ends the accounts
        // object before the program opens the same database. CreateIfMissing is needed because no
        // program has run in this data folder yet.
        UserAccounts a(dataPath(), UserDatabase::Mode::CreateIfMissing);
        UserRecord r;
        r.Username = QStringLiteral("operator");
        r.Password = HashPassword(QStringLiteral("shift42"), 10);
        r.PasswordDate = s.rig.clock.now();
        r.Date = r.PasswordDate;
        r.Level = 1;
        ASSERT_TRUE(a.add(r));
    }
    ASSERT_TRUE(s.start());
    Program &p = *s.rig.program;
    ASSERT_EQ(p.state().user.UserLevel, 0);
    // Showing this form raises the level from 0 to 3 while CurrentUser stays empty. The account
    // made above has level 1, so the later login also shows that the borrowed 3 is replaced and
    // not kept as the higher value.
    QWidget *backdoor = p.forms().showForm(form::Backdoor);
    ASSERT_TRUE(backdoor);
    EXPECT_EQ(p.state().user.UserLevel, 3);
    EXPECT_TRUE(p.state().user.CurrentUser.isEmpty());
    hands::closeBox(backdoor);
    s.rig.pump.pumpOnce();
    // type() works on s.login, so the pointer is renewed to the login window that is loaded once
    // the form has closed.
    s.login = qobject_cast<LoginWindow *>(p.forms().form(form::Login));
    ASSERT_TRUE(s.login && s.login->isVisible());
    s.type(QStringLiteral("operator"), QStringLiteral("shift42"));
    EXPECT_EQ(p.state().user.UserLevel, 1);
    EXPECT_EQ(p.state().user.CurrentUser, "operator");
}

// A correct but expired password does not open the main window. It brings the notice and the
// security page with the name filled in, and the user has to log in again with the renewed
// password.
TEST(LoginStartUp, ExpiredAdministratorRenewsThePasswordBeforeTheMainWindow)
{
    LoginStart s;
    ASSERT_TRUE(s.rig.tcpUnit()) << s.rig.sim->error().toStdString();
    s.rig.store(QStringLiteral("PasswordExpiration"), QStringLiteral("30.5"));
    {
        UserAccounts a(dataPath(), UserDatabase::Mode::CreateIfMissing);
        UserRecord r;
        r.Username = QStringLiteral("chief");
        r.Password = HashPassword(QStringLiteral("old123"), 10);
        // The clock counts in days, as the 1.0 / 86400 used for a second elsewhere shows. A
        // password 40 days old is past the 30.5 set above by 9.5 days.
        r.PasswordDate = s.rig.clock.now() - 40;
        r.Date = r.PasswordDate;
        r.Level = 3;
        ASSERT_TRUE(a.add(r));
    }
    ASSERT_TRUE(s.start());
    s.type(QStringLiteral("chief"), QStringLiteral("old123"));
    Program &p = *s.rig.program;
    EXPECT_FALSE(p.window().isVisible());
    EXPECT_EQ(s.rig.dialogs.countMessages(PasswordExpiredNotice), 1);
    // The window releases itself once the password is renewed: held only through a QPointer.
    QPointer<QWidget> backdoor = p.forms().form(form::Backdoor);
    ASSERT_TRUE(backdoor);
    auto *page = backdoor->findChild<SecurityPage *>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->cmdContinue()->isVisible());
    EXPECT_EQ(page->findChild<QLineEdit *>(QStringLiteral("txtUserName"))->text(), "chief");

    page->txtPassword()->setText(QStringLiteral("new456"));
    page->cmdContinue()->click();
    s.rig.pump.pumpOnce();
    // Either the window has been deleted, which sets the QPointer to null, or it is merely hidden;
    // both count as gone. The null test has to come first.
    EXPECT_TRUE(!backdoor || !backdoor->isVisible());
    // Renewing the password logs nobody in by itself. The login window from start() is still the
    // one in use, since the main window has not opened and so has not unloaded it.
    s.type(QStringLiteral("chief"), QStringLiteral("new456"));
    EXPECT_TRUE(p.window().isVisible());
    EXPECT_EQ(p.state().user.CurrentUser, "chief");
}

// Removing the user database brings the first administrator back at the next start: the start
// records it in the general audit file, where no unit's file can hide it. A start that finds the
// database in place records nothing of the kind.
TEST(LoginStartUp, AMissingUserDatabaseIsRecordedWhenTheFirstAdministratorComesBack)
{
    LoginStart s; // its own data folder
    const QString general = QDir(dataPath()).filePath(QStringLiteral("ATLog.atdb"));
    const QString database = UserDatabase::filePathIn(dataPath());
    // Reads the file afresh on each call, so it sees what the latest start added. The count goes 1
    // after the first start, 1 after the second with the database in place, and 2 after the
    // database was removed.
    const auto made = [&] { return int(AuditFileEntries(general).count(UserDatabaseMadeEntry)); };
    ASSERT_TRUE(s.rig.tcpUnit()) << s.rig.sim->error().toStdString();
    // Fixes the starting point: with a database already there, the first start would have nothing
    // to record.
    ASSERT_FALSE(QFileInfo::exists(database));
    ASSERT_TRUE(s.start());
    EXPECT_EQ(made(), 1);

    s.rig.program.reset();
    ASSERT_TRUE(s.start());
    EXPECT_EQ(made(), 1);

    // The program goes first so that it no longer holds the database when the file is removed;
    // Windows, for one, usually refuses to delete an open file.
    s.rig.program.reset();
    ASSERT_TRUE(QFile::remove(database));
    ASSERT_TRUE(s.start());
    EXPECT_EQ(made(), 2);
    s.type(QStringLiteral("admin"), QStringLiteral("vantrel1"));
    EXPECT_TRUE(s.rig.program->window().isVisible());
}

// Adds an account through the page's own controls, reads it back from the database, and then looks
// for the matching entry in the audit viewer, so page, file and viewer are checked in one pass.
TEST(SecurityPages, SecurityMenuAddsAnAccountAndTheAuditViewerShowsIt)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    // Set before the form is shown. The slider then ends at 2, so the page offers no administrator
    // level for the new account.
    p.mainState().UsersLoading = true;
    QWidget *backdoor = p.forms().showForm(form::Backdoor);
    ASSERT_TRUE(backdoor);
    auto *page = backdoor->findChild<SecurityPage *>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QSlider *>(QStringLiteral("Slider1"))->maximum(), 2);

    page->findChild<QPushButton *>(QStringLiteral("cmdAdd"))->click();
    page->findChild<QLineEdit *>(QStringLiteral("txtFirstName"))->setText(QStringLiteral("Dana"));
    page->findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(QStringLiteral("dana"));
    page->txtPassword()->setText(QStringLiteral("dana2026"));
    page->findChild<QSlider *>(QStringLiteral("Slider1"))->setValue(2);
    page->findChild<QPushButton *>(QStringLiteral("cmdSubmit"))->click();
    // A separate UserAccounts reads the row back, so the checks concern what was stored and not
    // what the page still holds.
    const auto row = UserAccounts(dataPath()).findByName(QStringLiteral("dana"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Level, 2);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("dana2026"), row->Password));

    auto *viewer = qobject_cast<AuditLogWindow *>(p.forms().showForm(form::AuditLog));
    ASSERT_TRUE(viewer);
    const QAbstractItemModel *rows = viewer->lstATLog()->model();
    // The rows are waited for, up to 5 seconds, rather than read straight after the window is
    // shown. The newest entry is then expected in the last row.
    ASSERT_TRUE(rig.waitFor([&] { return rows->rowCount() > 1; }, 5.0));
    const QString last = rows->index(rows->rowCount() - 1, 0).data().toString();
    EXPECT_TRUE(last.endsWith(QStringLiteral("'dana' user account created."))) << last.toStdString();
    EXPECT_TRUE(viewer->windowTitle().endsWith(QStringLiteral(" - Audit Trail Log")));
}

// A file of the program's own shape whose entries were added later as a column with a megabyte
// default (3.2 MB on disk, a gigabyte read back): opened in the viewer while the unit is polled,
// it is refused with the viewer's message and the cycles go on.
TEST(SecurityPages, AnAuditFileGrownByAColumnDefaultIsRefusedWhileSamplingGoesOn)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    const QString path = rig.env.path(QStringLiteral("grown.atdb"));
    {
        // db and q live in this inner scope because Qt requires a connection to be out of use when
        // removeDatabase() is called; otherwise it warns and the remaining queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grown"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE users (id INTEGER PRIMARY KEY, LogDate TEXT, LogUser TEXT, logSN TEXT)")));
        // One transaction holds the 67,000 inserts. Without it SQLite would commit each row by
        // itself, which is far slower.
        db.transaction();
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO users (LogDate, LogUser, logSN) VALUES (?, 'a', 'a')")));
        for (int i = 0; i < 67000; ++i) {
            // The seconds wrap at 60 and are padded to two digits, so 5 gives "05" and 75 gives
            // "15", and the text stays a valid time.
            q.bindValue(0, QStringLiteral("2026-01-01T00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(q.exec());
        }
        db.commit();
        // SQLite does not rewrite existing rows for a column added with a default: the value is
        // kept once in the schema and supplied for each row on reading. 1 << 20 is 1,048,576
        // characters, so the file stays small while each row reads back as that much text.
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE users ADD COLUMN LogEntry TEXT DEFAULT '%1'").arg(QString(1 << 20, QLatin1Char('x')))));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("grown"));
    ASSERT_GT(QFileInfo(path).size(), 3 * 1000 * 1000);

    auto *viewer = qobject_cast<AuditLogWindow *>(p.forms().showForm(form::AuditLog));
    ASSERT_TRUE(viewer);
    // Counts the polls the simulator has received so far. The first count is taken before the file
    // is opened, the later ones after it was refused.
    const auto statusReads = [&] { return rig.received().count(QStringLiteral("?MM 000E")); };
    const qsizetype before = statusReads();
    // The name is queued before Ctrl+O is pressed, because the file dialog takes its answer from
    // the queue.
    rig.dialogs.queueFileName(path);
    hands::activate(viewer);
    person::key(viewer, Qt::Key_O, Qt::ControlModifier);
    person::delivered();
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(AuditFileInvalidText(path)) == 1; }, 10.0));
    // A single row shows that the 67,000 rows of the refused file did not reach the list.
    EXPECT_EQ(viewer->lstATLog()->model()->rowCount(), 1);
    // At least two more polls than before the opening must arrive within 2 * 2.0 + 4.0 = 8
    // seconds; polls received during the refusal count too.
    EXPECT_TRUE(rig.waitFor([&] { return statusReads() >= before + 2; }, 2 * 2.0 + 4.0)) << "sampling stopped";
}

// With these two settings stored, a correct login opens the main window but leaves the user logged
// out, with level -1 and the log-out message shown once. The login window that comes back is
// another object, and a login there holds.
TEST(LoginStartUp, OneCopyPerUnitLogsOutAfterStartAndTheNextLoginWorks)
{
    LoginStart s;
    ASSERT_TRUE(s.rig.tcpUnit()) << s.rig.sim->error().toStdString();
    s.rig.store("FindAllTaviks", "True");
    s.rig.store("LastUser", "admin");
    ASSERT_TRUE(s.start()); // a first copy does not take over the last user
    Program &p = *s.rig.program;
    EXPECT_FALSE(p.window().isVisible());
    s.type(DefaultAdminUser, DefaultAdminPassword);
    EXPECT_TRUE(p.window().isVisible());
    EXPECT_EQ(p.state().user.UserLevel, -1);
    EXPECT_EQ(s.rig.dialogs.countMessages(QStringLiteral("admin has logged out.")), 1);

    // The login window the log-out brought back is the one that answers now.
    s.rig.pump.pumpOnce();
    s.rig.pump.pumpOnce();
    auto *again = qobject_cast<LoginWindow *>(p.forms().form(form::Login));
    ASSERT_TRUE(again);
    // Only the addresses are compared. The old window may be unloaded by now, so s.login is not to
    // be used from here on.
    EXPECT_NE(again, s.login);
    again->txtUserName()->setText(DefaultAdminUser);
    again->txtPassword()->setText(DefaultAdminPassword);
    again->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    EXPECT_EQ(p.state().user.UserLevel, 3);
    EXPECT_FALSE(again->isVisible());
    // The window is hidden and not destroyed after this login, and its name box must be empty so
    // that the last name does not stand there when it is shown again.
    EXPECT_TRUE(again->txtUserName()->text().isEmpty());
}

// Sets two stored settings and an environment variable, which a person can change from outside,
// and expects them to open nothing: the login window stands, no user is named, no message appears
// and nothing is sent to the unit.
TEST(LoginStartUp, MarkersAPersonCanSetLogNobodyIn)
{
    LoginStart s;
    ASSERT_TRUE(s.rig.tcpUnit()) << s.rig.sim->error().toStdString();
    s.rig.store("FindAllTaviks", "True");
    s.rig.store("LastUser", "admin");
    qputenv(FurtherCopyVariable, "1");
    const bool started = s.start();
    // Removed straight after start() and ahead of the ASSERT, which leaves the test on failure and
    // would let the variable reach later tests in this process.
    qunsetenv(FurtherCopyVariable);
    ASSERT_TRUE(started);
    Program &p = *s.rig.program;
    EXPECT_FALSE(p.window().isVisible());
    EXPECT_TRUE(p.state().user.CurrentUser.isEmpty());
    EXPECT_TRUE(s.login->isVisible());
    EXPECT_TRUE(s.rig.dialogs.messages().empty());
    EXPECT_TRUE(s.rig.received().isEmpty());
}

// Displaying an option as selected must not act like choosing it. The audit file name is compared
// while the form is shown and again after it has closed.
TEST(SecurityPages, ShowingTheAuditFileOptionsKeepsTheUnitsFile)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    const QString unitFile = p.state().user.AuditFile;
    ASSERT_TRUE(unitFile.startsWith(p.state().unit.UnitSN)) << unitFile.toStdString();
    ASSERT_EQ(p.state().user.ATRegen, 0); // "Never", shown selected
    // With the stored key gone, a write made while the form is being shown would bring it back,
    // and the contains() check below would find it.
    rig.settings.remove(QStringLiteral("ATRegen"));

    QWidget *backdoor = p.forms().showForm(form::Backdoor);
    ASSERT_TRUE(backdoor);
    EXPECT_TRUE(backdoor->findChild<QRadioButton *>(QStringLiteral("optNever"))->isChecked());
    EXPECT_EQ(p.state().user.AuditFile, unitFile);
    EXPECT_FALSE(rig.settings.contains(QStringLiteral("ATRegen")));
    hands::closeBox(backdoor);
    EXPECT_EQ(p.state().user.AuditFile, unitFile);
}

TEST(LoginStartUp, IdleSessionLogsOutWithItsEntry)
{
    LoginStart s;
    ASSERT_TRUE(s.startAsAdministrator());
    Program &p = *s.rig.program;
    ASSERT_EQ(p.state().user.UserLevel, 3);
    test::writableUser(p.state()).SessionTime = 1.0 / 86400; // a second, as if chosen on the Security page
    // SessionExpires is a moment and not a length, so it is reckoned anew from the shortened
    // SessionTime; the log-out is then due one second from now.
    test::writableUser(p.state()).SessionExpires = s.rig.clock.now() + p.state().user.SessionTime;
    ASSERT_TRUE(s.rig.waitFor([&] { return p.state().user.UserLevel == -1; }, 10.0));
    EXPECT_EQ(s.rig.dialogs.countMessages(QStringLiteral("admin has logged out.")), 1);
    EXPECT_TRUE(p.state().user.CurrentUser.isEmpty());
}

} // namespace

namespace {

// A question answered only after the session has timed out acts for nobody: the log goes on, the
// screen data stays, and no entry is written without a user. The operator's Yes comes well after
// the session's second has run out.
TEST(SessionEnd, AQuestionStandingThroughTheTimeOutActsForNobody)
{
    // One key press that raises a question, with a piece of the question's text by which the test
    // recognises it.
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        const char *question;
    };
    const Case cases[] = {
        {"Clear All (Shift+Del)", Qt::Key_Delete, Qt::ShiftModifier, "clear all screen memory"},
        {"Close File (Ctrl+X)", Qt::Key_X, Qt::ControlModifier, "Are you sure you wish to quit logging?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own program and data folder, so the log-out and audit entries of the
        // first do not reach the second.
        LoginStart s;
        ASSERT_TRUE(s.startAsAdministrator());
        Program &p = *s.rig.program;
        ScreenMemory &mem = p.core().graph().screenMemory();
        // Two points must be there beforehand, or the later check that at least two remain would
        // prove nothing about the deletion.
        ASSERT_TRUE(s.rig.waitFor([&] { return mem.liveCount(0) >= 2; }, 15.0));
        const QString log = s.rig.env.path(QStringLiteral("held.txt"));
        ASSERT_TRUE(p.core().logs().LogToFile(log, QString()));
        const auto rowsBefore = auditRows();

        // The session is shortened only now, after the slower waits above; done earlier, it could
        // run out before the question is asked.
        test::writableUser(p.state()).SessionTime = 1.0 / 86400; // a second
        test::writableUser(p.state()).SessionExpires = s.rig.clock.now() + p.state().user.SessionTime;
        // The answer is delayed by 5000 milliseconds against a session of one second, so the
        // log-out falls while the box is still open.
        s.rig.dialogs.queueAnswer(Msg::Yes, 5000);
        hands::activate(&p.window());
        hands::key(&p.window(), c.key, c.mods);
        // The three waits follow the order the case needs: the question is up, then the session
        // ends, then the box closes with its late answer.
        ASSERT_TRUE(s.rig.waitFor([&] { return s.rig.dialogs.countMessages(QString::fromLatin1(c.question)) == 1; }, 5.0));
        ASSERT_TRUE(s.rig.waitFor([&] { return p.state().user.UserLevel == -1; }, 10.0));
        ASSERT_TRUE(s.rig.waitFor([&] { return s.rig.dialogs.openBoxes() == 0; }, 10.0));
        // The program has gone on past the answer: a cycle after it wrote its line, or the log ended.
        const qint64 size = QFileInfo(log).size();
        // Without this wait the checks below could pass merely because the program had not yet
        // acted on the answer. A stopped log ends the wait too, and the next check then reports
        // it.
        ASSERT_TRUE(s.rig.waitFor([&] { return !p.core().files().filelog || QFileInfo(log).size() > size; }, 10.0));

        EXPECT_TRUE(p.core().files().filelog) << "the log was ended";
        EXPECT_GE(mem.liveCount(0), 2) << "the screen data was deleted";
        auto rows = auditRows();
        // Takes each old row out of the new list once, by value and not by position, because rows
        // come file by file and new ones can stand between old ones. Removing one match per old
        // row keeps repeats: two equal rows before and three now leave one as new.
        for (const auto &old : rowsBefore)
            if (const auto it = std::find(rows.begin(), rows.end(), old); it != rows.end())
                rows.erase(it);
        for (const auto &[user, entry] : rows)
            EXPECT_FALSE(user.isEmpty()) << "written for nobody: " << entry.toStdString();
    }
}

} // namespace
