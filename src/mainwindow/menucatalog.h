#pragma once
// The main window's menu tree as designed: one row per menu, item, submenu or separator, in
// display order. The window builds its menu bar from this table; rights, read-only mode, the
// poll list and the commands then change states by object name.
#include <QString>
#include <vector>

namespace kv {

struct MenuItemSpec {
    enum Kind { TopMenu, SubMenu, Item, Separator };
    Kind kind = Item;
    QString name;     // object name
    QString parent;   // object name of the menu it sits in; "" for a top menu
    QString caption;  // with its "&" mnemonic
    QString shortcut; // QKeySequence portable text; "" = none
    bool visible = true;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

const std::vector<MenuItemSpec> &mainMenuCatalog();
const MenuItemSpec *findMenuSpec(const QString &name);

// Object name of the Graph menu's item for poll slot i.
QString pollItemName(int slot);

} // namespace kv
