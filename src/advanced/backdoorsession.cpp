/*
 * Finds the service code in force, the page a tab leads to, and the keystroke that completes the
 * code.
 */
#include "advanced/backdoorsession.h"

#include "link/conversions.h"
#include "platform/settingsstore.h"

namespace kv {

QString serviceAccessCode(const SettingsStore &settings)
{
    const QString v = settings.get(ServiceCodeKey);
    return v.isEmpty() ? DefaultServiceCode : v;
}

int BackdoorSession::pageForTab(int tabIndex, int shownBefore, bool unitAnswersCM, const QString &panelVersion)
{
    const int target = tabIndex - 1;
    // Tab 0 gives -1 and tab 9 gives 8; both keep the page shown before.
    if (target < 0 || target >= PageTuneMenu2)
        return shownBefore;
    const bool free = target == PageSecurity || target == PageUserAccess || target == PageSetup || target == PageComTest;
    if (!unitAnswersCM && !free)
        return shownBefore;
    if (tabIndex == 5 && VersionToNumber(panelVersion) > VersionToNumber(QStringLiteral("2000")))
        return PageTuneMenu2;
    return target;
}

bool BackdoorSession::CollectServiceCode(QChar c, const QString &code)
{
    TypedCode += c;
    if (c == QLatin1Char('\r'))
        TypedCode.clear();
    // The whole text since the last Enter must match, so a mistyped character spoils the entry
    // until Enter clears it.
    if (!code.isEmpty() && TypedCode == code) {
        TypedCode.clear();
        return true;
    }
    return false;
}

} // namespace kv
