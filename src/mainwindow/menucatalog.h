#pragma once
// The main window's menu tree as designed: one row per menu, item, submenu or separator, in
// display order. The window builds its menu bar from this table; rights, read-only mode, the
// poll list and the commands then change states by item.
#include "link/menuitems.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv {

struct MenuItemSpec {
    enum Kind { TopMenu, SubMenu, Item, Separator };
    Kind kind = Item;
    MenuItem name = menu::mnuFile;
    std::optional<MenuItem> parent; // the menu it sits in; none for a top menu
    QString caption;  // with its "&" mnemonic
    QString shortcut; // QKeySequence portable text; "" = none
    bool visible = true;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

const std::vector<MenuItemSpec> &mainMenuCatalog();
const MenuItemSpec *findMenuSpec(MenuItem item);

// The Graph menu's item for poll slot i.
constexpr MenuItem pollItemName(int slot) { return MenuItem::pollSlot(slot); }

} // namespace kv
