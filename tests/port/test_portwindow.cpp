/*
 * Drives the port selection window through its own widgets, found by object name, with PortRig
 * supplying the units, link, settings and audit trail. Showing the window starts a scan that fills
 * List1, so each test pumps events until scanning has ended before it clicks or measures. One test
 * cancels and expects the former port to be connected again, one picks a port by double-click, and
 * one checks the layout of the network row.
 */
#include "stateaccess.h"
#include "portrig.h"
#include "mainwindow/port/portwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(PortWindow, ShowingScansAndCancelClosesWithTheLinkRestored)
{
    PortRig rig;
    rig.serialUnit(3, QStringLiteral("A123456"));
    test::writableLink(rig.state).CommPort = QStringLiteral("3");
    // CommPort 3 with the open flag set makes port 3 the link in use before the window appears,
    // which is what Cancel has to bring back as "connect 3".
    rig.link.serialOpenFlag = true;
    PortWindow w(rig.parts(), nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Select Port"));
    w.show();
    ASSERT_TRUE(rig.pump.waitUntil([&] { return !w.selector().list1().isEmpty() && !w.selector().scanning(); }, 5));

    auto *list1 = w.findChild<QListWidget *>(QStringLiteral("List1"));
    ASSERT_TRUE(list1);
    ASSERT_EQ(list1->count(), 1);
    EXPECT_EQ(list1->item(0)->text(), QStringLiteral("COM 3- Unit #A123456 detected."));
    EXPECT_EQ(list1->currentRow(), 0);
    auto *ip1 = w.findChild<QLineEdit *>(QStringLiteral("txtIP1"));
    ASSERT_TRUE(ip1);
    EXPECT_FALSE(ip1->isVisible()) << "the network row shows only while chkChoose is checked";
    w.findChild<QCheckBox *>(QStringLiteral("chkChoose"))->click();
    EXPECT_TRUE(ip1->isVisible());

    w.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(rig.link.calls.contains(QStringLiteral("connect 3")));
    EXPECT_EQ(rig.settings.get(QStringLiteral("chkChoose")), QStringLiteral("1"));
    EXPECT_EQ(rig.killStarted, 1);
}

TEST(PortWindow, DoubleClickChoosesTheLine)
{
    PortRig rig;
    rig.serialUnit(150, QStringLiteral("B765432"));
    PortWindow w(rig.parts(), nullptr);
    w.show();
    ASSERT_TRUE(rig.pump.waitUntil([&] { return !w.selector().list1().isEmpty() && !w.selector().scanning(); }, 5));
    auto *list1 = w.findChild<QListWidget *>(QStringLiteral("List1"));
    // The signal is emitted directly, so no mouse position or double-click timing is involved. The
    // choice finishes later, hence the second wait on closed() before the port is compared.
    emit list1->itemDoubleClicked(list1->item(0));
    ASSERT_TRUE(rig.pump.waitUntil([&] { return w.selector().closed(); }, 5));
    EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("150"));
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Comm 150 selected.")});
}

// With the network boxes shown and filled, the row fits the window: the caption keeps its whole
// text and the last box stays inside.
TEST(PortWindow, AdditionalNetworkRowFitsWithItsBoxesFilled)
{
    PortRig rig;
    // The check box and the texts are saved before the window is built, so it has to take them
    // from the settings and not from clicks.
    rig.settings.save(QStringLiteral("chkChoose"), QStringLiteral("1"));
    for (int i = 1; i <= 3; ++i)
        rig.settings.save(QStringLiteral("txtIP%1").arg(i), QStringLiteral("192"));
    PortWindow w(rig.parts(), nullptr);
    w.show();
    ASSERT_TRUE(rig.pump.waitUntil([&] { return !w.selector().scanning() && w.findChild<QLineEdit *>(QStringLiteral("txtIP1"))->isVisible(); }, 5));
    auto *caption = w.findChild<QLabel *>(QStringLiteral("lblChoose"));
    ASSERT_TRUE(caption);
    EXPECT_GE(caption->width(), caption->sizeHint().width()) << "the caption is cut";
    auto *last = w.findChild<QLineEdit *>(QStringLiteral("txtIP4"));
    EXPECT_LE(last->geometry().right(), w.width());
    auto *first = w.findChild<QLineEdit *>(QStringLiteral("txtIP1"));
    EXPECT_EQ(first->text(), QStringLiteral("192"));
    EXPECT_GE(first->width(), first->fontMetrics().horizontalAdvance(QStringLiteral("192")));
}
