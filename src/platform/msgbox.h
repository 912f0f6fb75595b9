#pragma once
// The program's message boxes over the Dialogs service: every box is shown through one of these.
#include "platform/dialogs.h"

#include <QString>
#include <functional>

namespace kv {

// Whether the default answer of a question (its first button) would destroy data: overwrite a
// file, delete, clear, close a log. Return takes the safe answer, the one Esc takes, only there;
// every other box keeps its default.
enum class GoAhead { Harmless, DestroysData };

// A plain box: the prompt, the style's buttons and icon, the title (empty shows the program's
// title). Answers the button pressed; Return the first button; Esc and the close box answer as
// `escapeAnswerOf` says.
int MsgBox(Dialogs &dialogs, const QString &prompt, int style = Msg::OkOnly, const QString &title = {});

// A question whose default answer destroys data: Return answers what Esc answers.
int MsgBoxDestructive(Dialogs &dialogs, const QString &prompt, int style, const QString &title = {});

// A plain box whose Esc and close box answer `escapeAnswer`: for a question where Cancel or No
// would throw away what the operator did and keeping it is the harmless way out.
int MsgBoxEscaping(Dialogs &dialogs, const QString &prompt, int style, const QString &title, int escapeAnswer);

// A question that stands while the code that asked it goes on (a sequence under way, the clock):
// nothing waits on the stack for it, and `then` is handed the answer when the person gives it. For
// a question whose answer the asking code does not wait for.
void MsgBoxLater(Dialogs &dialogs, const QString &prompt, int style, const QString &title,
                 std::function<void(int)> then);

// A box that closes itself after `seconds` and then answers 1 (OK) whatever its buttons, so no
// notice or question waits for an operator forever. An empty title shows the program's title.
// Seconds below 1 count as 1.
int TimedMsgBox(Dialogs &dialogs, const QString &prompt, int seconds, int buttons, const QString &title,
                GoAhead goAhead = GoAhead::Harmless);

// A box whose first, second and third buttons carry the given captions (empty keeps the standard
// caption); the answer is the code of the standard button behind the caption pressed, e.g. style
// 2 with "Overwrite", "Append", "Cancel" answers 3, 4 or 5. A nonzero `escapeAnswer` is what Esc and
// the close box answer when a renamed button gives the standard escape another meaning.
int MsgBoxCustom(Dialogs &dialogs, const QString &prompt, int buttons, const QString &title,
                 const QString &caption1, const QString &caption2, const QString &caption3,
                 int escapeAnswer = 0, GoAhead goAhead = GoAhead::Harmless);

} // namespace kv
