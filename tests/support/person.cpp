#include "person.h"

#include <QGuiApplication>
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

void mouse(QWidget *w, QPoint pos, Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWindow *win = windowOf(w);
    if (!win)
        return;
    const QPoint at = pos.x() < 0 ? w->rect().center() : pos;
    const QPointF local = w->mapTo(w->window(), at);
    const QPointF global = w->mapToGlobal(at);
    QWindowSystemInterface::handleMouseEvent<Async>(win, local, global, state, button, type, mods);
}

} // namespace

void click(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    mouse(w, pos, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, mods);
    mouse(w, pos, button, button, QEvent::MouseButtonPress, mods);
    mouse(w, pos, Qt::NoButton, button, QEvent::MouseButtonRelease, mods);
}

void doubleClick(QWidget *w, QPoint pos)
{
    // Two clicks within the double-click interval: Qt makes the second press a double click.
    click(w, pos);
    click(w, pos);
}

void key(QWidget *w, int k, Qt::KeyboardModifiers mods, const QString &text)
{
    QWindow *win = windowOf(w);
    if (!win)
        return;
    QWindowSystemInterface::handleKeyEvent<Async>(win, QEvent::KeyPress, k, mods, text);
    QWindowSystemInterface::handleKeyEvent<Async>(win, QEvent::KeyRelease, k, mods, text);
}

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
