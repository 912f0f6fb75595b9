#include "platform/msgbox.h"

#include <algorithm>

namespace kv {

int MsgBox(Dialogs &dialogs, const QString &prompt, int style, const QString &title)
{
    return MsgBoxEscaping(dialogs, prompt, style, title, 0);
}

int MsgBoxDestructive(Dialogs &dialogs, const QString &prompt, int style, const QString &title)
{
    MessageBoxRequest req;
    req.prompt = prompt;
    req.style = style;
    req.title = title;
    req.destructive = true;
    return dialogs.messageBox(req);
}

int MsgBoxEscaping(Dialogs &dialogs, const QString &prompt, int style, const QString &title, int escapeAnswer)
{
    MessageBoxRequest req;
    req.prompt = prompt;
    req.style = style;
    req.title = title;
    req.escapeAnswer = escapeAnswer;
    return dialogs.messageBox(req);
}

int TimedMsgBox(Dialogs &dialogs, const QString &prompt, int seconds, int buttons, const QString &title, GoAhead goAhead)
{
    MessageBoxRequest req;
    req.destructive = goAhead == GoAhead::DestroysData;
    req.prompt = prompt;
    req.style = buttons;
    req.title = title;
    // Zero would mean "never closes"; the whole point of this box is that it does.
    req.timeoutSeconds = std::max(1, seconds);
    return dialogs.messageBox(req);
}

int MsgBoxCustom(Dialogs &dialogs, const QString &prompt, int buttons, const QString &title,
                 const QString &caption1, const QString &caption2, const QString &caption3, int escapeAnswer,
                 GoAhead goAhead)
{
    MessageBoxRequest req;
    req.destructive = goAhead == GoAhead::DestroysData;
    req.prompt = prompt;
    req.style = buttons;
    req.title = title;
    req.captions = {caption1, caption2, caption3};
    req.escapeAnswer = escapeAnswer;
    return dialogs.messageBox(req);
}

} // namespace kv
