#include "windows/toolwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMargins>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#ifdef KV_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

namespace kv {

namespace {

const char *const AdoptedProperty = "kvToolWindow";
// How long after showing a window its moves are still its placement, not the operator's.
constexpr qint64 SettleMs = 1500;
// How long a window shown unframed waits for the window manager's frame before it keeps its guess,
// and how long a window not yet where it belongs keeps being corrected.
constexpr qint64 FrameWaitMs = 10000;
// A window manager that keeps moving a window elsewhere is not fought for ever.
constexpr int MostCorrections = 5;
// No window manager's border or title bar is wider than this.
constexpr int MostFrameMargin = 100;
// Room for the title bar and borders of a usual window manager, before the real ones are known.
constexpr QMargins GuessedMargins(1, 29, 1, 1);
// Room beside the caption for the title bar's icon, its three buttons and their spacing.
constexpr int CaptionAllowance = 110;

QString bareCaption(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('&'));
    return t.trimmed();
}

// Title bars draw their caption bold.
int captionWidth(const QString &caption)
{
    QFont f = QApplication::font();
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(caption);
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

// Where the window manager drew a window: its frame, and its client area inside it.
struct Drawn {
    QRect frame;
    QPoint client;
};

#ifdef KV_HAVE_XCB
template <typename T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

// Asked of the X server itself: Qt learns a frame's margins late, may keep margins it read before
// the window was framed, and then reports a frame that is not the one on the screen.
// Nothing when the program does not run on X11 or the window manager does not say; an empty frame
// while the window is not framed.
std::optional<std::optional<Drawn>> x11Drawn(const QWidget *w)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return std::nullopt;
    if (!w->testAttribute(Qt::WA_WState_Created) || !w->internalWinId())
        return std::optional<Drawn>();
    xcb_connection_t *c = x11->connection();
    static xcb_atom_t extentsAtom = XCB_ATOM_NONE;
    if (extentsAtom == XCB_ATOM_NONE) {
        static const char name[] = "_NET_FRAME_EXTENTS";
        XReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
        if (!atom)
            return std::optional<Drawn>();
        extentsAtom = atom->atom;
    }
    const auto id = xcb_window_t(w->internalWinId());
    xcb_generic_error_t *error = nullptr;
    XReply<xcb_get_property_reply_t> extents(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), &error),
        &std::free);
    std::free(error);
    // A window manager that does not publish its frame leaves it to what Qt finds out.
    if (!extents || extents->type != XCB_ATOM_CARDINAL || extents->format != 32 ||
        xcb_get_property_value_length(extents.get()) != 16)
        return std::nullopt;
    const auto *e = static_cast<const quint32 *>(xcb_get_property_value(extents.get()));
    error = nullptr;
    XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), &error), &std::free);
    std::free(error);
    if (!geometry)
        return std::optional<Drawn>();
    error = nullptr;
    XReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), &error),
        &std::free);
    std::free(error);
    if (!at)
        return std::optional<Drawn>();
    for (int i = 0; i < 4; ++i)
        if (e[i] > quint32(MostFrameMargin))
            return std::optional<Drawn>();
    const qreal ratio = w->devicePixelRatioF();
    const auto logical = [ratio](int v) { return qRound(v / ratio); };
    const QPoint client(logical(at->dst_x), logical(at->dst_y));
    const QRect frame(QPoint(logical(at->dst_x - int(e[0])), logical(at->dst_y - int(e[2]))),
                      QSize(logical(geometry->width + int(e[0] + e[1])), logical(geometry->height + int(e[2] + e[3]))));
    return std::optional<Drawn>(Drawn{frame, client});
}
#endif

