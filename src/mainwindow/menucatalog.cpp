#include "mainwindow/menucatalog.h"

#include "link/programstate.h"
#include "link/userrights.h"

namespace kv {

namespace {

using K = MenuItemSpec;

MenuItemSpec entry(K::Kind kind, const char *parent, const char *name, const char *caption, bool visible = true)
{
    MenuItemSpec s;
    s.kind = kind;
    s.visible = visible;
    if (parent)
        s.parent = QString::fromLatin1(parent);
    s.name = QString::fromLatin1(name);
    if (caption)
        s.caption = QString::fromLatin1(caption);
    return s;
}

MenuItemSpec top(const char *name, const char *caption, bool visible = true)
{
    return entry(K::TopMenu, nullptr, name, caption, visible);
}

MenuItemSpec sub(const char *parent, const char *name, const char *caption)
{
    return entry(K::SubMenu, parent, name, caption);
}

MenuItemSpec item(const char *parent, const char *name, const char *caption, const char *shortcut = "")
{
    MenuItemSpec s = entry(K::Item, parent, name, caption);
    s.shortcut = QString::fromLatin1(shortcut);
    return s;
}

MenuItemSpec sep(const char *parent, const char *name, bool visible = true)
{
    return entry(K::Separator, parent, name, nullptr, visible);
}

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

std::vector<MenuItemSpec> build()
{
    std::vector<MenuItemSpec> v;
    v.push_back(top("mnuFile", "&File"));
    v.push_back(item("mnuFile", "cmdsave", "&Log to File", "Ctrl+S"));
    v.push_back(item("mnuFile", "cmdOpen", "&Open File", "Ctrl+O"));
    v.push_back(item("mnuFile", "cmdRetroLog", "&Backup Screen Data", "Ctrl+B"));
    v.push_back(item("mnuFile", "cmdAutoGen", "&Auto-Generate Files", "F8"));
    v.push_back(item("mnuFile", "cmdclose", "&Close File", "Ctrl+X"));
    v.push_back(sep("mnuFile", "mnudash2", false));
    v.push_back(hidden(item("mnuFile", "cmdsset", "&Save Settings")));
    v.push_back(hidden(item("mnuFile", "cmdoset", "Ope&n Settings")));
    v.push_back(sep("mnuFile", "dashing"));
    v.push_back(item("mnuFile", "cmdName", "&Name Session", "Ctrl+N"));
    v.push_back(item("mnuFile", "cmdNewSession", "Open Ne&w Session", "Ctrl+W"));
    v.push_back(hidden(check(item("mnuFile", "cmdprompt", "Prompt to log at startup")), false));
    v.push_back(item("mnuFile", "cmdprint", "&Print", "Ctrl+P"));
    v.push_back(sep("mnuFile", "mnudash1"));
    v.push_back(item("mnuFile", "cmdexit", "&Exit"));

    v.push_back(top("mnuConfigure", "&Configure"));
    v.push_back(item("mnuConfigure", "cmdPort", "Communication &Port"));
    v.push_back(item("mnuConfigure", "cmdConnect", "&Connect", "F4"));
    v.push_back(hidden(check(item("mnuConfigure", "cmdPollx", "Poll for Auxiliary"))));
    v.push_back(hidden(check(item("mnuConfigure", "cmdPoll", "Poll For Alarm"), true)));
    v.push_back(hidden(check(item("mnuConfigure", "cmdPollDry", "Poll For Dryer"))));
    v.push_back(sep("mnuConfigure", "mnudash4"));
    v.push_back(sub("mnuConfigure", "cmdUnits", "Temperature Units"));
    v.push_back(check(item("cmdUnits", "cmdCelsius", "Celsius"), true));
    v.push_back(check(item("cmdUnits", "cmdFahrenheit", "Fahrenheit")));
    v.push_back(sep("mnuConfigure", "mnudash5"));
    v.push_back(item("mnuConfigure", "cmdCmdLine", "Command &Line", "F12"));
    v.push_back(item("mnuConfigure", "cmdTavik", "&Tavik", "F7"));
    v.push_back(item("mnuConfigure", "cmdAlarm", "&Alarm", "Ctrl+A"));
    v.push_back(sep("mnuConfigure", "mnudash6"));
    v.push_back(item("mnuConfigure", "cmdAdvancedConfig", "A&dvanced Settings", "Alt+Backspace"));
    v.push_back(hidden(item("mnuConfigure", "cmdUsers", "Se&curity"), false));
    v.push_back(hidden(item("mnuConfigure", "cmdLogin", "Lo&gin", "F6"), false));

    v.push_back(top("mnuView", "&View"));
    v.push_back(item("mnuView", "cmdsetpoints", "&Current Data", "Ctrl+D"));
    v.push_back(item("mnuView", "cmdLogView", "&Source Data"));
    v.push_back(hidden(item("mnuView", "cmdATLog", "&Audit Trail Log"), false));
    v.push_back(item("mnuView", "cmdtune", "&Tune", "F5"));
    v.push_back(hidden(item("mnuView", "cmdAutoTune", "&Auto-tune"), false));
    v.push_back(item("mnuView", "cmdProgram", "&Program", "F3"));
    v.push_back(sep("mnuView", "mnudash3"));
    v.push_back(check(item("mnuView", "cmdCommandLine", "Co&mmand Line <#>")));
    v.push_back(sep("mnuView", "cmdlinedash"));
    v.push_back(sub("mnuView", "mnuLarge", "&Large Display"));
    v.push_back(check(item("mnuLarge", "cmdThick", "&Heavy Lines", "Ctrl+H")));
    v.push_back(check(item("mnuLarge", "cmdLargeAR", "&Large Variable Display", "Ctrl+R")));
    v.push_back(check(item("mnuView", "cmdSamples", "S&how Samples")));
    v.push_back(hidden(item("mnuView", "cmdQuickView", "Quick View <q>"), false));
    v.push_back(sep("mnuView", "mnudash7"));
    v.push_back(item("mnuView", "cmdlegend", "Le&gend", "Ctrl+L"));

    v.push_back(top("mnuGraph", "&Graph"));
    v.push_back(item("mnuGraph", "cmdall", "All &Variables <space>"));
    v.push_back(sep("mnuGraph", "line"));
    for (int i = 0; i < PollSlots; ++i) {
        MenuItemSpec s = check(item("mnuGraph", "", ""));
        s.name = pollItemName(i);
        s.visible = i == 0 || i > 19;
        v.push_back(s);
    }
    v.push_back(sep("mnuGraph", "Bar"));
    v.push_back(item("mnuGraph", "cmdclear", "&Clear All", "Shift+Del"));
    v.push_back(sep("mnuGraph", "mnudash8"));
    v.push_back(item("mnuGraph", "cmdAddNote", "Add Note"));
    v.push_back(sub("mnuGraph", "mnuZoom", "&Zoom"));
    v.push_back(item("mnuZoom", "cmdZoomIn", "Zoom In  <+>"));
    v.push_back(item("mnuZoom", "cmdZoomOut", "Zoom Out <->"));
    v.push_back(item("mnuGraph", "cmdproperties", "&Properties...", "F2"));

    v.push_back(top("mnuHelp", "&Help"));
    v.push_back(item("mnuHelp", "cmdHelp", "&Help", "F1"));
    v.push_back(item("mnuHelp", "cmdabout", "&About..."));

    v.push_back(top("mnuNote", "Note", false));
    v.push_back(item("mnuNote", "cmdDelNote", "&Delete Note"));
    v.push_back(item("mnuNote", "cmdDelAll", "Delete &All Notes"));
    return v;
}

} // namespace

const std::vector<MenuItemSpec> &mainMenuCatalog()
{
    static const std::vector<MenuItemSpec> catalog = build();
    return catalog;
}

const MenuItemSpec *findMenuSpec(const QString &name)
{
    for (const auto &s : mainMenuCatalog())
        if (s.name == name)
            return &s;
    return nullptr;
}

QString pollItemName(int slot)
{
    return pvMenuItemName(slot); // the rights table names them the same way
}

} // namespace kv
