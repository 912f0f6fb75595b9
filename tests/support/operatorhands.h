#pragma once
// The operator's hands on the real windows: keys, clicks and the window brought to the front.
// Every test that types into a window goes through these, so the way keys and clicks reach the
// program (now: sent at once through Qt) can be changed for all of them in one place.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

namespace kv::test::hands {

// The widget the keyboard reaches now: the focus, else the active window.
inline QWidget *keyboard()
{
    if (QWidget *f = QApplication::focusWidget())
        return f;
    return QApplication::activeWindow();
}

// The operator brings `window` to the front (a click on its title or on the window itself).
inline void activate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
}

// A click into a box (or onto a control) of its window, which comes to the front first.
inline void clickInto(QWidget *w)
{
    if (QApplication::activeWindow() != w->window())
        activate(w->window());
    w->setFocus(Qt::MouseFocusReason);
}

// Keys typed into whatever has the keyboard.
inline void type(const QString &text) { QTest::keyClicks(keyboard(), text); }
inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyboard(), key, modifiers);
}

// The operator goes into a box and types over what it shows (the whole text selected first, as
// a double-click or a fresh entry selects it).
inline void typeOver(QLineEdit *box, const QString &text)
{
    clickInto(box);
    box->selectAll();
    type(text);
}

// Tab, or a click, onto the next control of the same window.
inline void moveTo(QWidget *next) { next->setFocus(Qt::TabFocusReason); }

// A click on a button, an option or a check box: on an option or a check box, on its mark (the
// middle of a wide one is no part of it).
inline void click(QAbstractButton *b)
{
    if (QApplication::activeWindow() != b->window())
        activate(b->window());
    const bool mark = qobject_cast<QRadioButton *>(b) || qobject_cast<QCheckBox *>(b);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, mark ? QPoint(6, b->height() / 2) : b->rect().center());
}

// The window's close box.
inline void closeBox(QWidget *window) { window->close(); }

} // namespace kv::test::hands
