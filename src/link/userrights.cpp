#include "link/userrights.h"
#include "link/formnames.h"

#include "platform/settingsstore.h"
#include "link/userdb.h"

namespace kv {

const std::array<QString, 4> &DefaultRightsWords()
{
    static const std::array<QString, 4> words{QStringLiteral("04000000"), QStringLiteral("FE127B00"),
                                              QStringLiteral("FE127B80"), QStringLiteral("FFFFFFFF")};
    return words;
}

namespace {

// Hex digits up to the first other character; none gives 0.
quint32 leadingHexValue(const QString &text)
{
    quint32 v = 0;
    for (const QChar c : text) {
        const char ch = c.toLatin1();
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else
            break;
        v = (v << 4) | static_cast<quint32>(d);
    }
    return v;
}

} // namespace

RightsFlags DecodeRightsWord(const QString &word)
{
    const quint32 high = leadingHexValue(word.left(4));
    const quint32 low = leadingHexValue(word.right(4));
    RightsFlags flags{};
    for (int i = 0; i < 16; ++i) {
        flags[size_t(i)] = (high >> (15 - i)) & 1u;
        flags[size_t(i + 16)] = (low >> (15 - i)) & 1u;
    }
    return flags;
}

bool HasRight(const UserState &user, int flag)
{
    if (user.UserLevel < 0 || user.UserLevel > 3 || flag < 0 || flag >= RightsFlagCount)
        return false;
    return DecodeRightsWord(user.UserAccess[size_t(user.UserLevel)])[size_t(flag)];
}

void LoadUserAccess(const SettingsStore &store, UserState &user)
{
    std::array<QString, 4> words;
    for (int i = 0; i < 4; ++i) {
        words[size_t(i)] = store.get(QStringLiteral("UserAccess%1").arg(i));
        if (words[size_t(i)].isEmpty()) {
            user.UserAccess = DefaultRightsWords();
            return;
        }
    }
    user.UserAccess = words;
}

bool StartWithoutLogin(UserState &user, const QString &dataPath, QString *error)
{
    user.DataPath = dataPath;
    user.CurrentUser.clear();
    user.UserLevel = LevelWithoutLogin;
    const UserDatabase db(dataPath, UserDatabase::Mode::CreateIfMissing);
    if (!db.isOpen() && error)
        *error = db.errorText();
    return db.isOpen();
}

bool IsFormLoaded(const WindowRegistry &windows, const QString &Name)
{
    const QStringList names = windows.openWindowNames();
    for (const QString &n : names)
        if (n.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

const std::vector<RightsItem> &MainWindowRightsTable()
{
    using R = RightRule;
    static const std::vector<RightsItem> table{
        {"mnuFile", R::Flag, Right::FileMenu},
        {"cmdsave", R::FlagWhileNoFile, Right::LogFile},
        {"cmdOpen", R::FlagWhileNoFile, Right::OpenFile},
        {"cmdRetroLog", R::Flag, Right::LogFile},
        {"cmdAutoGen", R::Flag, Right::AutoGenFiles},
        {"cmdclose", R::CloseFile, Right::OpenFile, Right::LogFile},
        {"cmdName", R::EitherFlag, Right::OpenFile, Right::LogFile},
        {"cmdprint", R::Flag, Right::Print},
        {"cmdexit", R::Flag, Right::CloseProgram},
        {"mnuConfigure", R::Flag, Right::ConfigMenu},
        {"cmdPort", R::Flag, Right::PortSelect},
        {"cmdAdvancedConfig", R::Flag, Right::SetupAccess},
        {"cmdConnect", R::Flag, Right::PortSelect},
        {"cmdPollx", R::Flag, Right::CommandLine},
        {"cmdPoll", R::Flag, Right::CommandLine},
        {"cmdPollDry", R::Flag, Right::CommandLine},
        {"cmdUnits", R::Flag, Right::UnitsSelect},
        {"cmdCelsius", R::Flag, Right::UnitsSelect},
        {"cmdFahrenheit", R::Flag, Right::UnitsSelect},
        {"cmdCmdLine", R::Flag, Right::CommandLine},
        {"cmdTavik", R::Flag, Right::Tavik},
        // The run icons follow the panel configuration item.
        {"imgON", R::Flag, Right::Tavik},
        {"imgOFF", R::Flag, Right::Tavik},
        {"cmdAlarm", R::Flag, Right::Alarms},
        {"cmdUsers", R::Flag, Right::Users},
        {"mnuView", R::Flag, Right::ViewMenu},
        {"cmdsetpoints", R::Flag, Right::CurrentData},
        {"cmdLogView", R::Flag, Right::LogSourceData},
        {"cmdATLog", R::FlagShown, Right::AuditTrailLog},
        {"cmdtune", R::Flag, Right::Tune},
        {"cmdAutoTune", R::AlwaysOff},
        {"cmdProgram", R::WhileProgrammable, Right::Program},
        {"mnuLarge", R::Flag, Right::GraphMenu},
        {"cmdThick", R::Flag, Right::GraphMenu},
        {"cmdLargeAR", R::Flag, Right::GraphMenu},
        {"cmdSamples", R::Flag, Right::GraphMenu},
        {"cmdlegend", R::AlwaysOn},
        {"mnuGraph", R::Flag, Right::GraphMenu},
        {"cmdall", R::Flag, Right::GraphMenu},
        // The Graph menu's variable items (mnupv) follow here; see ApplyUserRights.
        {"cmdclear", R::Flag, Right::ClearAll},
        {"cmdproperties", R::Flag, Right::GraphProperties},
        {"mnuHelp", R::AlwaysOn},
        {"cmdHelp", R::AlwaysOn},
        {"cmdabout", R::AlwaysOn},
        {"mnuNote", R::Flag, Right::Notes},
        {"cmdDelNote", R::Flag, Right::Notes},
        {"cmdDelAll", R::Flag, Right::Notes},
    };
    return table;
}

const QStringList &WindowsClosedAtLogout()
{
    static const QStringList names{
        form::Program,  form::ConfTK,   form::Alarm,   form::AutoGen, form::Backdoor,
        form::Setpoints, form::Tune,    form::AuxCmd,  form::GraphProperties,
        form::AuditLog, form::OpenLog,  form::LogView, form::Port,    form::CommandLine,
    };
    return names;
}

namespace {

void applyLoggedOut(ActionTarget &mainWindow, WindowRegistry &windows)
{
    for (const QString &name : WindowsClosedAtLogout())
        if (IsFormLoaded(windows, name))
            windows.closeWindow(name);
    for (const char *name : {"imgON", "imgOFF", "mnuFile", "mnuConfigure", "mnuView", "mnuGraph", "mnuHelp", "mnuNote"})
        mainWindow.setEnabled(QLatin1String(name), false);
    for (const RightsItem &item : MainWindowRightsTable())
        if (item.rule == RightRule::FlagShown) {
            mainWindow.setVisible(QLatin1String(item.name), false);
            mainWindow.setEnabled(QLatin1String(item.name), false);
        }
    windows.showWindow(form::Login);
}

} // namespace

void ApplyUserRights(int Level, UserState &user, const RightsContext &context, ActionTarget &mainWindow,
                     WindowRegistry &windows)
{
    if (Level < 0) {
        applyLoggedOut(mainWindow, windows);
        return;
    }
    // A level beyond the four words has no rights rather than reading past them.
    const QString word = Level <= 3 ? user.UserAccess[size_t(Level)] : QString();
    const RightsFlags r = DecodeRightsWord(word);
    user.UserRights = r;
    if (!IsFormLoaded(windows, QStringLiteral("Form1")))
        return;

    auto flag = [&r](int i) { return i >= 0 && i < RightsFlagCount && r[size_t(i)]; };
    for (const RightsItem &item : MainWindowRightsTable()) {
        const QString name = QLatin1String(item.name);
        switch (item.rule) {
        case RightRule::Flag:
            mainWindow.setEnabled(name, flag(item.flag));
            break;
        case RightRule::EitherFlag:
            mainWindow.setEnabled(name, flag(item.flag) || flag(item.flag2));
            break;
        case RightRule::FlagWhileNoFile:
            if (!flag(item.flag))
                mainWindow.setEnabled(name, false);
            else if (!context.fileIsOpen)
                mainWindow.setEnabled(name, true);
            break;
        case RightRule::CloseFile:
            mainWindow.setEnabled(name, flag(item.flag) || flag(item.flag2));
            if (context.fileIsOpen)
                mainWindow.setEnabled(name, true);
            break;
        case RightRule::WhileProgrammable:
            if (context.ProgramMode == QLatin1String("Programmable"))
                mainWindow.setEnabled(name, flag(item.flag));
            break;
        case RightRule::FlagShown:
            mainWindow.setVisible(name, flag(item.flag));
            mainWindow.setEnabled(name, flag(item.flag));
            break;
        case RightRule::AlwaysOn:
            mainWindow.setEnabled(name, true);
            break;
        case RightRule::AlwaysOff:
            mainWindow.setEnabled(name, false);
            break;
        }
        if (name == QLatin1String("cmdall")) {
            const int last = qBound(-1, context.PVCount, PollSlots - 1);
            for (int slot = 0; slot <= last; ++slot)
                mainWindow.setEnabled(pvMenuItemName(slot), flag(Right::GraphMenu));
        }
    }
}

} // namespace kv
