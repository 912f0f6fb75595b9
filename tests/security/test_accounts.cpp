/*
 * Exercises the account page and the access rights page without any window, against a rig that
 * holds the session, settings, clock, audit trail and scripted message boxes. The account tests
 * fill the editor's fields, call one of its actions, then compare the prompts and audit texts with
 * the rows read back from the user database. The rights tests tick boxes and check the eight-digit
 * hexadecimal word kept in the session for the selected level. State is shared through the rig, so
 * values such as the user's level or an expiry time are put there before the action that depends
 * on them.
 */
#include "security/accessrights.h"
#include "security/accountseditor.h"
#include "securityrig.h"
#include "link/userrights.h"

#include <optional>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Each test starts with two accounts, anna at level 1 and boss at level 3, so an unchanged
// database has a row count of 2.
struct AccountsFixture : ::testing::Test {
    SecurityRig rig;
    void SetUp() override
    {
        rig.addUser(QStringLiteral("anna"), QStringLiteral("secret1"), 1);
        rig.addUser(QStringLiteral("boss"), QStringLiteral("chief42"), 3);
    }
    // The session, services and audit trail come from the rig, so the tests can change them while
    // the editor is in use. The last argument is the highest level the page offers: 3 by default,
    // 2 in the tests that come from the Security menu.
    std::unique_ptr<AccountsEditor> editor(int maxLevel = 3)
    {
        return std::make_unique<AccountsEditor>(rig.session, rig.sv, rig.audit, maxLevel);
    }
    // Goes through a whole new entry and submits it. It returns nothing: callers tell stored from
    // refused by the prompts and the row count.
    void enterNew(AccountsEditor &e, const QString &name, const QString &password, int level = 0)
    {
        e.StartNewUser();
        e.fields().firstName = QStringLiteral("New");
        e.fields().userName = name;
        e.fields().password = password;
        e.fields().level = level;
        e.SubmitUser();
    }
    // Opens the accounts afresh on each call, so the count comes from the stored rows and not from
    // what the editor shows.
    int rowCount() const { return int(UserAccounts(rig.user.DataPath).rows().size()); }
};

TEST_F(AccountsFixture, PasswordRules)
{
    struct Case {
        const char *password;
        const char *notice; // nullptr: stored
    };
    // Each refused password is meant to meet one rule: "ab12c" has letters and a digit but only
    // five characters, while "abcdef" and "123456" are long enough but of one kind.
    const Case cases[] = {
        {"abcdef", "Passwords must contain letters and numbers."},
        {"123456", "Passwords must contain letters and numbers."},
        {"ab12c", "Passwords must be at least six characters long"},
        {"", "Username and password are required fields."},
        {"a1b2c3", nullptr},
        {"12345#", nullptr}, // a digit and any other character
    };
    auto e = editor();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        rig.dialogs.clear();
        const int before = rowCount();
        // The number goes up for refused entries too, so the name follows the position in the
        // table: "a1b2c3" is the fifth case and is stored as user5, which is looked up after the
        // loop.
        enterNew(*e, QStringLiteral("user%1").arg(++n), QString::fromLatin1(c.password));
        if (c.notice) {
            EXPECT_EQ(rig.prompts(), QStringList{QString::fromLatin1(c.notice)});
            EXPECT_EQ(rowCount(), before);
        } else {
            EXPECT_TRUE(rig.dialogs.messages().empty());
            EXPECT_EQ(rowCount(), before + 1);
            EXPECT_EQ(rig.audit.texts().last(), QStringLiteral("'user%1' user account created.").arg(n));
            EXPECT_FALSE(e->AddFlag);
        }
    }
    const auto stored = UserAccounts(rig.user.DataPath).findByName(QStringLiteral("user5"));
    ASSERT_TRUE(stored);
    // The stored value is checked through VerifyPassword because it is not the typed text, as the
    // next expectation confirms.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("a1b2c3"), stored->Password));
    EXPECT_NE(stored->Password, "a1b2c3");
}

TEST_F(AccountsFixture, DuplicateNameIsRefusedAndBoxesCleared)
{
    auto e = editor();
    enterNew(*e, QStringLiteral("anna"), QStringLiteral("other12"));
    EXPECT_EQ(rig.prompts(), QStringList{"The username, anna, already exists."});
    // Still the two accounts of SetUp: the refused entry neither added a row nor replaced anna's.
    EXPECT_EQ(rowCount(), 2);
    EXPECT_TRUE(e->fields().userName.isEmpty());
    EXPECT_TRUE(e->fields().firstName.isEmpty());
}

