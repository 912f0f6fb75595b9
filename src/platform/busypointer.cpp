#include "platform/busypointer.h"
#include "platform/eventpump.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QSet>

namespace kv {

namespace {
bool drawsOnScreen() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }
QSet<const void *> &busyHolders()
{
    static QSet<const void *> holders;
    return holders;
}
bool s_overridden = false;
} // namespace

void BusyPointer::set(const void *holder, bool busy)
{
    if (busy)
        busyHolders().insert(holder);
    else
        busyHolders().remove(holder);
    refresh();
}

void BusyPointer::refresh()
{
    if (!drawsOnScreen())
        return;
    // One override cursor for all who hold it: only the last one's end takes it away, and never
    // another's. A box that stands for a person takes the pointer while it stands.
    const bool busy = !busyHolders().isEmpty() && !EventPump::aBoxStands();
    if (busy && !s_overridden) {
        s_overridden = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    } else if (!busy && s_overridden) {
        s_overridden = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

bool BusyPointer::shown() { return s_overridden; }

void BusyPointer::clear()
{
    busyHolders().clear();
    set(nullptr, false);
}

} // namespace kv
