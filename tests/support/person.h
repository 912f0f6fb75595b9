#pragma once
// Keys, clicks and the close box as a person gives them: queued in the window system and handed
// to the program when its event loop next takes input. QTest's own helpers deliver at once, in
// the middle of whatever runs, which no person can do; a test of timing against the unit
// uses these.
#include <QPoint>
#include <QString>
#include <QStyle>
#include <Qt>
#include <functional>

class QScrollBar;
class QWidget;

namespace kv::test::person {

// A click (press and release) at `pos` of the widget, its centre by default, with the keys
// `mods` held down.
void click(QWidget *w, QPoint pos = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier);
void doubleClick(QWidget *w, QPoint pos = QPoint(-1, -1), Qt::KeyboardModifiers mods = Qt::NoModifier);
// A key pressed and released in the widget's window (the focus widget takes it), with the text the
// keyboard gives with it unless `text` says otherwise.
void key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {});
// Each character typed.
void type(QWidget *w, const QString &text);
// The window manager's close box of the widget's window.
void closeBox(QWidget *w);
// Where on a scroll bar one of its parts (an arrow, the groove) lies, as the style draws it now.
QPoint scrollBarPart(QScrollBar *bar, QStyle::SubControl part);
// What was handed to the window system so far is taken now, as the event loop takes input when
// it next runs: for a step that reads what the input did. The window system still routes it
// (a box that stands blocks it, the focus decides where a key goes).
void delivered();

// The same input worked out now and given later, from any thread: a person's hand does not wait
// for the program's thread.
using Gesture = std::function<void()>;
Gesture clickGesture(QWidget *w, QPoint pos = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
                     Qt::KeyboardModifiers mods = Qt::NoModifier);
// The second click of a double click: at once after the hand's last click, wherever it lands.
Gesture secondClickGesture(QWidget *w, QPoint pos = QPoint(-1, -1));
Gesture keyGesture(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {});
// The button pressed at `pos` and held down; released by releaseGesture, the hand moved with it
// held by dragGesture.
Gesture pressGesture(QWidget *w, QPoint pos = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
                     Qt::KeyboardModifiers mods = Qt::NoModifier);
Gesture dragGesture(QWidget *w, QPoint pos, Qt::MouseButton held = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier);
Gesture releaseGesture(QWidget *w, QPoint pos = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
                       Qt::KeyboardModifiers mods = Qt::NoModifier);
// The left button pressed at `from`, the hand moved with it held to `to`, and let go there.
Gesture dragGesture(QWidget *w, QPoint from, QPoint to);
// The hand moved over `pos` of the widget (its centre by default), no button held.
Gesture hoverGesture(QWidget *w, QPoint pos = QPoint(-1, -1));
// The wheel turned by `steps` notches (up when positive) over the widget's centre.
Gesture wheelGesture(QWidget *w, int steps);
// The window manager's close box of the widget's window.
Gesture closeBoxGesture(QWidget *w);
// The window manager makes the widget's window the active one (a click on its title bar).
Gesture activateGesture(QWidget *w);
// One gesture after the other.
Gesture then(Gesture first, Gesture second);

// Every gesture given so far has been handed to the program: none waits in the window system.
bool handedOver();

} // namespace kv::test::person
