/*
 * Drives LoginController against a rig of settings, user database, audit log, dialogs and a clock,
 * with hooks and a view that merely record what the controller asks for. A typical test saves
 * settings and accounts, calls LogInUser, LogOut or windowStartUp, and then compares the shared
 * state, the audit entries and the recorded calls. Whether the main window is open decides much of
 * the outcome, since failures and expired passwords can end the program only before that. The
 * remaining tests cover the idle timer of SessionWatch, the password digests and the account store
 * beneath the login.
 */
#include "security/login.h"
#include "nullhooks.h"
#include "security/sessionwatch.h"
#include "securityrig.h"

#include <QFile>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Keeps what the controller last put in the boxes and counts the calls the tests ask about; the
// empty overrides are there because the interface needs them.
struct ViewLog : LoginView {
    QString name, password;
    int hidden = 0, focusPassword = 0;
    void setBoxes(const QString &n, const QString &p) override { name = n, password = p; }
    void focusUserName() override {}
    void focusPasswordSelected() override { ++focusPassword; }
    void hideLogin() override { ++hidden; }
    void setLogOutVisible(bool) override {}
    void setBusy(bool) override {}
};

struct LoginFixture : ::testing::Test {
    SecurityRig rig;
    ViewLog view;
    // Stands for the main window's state: the showMainWindow hook sets it and the mainWindowOpen
    // hook reports it, so after one successful login the controller behaves as it does in a
    // running program.
    bool mainOpen = false;
    QString handedOver; // the user a proven hand-over names
    int mainShows = 0, expiredOpened = 0;
    std::vector<int> ends, rights;
    std::vector<int> levelAtRights; // the level the state held when each level's rights were applied
    // Declared last so that it is destroyed first: it works with the rig, the view and hooks that
    // reach into this fixture.
    std::unique_ptr<LoginController> login;

    void SetUp() override
    {
        rig.addUser(QStringLiteral("anna"), QStringLiteral("secret1"), 1);
        rig.addUser(QStringLiteral("boss"), QStringLiteral("chief42"), 3);
        LoginHooks h;
        h.mainWindowOpen = [this] { return mainOpen; };
        h.showMainWindow = [this] {
            ++mainShows;
            mainOpen = true;
        };
        h.applyUserRights = [this](int level) {
            rights.push_back(level);
            // Pushed together with the level given, so equal indexes in the two vectors belong to
            // the same call.
            levelAtRights.push_back(rig.user.UserLevel);
        };
        h.openExpiredPassword = [this] { ++expiredOpened; };
        // Records the code and returns, so the test goes on after the program's supposed end and
        // can count how often it was asked for.
        h.endProgram = [this](int code) { ends.push_back(code); };
        h.handedOverUser = [this] { return handedOver; };
        login = std::make_unique<LoginController>(rig.session, rig.sv, rig.audit, nullHooks(h));
        login->setView(&view);
    }
};

TEST_F(LoginFixture, SuccessfulLoginOpensMainWindowAndAppliesTheLevel)
{
    // Session times are fractions of a day: 0.0104166667 * 1440 is 15 minutes, the distance
    // expected below between the clock and SessionExpires.
    rig.settings.save(QStringLiteral("SessionTime"), QStringLiteral("0.0104166667"));
    // The blanks around both texts must be dropped before the comparison, or neither the name nor
    // the password would match.
    login->LogInUser(QStringLiteral("  anna "), QStringLiteral(" secret1  "));
    EXPECT_EQ(rig.user.CurrentUser, "anna");
    EXPECT_EQ(rig.user.UserLevel, 1);
    EXPECT_EQ(mainShows, 1);
    EXPECT_EQ(view.hidden, 1);
    EXPECT_EQ(rights, std::vector<int>{1});
    EXPECT_EQ(rig.audit.texts(), QStringList{LoginSucceededEntry});
    EXPECT_EQ(rig.settings.get(QStringLiteral("LastUser")), "anna");
    EXPECT_NEAR(rig.user.SessionExpires - rig.clock.now(), 15.0 / 1440, 1e-6); // "Sessiontime" is the same key
    EXPECT_TRUE(ends.empty());
}

