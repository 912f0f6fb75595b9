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

bool AskKeepWindowOpen(Dialogs &dialogs, const QString &windowName)
{
    const QString prompt = QStringLiteral("The ") + windowName +
                           QStringLiteral(" window is closing. Click cancel if you wish for it to remain open.");
    return TimedMsgBox(dialogs, prompt, 10, int(Msg::OkCancel) | int(Msg::Information), QStringLiteral("Kelm Vantrel")) ==
           Msg::Cancel;
}

} // namespace kv
