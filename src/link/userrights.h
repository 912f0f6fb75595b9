#pragma once
// Rights words of the four user levels, and how the logged-in level's word reaches the main
// window's menus. The main window plugs its actions in through ActionTarget and its open
// windows through WindowRegistry, so all of this runs in a test without a window.
#include "link/programstate.h"
#include "link/usersession.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace kv {

class SettingsStore;

inline constexpr int RightsFlagCount = 32;
using RightsFlags = std::array<bool, RightsFlagCount>;

// Flag numbers that other parts test directly.
namespace Right {
inline constexpr int FileMenu = 0, OpenFile = 1, LogFile = 2, AutoGenFiles = 3, Print = 4,
                     ConfigMenu = 5, PortSelect = 6, UnitsSelect = 7, CommandLine = 8, Tavik = 9,
                     Alarms = 10, ViewMenu = 11, CurrentData = 12, ChangeSetPoints = 13,
                     LogSourceData = 14, Tune = 15, Program = 16, GraphMenu = 17, ClearAll = 18,
                     GraphProperties = 19, Notes = 20, SetupAccess = 21, CloseProgram = 22,
                     AuditTrailLog = 23, Users = 24;
}

// Words of levels 0..3 when the store holds none.
const std::array<QString, 4> &DefaultRightsWords();

// Flag i is bit 31 - i. The first four characters and the last four are each read as a hex
// number on their own (digits up to the first other character; none reads 0), so a short or
// damaged word switches flags off rather than failing, and a word of four digits serves both
// halves.
RightsFlags DecodeRightsWord(const QString &word);

// Flag `flag` of the logged-in level's word; false while nobody is logged in (level outside 0..3).
bool HasRight(const UserState &user, int flag);

// Fills UserAccess from "UserAccess0".."UserAccess3"; one missing key gives all four defaults.
void LoadUserAccess(const SettingsStore &store, UserSession user);

// Until accounts exist the program runs with the rights of an administrator, nobody named. Also
// sets the data folder and creates the user database there when missing; false, with the
// reason, when that database cannot be opened (the program cannot go on then).
inline constexpr int LevelWithoutLogin = 3;
bool StartWithoutLogin(UserSession user, const QString &dataPath, QString *error = nullptr);

// The main window's menu items and icons, by object name.
class ActionTarget {
public:
    virtual ~ActionTarget() = default;
    virtual void setEnabled(const QString &name, bool enabled) = 0;
    virtual void setVisible(const QString &name, bool visible) = 0;
};

// The windows that are open, by object name ("Form1" is the main window).
class WindowRegistry {
public:
    virtual ~WindowRegistry() = default;
    virtual QStringList openWindowNames() const = 0;
    virtual void closeWindow(const QString &name) = 0;
    // Modeless, owned by the main window.
    virtual void showWindow(const QString &name) = 0;
};

// True when a window of that name (any letter case) is open; never opens one.
bool IsFormLoaded(const WindowRegistry &windows, const QString &Name);

// Object name of the Graph menu item of poll slot `slot`.
inline QString pvMenuItemName(int slot) { return QStringLiteral("mnupv(%1)").arg(slot); }

// How one menu item follows the rights.
enum class RightRule {
    Flag,            // enabled = flag
    EitherFlag,      // enabled = flag or flag2
    FlagWhileNoFile, // off without the flag; on with it while no file is open; else unchanged
    CloseFile,       // flag or flag2, and always on while a file is open
    WhileProgrammable, // the flag, set only while the unit is programmable
    FlagShown,       // enabled and shown = flag; hidden when logged out
    AlwaysOn,
    AlwaysOff,
};

struct RightsItem {
    QLatin1String name;
    RightRule rule;
    int flag = -1;
    int flag2 = -1;
};

// The main window's items in the order they are set (an item set twice ends in its last state).
const std::vector<RightsItem> &MainWindowRightsTable();

// Windows closed at a logout, in this order.
const QStringList &WindowsClosedAtLogout();

// What ApplyUserRights reads besides the user state.
struct RightsContext {
    bool fileIsOpen = false; // a file is being logged or viewed
    QString ProgramMode;     // "Programmable" or "Steady State"
    int PVCount = 7;
};

// Level 0..3: decodes that level's word into UserRights and, while the main window is open, sets
// its items. A negative level: the logged-out state (windows closed, top menus off, login shown);
// the caller logs the user out.
void ApplyUserRights(int Level, UserSession user, const RightsContext &context, ActionTarget &mainWindow,
                     WindowRegistry &windows);

} // namespace kv
