/*
 * Turns the rights word of a user level into 32 flags and sets the main window's items from them.
 * LoadUserAccess puts the four words into the user state; ApplyUserRights picks one by level,
 * decodes it, records the flags and then walks MainWindowRightsTable, where each row pairs an item
 * with the rule it follows. A negative level takes the logged-out path instead. HasRight decodes
 * the state's word afresh, so it does not depend on ApplyUserRights having run.
 */
#include "link/userrights.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "platform/settingsstore.h"
#include "link/userdb.h"

namespace kv {

// Indexed by level. Decoded, level 0 has only flag 5 (ConfigMenu), and level 2 differs from level
// 1 by one bit: 7B80 against 7B00 adds flag 24 (Users). Level 3 has every flag.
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
        // A character outside Latin-1 becomes 0 here and so ends the number like any other
        // non-digit.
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
        // Each digit moves the earlier ones up four bits, so "12G4" gives 0x12. The callers pass
        // at most four characters, which keeps the value within 16 bits.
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
        // The highest bit of each half comes first. For "04000000", high is 0x0400, whose bit 10
        // is flag 15 - 10 = 5; for a low half of 0x7B80, bit 7 is flag 16 + 8 = 24.
        flags[size_t(i)] = (high >> (15 - i)) & 1u;
        flags[size_t(i + 16)] = (low >> (15 - i)) & 1u;
    }
    return flags;
}

bool HasRight(const UserState &user, int flag)
{
    // Both numbers are used as array indexes below, so they are checked first. After a log-out the
    // level is -1 and the answer is false for each flag.
    if (user.UserLevel < 0 || user.UserLevel > 3 || flag < 0 || flag >= RightsFlagCount)
        return false;
    return DecodeRightsWord(user.UserAccess[size_t(user.UserLevel)])[size_t(flag)];
}

void LoadUserAccess(const SettingsStore &store, UserSession user)
{
    // Collected here first, so that the user state gets one complete set and never a mix of stored
    // words and defaults.
    std::array<QString, 4> words;
    for (int i = 0; i < 4; ++i) {
        words[size_t(i)] = store.get(QStringLiteral("UserAccess%1").arg(i));
        // A key stored with an empty value counts as missing too.
        if (words[size_t(i)].isEmpty()) {
            user.setAccessWords(DefaultRightsWords());
            return;
        }
    }
    user.setAccessWords(words);
}

bool StartWithoutLogin(UserSession user, const QString &dataPath, QString *error)
{
    // Folder and level are set before the database is tried, so they stay set even when this
    // returns false.
    user.useDataFolder(dataPath);
    user.startWithoutLogin(LevelWithoutLogin);
    // Serves only to create and check the database: the connection closes again when this function
    // returns.
    const UserDatabase db(dataPath, UserDatabase::Mode::CreateIfMissing);
    if (!db.isOpen() && error)
        *error = db.errorText();
    return db.isOpen();
}

const std::vector<RightsItem> &MainWindowRightsTable()
{
    using R = RightRule;
    // Rows that give no flag keep -1, which the lookup in ApplyUserRights reads as "not granted".
    // The place of the cmdall row matters, since reaching it also sets the variable items.
    static const std::vector<RightsItem> table{
        {menu::mnuFile, R::Flag, Right::FileMenu},
        {menu::cmdsave, R::FlagWhileNoFile, Right::LogFile},
        {menu::cmdOpen, R::FlagWhileNoFile, Right::OpenFile},
        {menu::cmdRetroLog, R::Flag, Right::LogFile},
        {menu::cmdAutoGen, R::Flag, Right::AutoGenFiles},
        {menu::cmdclose, R::CloseFile, Right::OpenFile, Right::LogFile},
        {menu::cmdName, R::EitherFlag, Right::OpenFile, Right::LogFile},
        {menu::cmdprint, R::Flag, Right::Print},
        {menu::cmdexit, R::Flag, Right::CloseProgram},
        {menu::mnuConfigure, R::Flag, Right::ConfigMenu},
        {menu::cmdPort, R::Flag, Right::PortSelect},
        {menu::cmdAdvancedConfig, R::Flag, Right::SetupAccess},
        {menu::cmdConnect, R::Flag, Right::PortSelect},
        {menu::cmdPollx, R::Flag, Right::CommandLine},
        {menu::cmdPoll, R::Flag, Right::CommandLine},
        {menu::cmdPollDry, R::Flag, Right::CommandLine},
        {menu::cmdUnits, R::Flag, Right::UnitsSelect},
        {menu::cmdCelsius, R::Flag, Right::UnitsSelect},
        {menu::cmdFahrenheit, R::Flag, Right::UnitsSelect},
        {menu::cmdCmdLine, R::Flag, Right::CommandLine},
        {menu::cmdTavik, R::Flag, Right::Tavik},
        // The run icons follow the panel configuration item.
        {menu::imgON, R::Flag, Right::Tavik},
        {menu::imgOFF, R::Flag, Right::Tavik},
        {menu::cmdAlarm, R::Flag, Right::Alarms},
        {menu::cmdUsers, R::Flag, Right::Users},
        {menu::mnuView, R::Flag, Right::ViewMenu},
        {menu::cmdsetpoints, R::Flag, Right::CurrentData},
        {menu::cmdLogView, R::Flag, Right::LogSourceData},
        {menu::cmdATLog, R::FlagShown, Right::AuditTrailLog},
        {menu::cmdtune, R::Flag, Right::Tune},
        {menu::cmdAutoTune, R::AlwaysOff},
        {menu::cmdProgram, R::WhileProgrammable, Right::Program},
        {menu::mnuLarge, R::Flag, Right::GraphMenu},
        {menu::cmdThick, R::Flag, Right::GraphMenu},
        {menu::cmdLargeAR, R::Flag, Right::GraphMenu},
        {menu::cmdSamples, R::Flag, Right::GraphMenu},
        {menu::cmdlegend, R::AlwaysOn},
        {menu::mnuGraph, R::Flag, Right::GraphMenu},
        {menu::cmdall, R::Flag, Right::GraphMenu},
        // The Graph menu's variable items (mnupv) follow here; see ApplyUserRights.
        {menu::cmdclear, R::Flag, Right::ClearAll},
        {menu::cmdproperties, R::Flag, Right::GraphProperties},
        {menu::mnuHelp, R::AlwaysOn},
        {menu::cmdHelp, R::AlwaysOn},
        {menu::cmdabout, R::AlwaysOn},
        {menu::mnuNote, R::Flag, Right::Notes},
        {menu::cmdDelNote, R::Flag, Right::Notes},
        {menu::cmdDelAll, R::Flag, Right::Notes},
    };
    return table;
}

