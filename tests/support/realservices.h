#pragma once
// The real clock and event pump with scripted dialogs, for tests that talk to a simulator process
// in real time. Settings go to a private temporary folder.
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"

namespace kv::test {

template <class Timer = FakeSampleTimer>
struct RealServices {
    TestEnv env;
    SystemClock clock;
    QtEventPump pump{clock};
    Timer timer;
    ScriptedDialogs dialogs;
    RecordingDesktop desktop;
    SettingsStore settings{env.path(QStringLiteral("settings.ini"))};
    Services services{clock, pump, timer, dialogs, desktop, settings};
};

} // namespace kv::test