TEST_F(LoginFixture, EmptyOrBlankBoxesAskForBothAndDoNotCount)
{
    const QStringList names{"", "   ", "anna"};
    const QStringList passwords{"secret1", "secret1", "  "};
    // The pairs are an empty name, a blank name and a blank password; each stops before the
    // database is asked, so no attempt is counted and no audit entry written.
    for (int i = 0; i < names.size(); ++i)
        login->LogInUser(names[i], passwords[i]);
    EXPECT_EQ(rig.dialogs.countMessages(LoginRequiredNotice), 3);
    EXPECT_EQ(login->attempts(), 0);
    EXPECT_TRUE(rig.audit.entries.empty());
}

// Failures are counted across names: anna, nobody and anna again make three, so changing the name
// gives no further tries.
TEST_F(LoginFixture, ThirdFailureBeforeMainWindowEndsTheProgram)
{
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("wrong1"));
    login->LogInUser(QStringLiteral("nobody"), QStringLiteral("secret1")); // unknown name fails alike
    EXPECT_EQ(rig.dialogs.countMessages(LoginInvalidNotice), 2);
    EXPECT_TRUE(ends.empty());
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("Secret1")); // letter case counts
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(rig.dialogs.countMessages(LoginThirdFailureNotice), 1);
    // Each change of name first logs the previous name out: fail, out, fail, out, third.
    ASSERT_EQ(rig.audit.entries.size(), 5u);
    EXPECT_EQ(rig.audit.entries.back().entry, LoginThirdFailureEntry);
    EXPECT_EQ(rig.audit.entries.back().user, "anna");
    EXPECT_EQ(mainShows, 0);
}

TEST_F(LoginFixture, CorrectThirdAttemptLogsIn)
{
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("wrong1"));
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("wrong2"));
    EXPECT_EQ(rig.user.CurrentUser, "anna"); // a failed name is the current name
    EXPECT_EQ(rig.settings.get(QStringLiteral("LastUser")), "anna");
    // Each failure puts the focus back on the password with its text selected, ready to be typed
    // over.
    EXPECT_EQ(view.focusPassword, 2);
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("secret1"));
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(mainShows, 1);
    // The name stays the same throughout, so no log-out entry stands between the attempts, and the
    // success on the third try comes before the limit is applied.
    EXPECT_EQ(rig.audit.texts(), (QStringList{LoginFailedEntry, LoginFailedEntry, LoginSucceededEntry}));
}

TEST_F(LoginFixture, FailuresAreNotLimitedOnceTheMainWindowIsOpen)
{
    // This login opens the main window through the hook; without it the third of the failures
    // below would end the program.
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("secret1"));
    for (int i = 0; i < 5; ++i)
        login->LogInUser(QStringLiteral("anna"), QStringLiteral("nope12"));
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(rig.dialogs.countMessages(LoginInvalidNotice), 5);
    // A failure under the logged-in name leaves that user logged in.
    EXPECT_EQ(rig.user.UserLevel, 1);
}

TEST_F(LoginFixture, FailureUnderAnotherNameLogsThePresentUserOutFirst)
{
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("secret1"));
    // Drops the 1 from anna's own login, so that what remains comes from the failed attempt alone.
    rights.clear();
    login->LogInUser(QStringLiteral("boss"), QStringLiteral("bad999"));
    EXPECT_EQ(rig.user.UserLevel, -1);
    EXPECT_EQ(rights, std::vector<int>{-1});
    ASSERT_GE(rig.audit.entries.size(), 3u);
    // Entry 0 is anna's successful login. The log-out has to carry her name and come before the
    // failure, which is already recorded under boss.
    EXPECT_EQ(rig.audit.entries[1].entry, "Logged out.");
    EXPECT_EQ(rig.audit.entries[1].user, "anna");
    EXPECT_EQ(rig.audit.entries[2].entry, LoginFailedEntry);
    EXPECT_EQ(rig.audit.entries[2].user, "boss");
}