const std::vector<Form> &WindowsClosedAtLogout()
{
    static const std::vector<Form> names{
        form::Program,  form::ConfTK,   form::Alarm,   form::AutoGen, form::Backdoor,
        form::Setpoints, form::Tune,    form::AuxCmd,  form::GraphProperties,
        form::AuditLog, form::OpenLog,  form::LogView, form::Port,    form::CommandLine,
    };
    return names;
}

namespace {

void applyLoggedOut(ActionTarget &mainWindow, WindowRegistry &windows)
{
    // Only windows found open are closed, so the registry is never asked to close one that is not
    // there.
    for (const Form f : WindowsClosedAtLogout())
        if (IsFormLoaded(windows, f))
            windows.closeWindow(f);
    // Only these are switched off; the other items keep their state until rights are applied for a
    // level again.
    for (const MenuItem item : {menu::imgON, menu::imgOFF, menu::mnuFile, menu::mnuConfigure, menu::mnuView,
                                menu::mnuGraph, menu::mnuHelp, menu::mnuNote})
        mainWindow.setEnabled(item, false);
    // Taken from the table by rule, so a new FlagShown row is hidden at log-out without a change
    // here.
    for (const RightsItem &row : MainWindowRightsTable())
        if (row.rule == RightRule::FlagShown) {
            mainWindow.setVisible(row.item, false);
            mainWindow.setEnabled(row.item, false);
        }
    windows.showWindow(form::Login);
}

} // namespace

void ApplyUserRights(int Level, UserSession user, const RightsContext &context, ActionTarget &mainWindow,
                     WindowRegistry &windows)
{
    if (Level < 0) {
        applyLoggedOut(mainWindow, windows);
        return;
    }
    // A level beyond the four words has no rights rather than reading past them.
    const QString word = Level <= 3 ? user.state().UserAccess[size_t(Level)] : QString();
    const RightsFlags r = DecodeRightsWord(word);
    // Recorded before rightsChanged(), so that a window refreshing itself in that call finds the
    // new flags in the user state. Both steps come before the main window check because they apply
    // without it as well.
    user.rightsApplied(r);
    windows.rightsChanged();
    if (!IsFormLoaded(windows, form::Main))
        return;

    // The range check lets a row without a second flag, or without any, read as false instead of
    // indexing the array with -1.
    auto flag = [&r](int i) { return i >= 0 && i < RightsFlagCount && r[size_t(i)]; };
    for (const RightsItem &item : MainWindowRightsTable()) {
        const MenuItem name = item.item;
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
            // The second call overrides the first while a file is open: cmdclose then stays
            // enabled even for level 0 with its default word, which has neither flag.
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
        if (name == menu::cmdall) {
            // PVCount is used as the last slot's index, not as a count: 7 sets slots 0 to 7, and
            // -1 sets none. The bounds keep a larger value within the PollSlots items.
            const int last = qBound(-1, context.PVCount, PollSlots - 1);
            for (int slot = 0; slot <= last; ++slot)
                mainWindow.setEnabled(MenuItem::pollSlot(slot), flag(Right::GraphMenu));
        }
    }
}

} // namespace kv
