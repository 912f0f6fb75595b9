#include "operatorparts.h"

#include "dialogs.h"
#include "linkinterfaces.h"
#include "msgbox.h"
#include "sampletimer.h"

namespace kv {

PollPause::PollPause(SampleTimer &timer1) : m_timer1(timer1) { m_timer1.setEnabled(false); }

PollPause::~PollPause() { m_timer1.setEnabled(true); }

bool SendOperatorCommand(CommandChannel &channel, const QString &command)
{
    if (command.isEmpty())
        return false;
    QString c = command;
    return channel.SendCommand(c);
}

bool AskKeepWindowOpen(Dialogs &dialogs, const QString &windowName)
{
    const QString prompt = QStringLiteral("The ") + windowName +
                           QStringLiteral(" window is closing. Click cancel if you wish for it to remain open.");
    return TimedMsgBox(dialogs, prompt, 10, int(Msg::OkCancel) | int(Msg::Information), QStringLiteral("Kelm Vantrel")) ==
           Msg::Cancel;
}

} // namespace kv