TEST_F(LoginFixture, EntriesAndLastUserNameTheAccountAsStoredWhateverCaseIsTyped)
{
    rig.addUser(QStringLiteral("bob"), QStringLiteral("bobpass12"), 2);
    struct Attempt {
        const char *name, *password, *entry;
    };
    // The order matters, as the attempts share one controller: from the second on, bob is already
    // the current user and a different spelling must not be taken for a change of user.
    const Attempt attempts[] = {
        {"BOB", "bobpass12", "Login successful."},
        {"Bob", "bobpass12", "Login successful."}, // the same account: nobody is logged out
        {"bOB", "BOBPASS12", "Login unsuccessful."}, // the password's case counts
        {" BOB ", " bobpass12 ", "Login successful."}, // blanks around either box are the box's, not the account's
    };
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(a.name);
        login->LogInUser(QString::fromLatin1(a.name), QString::fromLatin1(a.password));
        ASSERT_FALSE(rig.audit.entries.empty());
        EXPECT_EQ(rig.audit.entries.back().entry, a.entry);
        EXPECT_EQ(rig.audit.entries.back().user, "bob");
        EXPECT_EQ(rig.settings.get(QStringLiteral("LastUser")), "bob");
        EXPECT_EQ(rig.user.CurrentUser, "bob");
    }
    // Four spellings and one failure have gone by without a log-out, since names are compared as
    // accounts and not as typed text.
    EXPECT_FALSE(rig.audit.texts().contains(QStringLiteral("Logged out.")));
    EXPECT_EQ(rig.user.UserLevel, 2);
    // A name no account carries is recorded as typed.
    login->LogInUser(QStringLiteral("Nobody"), QStringLiteral("bobpass12"));
    EXPECT_EQ(rig.audit.entries.back().user, "Nobody");
}

TEST_F(LoginFixture, ExpiredPasswords)
{
    rig.settings.save(QStringLiteral("PasswordExpiration"), QStringLiteral("30.5"));
    // With 30.5 days allowed, a password set 31 days ago has expired by half a day.
    rig.addUser(QStringLiteral("old"), QStringLiteral("older1"), 2, rig.clock.now() - 31);
    rig.addUser(QStringLiteral("oldboss"), QStringLiteral("older2"), 3, rig.clock.now() - 31);
    // A date of 0 stands for a password with no recorded change, which is treated as expired and
    // not as valid without limit.
    rig.addUser(QStringLiteral("undated"), QStringLiteral("never1"), 3, 0);

    // An administrator goes to the account page instead of the main window.
    login->LogInUser(QStringLiteral("oldboss"), QStringLiteral("older2"));
    EXPECT_EQ(expiredOpened, 1);
    EXPECT_EQ(mainShows, 0);
    EXPECT_EQ(rig.dialogs.countMessages(PasswordExpiredNotice), 1);
    EXPECT_TRUE(rig.audit.texts().contains(LoginSucceededEntry));
    // A row never saved by the program has expired as well.
    login->LogInUser(QStringLiteral("undated"), QStringLiteral("never1"));
    EXPECT_EQ(expiredOpened, 2);

    // Anyone else before the main window: the notice, then the end.
    login->LogInUser(QStringLiteral("old"), QStringLiteral("older1"));
    EXPECT_EQ(rig.dialogs.countMessages(PasswordExpiredUserNotice), 1);
    // The two administrators before never opened the main window, so this level 2 user still meets
    // the rule for the time before it and the program ends.
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(LoginFixture, TheBuiltInFirstPasswordMustBeChangedAtFirstLogin)
{
    SecurityRig fresh; // a new data folder; no validity chosen for passwords
    UserAccounts(fresh.user.DataPath).ensureFirstAdministrator(fresh.settings, fresh.clock.now(), 10);
    LoginHooks h;
    h.openExpiredPassword = [this] { ++expiredOpened; };
    h.showMainWindow = [this] { ++mainShows; };
    LoginController first(fresh.session, fresh.sv, fresh.audit, nullHooks(h));
    first.LogInUser(DefaultAdminUser, DefaultAdminPassword);
    // No PasswordExpiration was saved for this rig, so the demand for a change comes from the
    // built-in password itself and not from its age.
    EXPECT_EQ(expiredOpened, 1);
    EXPECT_EQ(mainShows, 0);
    EXPECT_EQ(fresh.dialogs.countMessages(PasswordExpiredNotice), 1);
}

// setPassword stores the text as given, without making a digest, like a row edited by hand. Typing
// exactly that text still fails and counts as an attempt, but the notice asks for a reset instead
// of calling the login invalid.
TEST_F(LoginFixture, HandWrittenPasswordNeverLogsInAndAsksForAReset)
{
    {
        UserAccounts a(rig.user.DataPath);
        a.setPassword(a.findByName(QStringLiteral("anna"))->id, QStringLiteral("plain12"));
    }
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("plain12"));
    EXPECT_EQ(mainShows, 0);
    EXPECT_EQ(rig.dialogs.countMessages(PasswordNeedsResetNotice), 1);
    EXPECT_EQ(rig.audit.texts(), QStringList{LoginFailedEntry});
    EXPECT_EQ(login->attempts(), 1);
}

