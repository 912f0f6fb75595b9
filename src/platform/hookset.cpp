/*
 * Turns an owner's list of unset hooks into one log line.
 */
#include "platform/hookset.h"

namespace kv::hooks {

// Enabled from warnings up by default, so the debug line stays silent.
Q_LOGGING_CATEGORY(lcHooks, "kv.hooks", QtWarningMsg)

void report(const char *owner, const QStringList &missing)
{
    if (!missing.isEmpty())
        qCWarning(lcHooks, "%s: not connected: %s", owner, qPrintable(missing.join(QLatin1String(", "))));
    else
        qCDebug(lcHooks, "%s: connected", owner);
}

} // namespace kv::hooks
