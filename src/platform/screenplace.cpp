/*
 * Moves dialogs as they show, so that their frames stay on the screen and below an owning window's
 * menu bar. An event filter on the application catches the show event and works out the frame with
 * its margins. It then asks topLimitFor for the highest allowed y and keepInside for the corrected
 * rectangle, and touches the dialog only if that differs.
 */
#include "platform/screenplace.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

namespace kv {

namespace {

const QMenuBar *menuBarOf(const QWidget *w)
{
    const QMenuBar *bar = nullptr;
    if (const auto *mw = qobject_cast<const QMainWindow *>(w))
        bar = mw->menuWidget() ? qobject_cast<const QMenuBar *>(mw->menuWidget()) : nullptr;
    // The window may be no QMainWindow, or its menu widget another kind of widget; then a bar that
    // is its direct child counts.
    if (!bar)
        bar = w->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    return bar && bar->isVisible() ? bar : nullptr;
}

// Places each dialog as it shows: Qt centres it on its owner, which over a small window near the
// top of the screen lifts its frame over the main window's menu bar.
class DialogPlacer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *d = qobject_cast<QDialog *>(watched);
        if (!d || !d->isWindow() || d->property(PlacedByOwnRule).toBool() || d->isMaximized() || d->isFullScreen())
            return false;
        QWidget *owner = d->parentWidget() ? d->parentWidget()->window() : nullptr;
        const QScreen *s = owner && owner->isVisible() ? owner->screen() : d->screen();
        if (!s)
            return false;
        const QRect area = s->availableGeometry();
        // Before it is mapped the frame is the one its owner has; once framed, its own.
        QMargins m(d->geometry().left() - d->frameGeometry().left(), d->geometry().top() - d->frameGeometry().top(),
                   d->frameGeometry().right() - d->geometry().right(), d->frameGeometry().bottom() - d->geometry().bottom());
        if (m.isNull() && owner)
            m = QMargins(owner->geometry().left() - owner->frameGeometry().left(),
                         owner->geometry().top() - owner->frameGeometry().top(),
                         owner->frameGeometry().right() - owner->geometry().right(),
                         owner->frameGeometry().bottom() - owner->geometry().bottom());
        const QRect frame(d->frameGeometry().topLeft(), d->size().grownBy(m));
        const QRect kept = keepInside(frame, area, topLimitFor(owner, area));
        if (kept == frame)
            return false;
        // resize takes the size without the frame, move the frame's corner. The dialog's minimum
        // size wins, so a frame too large for the room may still stick out.
        if (kept.size() != frame.size())
            d->resize(kept.size().shrunkBy(m).expandedTo(d->minimumSize()));
        d->move(kept.topLeft());
        return false;
    }
};

} // namespace

QRect keepInside(QRect frame, const QRect &area, int topLimit)
{
    const int top = std::max(area.top(), topLimit);
    // QRect's bottom is its last row, hence the + 1: an area of rows 0 to 1039 with a limit of 60
    // leaves 1039 - 60 + 1 = 980 rows.
    const QRect room(area.left(), top, area.width(), area.bottom() - top + 1);
    // Cut to size before the moves, so that bringing one edge in cannot push the opposite one out.
    if (frame.width() > room.width())
        frame.setWidth(room.width());
    if (frame.height() > room.height())
        frame.setHeight(room.height());
    if (frame.right() > room.right())
        frame.moveRight(room.right());
    if (frame.bottom() > room.bottom())
        frame.moveBottom(room.bottom());
    if (frame.left() < room.left())
        frame.moveLeft(room.left());
    if (frame.top() < room.top())
        frame.moveTop(room.top());
    return frame;
}

int topLimitFor(const QWidget *owner, const QRect &screenArea)
{
    int limit = screenArea.top();
    // Hidden owners and those without a visible menu bar are passed over, and the walk goes on to
    // the parent's window.
    for (const QWidget *w = owner ? owner->window() : nullptr; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (!w->isVisible())
            continue;
        // The point at the bar's own height is the first row below it.
        if (const QMenuBar *bar = menuBarOf(w))
            return std::max(limit, bar->mapToGlobal(QPoint(0, bar->height())).y());
    }
    return limit;
}

void keepDialogsBelowMenuBar()
{
    static QObject *placer = nullptr;
    // A call before the application exists leaves the pointer null, so a later one can still
    // install the filter.
    if (placer || !qApp)
        return;
    placer = new DialogPlacer(qApp);
    qApp->installEventFilter(placer);
}

} // namespace kv