TEST_F(LoginFixture, WeakerDigestIsMadeAgainAtTheNextLogin)
{
    rig.sv.passwordIterations = 40; // the program's count, as far as this test is concerned
    const auto before = *UserAccounts(rig.user.DataPath).findByName(QStringLiteral("anna"));
    // Guards the test itself: if the rig's digest already met the count of 40, the checks below
    // would prove nothing.
    ASSERT_TRUE(NeedsRehash(before.Password, 40));
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("wrong12"));
    // A failed login must leave the digest alone. A new one can be made only from a password that
    // has just been verified, otherwise the wrong text would become the password.
    EXPECT_EQ(UserAccounts(rig.user.DataPath).findByName(QStringLiteral("anna"))->Password, before.Password);
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("secret1"));
    const auto after = *UserAccounts(rig.user.DataPath).findByName(QStringLiteral("anna"));
    EXPECT_FALSE(NeedsRehash(after.Password, 40));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("secret1"), after.Password));
    // Were the date renewed along with the digest, a user could go past the expiry without ever
    // choosing a new password.
    EXPECT_DOUBLE_EQ(after.PasswordDate, before.PasswordDate); // the password's age is its own
}

// The same kind of account ends the program when it logs in before the main window is open. Here
// anna has opened it, so the program goes on and the expired user is left at level -1, without
// rights.
TEST_F(LoginFixture, ExpiredUserAfterStartLosesAllRights)
{
    rig.settings.save(QStringLiteral("PasswordExpiration"), QStringLiteral("30.5"));
    rig.addUser(QStringLiteral("old"), QStringLiteral("older1"), 2, rig.clock.now() - 31);
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("secret1")); // not expired: 0 days old
    rights.clear();
    login->LogInUser(QStringLiteral("old"), QStringLiteral("older1"));
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(rig.user.UserLevel, -1);
    EXPECT_EQ(rights.back(), -1);
}

// The program applies the rights of the level it is given while the state already holds that
// level: a log-out's windows close while the level reads logged out, whichever way out it is.
TEST_F(LoginFixture, RightsAreAppliedOnceTheStateHoldsTheirLevel)
{
    rig.settings.save(QStringLiteral("PasswordExpiration"), QStringLiteral("30.5"));
    rig.addUser(QStringLiteral("old"), QStringLiteral("older1"), 2, rig.clock.now() - 31);
    // Three ways for anna to lose her rights: by her own log-out, by a wrong password under
    // another name, and by a right but expired password under another name.
    const std::pair<const char *, std::function<void()>> waysOut[] = {
        {"log-out", [this] { login->LogOut(); }},
        {"another name fails", [this] { login->LogInUser(QStringLiteral("boss"), QStringLiteral("bad999")); }},
        {"another name's password expired", [this] { login->LogInUser(QStringLiteral("old"), QStringLiteral("older1")); }},
    };
    for (const auto &[way, leave] : waysOut) {
        SCOPED_TRACE(way);
        // Starts every round from the same state, anna at level 1. Coming from another name this
        // login may apply -1 first, which is why only the last entry is checked.
        login->LogInUser(QStringLiteral("anna"), QStringLiteral("secret1"));
        ASSERT_EQ(rights.back(), 1);
        EXPECT_EQ(levelAtRights.back(), 1);
        rights.clear();
        levelAtRights.clear();
        leave();
        ASSERT_FALSE(rights.empty());
        // A way out may apply the rights more than once; the expected vector takes its length from
        // the result, so the number is free but each value must be -1.
        EXPECT_EQ(rights, std::vector<int>(rights.size(), -1));
        // A level applied before the state was updated would show here as a 1 beside a -1.
        EXPECT_EQ(levelAtRights, rights);
        EXPECT_EQ(rig.user.UserLevel, -1);
    }
}