TEST_F(AccountsFixture, ResavingWithUnchangedPasswordOnlyUntilItExpires)
{
    rig.user.PasswordExpiration = 30.5;
    auto e = editor();
    e->MoveToUser(QStringLiteral("anna"));
    e->SubmitUser(); // password box left empty: the stored password stays
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_EQ(rig.audit.texts().last(), "'anna' user information updated.");

    // The clock counts in days, so 40 days on is past the 30.5 allowed and the stored password can
    // no longer be kept.
    rig.clock.setNow(rig.clock.now() + 40);
    e->MoveToUser(QStringLiteral("anna"));
    e->fields().password = QStringLiteral("secret1"); // the same one, typed
    e->SubmitUser();
    EXPECT_EQ(rig.prompts().last(), "Your new password must be different from the existing password.");
    // An empty box means "keep the stored password", which was accepted before the expiry. Now it
    // is refused like the same password typed again, which brings the notices to two.
    e->fields().password.clear();
    e->SubmitUser();
    EXPECT_EQ(rig.dialogs.countMessages("must be different"), 2);

    e->fields().password = QStringLiteral("fresh77");
    EXPECT_TRUE(e->continueExpired());
    const auto row = UserAccounts(rig.user.DataPath).findByName(QStringLiteral("anna"));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("fresh77"), row->Password));
    // The new password's date is the moved clock's time, so its period of 30.5 days starts again
    // from here.
    EXPECT_DOUBLE_EQ(row->PasswordDate, rig.clock.now());
}

TEST_F(AccountsFixture, RenamingTheShownAccountKeepsItsPassword)
{
    auto e = editor();
    e->MoveToUser(QStringLiteral("anna"));
    e->fields().userName = QStringLiteral("annie");
    e->SubmitUser();
    UserAccounts a(rig.user.DataPath);
    EXPECT_FALSE(a.findByName(QStringLiteral("anna")));
    ASSERT_TRUE(a.findByName(QStringLiteral("annie")));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("secret1"), a.findByName(QStringLiteral("annie"))->Password));
    // The count shows that the row was changed in place: a rename that added annie beside anna
    // would give 3.
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(rig.audit.texts().last(), "'annie' user information updated.");
}

TEST_F(AccountsFixture, NavigationStopsAtBothEnds)
{
    auto e = editor();
    e->movePrevious();
    EXPECT_EQ(e->fields().userName, "anna");
    e->moveNext();
    // With two accounts this second step has nowhere to go; it must stay on boss and not wrap
    // round to anna.
    e->moveNext();
    EXPECT_EQ(e->fields().userName, "boss");
    e->moveFirst();
    EXPECT_EQ(e->fields().userName, "anna");
}

// A search finds names only: the text is never tried as a password, so the search box cannot be
// used to test guesses against an administrator's password.
TEST_F(AccountsFixture, SearchFindsNamesOnlyPrefersFirstNamesAndClearsOnMiss)
{
    rig.addUser(QStringLiteral("carl"), QStringLiteral("carl123"), 0);
    {
        UserAccounts a(rig.user.DataPath);
        auto carl = *a.findByName(QStringLiteral("carl"));
        carl.firstname = QStringLiteral("boss"); // a first name another row carries as its user name
        a.update(carl);
    }
    auto e = editor();
    // Two rows match: carl by first name and boss by user name. The first name wins.
    e->search(QStringLiteral("boss"));
    EXPECT_EQ(e->fields().userName, "carl");
    e->search(QStringLiteral("anna"));
    EXPECT_EQ(e->fields().userName, "anna");
    e->search(QStringLiteral("chief42")); // boss's password
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, "Query not found.");
    EXPECT_EQ(rig.dialogs.messages()[0].title, "User Search");
    EXPECT_EQ(e->fields().userName, "anna");
    // If this text were pasted into an SQL condition, its quotes would make the condition true for
    // every row. It has to be a plain miss, leaving anna shown.
    e->search(QStringLiteral("nobody' OR '1'='1"));
    EXPECT_EQ(rig.dialogs.countMessages("Query not found."), 2);
    EXPECT_EQ(e->fields().userName, "anna");
}

