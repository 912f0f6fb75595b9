#pragma once
// The program's two message-box forms over the Dialogs service.
#include <QString>

namespace kv {

class Dialogs;

// A box that closes itself after `seconds` and then answers 1 (OK) whatever its buttons, so no
// notice or question waits for an operator forever. An empty title shows the program's title.
// Seconds below 1 count as 1.
int TimedMsgBox(Dialogs &dialogs, const QString &prompt, int seconds, int buttons, const QString &title);

// A box whose first, second and third buttons carry the given captions (empty keeps the standard
// caption); the answer is the code of the standard button behind the caption pressed, e.g. style
// 2 with "Overwrite", "Append", "Cancel" answers 3, 4 or 5.
int MsgBoxCustom(Dialogs &dialogs, const QString &prompt, int buttons, const QString &title,
                 const QString &caption1, const QString &caption2, const QString &caption3);

} // namespace kv
