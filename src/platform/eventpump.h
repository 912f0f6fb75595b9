#pragma once
#include <functional>
#include <vector>

namespace kv {

class Clock;

// The program's long routines are synchronous and keep the window alive by running pending
// events while they wait. Every wait goes through here so that tests can run them on a fake
// clock and shutdown can unwind nested waits.
class EventPump {
public:
    explicit EventPump(Clock &clock) : m_clock(clock) {}
    virtual ~EventPump() = default;

    // Runs the events that are pending now.
    void pumpOnce();
    // Runs events until pred() holds or `seconds` have passed; returns pred(). Returns at once
    // once shutdown has begun.
    bool waitUntil(const std::function<bool()> &pred, double seconds);
    // Returns after more than `seconds`; runs events meanwhile unless seconds <= 0.05.
    void Wait(double seconds);
    // Runs events for 0.05 s (at least once).
    void ShortPause();

    int depth() const { return m_depth; }
    bool shuttingDown() const { return m_shutdown; }
    void beginShutdown() { m_shutdown = true; }
    Clock &clock() const { return m_clock; }

protected:
    virtual void doPumpOnce() = 0;
    // Blocks until an event arrives or `ms` pass, and runs what arrived.
    virtual void doWaitForEvents(int ms) = 0;
    virtual void doSleep(double seconds) = 0; // no events

private:
    Clock &m_clock;
    int m_depth = 0;
    bool m_shutdown = false;
};

class QtEventPump : public EventPump {
public:
    using EventPump::EventPump;

protected:
    void doPumpOnce() override;
    void doWaitForEvents(int ms) override;
    void doSleep(double seconds) override;
};

class FakeClock;

// Test double: each pass advances the fake clock by a step and runs the registered hooks
// (an in-process peer delivering bytes, a scripted operator), then Qt's pending events.
class FakeEventPump : public EventPump {
public:
    explicit FakeEventPump(FakeClock &clock, int stepMs = 10);
    void addHook(std::function<void()> hook) { m_hooks.push_back(std::move(hook)); }
    void setStepMs(int ms) { m_stepMs = ms; }
    int pumpCount() const { return m_pumps; }

protected:
    void doPumpOnce() override;
    void doWaitForEvents(int ms) override;
    void doSleep(double seconds) override;

private:
    void runHooks();
    FakeClock &m_fake;
    int m_stepMs;
    int m_pumps = 0;
    std::vector<std::function<void()>> m_hooks;
};

} // namespace kv
