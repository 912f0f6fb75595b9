/*
 * Builds the main window's menu tree as a flat vector of rows and looks rows up by name. Small
 * helpers compose each row: entry fills the common fields, top, sub, item and sep fix the kind,
 * and hidden and check adjust a finished row before it is appended. Nesting exists only through
 * each row's parent field, so vector order gives the order within a menu. The table is built once,
 * on first use, and callers get only const access, so later state changes must be kept elsewhere.
 */
#include "mainwindow/menucatalog.h"

#include "link/menuitems.h"
#include "link/programstate.h"
#include "link/userrights.h"

namespace kv {

namespace {

using K = MenuItemSpec;

// Every row passes through here, and fields not set keep the struct's defaults: enabled, not
// checkable, no shortcut. A null caption, which only separators pass, is skipped and leaves the
// caption empty.
MenuItemSpec entry(K::Kind kind, std::optional<MenuItem> parent, MenuItem name, const char *caption, bool visible = true)
{
    MenuItemSpec s;
    s.kind = kind;
    s.visible = visible;
    s.parent = parent;
    s.name = name;
    if (caption)
        s.caption = QString::fromLatin1(caption);
    return s;
}

MenuItemSpec top(MenuItem name, const char *caption, bool visible = true)
{
    return entry(K::TopMenu, std::nullopt, name, caption, visible);
}

MenuItemSpec sub(MenuItem parent, MenuItem name, const char *caption)
{
    return entry(K::SubMenu, parent, name, caption);
}

MenuItemSpec item(MenuItem parent, MenuItem name, const char *caption, const char *shortcut = "")
{
    MenuItemSpec s = entry(K::Item, parent, name, caption);
    s.shortcut = QString::fromLatin1(shortcut);
    return s;
}

MenuItemSpec sep(MenuItem parent, MenuItem name, bool visible = true)
{
    return entry(K::Separator, parent, name, nullptr, visible);
}

// Takes the row by value and returns the altered copy, so it can wrap any other helper. It touches
// only visible and enabled, while check touches only the check fields, so the two can nest in
// either order. By default a hidden row stays enabled; passing false also disables it.
MenuItemSpec hidden(MenuItemSpec s, bool enabled = true)
{
    s.visible = false;
    s.enabled = enabled;
    return s;
}

MenuItemSpec check(MenuItemSpec s, bool checked = false)
{
    s.checkable = true;
    s.checked = checked;
    return s;
}

// A parent is always appended before the rows that name it, submenus included (cmdUnits comes
// before cmdCelsius), so one forward pass over the table meets each menu before its contents. Keep
// that order when adding rows.
std::vector<MenuItemSpec> build()
{
    std::vector<MenuItemSpec> v;
    v.push_back(top(menu::mnuFile, "&File"));
    v.push_back(item(menu::mnuFile, menu::cmdsave, "&Log to File", "Ctrl+S"));
    v.push_back(item(menu::mnuFile, menu::cmdOpen, "&Open File", "Ctrl+O"));
    v.push_back(item(menu::mnuFile, menu::cmdRetroLog, "&Backup Screen Data", "Ctrl+B"));
    v.push_back(item(menu::mnuFile, menu::cmdAutoGen, "&Auto-Generate Files", "F8"));
    v.push_back(item(menu::mnuFile, menu::cmdclose, "&Close File", "Ctrl+X"));
    // Hidden together with the two settings rows below it; if it alone were visible, it would
    // stand directly against the next separator, dashing.
    v.push_back(sep(menu::mnuFile, menu::mnudash2, false));
    v.push_back(hidden(item(menu::mnuFile, menu::cmdsset, "&Save Settings")));
    v.push_back(hidden(item(menu::mnuFile, menu::cmdoset, "Ope&n Settings")));
    v.push_back(sep(menu::mnuFile, menu::dashing));
    v.push_back(item(menu::mnuFile, menu::cmdName, "&Name Session", "Ctrl+N"));
    v.push_back(item(menu::mnuFile, menu::cmdNewSession, "Open Ne&w Session", "Ctrl+W"));
    // The false belongs to hidden, not check: this row starts invisible, disabled and unchecked.
    v.push_back(hidden(check(item(menu::mnuFile, menu::cmdprompt, "Prompt to log at startup")), false));
    v.push_back(item(menu::mnuFile, menu::cmdprint, "&Print", "Ctrl+P"));
    v.push_back(sep(menu::mnuFile, menu::mnudash1));
    v.push_back(item(menu::mnuFile, menu::cmdexit, "&Exit"));

    v.push_back(top(menu::mnuConfigure, "&Configure"));
    v.push_back(item(menu::mnuConfigure, menu::cmdPort, "Communication &Port"));
    v.push_back(item(menu::mnuConfigure, menu::cmdConnect, "&Connect", "F4"));
    v.push_back(hidden(check(item(menu::mnuConfigure, menu::cmdPollx, "Poll for Auxiliary"))));
    // Here the true belongs to check, so the row starts checked though invisible, and hidden
    // leaves it enabled.
    v.push_back(hidden(check(item(menu::mnuConfigure, menu::cmdPoll, "Poll For Alarm"), true)));
    v.push_back(hidden(check(item(menu::mnuConfigure, menu::cmdPollDry, "Poll For Dryer"))));
    v.push_back(sep(menu::mnuConfigure, menu::mnudash4));
    v.push_back(sub(menu::mnuConfigure, menu::cmdUnits, "Temperature Units"));
    // The two units are separate checkable rows with Celsius checked at the start. Nothing in the
    // table makes them exclusive, so code that checks one has to uncheck the other.
    v.push_back(check(item(menu::cmdUnits, menu::cmdCelsius, "Celsius"), true));
    v.push_back(check(item(menu::cmdUnits, menu::cmdFahrenheit, "Fahrenheit")));
    v.push_back(sep(menu::mnuConfigure, menu::mnudash5));
    v.push_back(item(menu::mnuConfigure, menu::cmdCmdLine, "Command &Line", "F12"));
    v.push_back(item(menu::mnuConfigure, menu::cmdTavik, "&Tavik", "F7"));
    v.push_back(item(menu::mnuConfigure, menu::cmdAlarm, "&Alarm", "Ctrl+A"));
    v.push_back(sep(menu::mnuConfigure, menu::mnudash6));
    v.push_back(item(menu::mnuConfigure, menu::cmdAdvancedConfig, "A&dvanced Settings", "Alt+Backspace"));
    v.push_back(hidden(item(menu::mnuConfigure, menu::cmdUsers, "Se&curity"), false));
    v.push_back(hidden(item(menu::mnuConfigure, menu::cmdLogin, "Lo&gin", "F6"), false));

    v.push_back(top(menu::mnuView, "&View"));
    v.push_back(item(menu::mnuView, menu::cmdsetpoints, "&Current Data", "Ctrl+D"));
    v.push_back(item(menu::mnuView, menu::cmdLogView, "&Source Data"));
    v.push_back(hidden(item(menu::mnuView, menu::cmdATLog, "&Audit Trail Log"), false));
    v.push_back(item(menu::mnuView, menu::cmdtune, "&Tune", "F5"));
    v.push_back(hidden(item(menu::mnuView, menu::cmdAutoTune, "&Auto-tune"), false));
    v.push_back(item(menu::mnuView, menu::cmdProgram, "&Program", "F3"));
    v.push_back(sep(menu::mnuView, menu::mnudash3));
    v.push_back(check(item(menu::mnuView, menu::cmdCommandLine, "Co&mmand Line <#>")));
    v.push_back(sep(menu::mnuView, menu::cmdlinedash));
    v.push_back(sub(menu::mnuView, menu::mnuLarge, "&Large Display"));
    v.push_back(check(item(menu::mnuLarge, menu::cmdThick, "&Heavy Lines", "Ctrl+H")));
    v.push_back(check(item(menu::mnuLarge, menu::cmdLargeAR, "&Large Variable Display", "Ctrl+R")));
    v.push_back(check(item(menu::mnuView, menu::cmdSamples, "S&how Samples")));
    v.push_back(hidden(item(menu::mnuView, menu::cmdQuickView, "Quick View <q>"), false));
    v.push_back(sep(menu::mnuView, menu::mnudash7));
    v.push_back(item(menu::mnuView, menu::cmdlegend, "Le&gend", "Ctrl+L"));

    v.push_back(top(menu::mnuGraph, "&Graph"));
    // The key in angle brackets is just caption text; the shortcut field stays empty for such
    // rows.
    v.push_back(item(menu::mnuGraph, menu::cmdall, "All &Variables <space>"));
    v.push_back(sep(menu::mnuGraph, menu::line));
    // One checkable row per poll slot, appended in slot order with an empty caption that has to be
    // set later.
    for (int i = 0; i < PollSlots; ++i) {
        MenuItemSpec s = check(item(menu::mnuGraph, pollItemName(i), ""));
        // Slot 0 and slots from 20 up start visible, and 1 to 19 start hidden: i = 19 fails both
        // tests, i = 20 passes the second.
        s.visible = i == 0 || i > 19;
        v.push_back(s);
    }
    v.push_back(sep(menu::mnuGraph, menu::Bar));
    v.push_back(item(menu::mnuGraph, menu::cmdclear, "&Clear All", "Shift+Del"));
    v.push_back(sep(menu::mnuGraph, menu::mnudash8));
    v.push_back(item(menu::mnuGraph, menu::cmdAddNote, "Add Note"));
    v.push_back(sub(menu::mnuGraph, menu::mnuZoom, "&Zoom"));
    v.push_back(item(menu::mnuZoom, menu::cmdZoomIn, "Zoom In  <+>"));
    v.push_back(item(menu::mnuZoom, menu::cmdZoomOut, "Zoom Out <->"));
    v.push_back(item(menu::mnuGraph, menu::cmdproperties, "&Properties...", "F2"));

    v.push_back(top(menu::mnuHelp, "&Help"));
    v.push_back(item(menu::mnuHelp, menu::cmdHelp, "&Help", "F1"));
    v.push_back(item(menu::mnuHelp, menu::cmdabout, "&About..."));

    // Only the top row is invisible; the two items under it keep visible set to true, so showing
    // the menu is enough to reveal them.
    v.push_back(top(menu::mnuNote, "Note", false));
    v.push_back(item(menu::mnuNote, menu::cmdDelNote, "&Delete Note"));
    v.push_back(item(menu::mnuNote, menu::cmdDelAll, "Delete &All Notes"));
    return v;
}

} // namespace

const std::vector<MenuItemSpec> &mainMenuCatalog()
{
    // Initialised on the first call and never changed afterwards, so references and row pointers
    // into it stay valid while the program runs.
    static const std::vector<MenuItemSpec> catalog = build();
    return catalog;
}

// Scans the rows in order and returns the first match, so a name used twice would yield the
// earlier row. Separators have names and can be found too. The result is null when no row has the
// name, so callers must test it.
const MenuItemSpec *findMenuSpec(MenuItem name)
{
    for (const auto &s : mainMenuCatalog())
        if (s.name == name)
            return &s;
    return nullptr;
}

} // namespace kv