// Where the window manager drew the window, or nothing while it has not: before the window is
// framed, and while a loaded machine is still framing it, the frame Qt reports can be no frame at
// all or margins that make no sense (negative, or larger than any title bar).
std::optional<Drawn> drawn(const QWidget *w)
{
#ifdef KV_HAVE_XCB
    if (const auto fromServer = x11Drawn(w))
        return *fromServer;
#endif
    if (!w->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    if (f.size() == g.size())
        return std::nullopt;
    const int margins[] = {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
    for (int m : margins)
        if (m < 0 || m > MostFrameMargin)
            return std::nullopt;
    return Drawn{f, g.topLeft()};
}

std::optional<QRect> drawnFrame(const QWidget *w)
{
    const std::optional<Drawn> d = drawn(w);
    return d ? std::optional<QRect>(d->frame) : std::nullopt;
}

// The drawn frame, or a guess with room for a usual title bar and borders.
QRect frameOf(const QWidget *w, bool *guessed = nullptr)
{
    const std::optional<QRect> drawn = drawnFrame(w);
    if (guessed)
        *guessed = !drawn;
    return drawn ? *drawn : w->geometry().marginsAdded(GuessedMargins);
}

// Watches one window: places it when it is first shown and keeps it inside the screen; turns Esc
// into its Cancel or Close button.
class ToolWindowBehaviour : public QObject {
public:
    ToolWindowBehaviour(QWidget *w, QWidget *owner, Placement placement)
        : QObject(w), m_window(w), m_owner(owner), m_placement(placement)
    {
        w->installEventFilter(this);
        shareOwnerShortcuts();
        // The frame a window manager adds does not always move the window itself: looked at a few
        // times while the window settles, not only when it moves.
        m_recheck.setInterval(100);
        connect(&m_recheck, &QTimer::timeout, this, [this] { recheck(); });
    }

    // Places the window now by `placement`, and by it from now on, wherever the operator put it.
    void placeBy(Placement placement)
    {
        m_placement = placement;
        m_operatorPlaced = false;
        if (!m_window || !m_window->isVisible())
            return;
        m_placed = true;
        place();
        m_shown.restart();
        m_recheck.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Actions the window made after it was adopted (a menu built late) are its own too.
            shareOwnerShortcuts();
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
            if (!m_shown.isValid())
                break;
            if (m_shown.elapsed() < SettleMs) {
                if (!m_recheck.isActive())
                    m_recheck.start();
            } else if (event->spontaneous() && !m_recheck.isActive()) {
                // Moved from outside once settled: the operator chose the spot.
                m_operatorPlaced = true;
            }
            break;
        case QEvent::Resize:
            if (!m_shown.isValid())
                break;
            // A window that sizes itself to what it shows (what it read at opening, a fuller view,
            // more rows) is placed again at its new size, unless the operator has moved it; and
            // it never grows off the screen: the window manager does not always push it back.
            if (m_placement != Placement::AsBuilt && !m_operatorPlaced &&
                (m_shown.elapsed() < SettleMs || !event->spontaneous()))
                m_replace = true;
            if (!m_recheck.isActive())
                m_recheck.start();
            break;
        case QEvent::WindowTitleChange:
            if (m_placed)
                QTimer::singleShot(0, this, [this] {
                    if (m_window)
                        correct();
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
    // What the owner's menus open is one key away from this window as well. A key this window
    // gives one of its own actions or shortcuts stays its own: carried by both, it would trigger
    // neither.
    void shareOwnerShortcuts()
    {
        QWidget *w = m_window;
        if (!w || !m_owner)
            return;
        QList<QKeySequence> own;
        for (const QAction *a : w->findChildren<QAction *>())
            own << a->shortcuts();
        for (const QShortcut *s : w->findChildren<QShortcut *>())
            own << s->keys();
        const QList<QAction *> carried = w->actions();
        for (QAction *a : m_owner->actions()) {
            const QList<QKeySequence> keys = a->shortcuts();
            if (keys.isEmpty())
                continue;
            const bool clash = std::any_of(keys.begin(), keys.end(), [&own](const QKeySequence &k) { return own.contains(k); });
            if (clash && carried.contains(a))
                w->removeAction(a);
            else if (!clash && !carried.contains(a))
                w->addAction(a);
        }
    }

    void recheck()
    {
        QWidget *w = m_window;
        if (!w) {
            m_recheck.stop();
            return;
        }
        // Placed before the window manager framed it, the frame was a guess: placed again on the
        // frame it got, and the window settles from then. A loaded machine may frame it late.
        if (m_guessedFrame && drawnFrame(w)) {
            m_guessedFrame = false;
            m_replace = m_placement != Placement::AsBuilt;
            m_shown.restart();
        }
        if (m_replace && w->isVisible()) {
            m_replace = false;
            place();
            // What the window manager makes of the move is still the program's placement.
            m_shown.restart();
        } else {
            correct();
        }
        const bool waiting = (m_guessedFrame || m_misplaced) && m_shown.isValid() && m_shown.elapsed() < FrameWaitMs;
        if (!m_shown.isValid() || (m_shown.elapsed() >= SettleMs && !waiting))
            m_recheck.stop();
    }

    // Where the window belongs, at the size of `frame`: by its placement until the operator moves
    // it, and always inside the screen and below the owner's menu bar.
    QRect wanted(QRect frame) const
    {
        const QRect area = screenAreaFor(m_window, m_owner);
        if (area.isEmpty())
            return frame;
        if (m_placement != Placement::AsBuilt && !m_operatorPlaced) {
            QPoint centre = area.center();
            if (m_placement == Placement::OnOwner && m_owner && m_owner->isVisible())
                centre = drawnFrame(m_owner).value_or(m_owner->frameGeometry()).center();
            frame.moveCenter(centre);
        }
        return keepInside(frame, area, topLimitFor(m_owner, area));
    }

    void place()
    {
        QWidget *w = m_window;
        if (screenAreaFor(w, m_owner).isEmpty())
            return;
        fitCaption();
        m_corrections = 0;
        m_misplaced = false;
        const QRect frame = frameOf(w, &m_guessedFrame);
        fitTo(wanted(frame), frame);
    }

    // Moves the window to `kept`, and shrinks it when the screen has no room for its frame.
    void fitTo(const QRect &kept, const QRect &frame)
    {
        QWidget *w = m_window;
        if (kept.size() != frame.size()) {
            const QSize client = w->size() - (frame.size() - kept.size());
            w->resize(client.expandedTo(w->minimumSize()));
        }
        // Qt moves an unframed window by its client area.
        moveTo(drawnFrame(w) ? kept.topLeft() : kept.topLeft() + QPoint(GuessedMargins.left(), GuessedMargins.top()));
    }

    void moveTo(const QPoint &at)
    {
        m_requested = at;
        m_window->move(at);
    }

    // The window as drawn, checked against where it belongs; moved there when it is not. Where a
    // move lands depends on what Qt and the window manager know of the frame at that moment: the
    // offset the last move landed at is taken off the next one.
    void correct()
    {
        QWidget *w = m_window;
        m_misplaced = false;
        if (!w || !w->isVisible() || w->isMaximized() || w->isFullScreen())
            return;
        fitCaption();
        // A frame not drawn yet is not measured against the screen: a guess could move or shrink
        // the window for nothing. It is looked at again once drawn.
        const std::optional<Drawn> d = drawn(w);
        if (!d)
            return;
        QRect want = wanted(d->frame);
        // A window that cannot be made as small as the screen asks keeps the smallest size it has.
        const QSize client = (w->size() - (d->frame.size() - want.size())).expandedTo(w->minimumSize());
        want.setSize(d->frame.size() + (client - w->size()));
        if (want == d->frame) {
            m_pendingTicks = 0;
            return;
        }
        if (m_corrections >= MostCorrections)
            return;
        m_misplaced = true;
        // A move still on its way to the window manager is not corrected on top of; one that never
        // arrives is given half a second.
        if (d->client != w->geometry().topLeft() && ++m_pendingTicks < 5)
            return;
        m_pendingTicks = 0;
        ++m_corrections;
        if (client != w->size())
            w->resize(client);
        const QPoint landedOff = m_requested ? d->frame.topLeft() - *m_requested : d->frame.topLeft() - w->pos();
        moveTo(want.topLeft() - landedOff);
        m_shown.restart();
    }

    // Wide enough for the window manager to show the whole caption beside its buttons.
    void fitCaption()
    {
        QWidget *w = m_window;
        const int need = captionWidth(w->windowTitle()) + CaptionAllowance;
        if (w->width() >= need)
            return;
        if (w->minimumWidth() == w->maximumWidth())
            w->setFixedWidth(need);
        else if (w->maximumWidth() >= need)
            w->resize(need, w->height());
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
    bool m_replace = false;
    bool m_guessedFrame = false;
    bool m_operatorPlaced = false;
    bool m_misplaced = false;
    int m_corrections = 0;
    int m_pendingTicks = 0;
    std::optional<QPoint> m_requested;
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
        // By what it says, not by its name: "Cancel Entry" (cmdCancel) cancels an entry, not the window.
        const QString caption = bareCaption(b->text());
        if (caption.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0 ||
            caption.compare(QLatin1String("Close"), Qt::CaseInsensitive) == 0)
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

void sizeToText(QLineEdit *box, int chars)
{
    if (!box)
        return;
    QStyleOptionFrame opt;
    opt.initFrom(box);
    const QSize text(box->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('N'))) + 8, box->sizeHint().height());
    box->setMaximumWidth(QWIDGETSIZE_MAX);
    box->setMinimumWidth(box->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, box).width());
}

void sizeBoxesToValues(QWidget *root, int chars)
{
    if (!root)
        return;
    for (QLineEdit *e : root->findChildren<QLineEdit *>())
        sizeToValue(e, chars);
}

bool carriesShortcut(const QWidget *window, const QKeyEvent *key)
{
    if (!window || !key)
        return false;
    const QKeySequence pressed(key->keyCombination());
    for (const QAction *a : window->actions())
        if (a->isEnabled() && a->isVisible() && a->shortcuts().contains(pressed))
            return true;
    return false;
}

void adoptToolWindow(QWidget *w, QWidget *owner, Placement placement)
{
    if (!w || w->property(AdoptedProperty).toBool())
        return;
    w->setProperty(AdoptedProperty, true);
    // A window (not a control inside another) is owned by whichever window opens it.
    if (owner && owner != w && (!w->parentWidget() || w->parentWidget() == owner || w->isWindow())) {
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

void placeToolWindow(QWidget *w, Placement placement)
{
    if (!w)
        return;
    for (QObject *child : w->children())
        if (auto *b = dynamic_cast<ToolWindowBehaviour *>(child))
            b->placeBy(placement);
}

} // namespace kv
