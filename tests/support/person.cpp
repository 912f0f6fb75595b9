#include "person.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QInputDevice>
#include <QPointingDevice>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>

namespace kv::test::person {

namespace {

using Async = QWindowSystemInterface::AsynchronousDelivery;

QWindow *windowOf(QWidget *w)
{
    QWidget *top = w ? w->window() : nullptr;
    return top ? top->windowHandle() : nullptr;
}

// The window system makes its default devices on first use, as children of the application: made
// on a watcher thread they could not be parented and would leak. A gesture is worked out here, on
// the widgets' thread, so they are made here first.
void devicesOnThisThread()
{
    (void)QPointingDevice::primaryPointingDevice();
    (void)QInputDevice::primaryKeyboard();
}

enum ButtonSteps { Press = 1, Release = 2, Click = Press | Release, Drag = 4, SecondOfDouble = 8, Hover = 16 };

// The hand's own clock, which stamps its button events: clicks given one after the other lie
// further apart than the double-click interval, as a person's separate clicks do, however fast
// the test gives them; the second click of a double click follows its first at once.
std::atomic<ulong> handClock{0};
ulong stamp(int steps)
{
    const auto apart = ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 1;
    return handClock += (steps & SecondOfDouble) ? 1 : apart;
}

// The hand moves over `pos` of `w` (its centre when none) and presses `button`, lets it go, or both.
Gesture buttonGesture(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods, int steps)
{
    devicesOnThisThread();
    QWindow *win = windowOf(w);
    if (!win)
        return [] {};
    // Where the hand goes is worked out on the widgets' own thread; the window system takes the
    // events from any thread.
    const QPoint at = pos.x() < 0 ? w->rect().center() : pos;
    const QPointF local = w->mapTo(w->window(), at);
    const QPointF global = w->mapToGlobal(at);
    return [win = QPointer<QWindow>(win), local, global, button, mods, steps] {
        if (!win)
            return;
        const ulong t = stamp(steps);
        if (steps & Hover)
            QWindowSystemInterface::handleMouseEvent<Async>(win, t, local, global, Qt::NoButton, Qt::NoButton,
                                                            QEvent::MouseMove, mods);
        if (steps & Press) {
            QWindowSystemInterface::handleMouseEvent<Async>(win, t, local, global, Qt::NoButton, Qt::NoButton,
                                                            QEvent::MouseMove, mods);
            QWindowSystemInterface::handleMouseEvent<Async>(win, t, local, global, button, button,
                                                            QEvent::MouseButtonPress, mods);
        }
        if (steps & Drag)
            QWindowSystemInterface::handleMouseEvent<Async>(win, t, local, global, button, Qt::NoButton,
                                                            QEvent::MouseMove, mods);
        if (steps & Release)
            QWindowSystemInterface::handleMouseEvent<Async>(win, t, local, global, Qt::NoButton, button,
                                                            QEvent::MouseButtonRelease, mods);
    };
}

// The text a keyboard gives with a key, as the window system reports it: a key that types gives
// its character (Return a carriage return, Ctrl with a letter its control character).
QString keyText(int k, Qt::KeyboardModifiers mods)
{
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Escape:
        return QString(QChar(0x1b));
    case Qt::Key_Delete:
        return QString(QChar(0x7f));
    default:
        break;
    }
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        if (mods & Qt::ControlModifier)
            return QString(QChar(k - Qt::Key_A + 1));
        return QString(QChar(mods & Qt::ShiftModifier ? k : k - Qt::Key_A + 'a'));
    }
    if (k >= Qt::Key_Space && k <= Qt::Key_AsciiTilde && !(mods & Qt::ControlModifier))
        return QString(QChar(k));
    return {};
}

} // namespace

Gesture clickGesture(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    return buttonGesture(w, pos, button, mods, Click);
}
Gesture secondClickGesture(QWidget *w, QPoint pos)
{
    return buttonGesture(w, pos, Qt::LeftButton, Qt::NoModifier, Click | SecondOfDouble);
}
Gesture pressGesture(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    return buttonGesture(w, pos, button, mods, Press);
}
Gesture dragGesture(QWidget *w, QPoint pos, Qt::MouseButton held, Qt::KeyboardModifiers mods)
{
    return buttonGesture(w, pos, held, mods, Drag);
}
Gesture releaseGesture(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    return buttonGesture(w, pos, button, mods, Release);
}

Gesture hoverGesture(QWidget *w, QPoint pos)
{
    return buttonGesture(w, pos, Qt::NoButton, Qt::NoModifier, Hover);
}

