#pragma once
// A click that moves the focus out of a box being edited leaves it: the box posts its commit once
// the focus change is done, and the window system may hand over the click's own action first
// (a press that acts, or a release that comes in before the posted commit). An action that
// reads or reloads what the boxes edit gives the commits so posted first, in the order given.
#include "windows/leavecommitedit.h"

#include <QCoreApplication>
#include <QEvent>

namespace kv {

inline void giveLeftEntriesFirst(QWidget *window)
{
    if (!window)
        return;
    for (LeaveCommitEdit *box : window->findChildren<LeaveCommitEdit *>())
        QCoreApplication::sendPostedEvents(box, QEvent::MetaCall);
}

} // namespace kv
