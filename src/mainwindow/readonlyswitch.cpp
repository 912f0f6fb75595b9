/*
 * Turns read-only mode on and off through LinkControl and hides or shows the matching menu items
 * right after. ToggleReadOnlyMode does so on the operator's word and stores the result in the
 * settings; UpdateAutoReadOnly derives the mode from which windows are open and stores nothing.
 * The current mode is read from m_link, which comes from the control's own state.
 */
#include "mainwindow/readonlyswitch.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "link/settingkeys.h"
#include "platform/dialogs.h"
#include "windows/mainwindowstate.h"
#include "platform/msgbox.h"
#include "mainwindow/menuitemtarget.h"
#include "link/programstate.h"
#include "platform/settingsstore.h"

namespace kv {

ReadOnlySwitch::ReadOnlySwitch(LinkControl link, const UserState &user, const MainWindowState &main,
                               Dialogs &dialogs, SettingsStore &settings, MenuItemTarget &items,
                               FormQuery isFormLoaded)
    : m_control(link), m_link(link.state()), m_user(user), m_main(main), m_dialogs(dialogs), m_settings(settings), m_items(items),
      m_isFormLoaded(std::move(isFormLoaded))
{
}

const std::vector<MenuItem> &ReadOnlySwitch::hiddenItems()
{
    static const std::vector<MenuItem> names{menu::cmdLogView, menu::cmdAdvancedConfig,
                                   menu::cmdTavik, menu::cmdAlarm};
    return names;
}

const std::vector<Form> &ReadOnlySwitch::writableForms()
{
    static const std::vector<Form> names{form::Backdoor, form::Alarm,
                                   form::ConfTK,   form::Port,
                                   form::Program,  form::Setpoints,
                                   form::Tune};
    return names;
}

void ReadOnlySwitch::DisableMenuItems()
{
    for (const MenuItem n : hiddenItems())
        m_items.setItemVisible(n, false);
}

void ReadOnlySwitch::RestoreMenuItems()
{
    for (const MenuItem n : hiddenItems())
        m_items.setItemVisible(n, true);
}

void ReadOnlySwitch::UpdateAutoReadOnly()
{
    if (!m_main.AutoReadOnly)
        return;
    // Without a form query no window counts as open, so automatic mode goes read-only.
    bool anyOpen = false;
    for (const Form n : writableForms())
        if (m_isFormLoaded && m_isFormLoaded(n))
            anyOpen = true;
    // Applied on each call, changed or not, so while AutoReadOnly is set a mode the operator chose
    // by hand lasts only until the next call.
    m_control.setReadOnly(!anyOpen);
    if (anyOpen)
        RestoreMenuItems();
    else
        DisableMenuItems();
}

bool ReadOnlySwitch::userLoggedIn() const
{
    // Levels 0 to 3 count as logged in; -1 or 4 would not.
    return m_user.UserLevel >= 0 && m_user.UserLevel <= 3;
}

bool ReadOnlySwitch::ToggleReadOnlyMode()
{
    const QString title = QStringLiteral("Kelm Vantrel");
    bool changed = false;
    if (m_link.ReadOnlyMode) {
        // Read-only mode guards the unit against writes; only someone who logged in may lift it.
        if (!userLoggedIn()) {
            MsgBox(m_dialogs, QStringLiteral("Read only mode can only be disabled by a logged in user."),
                   int(Msg::OkOnly) | Msg::Information, title);
            return false;
        }
        // Only Cancel keeps the mode; whatever else the box returns lets the change go ahead.
        if (TimedMsgBox(m_dialogs, QStringLiteral("Disabling read only mode. Now information can be changed in the Tavik."),
                        5, Msg::OkCancel, title)
            != Msg::Cancel) {
            m_control.setReadOnly(false);
            RestoreMenuItems();
            changed = true;
        }
    } else if (TimedMsgBox(m_dialogs,
                           QStringLiteral("Enabling read only mode. No information can be changed in the Tavik in this mode."),
                           5, Msg::OkCancel, title)
               != Msg::Cancel) {
        m_control.setReadOnly(true);
        DisableMenuItems();
        changed = true;
    }
    // Reached after a Cancel too, which then saves the unchanged mode again; the refusal above
    // returns before it. The flag is read after setReadOnly, so the order matters.
    m_settings.saveFlag(settingkey::VantrelReadOnly, m_link.ReadOnlyMode);
    return changed;
}

} // namespace kv
