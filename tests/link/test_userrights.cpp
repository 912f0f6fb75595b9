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
    QMap<QString, bool> state; // last state set, by item
    QStringList order;
    void setEnabled(const QString &name, bool enabled) override
    {
        state[name] = enabled;
        order << name;
    }
    void setVisible(const QString &name, bool visible) override { shown[name] = visible; }
    QMap<QString, bool> shown;
};

struct FakeWindows : WindowRegistry {
    QStringList open{QStringLiteral("Form1")};
    QStringList closed, shown;
    QStringList openWindowNames() const override { return open; }
    void closeWindow(const QString &name) override
    {
        closed << name;
        open.removeIf([&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    }
    void showWindow(const QString &name) override { shown << name; }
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
        std::vector<std::pair<const char *, bool>> items;
    };
    const Case cases[] = {
        {0, {{"mnuConfigure", true}, {"cmdPort", false}, {"cmdConnect", false}, {"cmdAdvancedConfig", false},
             {"cmdTavik", false}, {"imgON", false}, {"mnuFile", false}, {"cmdexit", false}, {"cmdlegend", true},
             {"mnuHelp", true}, {"cmdabout", true}, {"cmdAutoTune", false}, {"cmdsave", false}}},
        {1, {{"cmdUsers", false}, {"mnuFile", true}, {"cmdsave", true}, {"cmdOpen", true}, {"cmdclose", true},
             {"cmdName", true}, {"cmdexit", true}, {"cmdCmdLine", false}, {"cmdPoll", false}, {"cmdCelsius", false},
             {"mnuGraph", true}, {"cmdThick", true}, {"cmdclear", true}, {"mnuNote", true}, {"cmdtune", false}}},
        {2, {{"cmdUsers", true}, {"cmdAdvancedConfig", false}, {"cmdsetpoints", false}}},
        {3, {{"cmdUsers", true}, {"cmdAdvancedConfig", true}, {"cmdTavik", true}, {"imgOFF", true},
             {"cmdCelsius", true}, {"cmdAutoTune", false}, {"cmdsetpoints", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        UserState u = withDefaults();
        RecordingMainWindow mw;
        FakeWindows windows;
        ApplyUserRights(c.level, UserSession(u), RightsContext{}, mw, windows);
        EXPECT_EQ(u.UserRights, DecodeRightsWord(DefaultRightsWords()[size_t(c.level)]));
        for (const auto &[name, enabled] : c.items) {
            ASSERT_TRUE(mw.state.contains(QLatin1String(name))) << name;
            EXPECT_EQ(mw.state[QLatin1String(name)], enabled) << name;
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
        EXPECT_EQ(mw.shown.value(QStringLiteral("cmdATLog"), !c.shown), c.shown);
        EXPECT_EQ(mw.state.value(QStringLiteral("cmdATLog"), !c.shown), c.shown);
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
        EXPECT_TRUE(mw.state.value(QStringLiteral("cmdclose")));
        EXPECT_FALSE(mw.state.value(QStringLiteral("cmdsave"), true));
        EXPECT_FALSE(mw.state.value(QStringLiteral("cmdOpen"), true));
        EXPECT_FALSE(mw.state.value(QStringLiteral("cmdName"), true));
    }
    {
        // With both rights the two items keep whatever state logging gave them.
        RecordingMainWindow mw;
        FakeWindows windows;
        ApplyUserRights(3, UserSession(u), logging, mw, windows);
        EXPECT_FALSE(mw.state.contains(QStringLiteral("cmdsave")));
        EXPECT_FALSE(mw.state.contains(QStringLiteral("cmdOpen")));
        EXPECT_TRUE(mw.state.value(QStringLiteral("cmdclose")));
    }
    {
        // No file open and no rights: Close File is off.
        RecordingMainWindow mw;
        FakeWindows windows;
        ApplyUserRights(0, UserSession(u), RightsContext{}, mw, windows);
        EXPECT_FALSE(mw.state.value(QStringLiteral("cmdclose"), true));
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
        const QString item = QStringLiteral("cmdProgram");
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
        EXPECT_TRUE(mw.state.value(pvMenuItemName(slot))) << slot;
    EXPECT_FALSE(mw.state.contains(pvMenuItemName(4)));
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
    windows.open << QStringLiteral("Form1");
    ApplyUserRights(7, UserSession(u), RightsContext{}, mw, windows);
    EXPECT_TRUE(flagsSet(u.UserRights).empty());
    EXPECT_FALSE(mw.state.value(QStringLiteral("mnuFile"), true));
}

TEST(ApplyUserRights, LogoutClosesWindowsAndLeavesOnlyTheLogin)
{
    UserState u = withDefaults();
    RecordingMainWindow mw;
    FakeWindows windows;
    ApplyUserRights(3, UserSession(u), RightsContext{}, mw, windows);
    const RightsFlags before = u.UserRights;
    windows.open << QStringLiteral("frmtune") << QStringLiteral("FRMALARM") << QStringLiteral("frmAbout");
    mw.state.clear();

    ApplyUserRights(-1, UserSession(u), RightsContext{}, mw, windows);
    EXPECT_EQ(windows.closed, (QStringList{QStringLiteral("frmAlarm"), QStringLiteral("frmtune")}));
    EXPECT_EQ(windows.open, (QStringList{QStringLiteral("Form1"), QStringLiteral("frmAbout")}));
    EXPECT_EQ(windows.shown, QStringList{QStringLiteral("frmLogin")});
    for (const char *item : {"imgON", "imgOFF", "mnuFile", "mnuConfigure", "mnuView", "mnuGraph", "mnuHelp", "mnuNote",
                             "cmdATLog"})
        EXPECT_FALSE(mw.state.value(QLatin1String(item), true)) << item;
    EXPECT_EQ(mw.state.size(), 9);
    EXPECT_FALSE(mw.shown.value(QStringLiteral("cmdATLog"), true)) << "the audit trail's item is hidden as well";
    EXPECT_EQ(u.UserRights, before);
}

TEST(IsFormLoaded, MatchesWithoutCaseAndNeverOpens)
{
    FakeWindows windows;
    windows.open << QStringLiteral("frmCommandLine");
    EXPECT_TRUE(IsFormLoaded(windows, QStringLiteral("FORM1")));
    EXPECT_TRUE(IsFormLoaded(windows, QStringLiteral("frmcommandline")));
    EXPECT_FALSE(IsFormLoaded(windows, QStringLiteral("frmPort")));
    EXPECT_TRUE(windows.shown.isEmpty());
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
