#include "operator/operatorparts.h"

#include "acquisition/acquisitionstate.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "windows/windowlife.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kv {

std::function<bool()> OperatorParts::linkBusy() const
{
    const AcquisitionState *acquisition = &acq;
    const LinkState *link = &state.link;
    return [acquisition, link] { return acquisition->IsTalking || link->CommandBusy; };
}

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

void CloseWhenIdle(QWidget *window, const LinkState *link)
{
    QPointer<QWidget> w(window);
    QTimer::singleShot(0, window, [w, link] {
        if (!w)
            return;
        if (WindowLife::of(w)->running() > 0 || link->CommandBusy) {
            QTimer::singleShot(200, w, [w, link] { CloseWhenIdle(w, link); });
            return;
        }
        w->close();
    });
}

} // namespace kv