TEST_F(LoginFixture, AutomaticLoginTakesOverOnlyTheHandedOverUser)
{
    // "LastUser" is written by any failed attempt: it names nobody to log in.
    rig.settings.save(QStringLiteral("FindAllTaviks"), QStringLiteral("True"));
    // boss is an existing administrator, so a controller that trusted this setting would have an
    // account to open. With no hand-over, start-up must pass without window, audit entry or
    // message.
    rig.settings.save(QStringLiteral("LastUser"), QStringLiteral("boss"));
    login->windowStartUp();
    EXPECT_EQ(mainShows, 0);
    EXPECT_TRUE(rig.audit.entries.empty());
    EXPECT_TRUE(rig.dialogs.messages().empty());

    // LastUser still says boss; the login as anna shows that the hand-over alone decides who comes
    // in.
    handedOver = QStringLiteral("anna");
    login->windowStartUp();
    EXPECT_EQ(mainShows, 1);
    EXPECT_EQ(rig.user.CurrentUser, "anna");
    EXPECT_EQ(rig.user.UserLevel, 1);
}

// The flag has to be on for a hand-over to be used. "True" in either case, "-1" and "1" switch it
// on; an empty text or "yes" leaves it off.
TEST_F(LoginFixture, OneInstancePerUnitReadsEveryFlagSpelling)
{
    const std::pair<const char *, bool> cases[] = {{"True", true},  {"true", true},   {"-1", true},
                                                   {"1", true},     {"False", false}, {"0", false},
                                                   {"", false},     {"yes", false}};
    handedOver = QStringLiteral("anna");
    for (const auto &[text, on] : cases) {
        SCOPED_TRACE(text);
        rig.settings.save(QStringLiteral("FindAllTaviks"), QString::fromLatin1(text));
        // Puts the window back to closed and the count to zero, so an earlier login can't pass for
        // this spelling's result. The current user is not reset, which is why the count is checked
        // and not the name.
        mainOpen = false;
        mainShows = 0;
        login->windowStartUp();
        EXPECT_EQ(mainShows, on ? 1 : 0);
    }
}

TEST_F(LoginFixture, HandOverOfAnUnknownOrHandWrittenAccountLogsNobodyIn)
{
    rig.settings.save(QStringLiteral("FindAllTaviks"), QStringLiteral("True"));
    {
        UserAccounts a(rig.user.DataPath);
        auto anna = *a.findByName(QStringLiteral("anna"));
        // Replaces the digest by the plain text of the same password. The hand-over must not get
        // round the rule that such a row can't log in.
        a.setPassword(anna.id, QStringLiteral("secret1"));
    }
    handedOver = QStringLiteral("ghost"); // nobody of that name: the password box stays empty
    login->windowStartUp();
    EXPECT_EQ(rig.dialogs.countMessages(LoginRequiredNotice), 1);
    handedOver = QStringLiteral("anna");
    login->windowStartUp();
    // The count is cumulative: one notice for ghost and a second for anna, whose stored text can't
    // be used either.
    EXPECT_EQ(rig.dialogs.countMessages(LoginRequiredNotice), 2);
    EXPECT_EQ(mainShows, 0);
    EXPECT_FALSE(rig.audit.texts().contains(LoginSucceededEntry));
}

TEST_F(LoginFixture, UnreachableUserDatabaseEndsTheProgram)
{
    // The folder is never created, so the user database can't be opened.
    rig.user.DataPath = rig.env.path(QStringLiteral("missing"));
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("secret1"));
    // The first attempt is enough: this is no wrong password, so the limit of three plays no part.
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_TRUE(rig.dialogs.messages()[0].prompt.startsWith("The user account file has become inaccessible."));
    EXPECT_EQ(rig.dialogs.messages()[0].style, Msg::Critical);
    // Opening must not create an empty database on the way, which would hide the loss of the real
    // one.
    EXPECT_FALSE(QFile::exists(UserDatabase::filePathIn(rig.user.DataPath)));
}