TEST_F(AccountsFixture, DeleteAsksAndKeepsTheLastAccount)
{
    auto e = editor();
    e->moveFirst();
    // Answers are queued before the call that asks. The No leaves both rows, and the Yes below
    // belongs to the second question, which is messages()[1].
    rig.dialogs.queueAnswer(Msg::No);
    e->DeleteUser();
    EXPECT_EQ(rowCount(), 2);
    rig.dialogs.queueAnswer(Msg::Yes);
    e->DeleteUser();
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(rig.audit.texts().last(), "User account anna deleted.");
    EXPECT_EQ(rig.dialogs.messages()[1].prompt, "Are you sure you wish to delete the user: anna?");
    EXPECT_EQ(e->fields().userName, "boss");
    // No answer is queued here, since the last account is refused with a notice.
    e->DeleteUser();
    EXPECT_EQ(rig.prompts().last(), "One user account must remain.");
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(AccountsFixture, SecurityMenuCannotReachAdministratorsForOtherUsers)
{
    rig.user.UserLevel = 2; // a user with the Security right who is no administrator
    auto e = editor(2);
    e->MoveToUser(QStringLiteral("boss"));
    e->fields().password = QStringLiteral("taken99");
    e->SubmitUser();
    EXPECT_EQ(rig.prompts().last(), AdminOnlyAccountNotice);
    // Read back from the database, because the editor's own fields still might hold the password
    // that was refused.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("chief42"), UserAccounts(rig.user.DataPath).findByName("boss")->Password));
    // The limit covers new accounts as well: level 3 is above this editor's 2, so no third row
    // appears.
    enterNew(*e, QStringLiteral("newboss"), QStringLiteral("abc123"), 3);
    EXPECT_EQ(rowCount(), 2);
    // Whatever deletion question there might be is answered Yes; the refusal comes first.
    rig.dialogs.standingAnswer = [](const MessageBoxRequest &r) {
        // Yes is given only to a box that can take it; for any other box the callback supplies no
        // answer.
        return canAnswer(r, Msg::Yes) ? std::optional<int>(Msg::Yes) : std::nullopt;
    };
    e->MoveToUser(QStringLiteral("boss"));
    e->DeleteUser();
    EXPECT_EQ(rig.prompts().last(), AdminOnlyAccountNotice);
    EXPECT_EQ(rowCount(), 2);
}

// From the Security menu an administrator reaches every administrator account, their own included,
// and saving one keeps it an administrator's: the page leaves the level alone when its slider,
// which stops below that level, was not moved. A level chosen for it there is refused.
TEST_F(AccountsFixture, AnAdministratorFromTheSecurityMenuChangesAdministratorAccounts)
{
    rig.user.UserLevel = 3;
    rig.user.CurrentUser = QStringLiteral("boss");
    auto e = editor(2);
    e->MoveToUser(QStringLiteral("boss"));
    e->fields().password = QStringLiteral("taken99");
    e->fields().level = 2; // chosen on the slider
    e->SubmitUser();
    EXPECT_EQ(rig.prompts().count(AdminLevelKeptNotice), 1);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("chief42"), UserAccounts(rig.user.DataPath).findByName("boss")->Password))
        << "stored before it was refused";
    EXPECT_FALSE(rig.audit.texts().contains("'boss' user information updated."));

    // Loading the account again drops the level 2 left in the fields by the refused attempt.
    // Without this the second save would again carry a chosen level.
    e->MoveToUser(QStringLiteral("boss"));
    e->fields().password = QStringLiteral("taken99");
    e->SubmitUser(); // the level as shown: the slider left alone
    EXPECT_FALSE(rig.prompts().contains(AdminOnlyAccountNotice)) << rig.prompts().join(QLatin1Char('|')).toStdString();
    const auto boss = UserAccounts(rig.user.DataPath).findByName("boss");
    ASSERT_TRUE(boss);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("taken99"), boss->Password));
    EXPECT_EQ(boss->Level, 3);
    EXPECT_EQ(rig.audit.texts().last(), "'boss' user information updated.");
}

TEST_F(AccountsFixture, CancelEntryAndListChoices)
{
    auto e = editor();
    e->StartNewUser();
    EXPECT_FALSE(e->fields().navigationEnabled);
    e->cancelEntry();
    EXPECT_EQ(rig.audit.texts().last(), "New user profile cancelled.");
    EXPECT_EQ(e->fields().userName, "boss");

    // Remembers how many entries exist, so that the choices below are checked apart from the
    // cancelled profile's entry.
    const int entries = int(rig.audit.entries.size());
    e->chooseSessionTime(2); // by the page's loading: stored, not recorded
    EXPECT_EQ(int(rig.audit.entries.size()), entries);
    // Session times are stored as fractions of a day: choice 2 is 15 minutes, 15 / 1440 or about
    // 0.0104. The tolerance of 1e-7 day is under a hundredth of a second.
    EXPECT_NEAR(rig.settings.getNumber("Sessiontime").value(), 15.0 / 1440, 1e-7);
    // From here on a choice counts as the operator's and is recorded, unlike the one made above.
    e->listFocused();
    e->choosePasswordExpiration(1);
    e->chooseSessionTime(4);
    EXPECT_EQ(rig.audit.texts().mid(entries),
              (QStringList{"Passwords will expire every month.", "Session expiration changed to 1 hour."}));
    EXPECT_DOUBLE_EQ(rig.user.PasswordExpiration, 30.5);
    EXPECT_EQ(e->passwordExpirationIndex(), 1);
    EXPECT_EQ(e->sessionIndex(), 4);
    // Choosing a time also resets the running session's end: one hour, 1/24 of a day, from the
    // present clock.
    EXPECT_DOUBLE_EQ(rig.user.SessionExpires, rig.clock.now() + 1.0 / 24);
}

