/*
 * Ends a user's session in a fixed order: the rights drop to level -1, the session and its dialogs
 * end, the operator is told, and the name is forgotten last.
 */
#include "app/logout.h"

#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "link/userrights.h"

namespace kv {

void LogOut(UserSession user, Dialogs &dialogs, AuditLogger &audit, const RightsContext &context,
            ActionTarget &mainWindow, WindowRegistry &windows, bool silently)
{
    ApplyUserRights(-1, user, context, mainWindow, windows);
    user.logOut();
    dialogs.endSession();
    const QString &name = user.state().CurrentUser;
    if (!silently) {
        if (!name.isEmpty()) {
            TimedMsgBox(dialogs, name + LoggedOutSuffix, LogoutNoticeSeconds, Msg::OkOnly,
                        QStringLiteral("Logout"));
            // Still under the user's name: the entry says who left.
            audit.AuditLog(LoggedOutEntry);
        } else {
            TimedMsgBox(dialogs, NobodyLoggedInNotice, LogoutNoticeSeconds, Msg::OkOnly, QStringLiteral("Logout"));
        }
    }
    // Runs on a silent log-out too, and comes after the notice and the audit entry because both
    // need the name.
    user.forgetName();
}

} // namespace kv