TEST_F(LoginFixture, LogOutTellsWhoLeft)
{
    login->LogOut();
    login->LogInUser(QStringLiteral("anna"), QStringLiteral("secret1"));
    login->LogOut();
    // The first message comes from the log-out with nobody logged in, the second from anna's; her
    // login in between shows none.
    const auto msgs = rig.dialogs.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].prompt, "No user is currently logged in.");
    EXPECT_EQ(msgs[1].prompt, "anna has logged out.");
    EXPECT_EQ(msgs[1].title, "Logout");
    EXPECT_EQ(rig.audit.entries.back().entry, "Logged out.");
    EXPECT_EQ(rig.audit.entries.back().user, "anna");
    // The name has to be read for the message and the audit entry before it is cleared, or both
    // would name nobody.
    EXPECT_TRUE(rig.user.CurrentUser.isEmpty());
    EXPECT_EQ(rig.user.UserLevel, -1);
    EXPECT_TRUE(login->mayClose() == false);
}

TEST_F(LoginFixture, PresetCredentialsAreCheckedLikeTypedOnesAndTriedOnce)
{
    LoginHooks h;
    int asked = 0;
    h.mainWindowOpen = [this] { return mainOpen; };
    h.showMainWindow = [this] { ++mainShows, mainOpen = true; };
    // Counts how often the controller asks, since the second start-up must not try the same
    // credentials again.
    h.presetCredentials = [&asked] {
        ++asked;
        return std::pair<QString, QString>{QStringLiteral("anna"), QStringLiteral("guess1")};
    };
    LoginController preset(rig.session, rig.sv, rig.audit, nullHooks(h));
    preset.windowStartUp();
    preset.windowStartUp();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(mainShows, 0);
    // One notice after two start-ups: the wrong password was refused like a typed one, and not
    // tried a second time.
    EXPECT_EQ(rig.dialogs.countMessages(LoginInvalidNotice), 1);

    h.presetCredentials = [] { return std::pair<QString, QString>{QStringLiteral("anna"), QStringLiteral("secret1")}; };
    // A second controller is needed because the first has already used its single try.
    LoginController right(rig.session, rig.sv, rig.audit, nullHooks(h));
    right.windowStartUp();
    EXPECT_EQ(mainShows, 1);
}

// No login has taken place, so the main window is still closed and there is nothing to return to.
TEST_F(LoginFixture, CancelBeforeTheMainWindowEndsTheProgram)
{
    login->cancel();
    EXPECT_EQ(ends.size(), 1u);
}

TEST(SessionWatch, IdleSessionEndsAfterItsTimeAndInputRenewsIt)
{
    SecurityRig rig;
    bool loggedIn = true;
    int expired = 0;
    // The first callback tells whether anybody is logged in and the second is called on expiry. It
    // clears the flag, as a real log-out would, so later checks have nobody to act on.
    SessionWatch watch(rig.session, rig.clock, [&] { return loggedIn; }, [&] {
        ++expired;
        loggedIn = false;
    });
    const double minute = 1.0 / 1440;
    QWidget target;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);

    rig.user.SessionTime = 0; // "Never"
    // The deadline is already reached and the clock then moves a whole day past it, yet a session
    // time of 0 must keep the session alive.
    rig.user.SessionExpires = rig.clock.now();
    rig.clock.advanceSeconds(86400);
    watch.check();
    EXPECT_EQ(expired, 0);

    rig.user.SessionTime = 5 * minute;
    rig.user.SessionExpires = rig.clock.now() + rig.user.SessionTime;
    rig.clock.advanceSeconds(4 * 60);
    QCoreApplication::sendEvent(&target, &key); // unfiltered: nothing renews
    watch.check();
    EXPECT_EQ(expired, 0);
    // Only from here on does the watch see the target's input. The key sent next, at minute 4,
    // moves the deadline from minute 5 to minute 9, so the check at minute 8 passes.
    target.installEventFilter(&watch);
    QCoreApplication::sendEvent(&target, &key);
    rig.clock.advanceSeconds(4 * 60);
    watch.check();
    // Sent at minute 8, the click moves the deadline to minute 13; the check at minute 12 still
    // lies before it.
    QCoreApplication::sendEvent(&target, &click);
    rig.clock.advanceSeconds(4 * 60);
    watch.check();
    EXPECT_EQ(expired, 0); // 12 minutes on, never 5 idle
    // 12 minutes and 61 seconds is one second past the deadline at minute 13.
    rig.clock.advanceSeconds(61);
    watch.check();
    EXPECT_EQ(expired, 1);
    watch.check(); // nobody left to log out
    EXPECT_EQ(expired, 1);
}

