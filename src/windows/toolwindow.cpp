#include "windows/toolwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace kv {

namespace {

const char *const AdoptedProperty = "kvToolWindow";
// How long after showing a window its moves are still its placement, not the operator's.
constexpr qint64 SettleMs = 1500;
// Room beside the caption for the title bar's icon and buttons.
constexpr int CaptionAllowance = 90;

QString bareCaption(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('&'));
    return t.trimmed();
}

QRect screenAreaFor(const QWidget *w, const QWidget *owner)
{
    const QScreen *s = nullptr;
    if (owner && owner->isVisible())
        s = owner->screen();
    if (!s && w)
        s = w->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

// Watches one window: places it when it is first shown and keeps it inside the screen; turns Esc
// into its Cancel or Close button.
class ToolWindowBehaviour : public QObject {
public:
    ToolWindowBehaviour(QWidget *w, QWidget *owner, Placement placement)
        : QObject(w), m_window(w), m_owner(owner), m_placement(placement)
    {
        w->installEventFilter(this);
        // The frame a window manager adds does not always move the window itself: looked at a few
        // times while the window settles, not only when it moves.
        m_recheck.setInterval(100);
        connect(&m_recheck, &QTimer::timeout, this, [this] {
            keepOnScreen();
            if (!m_shown.isValid() || m_shown.elapsed() >= SettleMs)
                m_recheck.stop();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!m_placed) {
                m_placed = true;
                place();
            }
            // The window manager's frame is known only once the window is up, and the window's own
            // code may still move it: checked again whenever it moves while it settles.
            m_shown.start();
            m_recheck.start();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_shown.isValid() && m_shown.elapsed() < SettleMs && !m_recheck.isActive())
                m_recheck.start();
            break;
        case QEvent::WindowTitleChange:
            if (m_placed)
                QTimer::singleShot(0, this, [this] {
                    if (m_window) {
                        fitCaption();
                        keepOnScreen();
                    }
                });
            break;
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Escape && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                pressCancel();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void place()
    {
        QWidget *w = m_window;
        const QRect area = screenAreaFor(w, m_owner);
        if (area.isEmpty())
            return;
        fitCaption();
        QRect frame = w->frameGeometry();
        if (!w->testAttribute(Qt::WA_WState_Created) || frame.size() == w->size()) {
            // Not mapped yet: room for a title bar and borders of a usual window manager.
            frame.setSize(w->size() + QSize(2, 30));
        }
        QPoint centre = area.center();
        if (m_placement == Placement::OnOwner && m_owner && m_owner->isVisible())
            centre = m_owner->frameGeometry().center();
        if (m_placement != Placement::AsBuilt)
            frame.moveCenter(centre);
        const QRect kept = keepInside(frame, area, topLimitFor(m_owner, area));
        fitTo(kept, frame);
    }

    // Moves the window to `kept`, and shrinks it when the screen has no room for its frame.
    void fitTo(const QRect &kept, const QRect &frame)
    {
        QWidget *w = m_window;
        if (kept.size() != frame.size()) {
            const QSize client = w->size() - (frame.size() - kept.size());
            w->resize(client.expandedTo(w->minimumSize()));
        }
        w->move(kept.topLeft());
    }

    // Wide enough for the window manager to show the whole caption beside its buttons.
    void fitCaption()
    {
        QWidget *w = m_window;
        const int need = QFontMetrics(QApplication::font()).horizontalAdvance(w->windowTitle()) + CaptionAllowance;
        if (w->width() >= need)
            return;
        if (w->minimumWidth() == w->maximumWidth())
            w->setFixedWidth(need);
        else if (w->maximumWidth() >= need)
            w->resize(need, w->height());
    }

    void keepOnScreen()
    {
        QWidget *w = m_window;
        if (!w || !w->isVisible() || w->isMaximized() || w->isFullScreen())
            return;
        fitCaption();
        const QRect area = screenAreaFor(w, m_owner);
        if (area.isEmpty())
            return;
        const QRect frame = w->frameGeometry();
        const QRect kept = keepInside(frame, area, topLimitFor(m_owner, area));
        if (kept != frame)
            fitTo(kept, frame);
    }

    void pressCancel()
    {
        QWidget *w = m_window;
        if (!w)
            return;
        if (QAbstractButton *b = cancelButtonOf(w)) {
            // The button's own checks run: a disabled button does nothing.
            if (b->isEnabled())
                b->click();
            return;
        }
        w->close();
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
    Placement m_placement;
    bool m_placed = false;
    QElapsedTimer m_shown;
    QTimer m_recheck;
};

} // namespace

QRect keepInside(QRect frame, const QRect &area, int topLimit)
{
    const int top = std::max(area.top(), topLimit);
    const QRect room(area.left(), top, area.width(), area.bottom() - top + 1);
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
    if (!owner || !owner->isVisible())
        return limit;
    const QMenuBar *bar = nullptr;
    if (const auto *mw = qobject_cast<const QMainWindow *>(owner))
        bar = mw->menuWidget() ? qobject_cast<const QMenuBar *>(mw->menuWidget()) : nullptr;
    if (!bar)
        bar = owner->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (bar && bar->isVisible())
        limit = std::max(limit, bar->mapToGlobal(QPoint(0, bar->height())).y());
    return limit;
}

QAbstractButton *cancelButtonOf(QWidget *w)
{
    if (!w)
        return nullptr;
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (b->window() != w || !b->isVisibleTo(w))
            continue;
        const QString caption = bareCaption(b->text());
        const QString name = b->objectName();
        if (caption.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0 ||
            caption.compare(QLatin1String("Close"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("cmdCancel"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("cmdClose"), Qt::CaseInsensitive) == 0)
            return b;
    }
    return nullptr;
}

void sizeToValue(QLineEdit *box, int chars)
{
    if (!box)
        return;
    QStyleOptionFrame opt;
    opt.initFrom(box);
    const QSize text(box->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 8, box->sizeHint().height());
    const int width = box->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, box).width();
    box->setMaximumWidth(width);
    box->setSizePolicy(QSizePolicy::Preferred, box->sizePolicy().verticalPolicy());
}

void sizeBoxesToValues(QWidget *root, int chars)
{
    if (!root)
        return;
    for (QLineEdit *e : root->findChildren<QLineEdit *>())
        sizeToValue(e, chars);
}

void adoptToolWindow(QWidget *w, QWidget *owner, Placement placement)
{
    if (!w || w->property(AdoptedProperty).toBool())
        return;
    w->setProperty(AdoptedProperty, true);
    if (owner && owner != w && (!w->parentWidget() || w->parentWidget() == owner)) {
        // A window of its own, with the owner as parent. Of the window types only a dialog (or a
        // tool window, which has a small title) is made transient for its parent on X11, which is
        // what keeps it above its owner; the window's own title-bar hints are kept.
        Qt::WindowFlags flags = w->windowFlags();
        if (w->windowType() == Qt::Window || w->windowType() == Qt::Widget)
            flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
        const bool visible = w->isVisible();
        w->setParent(owner, flags);
        if (visible)
            w->show();
    }
    new ToolWindowBehaviour(w, owner, placement);
}

} // namespace kv