Gesture keyGesture(QWidget *w, int k, Qt::KeyboardModifiers mods, const QString &text)
{
    devicesOnThisThread();
    QWindow *win = windowOf(w);
    if (!win)
        return [] {};
    return [win = QPointer<QWindow>(win), k, mods, text = text.isEmpty() ? keyText(k, mods) : text] {
        if (!win)
            return;
        QWindowSystemInterface::handleKeyEvent<Async>(win, QEvent::KeyPress, k, mods, text);
        QWindowSystemInterface::handleKeyEvent<Async>(win, QEvent::KeyRelease, k, mods, text);
    };
}

Gesture wheelGesture(QWidget *w, int steps)
{
    devicesOnThisThread();
    QWindow *win = windowOf(w);
    if (!win)
        return [] {};
    const QPoint at = w->rect().center();
    const QPointF local = w->mapTo(w->window(), at);
    const QPointF global = w->mapToGlobal(at);
    return [win = QPointer<QWindow>(win), local, global, steps] {
        if (win)
            QWindowSystemInterface::handleWheelEvent(win, local, global, QPoint(), QPoint(0, 120 * steps));
    };
}

Gesture dragGesture(QWidget *w, QPoint from, QPoint to)
{
    devicesOnThisThread();
    QWindow *win = windowOf(w);
    if (!win)
        return [] {};
    const QPointF fromLocal = w->mapTo(w->window(), from), toLocal = w->mapTo(w->window(), to);
    const QPointF fromGlobal = w->mapToGlobal(from), toGlobal = w->mapToGlobal(to);
    return [win = QPointer<QWindow>(win), fromLocal, toLocal, fromGlobal, toGlobal] {
        if (!win)
            return;
        const Qt::MouseButton b = Qt::LeftButton;
        const ulong t = stamp(Press);
        QWindowSystemInterface::handleMouseEvent<Async>(win, t, fromLocal, fromGlobal, Qt::NoButton, Qt::NoButton,
                                                        QEvent::MouseMove);
        QWindowSystemInterface::handleMouseEvent<Async>(win, t, fromLocal, fromGlobal, b, b, QEvent::MouseButtonPress);
        // In a few steps, as a hand moves.
        for (int i = 1; i <= 4; ++i) {
            const QPointF l = fromLocal + (toLocal - fromLocal) * i / 4.0, g = fromGlobal + (toGlobal - fromGlobal) * i / 4.0;
            QWindowSystemInterface::handleMouseEvent<Async>(win, t, l, g, b, Qt::NoButton, QEvent::MouseMove);
        }
        QWindowSystemInterface::handleMouseEvent<Async>(win, t, toLocal, toGlobal, Qt::NoButton, b,
                                                        QEvent::MouseButtonRelease);
    };
}

Gesture closeBoxGesture(QWidget *w)
{
    devicesOnThisThread();
    // A window off the screen has no close box to click.
    return [win = QPointer<QWindow>(windowOf(w))] {
        if (win && win->isVisible())
            QWindowSystemInterface::handleCloseEvent<Async>(win);
    };
}

Gesture activateGesture(QWidget *w)
{
    devicesOnThisThread();
    // The offscreen platform keeps the keyboard with a window that left the screen, where a window
    // manager takes it away: shown again, the window is told it is active while the platform
    // believes so already, and the news is dropped. The click on its title bar makes it active
    // again as a window manager would, the keyboard taken from it first.
    QWindow *handle = windowOf(w);
    const bool keptWhileHidden = handle && QGuiApplication::focusWindow() == handle
                                 && QApplication::activeWindow() != w->window();
    return [win = QPointer<QWindow>(handle), keptWhileHidden] {
        if (!win)
            return;
        if (keptWhileHidden)
            QWindowSystemInterface::handleWindowActivated<Async>(nullptr, Qt::ActiveWindowFocusReason);
        QWindowSystemInterface::handleWindowActivated<Async>(win, Qt::ActiveWindowFocusReason);
    };
}

Gesture then(Gesture first, Gesture second)
{
    return [first = std::move(first), second = std::move(second)] {
        first();
        second();
    };
}

bool handedOver() { return QWindowSystemInterface::windowSystemEventsQueued() == 0; }

void click(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    clickGesture(w, pos, button, mods)();
}

void doubleClick(QWidget *w, QPoint pos, Qt::KeyboardModifiers mods)
{
    // Two clicks within the double-click interval: Qt makes the second press a double click.
    click(w, pos, Qt::LeftButton, mods);
    buttonGesture(w, pos, Qt::LeftButton, mods, Click | SecondOfDouble)();
}

void key(QWidget *w, int k, Qt::KeyboardModifiers mods, const QString &text) { keyGesture(w, k, mods, text)(); }

void type(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        const int k = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        key(w, k, Qt::NoModifier, QString(c));
    }
}

void closeBox(QWidget *w) { closeBoxGesture(w)(); }

void delivered() { QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::AllEvents); }

QPoint scrollBarPart(QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    if (bar->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar).center();
}

} // namespace kv::test::person
