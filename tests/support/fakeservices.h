#pragma once
// The platform's test doubles on a private temporary folder, handed out as one Services: the
// fake clock and event pump, the sample clock, a scripted operator, a recording desktop and a
// settings store of its own.
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"

namespace kv::test {

struct FakeServices {
    TestEnv env;
    FakeClock clock;
    FakeEventPump pump{clock, 10};
    FakeSampleTimer timer;
    ScriptedDialogs dialogs{&clock};
    RecordingDesktop desktop;
    SettingsStore settings{env.path(QStringLiteral("settings.ini"))};
    Services services{clock, pump, timer, dialogs, desktop, settings};
};

} // namespace kv::test