TEST(PasswordHash, DigestsVerifyAndHideThePassword)
{
    const QString stored = HashPassword(QStringLiteral("secret1"), 50);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("secret1")));
    EXPECT_NE(stored, HashPassword(QStringLiteral("secret1"), 50)); // salted
    EXPECT_TRUE(VerifyPassword(QStringLiteral("secret1"), stored));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("secret2"), stored));
    // An empty password against an empty stored text is refused, so an account without a digest
    // can't be entered with an empty box.
    EXPECT_FALSE(VerifyPassword(QString(), QString()));
    // The count between the second and third '$' is 0; a digest claiming no rounds at all is
    // refused.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), QStringLiteral("$pbkdf2-sha256$0$AA==$AA==")));
    // A row typed in by hand holds no digest: its own text is no password.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("plain1"), QStringLiteral("plain1")));
    // Without a count the program's own applies, which 50 rounds fall short of; measured against
    // 50 the same digest is good enough.
    EXPECT_TRUE(NeedsRehash(stored));
    EXPECT_FALSE(NeedsRehash(stored, 50));
}

// The program's own count, once: every other test uses cheap digests.
TEST(PasswordHash, TheProgramsOwnDigestHasAtLeast600000Rounds)
{
    EXPECT_GE(PasswordHashIterations, 600000);
    // A count of 0 asks for the program's own number of rounds, not for none.
    const QString stored = HashPassword(QStringLiteral("secret1"), 0);
    // The text begins with '$', so section 0 is empty, section 1 names the scheme and section 2
    // holds the rounds.
    EXPECT_EQ(stored.section(QLatin1Char('$'), 2, 2), QString::number(PasswordHashIterations));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("secret1"), stored));
    EXPECT_FALSE(NeedsRehash(stored));
}

TEST(UserAccountsStore, FirstAdministratorOnlyIntoAnEmptyDatabase)
{
    SecurityRig rig;
    rig.settings.save(QStringLiteral("DefaultAdminUser"), QStringLiteral("chief"));
    UserAccounts a(rig.user.DataPath);
    EXPECT_TRUE(a.ensureFirstAdministrator(rig.settings, rig.clock.now(), 10));
    // The second call finds chief in place and adds nothing, so an existing database never gains
    // another administrator at start-up.
    EXPECT_FALSE(a.ensureFirstAdministrator(rig.settings, rig.clock.now(), 10));
    const auto row = a.findByName(QStringLiteral("CHIEF"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Level, 3);
    EXPECT_TRUE(VerifyPassword(DefaultAdminPassword, row->Password));
    // Searches the raw bytes of the database file, so the password would be found wherever in it
    // the text had been left.
    EXPECT_FALSE(readAll(UserDatabase::filePathIn(rig.user.DataPath)).contains(DefaultAdminPassword.toUtf8()));
    // The built-in password is published: it has expired before its first use.
    EXPECT_TRUE(PasswordExpired(*row, 0, rig.clock.now()));

    SecurityRig site;
    site.settings.save(QStringLiteral("DefaultAdminPassword"), QStringLiteral("site2026"));
    UserAccounts b(site.user.DataPath);
    EXPECT_TRUE(b.ensureFirstAdministrator(site.settings, site.clock.now(), 10));
    const auto chosen = b.findByName(DefaultAdminUser);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("site2026"), chosen->Password));
    // A password the site chose itself is not expired from the start. The validity is 0 here as it
    // was for chief, so the difference lies in the password's origin.
    EXPECT_FALSE(PasswordExpired(*chosen, 0, site.clock.now()));
}

TEST(UserAccountsStore, QuotesInNamesAreData)
{
    SecurityRig rig;
    rig.addUser(QStringLiteral("o'brien"), QStringLiteral("pass12"), 0);
    UserAccounts a(rig.user.DataPath);
    EXPECT_TRUE(a.findByName(QStringLiteral("o'brien")));
    // Pasted into the query's text this name would make the condition true for each row and find
    // o'brien; handled as a value it matches no account.
    EXPECT_FALSE(a.findByName(QStringLiteral("' OR '1'='1")));
    // The quote and the disregard of letter case have to work together in the same lookup.
    EXPECT_EQ(a.countByName(QStringLiteral("O'BRIEN")), 1);
}

} // namespace
