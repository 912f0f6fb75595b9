#pragma once
// The operator's hands on the real windows: keys, clicks and the window brought to the front,
// each handed to the window system as a person gives it (person.h) and taken before the next
// step, so a box that stands blocks them and the focus decides where a key goes. A test of
// timing inside an exchange gives person:: gestures instead.
#include "person.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace kv::test::hands {

// The widget the keyboard reaches now: the focus, else the active window.
inline QWidget *keyboard()
{
    if (QWidget *f = QApplication::focusWidget())
        return f;
    return QApplication::activeWindow();
}

// A person reaches only a window on the screen: one the test built and never showed shows first.
inline void onScreen(QWidget *w)
{
    if (w && !w->window()->isVisible() && !w->window()->testAttribute(Qt::WA_WState_ExplicitShowHide))
        w->window()->show();
}

// The operator brings `window` to the front (a click on its title bar).
inline void activate(QWidget *window)
{
    window->show();
    window->raise();
    person::activateGesture(window)();
    person::delivered();
}

// A click into a box (or onto a control) of its window: the window manager brings the window to
// the front first.
inline void clickInto(QWidget *w)
{
    if (QApplication::activeWindow() != w->window())
        activate(w->window());
    person::click(w);
    person::delivered();
}

// Keys typed into whatever has the keyboard.
inline void type(const QString &text)
{
    person::type(keyboard(), text);
    person::delivered();
}
inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    person::key(keyboard(), key, modifiers);
    person::delivered();
}

// The operator goes into a box and types over what it shows (the whole text selected first).
inline void typeOver(QLineEdit *box, const QString &text)
{
    clickInto(box);
    press(Qt::Key_A, Qt::ControlModifier);
    if (!text.isEmpty())
        type(text);
}

// The control Tab goes to from the focus: the next one of its window that takes the Tab.
inline QWidget *nextTabStop()
{
    QWidget *from = QApplication::focusWidget();
    if (!from)
        return nullptr;
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (w->window() == from->window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    return nullptr;
}

// Onto the next control of the same window: Tab when it is the next stop (a box tabbed into has
// its text selected), else a click into a text box; onto any other control, whose click would
// act, Tab until it has the focus.
inline void moveTo(QWidget *next)
{
    if (!next)
        return;
    QWidget *target = next->focusProxy() ? next->focusProxy() : next;
    if (nextTabStop() == target) {
        press(Qt::Key_Tab);
        return;
    }
    const bool clickOnly = qobject_cast<QLineEdit *>(next) || qobject_cast<QAbstractSpinBox *>(next) ||
                           qobject_cast<QTextEdit *>(next) || qobject_cast<QPlainTextEdit *>(next);
    if (clickOnly) {
        clickInto(next);
        return;
    }
    if (!target->isVisible() || !target->isEnabled() || !(target->focusPolicy() & Qt::TabFocus)) {
        press(Qt::Key_Tab); // it takes no focus: the person leaves the box
        return;
    }
    for (int tabs = 0; tabs < 100 && !target->hasFocus(); ++tabs)
        press(Qt::Key_Tab);
}

// A click on a button, an option or a check box: on an option or a check box, on its mark (the
// middle of a wide one is no part of it).
inline void click(QAbstractButton *b)
{
    if (QApplication::activeWindow() != b->window())
        activate(b->window());
    const bool mark = qobject_cast<QRadioButton *>(b) || qobject_cast<QCheckBox *>(b);
    person::click(b, mark ? QPoint(6, b->height() / 2) : b->rect().center());
    person::delivered();
}

// An entry of a list box chosen: a click opens its list, which Esc puts away, and the arrow keys
// step to the entry.
inline void choose(QComboBox *box, int index)
{
    clickInto(box);
    if (box->view() && box->view()->isVisible())
        press(Qt::Key_Escape);
    for (int steps = 0; steps < 100 && box->currentIndex() != index; ++steps)
        press(box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
}

// Input aimed at a widget of a window: keys go where its window's focus is (the test has put it
// on `w`), clicks and presses land on `w` at `pos` (its centre by default).
// The hand is in `w`: its window's keyboard goes to it (the text, and what of it is selected, as
// the test left them).
inline void keysTo(QWidget *w)
{
    onScreen(w);
    if (w && !w->isWindow() && w->focusPolicy() != Qt::NoFocus && w->window()->focusWidget() != w)
        w->setFocus(Qt::MouseFocusReason);
}
inline void keys(QWidget *w, const QString &text)
{
    keysTo(w);
    person::type(w, text);
    person::delivered();
}
inline void key(QWidget *w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    keysTo(w);
    person::key(w, k, mods);
    person::delivered();
}
// A character key: its key and its text.
inline void key(QWidget *w, char c) { keys(w, QString(QLatin1Char(c))); }
inline void clickAt(QWidget *w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    QPoint pos = QPoint(-1, -1))
{
    onScreen(w);
    person::click(w, pos, button, mods);
    person::delivered();
}
inline void doubleClickAt(QWidget *w, Qt::MouseButton = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier,
                          QPoint pos = QPoint(-1, -1))
{
    onScreen(w);
    person::doubleClick(w, pos, mods);
    person::delivered();
}
inline void pressAt(QWidget *w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    QPoint pos = QPoint(-1, -1))
{
    onScreen(w);
    person::pressGesture(w, pos, button, mods)();
    person::delivered();
}
inline void dragTo(QWidget *w, QPoint pos, Qt::MouseButton held = Qt::LeftButton)
{
    person::dragGesture(w, pos, held)();
    person::delivered();
}
inline void releaseAt(QWidget *w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier,
                      QPoint pos = QPoint(-1, -1))
{
    person::releaseGesture(w, pos, button, mods)();
    person::delivered();
}

// The window's close box: a window the test built and never showed is put on the screen first;
// one already closed has no close box.
inline void closeBox(QWidget *window)
{
    if (window && !window->window()->isVisible() && !window->window()->testAttribute(Qt::WA_WState_ExplicitShowHide))
        window->window()->show();
    person::closeBox(window);
    person::delivered();
}

} // namespace kv::test::hands
