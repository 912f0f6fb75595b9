#pragma once
// The window-level state of the advanced settings window and the rules that use nothing but it:
// which page a tab shows, the service code typed on the tab strip. One per window instance.
#include "platform/loadingflag.h"

#include <QString>
#include <optional>

namespace kv {

class SettingsStore;

// The pages, by index; page 8 is the newer tune menu, reached through the "Tune Menu" tab.
enum BackdoorPage {
    PageSecurity = 0,
    PageUserAccess = 1,
    PageSetup = 2,
    PageSpLimits = 3,
    PageTuneMenu = 4,
    PageFaultLabels = 5,
    PageCalibration = 6,
    PageComTest = 7,
    PageTuneMenu2 = 8,
    BackdoorPageCount = 9
};

inline constexpr const char *BackdoorTabCaptions[] = {"Security",     "User Access",        "Setup and Control", "SP Limits",
                                                       "Tune Menu",    "Fault Labels",       "Sensor Calibration", "COM Test"};

// The service access code lives in the settings under this key; the built-in value is only its
// default. It is never written to a log, a trace or the screen.
inline const QString ServiceCodeKey = QStringLiteral("ServiceAccessCode");
inline const QString DefaultServiceCode = QStringLiteral("#472");
QString serviceAccessCode(const SettingsStore &settings);

struct BackdoorSession {
    bool CancelForm = false;
    bool BackDoorIsTalking = false;
    bool AddFlag = false;
    LoadingFlag IsLoading;
    QString TypedCode;
    bool CodeEntry = false;
    bool EchoRunning = false;
    std::optional<qint64> RefreshStart; // monotonic ms
    int CalTickCount = 15;
    bool CalEventActive = false;
    bool CalStarted = false;
    bool ServiceMode = false; // the service fields are shown

    // ShowSettingsPage: the page a tab (1-based) shows, given the page visible before it.
    static int pageForTab(int tabIndex, int shownBefore, bool unitAnswersCM, const QString &panelVersion);
    // CollectServiceCode: one character typed on the tab strip; true when it completes the code.
    bool CollectServiceCode(QChar c, const QString &code);
};

} // namespace kv
