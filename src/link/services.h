#pragma once
// The services every part of the program reaches the outside world through. The program owns
// the real ones; tests hand in fakes (FakeClock, FakeEventPump, FakeSampleTimer, ScriptedDialogs,
// RecordingDesktop, a SettingsStore on a temporary file).
namespace kv {

class Clock;
class EventPump;
class SampleTimer;
class Dialogs;
class Desktop;
class SettingsStore;

struct Services {
    Clock &clock;
    EventPump &pump;
    SampleTimer &timer1; // the main window's 100 ms polling clock
    Dialogs &dialogs;
    Desktop &desktop;
    SettingsStore &settings;
};

} // namespace kv
