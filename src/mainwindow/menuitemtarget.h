#pragma once
// Menu items, menus and the status icons of the main window, so that rights tables, read-only
// mode and the poll list can set them without knowing the window.
#include "link/menuitems.h"

#include <QString>

namespace kv {

class MenuItemTarget {
public:
    virtual ~MenuItemTarget() = default;
    virtual void setItemEnabled(MenuItem item, bool on) = 0;
    virtual void setItemVisible(MenuItem item, bool on) = 0;
    virtual void setItemChecked(MenuItem item, bool on) = 0;
    virtual void setItemCaption(MenuItem item, const QString &caption) = 0;
    virtual bool isItemEnabled(MenuItem item) const = 0;
    virtual bool isItemVisible(MenuItem item) const = 0;
    virtual bool isItemChecked(MenuItem item) const = 0;
    virtual QString itemCaption(MenuItem item) const = 0;
};

} // namespace kv
