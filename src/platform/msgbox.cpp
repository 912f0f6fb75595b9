#include "platform/msgbox.h"

#include <algorithm>

namespace kv {

namespace {
// The code that shows the box had a command refused (the link was taken): what it would say rests
// on a reply it never had. The person is told that instead, and the code goes the way Esc goes.
int shown(Dialogs &dialogs, const MessageBoxRequest &req);

// Asked for by input the window system delivered inside an exchange's wait (a command that opens
// its window at once, and finds it may not): a box that only tells, with nothing to decide, is
// shown once the link is free, as an action of its own, and the code goes on as after its OK. A
// box above the exchange would hold it until the person answers.
int toldOrLater(Dialogs &dialogs, const MessageBoxRequest &req)
{
    if (!EventPump::insideAWait() || Msg::buttonsOf(req.style) != Msg::OkOnly || req.timeoutSeconds > 0)
        return dialogs.messageBox(req);
    EventPump::personGives(dialogs.lifetime(), [&dialogs, req] { shown(dialogs, req); }, {.waitsItsTurn = true});
    return returnAnswerOf(req);
}

int shown(Dialogs &dialogs, const MessageBoxRequest &req)
{
    // What a routine ended with the program would say has nobody to tell.
    if (EventPump::ending())
        return escapeAnswerOf(req);
    const QString refusal = EventPump::refusalToTell();
    if (refusal.isEmpty())
        return toldOrLater(dialogs, req);
    MessageBoxRequest told;
    told.prompt = refusal;
    told.style = Msg::OkOnly | Msg::Exclamation;
    told.title = req.title;
    toldOrLater(dialogs, told);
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

void MsgBoxLater(Dialogs &dialogs, const QString &prompt, int style, const QString &title,
                 std::function<void(int)> then)
{
    MessageBoxRequest req;
    req.prompt = prompt;
    req.style = style;
    req.title = title;
    // The asking code had a command refused: the person is told so instead, and it goes the way
    // Esc goes.
    if (const QString refusal = EventPump::refusalToTell(); !refusal.isEmpty()) {
        MessageBoxRequest told;
        told.prompt = refusal;
        told.style = Msg::OkOnly | Msg::Exclamation;
        told.title = req.title;
        toldOrLater(dialogs, told);
        if (then)
            then(escapeAnswerOf(req));
        return;
    }
    dialogs.askLater(req, std::move(then));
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
