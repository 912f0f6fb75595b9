/*
 * Works the user-rights page and the security page as widgets, without the whole program, through
 * mouse presses, keys and typed text. A SecurityRig supplies the session, settings, dialogs and
 * audit record; the editors are built on it and the pages on the editors, so they must be made in
 * that order. Accounts are added before a page is opened. Results are checked in the widgets, in
 * the messages and audit entries the rig has collected, and in the user database, read back apart
 * from the page.
 */
#include "operatorhands.h"
#include "security/accessrights.h"
#include "security/accountseditor.h"
#include "security/auditviewer.h"
#include "security/securitypages.h"
#include "securityrig.h"
#include "link/userrights.h"

#include <QApplication>
#include <QCheckBox>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// On the box's square, not the middle of a wide row.
void clickBox(QCheckBox *box) { hands::clickAt(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// Ticks a box with the mouse and clears it with the space bar. Both change the stored rights, but
// only the mouse press adds an audit entry.
TEST(UserAccessPageWidget, MousePressesAreRecordedKeysAreNot)
{
    SecurityRig rig;
    // Loads the rights into the session before the editor and the page are built on it, so that
    // the boxes have values to show.
    LoadUserAccess(rig.settings, rig.session);
    AccessRightsEditor rights(rig.session, rig.dialogs, rig.audit);
    UserAccessPage page(rights);
    page.show();
    page.sldLevel()->setValue(1);
    EXPECT_EQ(rig.user.UserAccess[1], "FE127B00");

    QCheckBox *users = page.check(Right::Users);
    clickBox(users);
    EXPECT_TRUE(users->isChecked());
    // Only the last byte differs from the string above, 00 becoming 80 for this one box; clearing
    // the box brings 00 back and the other rights stay as they were.
    EXPECT_EQ(rig.user.UserAccess[1], "FE127B80");
    EXPECT_EQ(rig.audit.texts(), QStringList{"Level 1 user access changed."});

    users->setFocus();
    hands::key(users, Qt::Key_Space);
    EXPECT_FALSE(users->isChecked());
    EXPECT_EQ(rig.user.UserAccess[1], "FE127B00");
    // Still one entry, the one from the mouse press, although the space bar has changed the rights
    // a second time.
    EXPECT_EQ(rig.audit.entries.size(), 1u);

    // The administrator keeps "Close Program": the box stays checked, the press is recorded.
    page.sldLevel()->setValue(3);
    QCheckBox *close = page.check(Right::CloseProgram);
    clickBox(close);
    EXPECT_TRUE(close->isChecked());
    EXPECT_EQ(rig.user.UserAccess[3], "FFFFFFFF");
    EXPECT_EQ(rig.dialogs.countMessages(AdministratorKeepsNotice), 1);
    EXPECT_EQ(rig.audit.texts().last(), "Level 3 user access changed.");
}

// A choice in the expiration list is stored either way, but it reaches the audit record only after
// one of the lists has had the focus.
TEST(SecurityPageWidget, ListChoicesAreRecordedOnlyOnceAListHadTheFocus)
{
    SecurityRig rig;
    rig.addUser(QStringLiteral("anna"), QStringLiteral("secret1"), 1);
    // Times are kept in days: 15.0 / 1440 is 15 of a day's 1440 minutes, which the list shows as
    // "15 Minutes".
    rig.user.SessionTime = 15.0 / 1440;
    AccountsEditor accounts(rig.session, rig.sv, rig.audit);
    AuditTrailActions files(rig.session, rig.sv, rig.audit);
    SecurityPage page(accounts, files);
    page.show();
    auto *session = page.findChild<QComboBox *>(QStringLiteral("cmbSessionExp"));
    auto *expiry = page.findChild<QComboBox *>(QStringLiteral("cmbPasswordExp"));
    EXPECT_EQ(session->currentText(), "15 Minutes");
    EXPECT_EQ(expiry->currentIndex(), 0);
    // Building and showing the page puts the lists at their stored values, and that must not be
    // recorded as a choice.
    EXPECT_TRUE(rig.audit.entries.empty());

    // With no list focused yet, the choice is written to the settings as "91.5" but leaves no
    // audit entry.
    expiry->setCurrentIndex(2);
    EXPECT_TRUE(rig.audit.entries.empty());
    EXPECT_EQ(rig.settings.get(QStringLiteral("PasswordExpiration")), "91.5");
    // The focus goes to the session list while the choice below is made in the other one, so focus
    // on one list is enough for both.
    session->setFocus();
    QApplication::processEvents();
    expiry->setCurrentIndex(4);
    EXPECT_EQ(rig.audit.texts(), QStringList{"Passwords will expire every year."});
}

} // namespace

namespace {

// The table as the file holds it, read through a connection of the test's own.
struct TableRow {
    QString user;
    int level;
    // Lets EXPECT_EQ compare whole vectors of rows, so a missing, extra or reordered account fails
    // the test.
    bool operator==(const TableRow &o) const { return user == o.user && level == o.level; }
};
// Reads names and levels with plain SQL in id order, without going through UserAccounts. If the
// database cannot be opened or the query fails, the result is empty, which the callers'
// comparisons report as a mismatch.
std::vector<TableRow> tableRows(const QString &dataPath)
{
    std::vector<TableRow> out;
    const QString name = QStringLiteral("readback");
    {
        // The query and the connection end with this inner scope, before removeDatabase() below,
        // and the name "readback" is then free for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(UserDatabase::filePathIn(dataPath));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT Username, Level FROM users ORDER BY id"), db);
            while (q.next())
                out.push_back({q.value(0).toString(), q.value(1).toInt()});
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}
// GoogleTest finds this through the namespace of TableRow, so the two must stay together. A failed
// comparison then prints a row as admin/3.
void PrintTo(const TableRow &r, std::ostream *os) { *os << r.user.toStdString() << '/' << r.level; }

// Members are destroyed in reverse order, so the page goes before the two editors it works on, and
// the rig goes last.
struct SecurityPageFixture : ::testing::Test {
    SecurityRig rig;
    std::unique_ptr<AccountsEditor> accounts;
    std::unique_ptr<AuditTrailActions> files;
    std::unique_ptr<SecurityPage> page;

    // Call it once per test, after the accounts have been added, because the page shows an account
    // as soon as it opens. maxLevel is the highest level the slider offers; 2 gives the page as
    // the Security menu opens it.
    void open(int maxLevel = 3)
    {
        accounts = std::make_unique<AccountsEditor>(rig.session, rig.sv, rig.audit, maxLevel);
        files = std::make_unique<AuditTrailActions>(rig.session, rig.sv, rig.audit);
        page = std::make_unique<SecurityPage>(*accounts, *files);
        page->show();
    }
    // Finds a line edit by object name. findChild() gives null for an unknown name and the callers
    // use the result at once, so the name must exist on the page.
    QLineEdit *box(const char *name) { return page->findChild<QLineEdit *>(QLatin1String(name)); }
    void press(const char *name) { hands::clickAt(page->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton); }
    void retype(const char *name, const QString &text)
    {
        // The old text is cleared first, since typed keys would otherwise be added to it.
        box(name)->clear();
        hands::keys(box(name), text);
    }
};

// The audit-file frame names the current file once, under one heading, and names the file
// current when the page is shown, however it changed meanwhile (a new unit, another window).
TEST_F(SecurityPageFixture, TheAuditFileIsNamedOnceAndAsItIsWhenShown)
{
    rig.session.nameAuditFile(QStringLiteral("3160527.atdb"));
    open();
    page->showAuditFileOptions(0);
    const auto headings = [this] {
        int n = 0;
        // The comparison adds 1 for a visible label that begins with the heading, in upper or
        // lower case, and 0 for others, so a second frame with the same heading would make the
        // count 2.
        for (QLabel *l : page->findChildren<QLabel *>())
            n += l->isVisible() && l->text().startsWith(QStringLiteral("Current audit trail file"), Qt::CaseInsensitive);
        return n;
    };
    EXPECT_EQ(headings(), 1);
    auto *label = page->findChild<QLabel *>(QStringLiteral("lblATLogFile"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Current audit trail file: \n3160527.atdb"));

    // The name changes while the page is hidden, so the same label can show the new one only if
    // the page reads it again on being shown.
    page->hide();
    rig.session.nameAuditFile(QStringLiteral("ATLog.atdb"));
    page->show();
    EXPECT_EQ(label->text(), QStringLiteral("Current audit trail file: \nATLog.atdb"));
}

// The level slider's handle is the application style's own, drawn upright as a slider's thumb
// rather than as a small square that reads as a box to tick; its ticks still stand below it.
TEST_F(SecurityPageFixture, TheLevelSlidersHandleIsAnUprightThumbOfTheApplicationsStyle)
{
    open();
    auto *slider = page->findChild<QSlider *>(QStringLiteral("Slider1"));
    ASSERT_TRUE(slider);
    EXPECT_TRUE(slider->styleSheet().isEmpty());
    // A slider may carry a QProxyStyle that wraps another style. In that case the wrapped style's
    // name is compared with the application's, otherwise the name of the slider's own style.
    const auto *proxy = qobject_cast<const QProxyStyle *>(slider->style());
    EXPECT_EQ((proxy ? proxy->baseStyle() : slider->style())->name(), QApplication::style()->name());
    // QSlider keeps its initStyleOption() protected, so the option is filled by hand from the
    // slider's state. Range, position and ticks have to match the real slider, because the style
    // works out the handle's rectangle from them.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = opt.sliderValue = slider->value();
    opt.tickPosition = slider->tickPosition();
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    // Asks for a height of at least one and a half times the width without dividing: a handle 10
    // wide must be at least 15 high, since 15 * 2 equals 10 * 3.
    EXPECT_GE(handle.height() * 2, handle.width() * 3) << handle.width() << "x" << handle.height();
    EXPECT_GE(handle.height(), slider->fontMetrics().height());
    EXPECT_TRUE(slider->rect().contains(handle)) << handle.y() << "+" << handle.height() << " in " << slider->height();
}

// A refused submit must leave the page adding. If it fell back to the account shown before, the
// second submit would write Carol's details over the administrator. A password of three characters
// is refused, and one of six, the exact minimum, is accepted.
TEST_F(SecurityPageFixture, RetriedNewUserIsAddedAndNeverWritesOverTheShownAccount)
{
    rig.addUser(QStringLiteral("admin"), QStringLiteral("vantrel9"), 3);
    open();
    ASSERT_EQ(box("txtUserName")->text(), "admin");
    press("cmdAdd");
    retype("txtFirstName", QStringLiteral("Carol"));
    retype("txtUserName", QStringLiteral("carol"));
    retype("txtPassword", QStringLiteral("abc"));
    press("cmdSubmit");
    EXPECT_EQ(rig.prompts().last(), "Passwords must be at least six characters long");
    // Still a new entry: the operator fixes the password and tries again.
    EXPECT_FALSE(page->findChild<QPushButton *>(QStringLiteral("cmdMoveFirst"))->isEnabled());
    EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->isEnabled());
    retype("txtPassword", QStringLiteral("abc123"));
    press("cmdSubmit");

    // Both rows matter: admin is unchanged, and carol is a row of her own with level 0, as the
    // slider was not touched.
    EXPECT_EQ(tableRows(rig.user.DataPath), (std::vector<TableRow>{{"admin", 3}, {"carol", 0}}));
    EXPECT_EQ(rig.audit.texts().last(), "'carol' user account created.");
    EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("cmdMoveFirst"))->isEnabled());
}

// Choosing how long passwords last while a new account is typed keeps the four boxes: the
// account stored is the one typed.
TEST_F(SecurityPageFixture, APasswordExpirationChosenWhileAddingKeepsWhatWasTyped)
{
    rig.addUser(QStringLiteral("admin"), QStringLiteral("vantrel9"), 3);
    open();
    press("cmdAdd");
    retype("txtFirstName", QStringLiteral("Carol"));
    retype("txtLastName", QStringLiteral("Berg"));
    retype("txtUserName", QStringLiteral("carol"));
    retype("txtPassword", QStringLiteral("abc123"));
    auto *expiry = page->findChild<QComboBox *>(QStringLiteral("cmbPasswordExp"));
    // The choice is made as an operator would make it, by focus and the Down key, which moves the
    // list from index 0 to 1.
    expiry->setFocus();
    hands::key(expiry, Qt::Key_Down);
    ASSERT_EQ(expiry->currentIndex(), 1);
    EXPECT_EQ(box("txtFirstName")->text(), "Carol");
    EXPECT_EQ(box("txtLastName")->text(), "Berg");
    EXPECT_EQ(box("txtUserName")->text(), "carol");
    EXPECT_EQ(box("txtPassword")->text(), "abc123");
    press("cmdSubmit");
    EXPECT_EQ(tableRows(rig.user.DataPath), (std::vector<TableRow>{{"admin", 3}, {"carol", 0}}));
    EXPECT_EQ(rig.audit.texts().last(), "'carol' user account created.");
}

// From the Security menu the slider stops below the administrator level. An administrator
// account saved with the slider left alone stays one; a level chosen for it on the slider is one
// the page cannot store: refused before anything is written, and nothing recorded. The handle
// moved away and back to where it stood names "Level Two User", and that is a choice too.
TEST_F(SecurityPageFixture, ALevelTheSecurityMenuCannotStoreIsRefusedNotRecorded)
{
    // One way of handling the slider before saving: the keys pressed on it, the label they lead
    // to, and whether the save goes through.
    struct Case {
        const char *name;
        std::vector<Qt::Key> keys;
        QString label; // what the page names before the press
        bool stored;
    };
    const Case cases[] = {
        {"left alone", {}, QStringLiteral("Administrator User"), true},
        {"moved down", {Qt::Key_Left}, QStringLiteral("Level One User"), false},
        {"moved away and back", {Qt::Key_Left, Qt::Key_Right}, QStringLiteral("Level Two User"), false},
    };
    rig.addUser(QStringLiteral("admin"), QStringLiteral("vantrel9"), 3);
    // A second administrator, so a refusal cannot come from the rule that the last administrator
    // stays.
    rig.addUser(QStringLiteral("bo"), QStringLiteral("bossy12"), 3);
    rig.user.UserLevel = 3;
    rig.user.CurrentUser = QStringLiteral("admin");
    open(2);
    auto *slider = page->findChild<QSlider *>(QStringLiteral("Slider1"));
    auto *label = page->findChild<QLabel *>(QStringLiteral("lblLevel"));
    ASSERT_EQ(slider->maximum(), 2);
    int password = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rig gathers entries and messages across the cases. The entries are cleared here,
        // while the messages are counted beforehand and compared by difference.
        rig.audit.entries.clear();
        const int messagesBefore = rig.dialogs.countMessages(AdminLevelKeptNotice);
        // The stored hash is kept for the refused cases, where it must come out unchanged: the new
        // password may not be saved when the level is turned down.
        const QString before = UserAccounts(rig.user.DataPath).findByName("bo")->Password;
        accounts->MoveToUser(QStringLiteral("bo"));
        page->refresh();
        slider->setFocus();
        for (Qt::Key k : c.keys)
            hands::key(slider, k);
        // The account has level 3 but the slider ends at 2. Left alone, the label still names the
        // administrator; one step left gives 1, and a step back right gives 2, which now counts as
        // a choice of level two.
        EXPECT_EQ(label->text(), c.label);
        // Each case types a different password, newpass1 to newpass3, so a password saved in one
        // case cannot satisfy the check in another.
        const QString typed = QStringLiteral("newpass%1").arg(++password);
        retype("txtPassword", typed);
        press("cmdSubmit");

        EXPECT_EQ(tableRows(rig.user.DataPath), (std::vector<TableRow>{{"admin", 3}, {"bo", 3}}));
        const QString after = UserAccounts(rig.user.DataPath).findByName("bo")->Password;
        if (c.stored) {
            EXPECT_TRUE(VerifyPassword(typed, after));
            EXPECT_EQ(rig.audit.texts(), QStringList{"'bo' user information updated."});
        } else {
            EXPECT_EQ(rig.dialogs.countMessages(AdminLevelKeptNotice), messagesBefore + 1);
            EXPECT_EQ(after, before) << "written before it was refused";
            EXPECT_TRUE(rig.audit.entries.empty()) << rig.audit.texts().join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST_F(SecurityPageFixture, RenamingOntoAnotherAccountsNameIsRefused)
{
    rig.addUser(QStringLiteral("admin"), QStringLiteral("vantrel9"), 3);
    rig.addUser(QStringLiteral("anna"), QStringLiteral("secret1"), 1);
    open();
    press("cmdMoveLast");
    // Differs from the existing name only in its capitals, so the refusal shows that names are
    // compared without regard to case. The password typed next is long enough, which leaves the
    // name as the one reason to refuse.
    retype("txtUserName", QStringLiteral("ADMIN"));
    retype("txtPassword", QStringLiteral("other12"));
    press("cmdSubmit");
    EXPECT_EQ(rig.prompts().last(), "The username, ADMIN, already exists.");
    EXPECT_EQ(tableRows(rig.user.DataPath), (std::vector<TableRow>{{"admin", 3}, {"anna", 1}}));
    const auto admin = UserAccounts(rig.user.DataPath).findByName(QStringLiteral("admin"));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("vantrel9"), admin->Password));
    EXPECT_FALSE(rig.audit.texts().contains(QStringLiteral("'ADMIN' user information updated.")));
}

// Tries to demote and to delete the only administrator, first on the page and then straight
// through UserAccounts. The rule has to hold in UserAccounts too, or another writer of the table
// could get round the page.
TEST_F(SecurityPageFixture, TheLastAdministratorStaysWhateverThePath)
{
    rig.addUser(QStringLiteral("boss"), QStringLiteral("chief42"), 3);
    rig.addUser(QStringLiteral("anna"), QStringLiteral("secret1"), 1);
    open();
    // A question asked on the way is answered with Yes, so the operator's consent is not what
    // keeps the account.
    rig.dialogs.defaultAnswer = Msg::Yes;
    // Demoted on the page.
    page->findChild<QSlider *>(QStringLiteral("Slider1"))->setValue(1);
    press("cmdSubmit");
    EXPECT_EQ(rig.prompts().last(), LastAdministratorNotice);
    // Deleted on the page.
    press("cmdDelete");
    EXPECT_EQ(rig.prompts().last(), LastAdministratorNotice);
    // Demoted or deleted by any other writer of the table.
    UserAccounts other(rig.user.DataPath);
    UserRecord boss = *other.findByName(QStringLiteral("boss"));
    boss.Level = 2;
    EXPECT_EQ(other.update(boss), UserAccounts::Write::LastAdministrator);
    EXPECT_EQ(other.remove(boss.id), UserAccounts::Write::LastAdministrator);
    EXPECT_EQ(tableRows(rig.user.DataPath), (std::vector<TableRow>{{"boss", 3}, {"anna", 1}}));

    // With a second administrator either may go.
    UserRecord anna = *other.findByName(QStringLiteral("anna"));
    // anna is raised first. The update of boss to level 2 refused above is then accepted
    // unchanged, because one administrator remains.
    anna.Level = 3;
    ASSERT_EQ(other.update(anna), UserAccounts::Write::Done);
    EXPECT_EQ(other.update(boss), UserAccounts::Write::Done);
    EXPECT_EQ(tableRows(rig.user.DataPath), (std::vector<TableRow>{{"boss", 2}, {"anna", 3}}));
}

TEST_F(SecurityPageFixture, AccountDeletedByAnotherCopyWhileShownIsReportedNotWritten)
{
    rig.addUser(QStringLiteral("boss"), QStringLiteral("chief42"), 3);
    const UserRecord anna = rig.addUser(QStringLiteral("anna"), QStringLiteral("secret1"), 1);
    open();
    press("cmdMoveLast");
    // Confirms that the page already shows anna before her row is deleted behind its back;
    // otherwise the submit would concern another account.
    ASSERT_EQ(box("txtUserName")->text(), "anna");
    {
        // A second copy sharing the file removes the row.
        const QString name = QStringLiteral("othercopy");
        {
            // A connection of its own stands in for the second copy. The QSqlQuery constructor
            // runs the statement at once, and the scope ends the connection's use before it is
            // removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(UserDatabase::filePathIn(rig.user.DataPath));
            ASSERT_TRUE(db.open());
            QSqlQuery(QStringLiteral("DELETE FROM users WHERE Username = 'anna'"), db);
        }
        QSqlDatabase::removeDatabase(name);
    }
    retype("txtPassword", QStringLiteral("fresh77"));
    press("cmdSubmit");
    EXPECT_EQ(rig.prompts().last(), AccountNotFoundNotice);
    EXPECT_EQ(box("txtUserName")->text(), "anna"); // what was typed stays
    EXPECT_EQ(box("txtPassword")->text(), "fresh77");
    // Only boss is left: submitting the vanished account must not insert it again.
    EXPECT_EQ(tableRows(rig.user.DataPath), (std::vector<TableRow>{{"boss", 3}}));
    EXPECT_TRUE(rig.audit.entries.empty());
    (void)anna;
}

} // namespace
