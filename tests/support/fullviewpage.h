#pragma once
// Configure Tavik's full view, its reads over, on one of its pages: where the rows that work the
// unit's registers and the board's Modbus commands begin.
#include "configuration/configwindow.h"

#include <QPointer>
#include <QTabWidget>

namespace kv::test {

template <typename Rig>
bool showFullViewPage(Rig &rig, const QPointer<conf::ConfigWindow> &cw, const QString &page)
{
    cw->OpenBD();
    if (!rig.waitFor([&] { return cw && cw->fullViewShown() && !cw->pages().IsLoading; }, 60) || !rig.settle(cw))
        return false;
    QTabWidget *tabs = cw->tabs();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == page)
            tabs->setCurrentIndex(i);
    return true;
}

} // namespace kv::test
