// A menu item chosen while an exchange with a slow unit waits, with the mouse or with the keyboard,
// and the menu then left as a person leaves a menu that still seems open to them: Esc, or a click
// beside it. The item's command runs once, after the wait, whatever the person did to the menu
// meanwhile. Given inside an exchange whose reply the unit holds until the window system has handed
// the whole gesture over; the boxes the command opens are modal and answered late.
#include "controlwalk.h"

#include "app/shutdown.h"

#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;
using namespace kv::test::walk;

namespace menu_choice {

constexpr int LatencyMs = 300;

struct Item {
    const char *name;
    MenuItem item;
    // The boxes the command asks, queued; what shows that it ran, and ran once.
    std::function<void(WalkRig &)> ready;
    std::function<void(WalkRig &)> ranOnce;
};

const QString BackupQuestion = QStringLiteral("This feature will save only the data");

const Item items[] = {
    {"Exit", menu::cmdexit,
     [](WalkRig &rig) {
         rig.store("chkClosePrompt", "1");
         rig.dialogs.defaultAnswer = Msg::No;
     },
     [](WalkRig &rig) {
         EXPECT_EQ(rig.dialogs.countMessages(ExitQuestion), 1);
         EXPECT_EQ(rig.exits + rig.quits, 0) << "the program ended although the person said No";
         EXPECT_TRUE(rig.program->window().isVisible());
     }},
    {"BackupScreenData", menu::cmdRetroLog,
     [](WalkRig &rig) {
         rig.dialogs.defaultAnswer = Msg::Ok;
         rig.dialogs.queueFileName(rig.env.path(QStringLiteral("backup.txt")));
     },
     [](WalkRig &rig) {
         EXPECT_EQ(rig.dialogs.countMessages(BackupQuestion), 1);
         EXPECT_TRUE(rig.waitFor([&] { return QFile::exists(rig.env.path(QStringLiteral("backup.txt"))); }, 30));
     }},
};

enum class Way { ClickThenEsc, ClickThenClickBeside, KeysThenEsc };

struct Case {
    const Item *item;
    Way way;
    Transport transport;
};

std::string caseName(const Case &c)
{
    static const char *const ways[] = {"ClickThenEsc", "ClickThenClickBeside", "KeysThenEsc"};
    return std::string(c.item->name) + "_" + ways[int(c.way)] + (c.transport == Transport::Tcp ? "_tcp" : "_serial");
}

void PrintTo(const Case &c, std::ostream *os) { *os << caseName(c); }

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const Item &i : items)
        for (const Way w : {Way::ClickThenEsc, Way::ClickThenClickBeside, Way::KeysThenEsc})
            for (const Transport t : {Transport::Tcp, Transport::Serial})
                out.push_back({&i, w, t});
    return out;
}

// The Down keys that take the highlight from the item a menu opened on by its key to `item`.
int downsTo(QMenu *menu, QAction *item)
{
    const bool disabledToo = menu->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, menu);
    int steps = -1;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || (!a->isEnabled() && !disabledToo))
            continue;
        ++steps;
        if (a == item)
            return steps;
    }
    return -1;
}

class MenuItemChosenInAWait : public ::testing::TestWithParam<Case> {};

TEST_P(MenuItemChosenInAWait, ItsCommandRunsOnceAfterTheWait)
{
    const Case c = GetParam();
    WalkRig rig(c.transport);
    ASSERT_TRUE(rig.unit());
    rig.store("TermDelay", QString::number(1.0 + LatencyMs * 4 / 1000.0));
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QWidget *main = &p.window();
    ASSERT_TRUE(rig.present(main));
    ASSERT_TRUE(rig.settle());
    c.item->ready(rig);

    auto *bar = main->findChild<QMenuBar *>();
    QAction *file = p.window().action(menu::mnuFile);
    QAction *item = p.window().action(c.item->item);
    ASSERT_TRUE(bar && file && file->menu() && item);
    QMenu *menu = file->menu();
    int ran = 0, ranInside = 0;
    QObject::connect(item, &QAction::triggered, main, [&] {
        ++ran;
        ranInside += EventPump::insideAWait() ? 1 : 0;
    });

    person::Gesture gesture;
    if (c.way == Way::KeysThenEsc) {
        const int downs = downsTo(menu, item);
        ASSERT_GE(downs, 0);
        gesture = person::keyGesture(main, Qt::Key_F, Qt::AltModifier);
        for (int i = 0; i < downs; ++i)
            gesture = person::then(gesture, person::keyGesture(main, Qt::Key_Down));
        gesture = person::then(gesture, person::keyGesture(main, Qt::Key_Return));
    } else {
        // The menu open before the wait: looking at it is no action.
        person::click(bar, bar->actionGeometry(file).center());
        ASSERT_TRUE(rig.waitFor([&] { return menu->isVisible(); }, 10));
        gesture = person::clickGesture(menu, menu->actionGeometry(item).center());
    }
    // Then the person leaves the menu, still inside the wait.
    int right = 0;
    for (QAction *a : bar->actions())
        right = std::max(right, bar->actionGeometry(a).right());
    const QPoint beside(std::min(right + 40, bar->width() - 2), bar->height() / 2);
    gesture = person::then(gesture, c.way == Way::ClickThenClickBeside ? person::clickGesture(bar, beside)
                                                                        : person::keyGesture(main, Qt::Key_Escape));

    Giver giver(*rig.sim, LatencyMs);
    ASSERT_TRUE(giver.give(rig, gesture));
    giver.stop();
    ASSERT_TRUE(rig.waitFor([&] { return ran > 0 && !QApplication::activePopupWidget() && rig.dialogs.openBoxes() == 0
                                         && EventPump::waitingWork() == 0 && !EventPump::actionRuns(); }, 60))
        << "the command never ended: " << ran << " run(s), menu " << (menu->isVisible() ? "open" : "closed")
        << ", popup " << (QApplication::activePopupWidget() ? "open" : "none") << ", boxes " << rig.dialogs.openBoxes()
        << ", waiting " << EventPump::waitingWork() << ", running " << EventPump::actionRuns();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ranInside, 0) << "ran inside the exchange's wait";
    c.item->ranOnce(rig);
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Items, MenuItemChosenInAWait, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return caseName(info.param); });

} // namespace menu_choice
