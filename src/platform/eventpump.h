#pragma once
#include "platform/busypointer.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <functional>
#include <QString>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace kv {

class Clock;

// Says that the link has come free: the last exchange or polling cycle that took it is over (and
// the exchange cleared its busy flag before it let go), or the cycle stands at a step boundary. Emitted from the event loop, never from the end of the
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
// The screen is always live: every wait runs every event, the operator's input included, so what
// is typed shows where it was typed, a window asked for opens and the close box closes. What may
// talk to the unit is given in one of two ways: a person's action (`personGives`) or a window's
// own work (`queueOwnWork`). Captured when it is given, it runs once the link is free, from one
// queue for the whole program, a person's action ahead of the windows' own work, and never
// inside another exchange or half-way through another action or a sequence that owns the link.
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

    // An exchange or a polling cycle uses the link. The link is the event loop's, and a thread
    // has one: every pump counts into it.
    static bool linkTaken() { return s_taken > 0; }
    // An action, or a sequence that owns the link, runs (perhaps below a box that waits).
    static bool actionRuns() { return s_owned > 0; }
    // An action or a sequence owns the link now, and no box or dialog it opened stands: input
    // given in one of its own waits is no more its own code than input given in an exchange's.
    static bool linkOwned() { return s_owned > ownedFloor(); }
    // Which owner holds the link now (0: none): what it shows is its own.
    static int owner() { return s_owned > 0 ? s_ownerSerial : 0; }
    // The code running now is an action's own (not an event delivered in one of its waits).
    static bool inActionsOwnCode() { return s_inAction && !linkTaken(); }
    // The code running now is a person's action's own: what it asks of the link is the person's,
    // in the order they gave it, never behind the windows' own work.
    static bool inPersonsOwnCode() { return inActionsOwnCode() && !s_ownWorkRuns; }
    // The code running now is a window's own work in its turn: the persons' actions given before
    // it have run.
    static bool inOwnWorksCode() { return inActionsOwnCode() && s_ownWorkRuns; }
    // The action whose code runs now (0: none), by a number of its own; what its own code gives
    // and runs at once is part of it.
    static int runningAction() { return s_actions.empty() ? 0 : s_actions.back(); }
    // The action whose own code runs now (0: none, or an event delivered in one of its waits).
    static int ownCodesAction() { return s_inAction ? runningAction() : 0; }
    // Whether action `id` runs now, itself or with another nested below it.
    static bool onStack(int id) { return std::find(s_actions.begin(), s_actions.end(), id) != s_actions.end(); }

    // The link is taken for the scope's lifetime: an exchange, or a polling cycle between its
    // step boundaries.
    class TakeLink {
    public:
        TakeLink() { take(); }
        ~TakeLink() { release(); }
        TakeLink(const TakeLink &) = delete;
        TakeLink &operator=(const TakeLink &) = delete;
    };

    // What the screen showed when an action was given: the action's own code sees it, the events
    // that run inside its waits see what the person has done since.
    class Screen {
    public:
        virtual ~Screen() = default;
        virtual void present() = 0;
        virtual void withdraw() = 0;
    };

    // The exchange that holds the link now, by the order it began in (0: none): a box shown above
    // it belongs to whoever showed it, and is answered while that exchange waits.
    // A box or dialog that waits for a person stands now.
    static bool aBoxStands() { return !s_floors.empty(); }
    static int innermostExchange() { return s_takes.empty() ? 0 : s_takes.back().serial; }
    // Code runs inside the wait of an exchange that holds the link: an event delivered there,
    // not the exchange's own code.
    static bool insideAWait() { return s_taken > 0 && !s_takes.empty() && s_depth > s_takes.back().depth; }
    // An exchange, a box or a polling-off scope begun inside another exchange's wait is a fault of
    // the gate, counted like a nested exchange.
    static void noteIfInsideAWait(const QString &what)
    {
        if (insideAWait())
            noteNestedExchange(what);
    }

    // An operator's action, or a sequence that owns the link from its first step to its last
    // (a unit's identification, Refresh All, a backup): the actions given
    // meanwhile wait until it ends, or run below a box it opened while the box stands
    // (`BoxStands`). Its own controls (Cancel, Esc, the close box) are input, and act at its next
    // step.
    class OwnLink {
    public:
        OwnLink()
        {
            if (s_owned++ == 0)
                ++s_ownerSerial;
        }
        ~OwnLink() { disown(); }
        OwnLink(const OwnLink &) = delete;
        OwnLink &operator=(const OwnLink &) = delete;
    };

    // What a person gave still talks to the unit: an awaited exchange of theirs unanswered, or a
    // routine of theirs (a write and what follows it) not over.
    static bool personsWorkUnderWay() { return s_personsExchanges > 0 || s_personsRoutines > 0; }
    // Runs `then` from the event loop once none of that is under way (at once, queued, when none
    // is), for as long as `context` lives.
    static void afterPersonsWork(QObject *context, std::function<void()> then);
    // Counts a person's work under way for as long as it lives.
    class PersonsWork {
    public:
        explicit PersonsWork(int &count) : m_count(count) { ++m_count; }
        ~PersonsWork()
        {
            --m_count;
            personsWorkEnded();
        }
        PersonsWork(const PersonsWork &) = delete;
        PersonsWork &operator=(const PersonsWork &) = delete;

    private:
        int &m_count;
    };
    // A person's awaited routine, for as long as its frame lives: the program's close follows it.
    class PersonsRoutine {
        PersonsWork m_work{s_personsRoutines};
    };
    // A person's exchange awaited with the event loop at its top: their action still, owning the
    // link until its answer is in, so nothing they gave after it runs before, at a cycle's step
    // neither.
    class PersonsExchange {
        OwnLink m_owns;
        // Over before the link is given back.
        PersonsWork m_work{s_personsExchanges};
    };

    // A person's action that awaits its exchanges and owns the link from its first step to its
    // last (Advanced Settings' Refresh All): made in the action's own code and kept in the frame of
    // the routine it awaits. What is given meanwhile runs after it, its own Esc, Cancel and close box
    // at its next step. After each of its exchanges the routine goes on as that action's own code
    // once the link is free (`goOn`, and `CommandChannel::send` itself), so that its next command
    // is the person's still and what its controls' handlers give is part of it.
    class AwaitedAction {
    public:
        AwaitedAction();
        ~AwaitedAction();
        AwaitedAction(const AwaitedAction &) = delete;
        AwaitedAction &operator=(const AwaitedAction &) = delete;

        // Suspends only outside the action's own code: then it goes on as that code, once the
        // link is free.
        struct GoOn {
            int action;
            bool await_ready() const noexcept { return !goesOnLater(action); }
            void await_suspend(std::coroutine_handle<> waiter) const { goOnAs(action, waiter); }
            void await_resume() const noexcept {}
        };
        GoOn goOn() const { return {m_action}; }
        // After an exchange asked by action `action`'s own code; nothing unless it is awaited so.
        static GoOn after(int action) { return {action}; }

    private:
        int m_action;
        OwnLink m_owns;
    };

    // A sequence that owns the link and runs alone, as one action from its first step to its last
    // (start-up, a chosen unit's test and identification): a box it shows lifts nothing of it, so
    // what was given meanwhile runs after its end, in the order given, never below its box and so
    // between two of its reads.
    class RunsAlone {
    public:
        RunsAlone()
        {
            if (s_alone++ == 0)
                s_aloneFloor = s_owned;
            if (s_owned++ == 0)
                ++s_ownerSerial;
        }
        ~RunsAlone()
        {
            --s_alone;
            disown();
        }
        RunsAlone(const RunsAlone &) = delete;
        RunsAlone &operator=(const RunsAlone &) = delete;
    };

    // An event loop below whatever runs now (a box's, a wait's): the events it delivers are not
    // the running action's own code, so an action they give waits its turn.
    class NestedLoop {
    public:
        NestedLoop() : m_was(std::exchange(s_inAction, false)), m_screen(std::exchange(s_presented, nullptr))
        {
            ++s_depth;
            if (m_screen)
                m_screen->withdraw();
        }
        ~NestedLoop()
        {
            --s_depth;
            s_inAction = m_was;
            s_presented = m_screen;
            if (m_screen)
                m_screen->present();
        }
        NestedLoop(const NestedLoop &) = delete;
        NestedLoop &operator=(const NestedLoop &) = delete;

    private:
        bool m_was;
        Screen *m_screen;
    };

    // A box or dialog that waits for a person stands: the action that opened it no longer owns
    // the link while it stands, so the cycle and the actions given meanwhile run below it.
    class BoxStands {
    public:
        BoxStands();
        ~BoxStands();
        BoxStands(const BoxStands &) = delete;
        BoxStands &operator=(const BoxStands &) = delete;

    private:
        int m_floor;
        bool m_atStep;
    };

    // A step boundary of the polling cycle: with the link free, the actions that waited run now,
    // unless an action or a sequence owns the link; then the link is taken as it was.
    void letActionsRun();
    // A pause of the polling cycle with the link idle (before it asks a slot again): the actions
    // that wait run in it, so none waits for more than one exchange.
    void waitWithLinkFree(double seconds);

    // Whether a polling cycle is under way, wherever it stands (begun, neither finished nor
    // dropped): told by the cycle's owner, for as long as it lives. A cycle that stood at a step
    // under a box goes on from the box's loop; what changes the cycle's setting waits for its end.
    // One that stands where it cannot go on (`stuck`: a window that holds polling off while it
    // stands came back over it when the box was answered) would keep that change waiting until the
    // window closes: the change runs, and the cycle is given up first (`giveUp`), unrecorded, so
    // that no sample is taken in two settings.
    static void watchCycle(const void *owner, std::function<bool()> underWay, std::function<bool()> stuck = {},
                           std::function<void()> giveUp = {});
    static void unwatchCycle(const void *owner);
    // The clock's cycle talks with the event loop at its top (awaited, between its first exchange
    // and its end): input that acts is held as it is inside an exchange's wait, and given again
    // with the screen it was given on.
    static bool clockTalks() { return s_clockTalks && s_clockTalks(); }
    static void watchClock(std::function<bool()> talks) { s_clockTalks = std::move(talks); }

    // The two ways of giving work that talks to the unit. Both run from one queue, never inside
    // another exchange nor half-way through an action or a sequence that owns the link, each kind
    // in the order given; dropped when `context` goes first.
    //
    // A person's action (a key, a click, a menu item, a commit): runs at once when the link is free
    // and no earlier action of a person waits, otherwise in its turn, ahead of every window's own
    // work that waits; the window's own work that runs lets it in before its next exchange, so
    // that a person's action waits for one exchange at most.
    struct Given {
        // It changes what a polling cycle reads or records (the unit of measure, the poll list,
        // the port, a log started or closed): it never runs at a step of a cycle, so that a
        // sample is taken in one setting.
        bool betweenCycles = false;
        // Queued even when all is free (input the window system delivered while the link was
        // taken, or a commit that must not run inside the event that gave it).
        bool waitsItsTurn = false;
        // What the screen showed when it was given.
        std::shared_ptr<Screen> screen{};
        // Input to what owns the link now (a sequence's own Cancel or close box): it runs at the
        // sequence's next step, as input, while everything else waits for the sequence's end.
        std::function<bool()> ownersInput{};
    };
    static void personGives(QObject *context, std::function<void()> action, Given how);
    static void personGives(QObject *context, std::function<void()> action)
    {
        personGives(context, std::move(action), Given());
    }
    // What `personGives` given now would do: run at once (true) or wait its turn.
    static bool actsNow(bool betweenCycles = false);
    // Work the program or a window gives itself (a window's first reads, a timer's turn, the
    // polling cycle, a mail's result): queued, never at once, behind every person's action.
    // `personWaitsForIt`: what a person waits to see (a window's first reads), which shows the
    // busy pointer as a person's action does when it takes a while.
    static void queueOwnWork(QObject *context, std::function<void()> work, bool betweenCycles = false,
                             bool personWaitsForIt = false);
    // Awaited, a coroutine's code takes a turn of the windows' own work: behind every person's
    // action, and never inside another's wait. A window awaiting its reads takes one before it
    // shows what it read, and checks after it that it still stands.
    // With a `context`, a turn still waiting when the context goes is dropped: the code that awaits
    // it (a part of the program that is gone) never resumes.
    struct OwnTurn {
        QObject *context = nullptr;
        bool await_ready() const noexcept { return s_ending > 0; }
        void await_suspend(std::coroutine_handle<> waiter) const
        {
            enqueue({context ? context : QCoreApplication::instance(), [waiter] { waiter.resume(); }, false, {}, {}, false,
                     false, 0, 0, false, true});
        }
        void await_resume() const noexcept {}
    };
    // The clock's cycle takes its turn among the persons' actions in the order asked: what they gave
    // before it runs first, what they give after it waits for its next exchange, so a person who
    // keeps giving (an arrow held down) never starves the sampling. It runs as the windows' own work.
    struct CycleTurn {
        QObject *context = nullptr;
        bool await_ready() const noexcept { return s_ending > 0; }
        void await_suspend(std::coroutine_handle<> waiter) const
        {
            enqueue({context ? context : QCoreApplication::instance(), [waiter] { waiter.resume(); }, false, {}, {}, true,
                     false, 0, 0, true, true});
        }
        void await_resume() const noexcept {}
    };
    // A pause a routine awaits between two of its commands (what the unit needs between them), the
    // event loop at its top meanwhile.
    struct Pause {
        int ms = 0;
        bool await_ready() const noexcept { return ms <= 0 || s_ending > 0; }
        void await_suspend(std::coroutine_handle<> waiter) const { pauseFor(ms, waiter); }
        void await_resume() const noexcept {}
    };
    // The program's parts go: every routine still suspended here (on a turn, on the link coming
    // free, on a pause) resumes now, while the parts it comes back to stand, and goes its way for a
    // window gone or a link ended to its end, so that no frame is left behind. Meanwhile a turn or
    // a pause it awaits comes at once, and no box is shown: nobody is there to answer it. Turns
    // whose part went before are dropped, as ever.
    static void endSuspended();
    static bool ending() { return s_ending > 0; }
    // Routines suspended here now, those whose turn's part went among them: a figure for tests.
    static int suspendedRoutines();
    // An action that goes on until it says it is done (a receive loop): each pass is an action of
    // its own, given `restSeconds` after the last one returned, and between passes nothing of it is
    // on the stack. The link, the queue and the event loop are everyone's meanwhile: the cycle and
    // what the person gives (the loop's own stop among it) run in their turn, and no code that
    // waited when the loop began is kept below it. Ends when `pass` returns false or `context` goes.
    static void repeat(QObject *context, std::function<bool()> pass, double restSeconds);
    // A polling cycle awaited with the link free meanwhile is over: what waited for its end (a
    // change of its setting, a stop) runs now, and the link says that it is free.
    static void cycleEnded()
    {
        if (s_taken == 0)
            cameFree();
    }
    // Calls `slot` each time the link comes free, for as long as `context` lives.
    static QMetaObject::Connection onLinkFree(QObject *context, std::function<void()> slot);
    static LinkFreeSignal &linkFreeSignal();
    // Actions not yet run.
    static int waitingWork() { return int(s_waiting.size()); }
    // Actions given earlier wait for their turn, which comes now that the link is free: what a
    // person gives meanwhile comes after them.
    static bool actionsAhead() { return !s_waiting.empty() && mayRun(); }
    // Work that changes what a cycle records waits for the moment between two cycles, and may run
    // now: the clock's next cycle leaves it that moment.
    // The program ends: code that awaits a turn of the windows' own work has it now, rather than
    // being dropped with the queue (what it tells the person, a write not confirmed, is told).
    static void endAwaitedTurns();
    static bool betweenCyclesWaits()
    {
        // Not what waits for an action whose box stands: under the box the clock goes on.
        return mayRun() && std::any_of(s_waiting.begin(), s_waiting.end(),
                                       [](const Waiting &w) { return w.betweenCycles && !waitsForEarlier(w); });
    }

    // An exchange that began while another's wait was on the stack: the action gate let something
    // through. Counted with what it sent, so that a test can name the entry point.
    static void noteNestedExchange(const QString &command);
    static int nestedExchanges() { return s_nested; }
    static const QString &lastNestedExchange() { return s_lastNested; }

    // A command of the code running now was refused: another exchange held the link. Whatever that
    // code says next rests on a reply it never had, so the next box it shows says `notice` instead,
    // once, however many of its commands were refused.
    static void noteRefused(const QString &notice);
    // The text a box shown now gives in place of its own (once), or empty.
    static QString refusalToTell();

    // What the gate still holds (the link taken, owned, boxes standing), in words; empty when it
    // is at rest. The gate is put back at rest whatever it held, and the actions that wait are
    // dropped, so that what one test left is that test's fault and never runs in the next.
    static QString restAfterTest();

