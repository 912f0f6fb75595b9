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
    // Rounds of the account password digest; 0 is the program's own count. Tests pass a small
    // one so that storing a password does not cost them a second.
    int passwordIterations = 0;
};

} // namespace kv
