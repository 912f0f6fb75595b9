#include "link/msgbox.h"

#include "platform/dialogs.h"

#include <algorithm>

namespace kv {

int TimedMsgBox(Dialogs &dialogs, const QString &prompt, int seconds, int buttons, const QString &title)
{
    MessageBoxRequest req;
    req.prompt = prompt;
    req.style = buttons;
    req.title = title;
    // Zero would mean "never closes"; the whole point of this box is that it does.
    req.timeoutSeconds = std::max(1, seconds);
    return dialogs.messageBox(req);
}

int MsgBoxCustom(Dialogs &dialogs, const QString &prompt, int buttons, const QString &title,
                 const QString &caption1, const QString &caption2, const QString &caption3)
{
    MessageBoxRequest req;
    req.prompt = prompt;
    req.style = buttons;
    req.title = title;
    req.captions = {caption1, caption2, caption3};
    return dialogs.messageBox(req);
}

} // namespace kv
