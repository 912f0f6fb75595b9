#pragma once
// Keys, clicks and the close box as a person gives them: queued in the window system and handed
// to the program when its event loop next takes input. QTest's own helpers deliver at once, in
// the middle of whatever runs, which no person can do; a test of timing against the unit
// uses these.
#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace kv::test::person {

// A click (press and release) at `pos` of the widget, its centre by default.
// `mods`: keys held down meanwhile (Shift+click).
void click(QWidget *w, QPoint pos = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier);
void doubleClick(QWidget *w, QPoint pos = QPoint(-1, -1));
// A key pressed and released in the widget's window (the focus widget takes it).
void key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {});
// Each character typed.
void type(QWidget *w, const QString &text);
// The window manager's close box of the widget's window.
void closeBox(QWidget *w);

} // namespace kv::test::person
