#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace kv {

class Clock;

// Says that the link has come free: the last hold on the operator's input ended (an exchange or a
// polling cycle is over, and the exchange cleared its busy flag before it let go) or a held
// sequence stands at a step boundary. Emitted from the event loop, never from the end of the
// exchange itself, whose caller has yet to read the reply; once per free moment however many
// holds ended. Everything that waits for the link listens here rather than looking again later.
class LinkFreeSignal : public QObject {
    Q_OBJECT
signals:
    void linkFree();
};

// The program's long routines are synchronous and keep the window alive by running pending
// events while they wait. Every wait goes through here so that tests can run them on a fake
// clock and shutdown can unwind nested waits.
//
// While an exchange with the unit (or a polling cycle) is under way the operator's input is held:
// the waits keep painting and keep the socket delivering, but keys, clicks and the close box are
// left with the window system, which hands them over once the exchange is over. So no operator
// action ever starts inside another exchange, where the link is taken and the exchange below
// could not go on until it returned. Work that is queued rather than typed (a menu command, a
// window's first reads, a timer of a window that talks) goes through `runWhenFree`.
class EventPump {
public:
    explicit EventPump(Clock &clock) : m_clock(clock) {}
    virtual ~EventPump() = default;
    EventPump(const EventPump &) = delete;
    EventPump &operator=(const EventPump &) = delete;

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

    // The operator's input is held: an exchange or a cycle is under way. The hold is the event
    // loop's, and a thread has one: every pump counts into it.
    static bool inputHeld() { return s_held > 0; }

    // Holds the operator's input for its lifetime.
    class HoldInput {
    public:
        explicit HoldInput(EventPump &) { ++s_held; }
        ~HoldInput() { release(); }
        HoldInput(const HoldInput &) = delete;
        HoldInput &operator=(const HoldInput &) = delete;
    };

    // A step boundary of a held sequence (between two slots of a polling cycle): with the link
    // free, the input that waited and the queued work run now; then the hold is as it was.
    void letInputIn();

    // Runs `action` from the event loop as soon as no exchange is under way (at once, queued, when
    // none is). Dropped when `context` goes first.
    static void runWhenFree(QObject *context, std::function<void()> action);
    // Calls `slot` each time the link comes free, for as long as `context` lives.
    static QMetaObject::Connection onLinkFree(QObject *context, std::function<void()> slot);
    static LinkFreeSignal &linkFreeSignal();
    // Queued work not yet run.
    static int waitingWork() { return int(s_waiting.size()); }

protected:
    // `holdInput`: leave the operator's input with the window system for now.
    virtual void doPumpOnce(bool holdInput) = 0;
    // Blocks until an event arrives or `ms` pass, and runs what arrived.
    virtual void doWaitForEvents(int ms, bool holdInput) = 0;
    virtual void doSleep(double seconds) = 0; // no events

private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    static void release();
    // The link came free: the queued work is posted, and the signal after it.
    static void cameFree();
    static void postWaiting();

    Clock &m_clock;
    int m_depth = 0;
    bool m_shutdown = false;
    static inline int s_held = 0;
    static inline bool s_announced = false;
    static inline std::vector<Waiting> s_waiting;
};

class QtEventPump : public EventPump {
public:
    using EventPump::EventPump;

protected:
    void doPumpOnce(bool holdInput) override;
    void doWaitForEvents(int ms, bool holdInput) override;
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
    void doPumpOnce(bool holdInput) override;
    void doWaitForEvents(int ms, bool holdInput) override;
    void doSleep(double seconds) override;

private:
    void runHooks(bool holdInput);
    FakeClock &m_fake;
    int m_stepMs;
    int m_pumps = 0;
    std::vector<std::function<void()>> m_hooks;
};

} // namespace kv
