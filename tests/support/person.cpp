#include "person.h"

#include <QGuiApplication>
#include <QInputDevice>
#include <QPointingDevice>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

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

enum ButtonSteps { Press = 1, Release = 2, Click = Press | Release };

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
        if (steps & Press) {
            QWindowSystemInterface::handleMouseEvent<Async>(win, local, global, Qt::NoButton, Qt::NoButton,
                                                            QEvent::MouseMove, mods);
            QWindowSystemInterface::handleMouseEvent<Async>(win, local, global, button, button,
                                                            QEvent::MouseButtonPress, mods);
        }
        if (steps & Release)
            QWindowSystemInterface::handleMouseEvent<Async>(win, local, global, Qt::NoButton, button,
                                                            QEvent::MouseButtonRelease, mods);
    };
}

} // namespace

Gesture clickGesture(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    return buttonGesture(w, pos, button, mods, Click);
}
Gesture pressGesture(QWidget *w, QPoint pos) { return buttonGesture(w, pos, Qt::LeftButton, Qt::NoModifier, Press); }
Gesture releaseGesture(QWidget *w, QPoint pos) { return buttonGesture(w, pos, Qt::LeftButton, Qt::NoModifier, Release); }

Gesture keyGesture(QWidget *w, int k, Qt::KeyboardModifiers mods, const QString &text)
{
    devicesOnThisThread();
    QWindow *win = windowOf(w);
    if (!win)
        return [] {};
    return [win = QPointer<QWindow>(win), k, mods, text] {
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
        QWindowSystemInterface::handleMouseEvent<Async>(win, fromLocal, fromGlobal, Qt::NoButton, Qt::NoButton,
                                                        QEvent::MouseMove);
        QWindowSystemInterface::handleMouseEvent<Async>(win, fromLocal, fromGlobal, b, b, QEvent::MouseButtonPress);
        // In a few steps, as a hand moves.
        for (int i = 1; i <= 4; ++i) {
            const QPointF l = fromLocal + (toLocal - fromLocal) * i / 4.0, g = fromGlobal + (toGlobal - fromGlobal) * i / 4.0;
            QWindowSystemInterface::handleMouseEvent<Async>(win, l, g, b, Qt::NoButton, QEvent::MouseMove);
        }
        QWindowSystemInterface::handleMouseEvent<Async>(win, toLocal, toGlobal, Qt::NoButton, b,
                                                        QEvent::MouseButtonRelease);
    };
}

Gesture closeBoxGesture(QWidget *w)
{
    devicesOnThisThread();
    return [win = QPointer<QWindow>(windowOf(w))] {
        if (win)
            QWindowSystemInterface::handleCloseEvent<Async>(win);
    };
}

Gesture activateGesture(QWidget *w)
{
    devicesOnThisThread();
    return [win = QPointer<QWindow>(windowOf(w))] {
        if (win)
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

void doubleClick(QWidget *w, QPoint pos)
{
    // Two clicks within the double-click interval: Qt makes the second press a double click.
    click(w, pos);
    click(w, pos);
}

void key(QWidget *w, int k, Qt::KeyboardModifiers mods, const QString &text) { keyGesture(w, k, mods, text)(); }

void type(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        const int k = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        key(w, k, Qt::NoModifier, QString(c));
    }
}

void closeBox(QWidget *w)
{
    if (QWindow *win = windowOf(w))
        QWindowSystemInterface::handleCloseEvent<Async>(win);
}

} // namespace kv::test::person
