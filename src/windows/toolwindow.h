#pragma once
// What every tool window of the program shares: it is owned by the window that opens it (so the
// window manager keeps it above its owner), it opens where it belongs, inside the screen and never
// over the owner's menu bar, Esc presses its Cancel or Close button, and its text stays readable.
// A window is placed when it is first shown and when its own code resizes it; the rest is the
// window manager's and the operator's.
#include "platform/screenplace.h"

#include <QRect>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace kv {

enum class Placement {
    OnOwner,  // centred over the owner
    OnScreen, // centred on the screen
    AsBuilt,  // where the command that opens it puts it
};

// Makes `w` a window owned by `owner` (when given) and installs the shared behaviour. Safe to
// call again: the behaviour is installed once. The owner's window-wide shortcuts (the actions it
// carries itself, as the main window carries its menu items) work from `w` too, except a key `w`
// uses for one of its own actions or shortcuts, or that its focused control uses itself (Qt asks
// the control first: a text field keeps its editing keys).
void adoptToolWindow(QWidget *w, QWidget *owner, Placement placement);

// Places an adopted window now by `placement`, and by it from now on: for a window whose design
// moves it when it changes its view.
void placeToolWindow(QWidget *w, Placement placement);

// The window's own Cancel or Close button (by its caption), or nullptr.
QAbstractButton *cancelButtonOf(QWidget *w);

// A box for a short value (a number, a hex word) is as wide as `chars` digits, not as wide as the
// layout would stretch it.
void sizeToValue(QLineEdit *box, int chars = 10);
// The same for every line box under `root`.
void sizeBoxesToValues(QWidget *root, int chars = 10);
// A box for a text of up to `chars` capitals (a label the unit keeps) shows the whole text.
void sizeToText(QLineEdit *box, int chars);

} // namespace kv
