// The advanced settings window in the whole program, against the chamber simulator.
#include "advanced/advancedsettingswindow.h"
#include "wholeprogramrig.h"

#include <QPointer>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include "operatorhands.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(AdvancedSettingsInProgram, OpensFromTheMenuReadsTheUnitWritesALimitAndGoesWithItsClose)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(p.state().link.LinkOK);
    QAction *item = p.window().action(menu::cmdAdvancedConfig);
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Backdoor); }, 5.0));
    auto *w = qobject_cast<AdvancedSettingsWindow *>(p.forms().form(form::Backdoor));
    ASSERT_NE(w, nullptr);
    auto *sn = w->findChild<QLabel *>(QStringLiteral("lblSN"));
    ASSERT_TRUE(rig.waitFor([&] { return sn->text() == QStringLiteral("3160527") && !w->session().IsLoading && !w->BackDoorIsTalking(); },
                             30.0));
    EXPECT_EQ(w->shownPage(), PageSetup);
    EXPECT_TRUE(rig.received().contains(QStringLiteral("?MM B69A")));
    // The polling cycle stood aside: no poll command between the first and last read of the refresh.
    const QStringList heard = rig.received();
    const auto first = heard.indexOf(QStringLiteral("?MM B628"));
    const auto last = heard.lastIndexOf(QStringLiteral("?MM B6A4"));
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    for (qsizetype i = first; i < last; ++i)
        EXPECT_NE(heard[i], QStringLiteral("?AP")) << i;

    auto *limit = w->findChild<QLineEdit *>(QStringLiteral("txtRhspHL"));
    // The limit's page first: a person clicks its tab.
    QTabBar *tabs = w->tabStrip();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QLatin1String("SP Limits"))
            hands::clickAt(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    ASSERT_TRUE(limit->isVisible());
    hands::typeOver(limit, QStringLiteral("95"));
    hands::press(Qt::Key_Return);
    EXPECT_EQ(limit->text(), QStringLiteral("95.00"));
    ASSERT_TRUE(rig.waitFor([&] { return rig.sim->control(QStringLiteral("mm B6A2")).contains(QStringLiteral("251C")); },
                            5.0));

    // Its close lets it go at once, so the next opening builds a fresh one; the object itself
    // goes once none of its handlers runs.
    const QPointer<AdvancedSettingsWindow> closed(w);
    hands::closeBox(w);
    ASSERT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(form::Backdoor) && !closed; }, 5.0));
}

TEST(AdvancedSettingsInProgram, TheSecurityMenuOpensOnlyTheSecurityPageAndPollingGoesOn)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QAction *item = p.window().action(menu::cmdUsers);
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Backdoor); }, 5.0));
    auto *w = qobject_cast<AdvancedSettingsWindow *>(p.forms().form(form::Backdoor));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tabStrip()->count(), 1);
    EXPECT_EQ(w->shownPage(), PageSecurity);
    EXPECT_FALSE(p.mainState().UsersLoading);
    // Once the window's own reading is over, the polling cycle runs again.
    ASSERT_TRUE(rig.waitFor([&] { return !w->session().IsLoading && !w->BackDoorIsTalking(); }, 30.0));
    const qsizetype heard = rig.received().size();
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().mid(heard).contains(QStringLiteral("?AP")); }, 10.0));
}
