#pragma once
// Read-only mode: the program only watches the unit. Four menu items that lead to writes are
// hidden while it is on; the command routine refuses the writes themselves.
#include "link/formnames.h"
#include "link/linkcontrol.h"
#include "link/menuitems.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace kv {

struct LinkState;
struct UserState;
struct MainWindowState;
class Dialogs;
class SettingsStore;
class MenuItemTarget;

class ReadOnlySwitch {
public:
    using FormQuery = std::function<bool(Form)>;
    ReadOnlySwitch(LinkControl link, const UserState &user, const MainWindowState &main, Dialogs &dialogs,
                   SettingsStore &settings, MenuItemTarget &items, FormQuery isFormLoaded);

    static const std::vector<MenuItem> &hiddenItems();
    // While any of these is open, automatic mode keeps the program writable.
    static const std::vector<Form> &writableForms();

    void DisableMenuItems();
    void RestoreMenuItems();
    // The once-a-minute rule of automatic mode; does nothing unless AutoReadOnly is set.
    void UpdateAutoReadOnly();
    // The operator's switch (key "R", a click on the read-only icon). Leaving the mode needs a
    // logged-in user. Returns whether the mode changed.
    bool ToggleReadOnlyMode();

private:
    bool userLoggedIn() const;

    LinkControl m_control;
    const LinkState &m_link;
    const UserState &m_user;
    const MainWindowState &m_main;
    Dialogs &m_dialogs;
    SettingsStore &m_settings;
    MenuItemTarget &m_items;
    FormQuery m_isFormLoaded;
};

} // namespace kv
