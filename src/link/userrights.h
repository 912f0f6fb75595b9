#pragma once
// Rights words of the four user levels, and how the logged-in level's word reaches the main
// window's menus. The main window plugs its actions in through ActionTarget and its open
// windows through WindowRegistry, so all of this runs in a test without a window.
#include "link/formnames.h"
#include "link/menuitems.h"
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

// The main window's menu items and icons.
class ActionTarget {
public:
    virtual ~ActionTarget() = default;
    virtual void setEnabled(MenuItem item, bool enabled) = 0;
    virtual void setVisible(MenuItem item, bool visible) = 0;
};

// The windows that are open (`form::Main` is the main window).
class WindowRegistry {
public:
    virtual ~WindowRegistry() = default;
    // Never opens one.
    virtual bool isOpen(Form f) const = 0;
    virtual void closeWindow(Form f) = 0;
    // Modeless, owned by the main window.
    virtual void showWindow(Form f) = 0;
    // The rights in force changed: each open window shows them now, not only those opened later.
    virtual void rightsChanged() = 0;
};

// True when the window is open; never opens one.
inline bool IsFormLoaded(const WindowRegistry &windows, Form f) { return windows.isOpen(f); }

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
    MenuItem item;
    RightRule rule;
    int flag = -1;
    int flag2 = -1;
};

// The main window's items in the order they are set (an item set twice ends in its last state).
const std::vector<RightsItem> &MainWindowRightsTable();

// Windows closed at a logout, in this order.
const std::vector<Form> &WindowsClosedAtLogout();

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
