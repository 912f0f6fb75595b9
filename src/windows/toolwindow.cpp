#include "windows/toolwindow.h"
#include "windows/windowlife.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMargins>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>

namespace kv {

namespace {

const char *const AdoptedProperty = PlacedByOwnRule;
// How far a window's frame may stand from where it was put and still count as not moved by the
// operator: the window manager's frame may differ a little from the one expected.
constexpr int PutTolerance = 12;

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

// The frame around a window's client area as far as Qt knows it.
QMargins frameMargins(const QWidget *w)
{
    const QRect f = w->frameGeometry(), g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// While the window manager is still framing a window, what Qt knows of its frame can be a stray
// part: a 1x1 frame from a configure sent before the window's own, or the frame's size known
// before its place (all of the title bar's height counted below the client area). A whole frame
// has its title bar above the client area, no thinner than the bottom edge.
bool isWholeFrame(const QMargins &m)
{
    return m.top() > 0 && m.left() >= 0 && m.right() >= 0 && m.bottom() >= 0 && m.top() >= m.bottom();
}

// Watches one window: places it when it is first shown and when its own code resizes it; turns
// Esc into its Cancel or Close button. Where the window goes after that is the window manager's
// and the operator's.
class ToolWindowBehaviour : public QObject {
public:
    ToolWindowBehaviour(QWidget *w, QWidget *owner, Placement placement)
        : QObject(w), m_window(w), m_owner(owner), m_placement(placement)
    {
        w->installEventFilter(this);
        shareOwnerShortcuts();
    }

    // Places the window now by `placement`, and by it from now on.
    void placeBy(Placement placement)
    {
        m_placement = placement;
        if (m_window && m_window->isVisible()) {
            m_placed = true;
            place();
        }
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
            break;
        case QEvent::Resize:
            // A size the window's own code chose (a fuller view, more rows, what it read at opening)
            // is placed again about the centre it had; one the window manager or the operator
            // gave it arrives from outside and is theirs.
            if (m_placed && !m_placing && !event->spontaneous() && m_window->isVisible())
                grownAboutItsCentre(static_cast<QResizeEvent *>(event)->oldSize());
            // One that opens at its command's place keeps its frame on the screen whatever sized
            // it (the platform applies its fixed size late): it only moves when it would cross the edge.
            else if (m_placed && !m_placing && m_placement == Placement::AsBuilt && m_window->isVisible())
                keepInsideWhereItIs();
            else
                framedLate();
            break;
        case QEvent::Move:
            // A place the window's own code chose (a position of its design, one kept from the
            // last session) may lie beyond the screen's edge: the frame is kept inside it.
            if (m_placed && !m_placing && !event->spontaneous() && m_window->isVisible())
                keepInsideWhereItIs();
            else
                framedLate();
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

    // The frame the window manager gives the window: its own once whole; until then the owner's,
    // drawn by the same manager long ago, as a dialog estimates its frame from its parent's when
    // it centres itself.
    QMargins expectedFrame() const
    {
        const QMargins own = frameMargins(m_window);
        if (isWholeFrame(own))
            return own;
        if (m_owner && m_owner->isVisible()) {
            const QMargins owner = frameMargins(m_owner->window());
            if (isWholeFrame(owner))
                return owner;
        }
        return {std::max(own.left(), 0), std::max(own.top(), 0), std::max(own.right(), 0), std::max(own.bottom(), 0)};
    }

    // Moves the client area so that the frame around it is `frame`, inside the screen and below
    // the owner's menu bar, shrunk only when the screen has no room for it.
    void moveFrameTo(QRect frame)
    {
        QWidget *w = m_window;
        const QRect area = screenAreaFor(w, m_owner);
        if (area.isEmpty())
            return;
        const QMargins margins = expectedFrame();
        const QRect kept = keepInside(frame, area, topLimitFor(m_owner, area));
        m_putCentre = kept.center();
        m_placing = true;
        if (kept.size() != frame.size())
            w->resize((kept.marginsRemoved(margins).size()).expandedTo(w->minimumSize()));
        if (!w->testAttribute(Qt::WA_WState_Created)) {
            // Not made yet: the window manager puts the frame where it is asked to.
            w->move(kept.topLeft());
        } else {
            // Made: Qt moves the client area by the frame it knows, none before the window
            // manager framed it; the client area goes where it belongs inside the frame.
            const QPoint client = kept.topLeft() + QPoint(margins.left(), margins.top());
            w->move(client - (w->geometry().topLeft() - w->pos()));
        }
        m_placing = false;
    }

    void place()
    {
        QWidget *w = m_window;
        m_knownFrame = frameMargins(w);
        // A frame Qt already knows is the window manager's: there is no late framing to wait for.
        m_framed = isWholeFrame(m_knownFrame);
        if (w->isMaximized() || w->isFullScreen())
            return;
        if (m_placement == Placement::AsBuilt) {
            keepInsideWhereItIs();
            return;
        }
        QRect frame = w->geometry().marginsAdded(expectedFrame());
        if (m_placement == Placement::OnOwner && m_owner && m_owner->isVisible())
            frame.moveCenter(m_owner->window()->frameGeometry().center());
        else
            frame.moveCenter(screenAreaFor(w, m_owner).center());
        moveFrameTo(frame);
    }

    // The window manager framed the window after it was placed (its frame was not known then).
    // Its report can be of the place the window was made at, sent before it took the program's
    // request: a window with a rule is put by it again, now with its frame known; one at its
    // command's place is only kept on the screen. Once, at that first framing; every move and
    // size from outside after it is the window manager's or the operator's.
    void framedLate()
    {
        if (m_framed || !m_placed || m_placing || !m_window || !m_window->isVisible())
            return;
        const QMargins now = frameMargins(m_window);
        if (now == m_knownFrame || !isWholeFrame(now))
            return;
        m_framed = true;
        place();
    }

    // Where the window is, moved only as far as it takes to see its whole frame.
    void keepInsideWhereItIs()
    {
        QWidget *w = m_window;
        if (!w || w->isMaximized() || w->isFullScreen())
            return;
        const QRect frame(w->frameGeometry().topLeft(), w->geometry().marginsAdded(expectedFrame()).size());
        const QRect area = screenAreaFor(w, m_owner);
        if (!area.isEmpty() && keepInside(frame, area, topLimitFor(m_owner, area)) != frame)
            moveFrameTo(frame);
    }

    void grownAboutItsCentre(const QSize &oldSize)
    {
        QWidget *w = m_window;
        if (m_placement == Placement::AsBuilt) {
            keepInsideWhereItIs();
            return;
        }
        if (!oldSize.isValid() || w->isMaximized() || w->isFullScreen())
            return;
        // Where the program put it, it is put again by its rule: a window centred on the screen
        // stays centred as its pages change its size. One the operator moved keeps its centre.
        const QPoint oldCentre = QRect(w->geometry().topLeft(), oldSize).marginsAdded(expectedFrame()).center();
        if ((oldCentre - m_putCentre).manhattanLength() <= PutTolerance) {
            place();
            return;
        }
        QRect client = w->geometry();
        client.translate((oldSize.width() - client.width()) / 2, (oldSize.height() - client.height()) / 2);
        moveFrameTo(client.marginsAdded(expectedFrame()));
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
    bool m_placing = false;
    bool m_framed = false;  // the window manager's frame was known once placed
    QMargins m_knownFrame; // the frame the window had when it was placed
    QPoint m_putCentre;    // the centre of the frame where the program last put it
};

} // namespace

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

void adoptToolWindow(QWidget *w, QWidget *owner, Placement placement)
{
    if (!w || w->property(AdoptedProperty).toBool())
        return;
    w->setProperty(AdoptedProperty, true);
    // Watched from before it is first shown: an action given after its close sees the close.
    WindowLife::of(w);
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
