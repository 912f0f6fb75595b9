#pragma once
// Menu items, menus and the status icons of the main window, reached by object name, so that
// rights tables, read-only mode and the poll list can set them without knowing the window.
#include <QString>

namespace kv {

class MenuItemTarget {
public:
    virtual ~MenuItemTarget() = default;
    // Unknown names are ignored (false / no effect): a table may name an item this build lacks.
    virtual void setItemEnabled(const QString &name, bool on) = 0;
    virtual void setItemVisible(const QString &name, bool on) = 0;
    virtual void setItemChecked(const QString &name, bool on) = 0;
    virtual void setItemCaption(const QString &name, const QString &caption) = 0;
    virtual bool isItemEnabled(const QString &name) const = 0;
    virtual bool isItemVisible(const QString &name) const = 0;
    virtual bool isItemChecked(const QString &name) const = 0;
    virtual QString itemCaption(const QString &name) const = 0;
};

} // namespace kv
