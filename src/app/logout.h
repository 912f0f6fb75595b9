#pragma once
// The log-out of the login window, as start-up's one-instance-per-unit mode uses it: the rights
// go, the level becomes -1, and the operator sees who left.
#include "link/usersession.h"

#include <QString>

namespace kv {

struct RightsContext;
class Dialogs;
class AuditLogger;
class ActionTarget;
class WindowRegistry;

inline const QString LoggedOutSuffix = QStringLiteral(" has logged out.");
inline const QString NobodyLoggedInNotice = QStringLiteral("No user is currently logged in.");
inline const QString LoggedOutEntry = QStringLiteral("Logged out.");
inline constexpr int LogoutNoticeSeconds = 5;

// `silently`: no box and no audit entry.
void LogOut(UserSession user, Dialogs &dialogs, AuditLogger &audit, const RightsContext &context,
            ActionTarget &mainWindow, WindowRegistry &windows, bool silently = false);

} // namespace kv
