#include "platform/msgbox.h"

#include <algorithm>

namespace kv {

namespace {
// The code that shows the box had a command refused (the link was taken): what it would say rests
// on a reply it never had. The person is told that instead, and the code goes the way Esc goes.
int shown(Dialogs &dialogs, const MessageBoxRequest &req)
{
    const QString refusal = EventPump::refusalToTell();
    if (refusal.isEmpty())
        return dialogs.messageBox(req);
    MessageBoxRequest told;
    told.prompt = refusal;
    told.style = Msg::OkOnly | Msg::Exclamation;
    told.title = req.title;
    dialogs.messageBox(told);
    return escapeAnswerOf(req);
}
} // namespace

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
    return shown(dialogs, req);
}

int MsgBoxEscaping(Dialogs &dialogs, const QString &prompt, int style, const QString &title, int escapeAnswer)
{
    MessageBoxRequest req;
    req.prompt = prompt;
    req.style = style;
    req.title = title;
    req.escapeAnswer = escapeAnswer;
    return shown(dialogs, req);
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
    return shown(dialogs, req);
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
    return shown(dialogs, req);
}

} // namespace kv