protected:
    virtual void doPumpOnce() = 0;
    // Blocks until an event arrives or `ms` pass, and runs what arrived.
    virtual void doWaitForEvents(int ms) = 0;
    virtual void doSleep(double seconds) = 0; // no events

private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> action;
        bool betweenCycles = false;
        std::shared_ptr<Screen> screen;
        std::function<bool()> ownersInput;
        bool persons = false;
        bool personWaitsForIt = false;
        // A person's action given before the person's action that runs now stood a box: it comes
        // after that action, not below its box (0: none).
        int after = 0;
        // The action whose own code gave it (0: a person's input): it is part of that action.
        int givenBy = 0;
        // In the persons' order, but the windows' own work (the clock's cycle).
        bool ownCode = false;
        // Code awaiting its turn (`OwnTurn`, `CycleTurn`).
        bool resumes = false;
    };
    // A person's action waits for an earlier one of the person's that is still on the stack.
    static bool waitsForEarlier(const Waiting &w) { return w.after != 0 && onStack(w.after); }
    // A box stands over a person's action: what the person gave before it stood comes after it.
    static void holdBehindTheRunning();
    static bool runsWhileOwned(const Waiting &w) { return s_taken == 0 && w.ownersInput && w.ownersInput(); }
    static bool anyRunsWhileOwned() { return ownersInputNow() != s_waiting.end(); }
    // The first input to the owner that may act at its step: none that would overtake a person's
    // action given before it that waits for an earlier one (a close would drop it).
    static std::deque<Waiting>::iterator ownersInputNow();
    struct Take {
        int serial;
        int depth;
    };
    static void enqueue(Waiting w);
    // The next that may run now: a person's action before the windows' own work.
    static std::deque<Waiting>::iterator nextToRun();
    // The clock's cycle's turn that may run while the link is owned but not taken, else end().
    static std::deque<Waiting>::iterator cycleTurnAside();
    static bool personWaits();
    // Before an exchange of the window's own work: the persons' actions that wait run first.
    static void letPersonsIn();
    static void take();
    static void release();
    static void disown();
    // No exchange holds the link, and nothing owns it but what a standing box lifted.
    static bool mayRun() { return s_taken == 0 && s_owned <= ownedFloor(); }
    // What standing boxes lifted of the link's ownership: the most owners any of them stood above.
    static int ownedFloor() { return s_floors.empty() ? 0 : *std::max_element(s_floors.begin(), s_floors.end()); }
    // The link came free: the waiting actions run, and the signal after them.
    static void cameFree();
    static void postDrain();
    static void drain();
    static void showWaiting();

    Clock &m_clock;
    int m_depth = 0;
    bool m_shutdown = false;
    static inline int s_taken = 0;
    static inline int s_owned = 0;
    static inline int s_alone = 0;      // sequences that run alone, one inside the other
    static inline int s_aloneFloor = 0; // the owners below the outermost of them
    static inline bool s_inAction = false;
    static inline int s_personsExchanges = 0; // a person's awaited exchanges not answered yet
    static inline int s_personsRoutines = 0;  // a person's awaited routines not over yet
    static void personsWorkEnded();
    static inline std::vector<std::pair<QPointer<QObject>, std::function<void()>>> s_afterPersons;
    static inline bool s_atStep = false; // a cycle stands at a step and lets actions run
    static inline const void *s_cycleOwner = nullptr;
    static inline std::function<bool()> s_cycleUnderWay, s_cycleStuck;
    static inline std::function<void()> s_cycleGiveUp;
    static inline std::function<bool()> s_clockTalks;
    // A change of what the cycle records may not run now: a cycle stands at the step below, or one
    // is under way anywhere that can still reach its end.
    static bool cycleInTheWay()
    {
        return s_atStep || (s_cycleUnderWay && s_cycleUnderWay() && !(s_cycleStuck && s_cycleStuck()));
    }
    // Before such a change runs: the cycle that could not reach its end is given up.
    static void clearTheWay(bool betweenCycles);
    // Awaited actions that stand, by number.
    static inline std::vector<int> s_awaitedActions;
    static bool goesOnLater(int action);
    static void goOnAs(int action, std::coroutine_handle<> waiter);
    static void pauseFor(int ms, std::coroutine_handle<> waiter);
    // Routines that wait for the link to come free to go on as their action, or for a pause's end.
    struct Parked {
        std::coroutine_handle<> waiter;
        QMetaObject::Connection wakes;
        QPointer<QObject> timer; // a pause's own
    };
    static inline std::vector<Parked> s_parked;
    // Takes `waiter` off the parked list; false when the end resumed it already.
    static bool unpark(std::coroutine_handle<> waiter);
    static inline int s_ending = 0;
    static void runAction(const std::function<void()> &action, Screen *screen = nullptr, bool persons = true,
                          bool showsBusy = true, bool partOfRunning = false);
    // The action's number, for as long as its code runs.
    class Numbered {
    public:
        explicit Numbered(bool partOfRunning)
        {
            s_actions.push_back(partOfRunning && !s_actions.empty() ? s_actions.back() : ++s_actionSerial);
        }
        ~Numbered() { s_actions.pop_back(); }
        Numbered(const Numbered &) = delete;
        Numbered &operator=(const Numbered &) = delete;
    };
    static inline std::vector<int> s_actions;
    static inline int s_actionSerial = 0;
    static inline bool s_ownWorkRuns = false; // the running action's code is a window's own work
    static inline int s_depth = 0; // event loops below the code running now
    static inline std::vector<Take> s_takes;
    static inline int s_takeSerial = 0;
    static inline int s_ownerSerial = 0;
    static inline std::vector<int> s_floors;
    static inline Screen *s_presented = nullptr; // the screen the running action was given on
    static inline int s_givenByRun = 0; // held by the running action's own code, ahead of the rest
    static inline int s_freeMoment = 0;
    static inline bool s_drainPosted = false;
    static inline std::deque<Waiting> s_waiting;
    static inline int s_nested = 0;
    static inline QString s_lastNested;
    // A refusal not yet told, and the event loop depth of the code it refused.
    static inline QString s_refusal;
    static inline int s_refusalDepth = 0;
    static inline int s_refusalSerial = 0;
    static inline int s_refusalTold = 0;
    // The events a loop at this depth ran are over: a refusal among them is no more the running code's.
    static void deliveredAt(int depth)
    {
        if (!s_refusal.isEmpty() && s_refusalDepth >= depth)
            s_refusal.clear();
    }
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