struct RightsFixture : ::testing::Test {
    SecurityRig rig;
    // Built from the rig's members, so it must stay declared after rig: members are constructed in
    // the order of declaration.
    AccessRightsEditor rights{rig.session, rig.dialogs, rig.audit};
    void SetUp() override { LoadUserAccess(rig.settings, rig.session); }
};

TEST_F(RightsFixture, BoxesEncodeTheWord)
{
    // The level is selected first, as the boxes changed afterwards belong to it. All 32 are then
    // cleared, so that the word shows just the box under test.
    rights.SelectRightsLevel(0);
    for (int i = 0; i < 32; ++i)
        rights.boxChanged(i, false);
    rights.boxChanged(0, true);
    // Box 0 is the highest bit and box 31 the lowest, so box i stands for bit 31 - i.
    EXPECT_EQ(rig.user.UserAccess[0], "80000000");
    rights.boxChanged(0, false);
    rights.boxChanged(Right::Users, true);
    EXPECT_EQ(rig.user.UserAccess[0], "00000080");
    EXPECT_EQ(rights.description(), "User access for Level Zero User.");
}

TEST_F(RightsFixture, DefaultSettingOfLevelOne)
{
    rights.SelectRightsLevel(1);
    // Takes away a right that the default includes, so the default setting has something to
    // restore.
    rights.boxChanged(0, false);
    rights.defaultSetting();
    EXPECT_EQ(rig.user.UserAccess[1], "FE127B00");
    QList<int> on;
    for (int i = 0; i < 32; ++i)
        if (rights.box(i))
            on << i;
    // The same word read box by box: FE gives boxes 0 to 6, 12 gives 11 and 14, 7B gives 17 to 20,
    // 22 and 23, and 00 gives none.
    EXPECT_EQ(on, (QList<int>{0, 1, 2, 3, 4, 5, 6, 11, 14, 17, 18, 19, 20, 22, 23}));
    // Neither changing a box nor restoring the default writes to the audit trail; the entry comes
    // from boxPressed.
    EXPECT_TRUE(rig.audit.entries.empty());
}

TEST_F(RightsFixture, AdministratorKeepsSetupAccessAndCloseProgram)
{
    rights.SelectRightsLevel(3);
    // Both calls try to clear a box. The result is true where the box has to stay set and false
    // where the clearing is accepted, as for level 2 below.
    EXPECT_TRUE(rights.boxChanged(Right::SetupAccess, false));
    EXPECT_TRUE(rights.boxChanged(Right::CloseProgram, false));
    EXPECT_EQ(rig.dialogs.countMessages(AdministratorKeepsNotice), 2);
    EXPECT_EQ(rig.user.UserAccess[3], "FFFFFFFF");
    rights.SelectRightsLevel(2);
    EXPECT_FALSE(rights.boxChanged(Right::SetupAccess, false)); // other levels may lose it

    // A stored administrator word without them gets them back when shown.
    rig.user.UserAccess[3] = QStringLiteral("00000000");
    rights.SelectRightsLevel(3);
    // Showing the level writes the two bits back into the session's word: 600 is bits 10 and 9,
    // boxes 21 and 22. Each brings its own notice, so the count goes from 2 to 4.
    EXPECT_EQ(rig.user.UserAccess[3], "00000600");
    EXPECT_EQ(rig.dialogs.countMessages(AdministratorKeepsNotice), 4);
}

TEST_F(RightsFixture, EveryPressIsRecorded)
{
    rights.SelectRightsLevel(2);
    // No box is changed here: the press alone makes the entry, which names the selected level.
    rights.boxPressed();
    EXPECT_EQ(rig.audit.texts(), QStringList{"Level 2 user access changed."});
}

} // namespace
