#include "accessrights.h"
#include "accountseditor.h"
#include "auditviewer.h"
#include "securitypages.h"
#include "securityrig.h"
#include "userrights.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// On the box's square, not the middle of a wide row.
void clickBox(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

TEST(UserAccessPageWidget, MousePressesAreRecordedKeysAreNot)
{
    SecurityRig rig;
    LoadUserAccess(rig.settings, rig.user);
    AccessRightsEditor rights(rig.user, rig.dialogs, rig.audit);
    UserAccessPage page(rights);
    page.show();
    page.sldLevel()->setValue(1);
    EXPECT_EQ(rig.user.UserAccess[1], "FE127B00");

    QCheckBox *users = page.check(Right::Users);
    clickBox(users);
    EXPECT_TRUE(users->isChecked());
    EXPECT_EQ(rig.user.UserAccess[1], "FE127B80");
    EXPECT_EQ(rig.audit.texts(), QStringList{"Level 1 user access changed."});

    users->setFocus();
    QTest::keyClick(users, Qt::Key_Space);
    EXPECT_FALSE(users->isChecked());
    EXPECT_EQ(rig.user.UserAccess[1], "FE127B00");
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

TEST(SecurityPageWidget, ListChoicesAreRecordedOnlyOnceAListHadTheFocus)
{
    SecurityRig rig;
    rig.addUser(QStringLiteral("anna"), QStringLiteral("secret1"), 1);
    rig.user.SessionTime = 15.0 / 1440;
    AccountsEditor accounts(rig.user, rig.sv, rig.audit);
    AuditTrailActions files(rig.user, rig.sv, rig.audit);
    SecurityPage page(accounts, files);
    page.show();
    auto *session = page.findChild<QComboBox *>(QStringLiteral("cmbSessionExp"));
    auto *expiry = page.findChild<QComboBox *>(QStringLiteral("cmbPasswordExp"));
    EXPECT_EQ(session->currentText(), "15 Minutes");
    EXPECT_EQ(expiry->currentIndex(), 0);
    EXPECT_TRUE(rig.audit.entries.empty());

    expiry->setCurrentIndex(2);
    EXPECT_TRUE(rig.audit.entries.empty());
    EXPECT_EQ(rig.settings.get(QStringLiteral("PasswordExpiration")), "91.5");
    session->setFocus();
    QApplication::processEvents();
    expiry->setCurrentIndex(4);
    EXPECT_EQ(rig.audit.texts(), QStringList{"Passwords will expire every year."});
}

} // namespace
