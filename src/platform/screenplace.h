#pragma once
// Where a window's frame may stand on the screen: inside the screen's area for windows and never
// over the menu bar of the main window that owns it, directly or through the window that opened
// it. The tool windows keep to it with their own placement; every other dialog (a message box, a
// file dialog) is kept to it as it shows (`keepDialogsBelowMenuBar`).
#include <QRect>

class QWidget;

namespace kv {

// A window that places itself by its own rule carries this property; the dialogs' rule leaves it alone.
inline constexpr const char *PlacedByOwnRule = "kvToolWindow";

// `frame` moved (not resized unless it cannot fit) to lie inside `area` and no higher than `topLimit`.
QRect keepInside(QRect frame, const QRect &area, int topLimit);

// The lowest screen y that a window owned by `owner` may take: below the menu bar of the first
// window up its chain of owners that shows one, else the top of the screen.
int topLimitFor(const QWidget *owner, const QRect &screenArea);

// From now on every dialog that shows, unless it carries `PlacedByOwnRule`, keeps its frame inside
// the screen and below its owners' menu bar. Installed once on the application.
void keepDialogsBelowMenuBar();

} // namespace kv
