/*
 * Small helpers the operator windows share: a snapshot of port, unit and user to compare across a
 * wait, a guarded command send and the timed closing question.
 */
#include "operator/operatorparts.h"

#include "acquisition/acquisitionstate.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "windows/windowlife.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kv {

WriteSession WriteSession::of(const ProgramState &state)
{
    return {state.link.CommPort, state.unit.UnitSN, state.user.CurrentUser, state.user.UserLevel};
}

bool SendOperatorCommand(CommandChannel &channel, const QString &command)
{
    if (command.isEmpty())
        return false;
    // The channel gets a copy, so whatever SendCommand does with it, the caller's text stays.
    QString c = command;
    return channel.SendCommand(c);
}

bool AskKeepWindowOpen(Dialogs &dialogs, const QString &windowName)
{
    const QString prompt = QStringLiteral("The ") + windowName +
                           QStringLiteral(" window is closing. Click cancel if you wish for it to remain open.");
    // Only Cancel gives true; any other result lets the window close.
    return TimedMsgBox(dialogs, prompt, 10, int(Msg::OkCancel) | int(Msg::Information), QStringLiteral("Kelm Vantrel")) ==
           Msg::Cancel;
}

} // namespace kv
