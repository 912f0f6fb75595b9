#include "platform/settingsstore.h"
#include "testenv.h"
#include "link/userdb.h"
#include "link/userrights.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using namespace kv;

namespace {

struct RecordingMainWindow : ActionTarget {
    QHash<MenuItem, bool> state; // last state set, by item
    QList<MenuItem> order;
    void setEnabled(MenuItem item, bool enabled) override
    {
        state[item] = enabled;
        order << item;
    }
    void setVisible(MenuItem item, bool visible) override { shown[item] = visible; }
    QHash<MenuItem, bool> shown;
};

struct FakeWindows : WindowRegistry {
    QList<Form> open{form::Main};
    QList<Form> closed, shown;
    bool isOpen(Form f) const override { return open.contains(f); }
    void closeWindow(Form f) override
    {
        closed << f;
        open.removeAll(f);
    }
    void showWindow(Form f) override { shown << f; }
    void rightsChanged() override { ++rightsTold; }
    int rightsTold = 0;
};

std::vector<int> flagsSet(const RightsFlags &f)
{
    std::vector<int> on;
    for (int i = 0; i < RightsFlagCount; ++i)
        if (f[size_t(i)])
            on.push_back(i);
    return on;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

UserState withDefaults()
{
    UserState u;
    u.UserAccess = DefaultRightsWords();
    return u;
}

} // namespace

TEST(RightsWord, DefaultWordsGiveTheDocumentedFlags)
{
    const std::vector<int> levelOne{0, 1, 2, 3, 4, 5, 6, 11, 14, 17, 18, 19, 20, 22, 23};
    std::vector<int> levelTwo = levelOne;
    levelTwo.push_back(24);
    const std::vector<int> expected[4] = {{5}, levelOne, levelTwo, range(0, 31)};
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(flagsSet(DecodeRightsWord(DefaultRightsWords()[size_t(level)])), expected[level]) << level;
}

TEST(RightsWord, ShortOrDamagedWordsReadMissingDigitsAsZero)
{
    struct Case {
        const char *word;
        std::vector<int> on;
    };
    std::vector<int> bothHalvesOfFE1;
    for (int i : {4, 5, 6, 7, 8, 9, 10, 15}) // 0x0FE1
        bothHalvesOfFE1.push_back(i);
    for (int i : {4, 5, 6, 7, 8, 9, 10, 15})
        bothHalvesOfFE1.push_back(i + 16);
    std::vector<int> fourDigits = range(0, 15);
    for (int i = 16; i < 32; ++i)
        fourDigits.push_back(i);
    const Case cases[] = {
        {"", {}},
        {"ZZZZZZZZ", {}},
        {"FFFF", fourDigits}, // four digits serve both halves
        {"FE1", bothHalvesOfFE1},
        {"ZZZZ0001", {31}},
        {"8G000000", {12}}, // digits up to the first non-hex character: 0x0008
        {"fe127b00", flagsSet(DecodeRightsWord(QStringLiteral("FE127B00")))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flagsSet(DecodeRightsWord(QLatin1String(c.word))), c.on) << c.word;
}

TEST(RightsWord, HasRightFollowsTheLoggedInLevel)
{
    UserState u = withDefaults();
    const std::tuple<int, int, bool> cases[] = {
        {3, Right::CloseProgram, true}, {0, Right::CloseProgram, false}, {1, Right::SetupAccess, false},
        {3, Right::SetupAccess, true},  {-1, Right::ConfigMenu, false},  {4, Right::ConfigMenu, false},
        {3, 32, false},
    };
    for (const auto &[level, flag, want] : cases) {
        u.UserLevel = level;
        EXPECT_EQ(HasRight(u, flag), want) << level << " " << flag;
    }
}

TEST(LoadUserAccess, AllFourFromTheStoreOrAllDefaults)
{
    test::TestEnv env;
    SettingsStore store(env.path(QStringLiteral("s.ini")));
    UserState u;
    LoadUserAccess(store, UserSession(u));
    EXPECT_EQ(u.UserAccess, DefaultRightsWords());

    const std::array<QString, 4> stored{QStringLiteral("00000001"), QStringLiteral("00000002"),
                                        QStringLiteral("00000003"), QStringLiteral("FFFF0000")};
    for (int i = 0; i < 4; ++i)
        store.save(QStringLiteral("UserAccess%1").arg(i), stored[size_t(i)]);
    LoadUserAccess(store, UserSession(u));
    EXPECT_EQ(u.UserAccess, stored);

    store.remove(QStringLiteral("useraccess2"));
    LoadUserAccess(store, UserSession(u));
    EXPECT_EQ(u.UserAccess, DefaultRightsWords());
}

TEST(ApplyUserRights, DefaultLevelsSetTheMenus)
{
    struct Case {
        int level;
        std::vector<std::pair<MenuItem, bool>> items;
    };
    const Case cases[] = {
        {0, {{menu::mnuConfigure, true}, {menu::cmdPort, false}, {menu::cmdConnect, false}, {menu::cmdAdvancedConfig, false},
             {menu::cmdTavik, false}, {menu::imgON, false}, {menu::mnuFile, false}, {menu::cmdexit, false}, {menu::cmdlegend, true},
             {menu::mnuHelp, true}, {menu::cmdabout, true}, {menu::cmdAutoTune, false}, {menu::cmdsave, false}}},
        {1, {{menu::cmdUsers, false}, {menu::mnuFile, true}, {menu::cmdsave, true}, {menu::cmdOpen, true}, {menu::cmdclose, true},
             {menu::cmdName, true}, {menu::cmdexit, true}, {menu::cmdCmdLine, false}, {menu::cmdPoll, false}, {menu::cmdCelsius, false},
             {menu::mnuGraph, true}, {menu::cmdThick, true}, {menu::cmdclear, true}, {menu::mnuNote, true}, {menu::cmdtune, false}}},
        {2, {{menu::cmdUsers, true}, {menu::cmdAdvancedConfig, false}, {menu::cmdsetpoints, false}}},
        {3, {{menu::cmdUsers, true}, {menu::cmdAdvancedConfig, true}, {menu::cmdTavik, true}, {menu::imgOFF, true},
             {menu::cmdCelsius, true}, {menu::cmdAutoTune, false}, {menu::cmdsetpoints, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        UserState u = withDefaults();
        RecordingMainWindow mw;
        FakeWindows windows;
        ApplyUserRights(c.level, UserSession(u), RightsContext{}, mw, windows);
        EXPECT_EQ(u.UserRights, DecodeRightsWord(DefaultRightsWords()[size_t(c.level)]));
        for (const auto &[name, enabled] : c.items) {
            ASSERT_TRUE(mw.state.contains(name)) << name.name().toStdString();
            EXPECT_EQ(mw.state[name], enabled) << name.name().toStdString();
        }
    }
}

// The audit trail may be read by whoever holds its right: its item is shown and enabled exactly then.
TEST(ApplyUserRights, AuditTrailItemFollowsItsRight)
{
    const struct {
        const char *name;
        QString word;
        bool shown;
    } cases[] = {
        {"right held", QStringLiteral("00000100"), true},
        {"every right", QStringLiteral("FFFFFFFF"), true},
        {"every right but the audit trail", QStringLiteral("FFFFFEFF"), false},
        {"none", QStringLiteral("00000000"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DecodeRightsWord(c.word)[size_t(Right::AuditTrailLog)], c.shown) << "the case's word";
        UserState u = withDefaults();
        u.UserAccess[1] = c.word;
        RecordingMainWindow mw;
        FakeWindows windows;
        ApplyUserRights(1, UserSession(u), RightsContext{}, mw, windows);
        EXPECT_EQ(mw.shown.value(menu::cmdATLog, !c.shown), c.shown);
        EXPECT_EQ(mw.state.value(menu::cmdATLog, !c.shown), c.shown);
        EXPECT_EQ(windows.rightsTold, 1) << "the open windows were not told";
    }
}

TEST(ApplyUserRights, OpenFileRules)
{
    UserState u = withDefaults();
    u.UserAccess[0] = QStringLiteral("9FFFFFFF"); // everything but flags 1 and 2
    RightsContext logging;
    logging.fileIsOpen = true;
    {
        RecordingMainWindow mw;
        FakeWindows windows;
        ApplyUserRights(0, UserSession(u), logging, mw, windows);
        EXPECT_TRUE(mw.state.value(menu::cmdclose));
        EXPECT_FALSE(mw.state.value(menu::cmdsave, true));
        EXPECT_FALSE(mw.state.value(menu::cmdOpen, true));
        EXPECT_FALSE(mw.state.value(menu::cmdName, true));
    }
    {
        // With both rights the two items keep whatever state logging gave them.
        RecordingMainWindow mw;
        FakeWindows windows;
        ApplyUserRights(3, UserSession(u), logging, mw, windows);
        EXPECT_FALSE(mw.state.contains(menu::cmdsave));
        EXPECT_FALSE(mw.state.contains(menu::cmdOpen));
        EXPECT_TRUE(mw.state.value(menu::cmdclose));
    }
    {
        // No file open and no rights: Close File is off.
        RecordingMainWindow mw;
        FakeWindows windows;
        ApplyUserRights(0, UserSession(u), RightsContext{}, mw, windows);
        EXPECT_FALSE(mw.state.value(menu::cmdclose, true));
    }
}

TEST(ApplyUserRights, ProgramItemFollowsTheUnitsMode)
{
    const std::tuple<const char *, int, std::optional<bool>> cases[] = {
        {"Steady State", 3, std::nullopt}, {"Programmable", 3, true}, {"Programmable", 2, false}, {"", 3, std::nullopt},
    };
    for (const auto &[mode, level, want] : cases) {
        UserState u = withDefaults();
        RecordingMainWindow mw;
        FakeWindows windows;
        RightsContext ctx;
        ctx.ProgramMode = QLatin1String(mode);
        ApplyUserRights(level, UserSession(u), ctx, mw, windows);
        const MenuItem item = menu::cmdProgram;
        EXPECT_EQ(mw.state.contains(item) ? std::optional<bool>(mw.state[item]) : std::nullopt, want) << mode << level;
    }
}

TEST(ApplyUserRights, VariableItemsUpToThePollCount)
{
    UserState u = withDefaults();
    RecordingMainWindow mw;
    FakeWindows windows;
    RightsContext ctx;
    ctx.PVCount = 3;
    ApplyUserRights(1, UserSession(u), ctx, mw, windows);
    for (int slot = 0; slot <= 3; ++slot)
        EXPECT_TRUE(mw.state.value(MenuItem::pollSlot(slot))) << slot;
    EXPECT_FALSE(mw.state.contains(MenuItem::pollSlot(4)));
}

TEST(ApplyUserRights, WithoutTheMainWindowOnlyTheFlagsChange)
{
    UserState u = withDefaults();
    RecordingMainWindow mw;
    FakeWindows windows;
    windows.open.clear();
    ApplyUserRights(3, UserSession(u), RightsContext{}, mw, windows);
    EXPECT_EQ(flagsSet(u.UserRights), range(0, 31));
    EXPECT_TRUE(mw.order.isEmpty());

    // A level beyond the four words grants nothing rather than failing.
    windows.open << form::Main;
    ApplyUserRights(7, UserSession(u), RightsContext{}, mw, windows);
    EXPECT_TRUE(flagsSet(u.UserRights).empty());
    EXPECT_FALSE(mw.state.value(menu::mnuFile, true));
}

TEST(ApplyUserRights, LogoutClosesWindowsAndLeavesOnlyTheLogin)
{
    UserState u = withDefaults();
    RecordingMainWindow mw;
    FakeWindows windows;
    ApplyUserRights(3, UserSession(u), RightsContext{}, mw, windows);
    const RightsFlags before = u.UserRights;
    windows.open << form::Tune << form::Alarm << form::About;
    mw.state.clear();

    ApplyUserRights(-1, UserSession(u), RightsContext{}, mw, windows);
    EXPECT_EQ(windows.closed, (QList<Form>{form::Alarm, form::Tune}));
    EXPECT_EQ(windows.open, (QList<Form>{form::Main, form::About}));
    EXPECT_EQ(windows.shown, QList<Form>{form::Login});
    for (const MenuItem item : {menu::imgON, menu::imgOFF, menu::mnuFile, menu::mnuConfigure, menu::mnuView, menu::mnuGraph, menu::mnuHelp, menu::mnuNote,
                             menu::cmdATLog})
        EXPECT_FALSE(mw.state.value(item, true)) << item.name().toStdString();
    EXPECT_EQ(mw.state.size(), 9);
    EXPECT_FALSE(mw.shown.value(menu::cmdATLog, true)) << "the audit trail's item is hidden as well";
    EXPECT_EQ(u.UserRights, before);
}

TEST(IsFormLoaded, LooksAndNeverOpens)
{
    FakeWindows windows;
    windows.open << form::CommandLine;
    EXPECT_TRUE(IsFormLoaded(windows, form::Main));
    EXPECT_TRUE(IsFormLoaded(windows, form::CommandLine));
    EXPECT_FALSE(IsFormLoaded(windows, form::Port));
    EXPECT_TRUE(windows.shown.isEmpty());
}

// Text names come only from the window system's object names; one not spelt as a window's or an
// item's is reported as unknown, never taken for another.
TEST(StoredNames, ReadBackToTheirValuesAndUnknownOnesAreNone)
{
    for (int i = 0; i <= int(form::Print); ++i) {
        const Form f = Form(i);
        EXPECT_EQ(formNamed(formName(f)), f) << formName(f).data();
        EXPECT_EQ(formNamed(QString(formName(f)).toUpper()), f) << "forms are named without letter case";
    }
    for (int i = 0; i < int(MenuId::PollSlotItem); ++i) {
        const MenuItem item = MenuId(i);
        EXPECT_EQ(menuItemNamed(item.name()), item) << item.name().toStdString();
    }
    for (int slot : {0, 9, PollSlots - 1})
        EXPECT_EQ(menuItemNamed(MenuItem::pollSlot(slot).name()), MenuItem::pollSlot(slot));
    EXPECT_EQ(MenuItem::pollSlot(3).name(), QStringLiteral("mnupv(3)"));
    EXPECT_EQ(MenuItem(menu::cmdPort).name(), QStringLiteral("cmdPort"));
    EXPECT_EQ(formName(form::Tune), QLatin1String("frmtune"));

    for (const char *unknown : {"frmTunes", "", "frm", "cmdtune "})
        EXPECT_FALSE(formNamed(QLatin1String(unknown))) << unknown;
    for (const char *unknown : {"cmdTune", "CMDPORT", "cmdPorts", "", "mnupv", "mnupv()", "mnupv(22)", "mnupv(-1)",
                                "mnupv(03)", "mnupv(3", "mnupv(x)"})
        EXPECT_FALSE(menuItemNamed(QLatin1String(unknown))) << unknown;
}

TEST(StartWithoutLogin, RunsAsAdministratorWithTheUserDatabaseReady)
{
    test::TestEnv env;
    UserState u;
    EXPECT_EQ(u.UserLevel, 0);
    const QString dp = env.path(QStringLiteral("data/kelm-vantrel"));
    ASSERT_TRUE(StartWithoutLogin(UserSession(u), dp));
    EXPECT_EQ(u.UserLevel, 3);
    EXPECT_TRUE(u.CurrentUser.isEmpty());
    EXPECT_EQ(u.DataPath, dp);
    EXPECT_TRUE(QFile::exists(UserDatabase::filePathIn(dp)));

    // A data folder that cannot exist: the caller learns why.
    ASSERT_TRUE(test::writeAll(env.path(QStringLiteral("file")), "x"));
    QString error;
    EXPECT_FALSE(StartWithoutLogin(UserSession(u), env.path(QStringLiteral("file/sub")), &error));
    EXPECT_FALSE(error.isEmpty());
}
