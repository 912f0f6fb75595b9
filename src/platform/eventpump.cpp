#include "platform/eventpump.h"
#include "platform/clock.h"
#include "platform/runsawhile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QCursor>
#include <QGuiApplication>
#include <QStringList>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace kv {

namespace {
struct DepthGuard {
    int &d;
    explicit DepthGuard(int &depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
};

int s_waitGeneration = 0;

} // namespace

void EventPump::pumpOnce()
{
    DepthGuard g(m_depth);
    const NestedLoop loop;
    doPumpOnce();
    deliveredAt(s_depth);
}

bool EventPump::waitUntil(const std::function<bool()> &pred, double seconds)
{
    DepthGuard g(m_depth);
    const NestedLoop loop;
    const qint64 start = m_clock.elapsedMs();
    const qint64 limit = static_cast<qint64>(seconds * 1000.0);
    for (;;) {
        if (pred && pred())
            return true;
        if (m_shutdown)
            return pred ? pred() : false;
        const qint64 left = limit - (m_clock.elapsedMs() - start);
        if (left < 0) // "more than" the time asked
            return false;
        doWaitForEvents(static_cast<int>(std::min<qint64>(left + 1, 50)));
        deliveredAt(s_depth);
    }
}

void EventPump::Wait(double seconds)
{
    if (seconds <= 0.05) {
        doSleep(seconds);
        return;
    }
    waitUntil(nullptr, seconds);
}

void EventPump::ShortPause()
{
    pumpOnce();
    waitUntil(nullptr, 0.05);
}

void EventPump::take()
{
    if (s_taken == 0)
        letPersonsIn();
    ++s_taken;
    s_takes.push_back({++s_takeSerial, s_depth});
}

void EventPump::release()
{
    Q_ASSERT_X(s_taken > 0, "EventPump::release", "the link given back more often than it was taken");
    if (s_taken <= 0)
        return;
    if (!s_takes.empty())
        s_takes.pop_back();
    if (--s_taken == 0)
        cameFree();
}

// A box lifts the owners it stands above, but none of a sequence that runs alone.
EventPump::BoxStands::BoxStands() : m_floor(s_alone > 0 ? s_aloneFloor : s_owned), m_atStep(std::exchange(s_atStep, false))
{
    holdBehindTheRunning();
    s_floors.push_back(m_floor);
    BusyPointer::refresh();
    // What waited for the action that opened the box runs below it now.
    if ((mayRun() && !s_waiting.empty()) || cycleTurnAside() != s_waiting.end())
        postDrain();
}

EventPump::BoxStands::~BoxStands()
{
    const auto it = std::find(s_floors.rbegin(), s_floors.rend(), m_floor);
    if (it != s_floors.rend())
        s_floors.erase(std::next(it).base());
    s_atStep = m_atStep;
    BusyPointer::refresh();
}

void EventPump::holdBehindTheRunning()
{
    // The actions given meanwhile run below a box, but not those the person gave before it stood,
    // after the action that shows it: the person gave them later than that action, and run below
    // its box they would act before it ends, on what it has yet to do (a sensor changed under a
    // calibration that asks first), or be refused by the box. They keep their order and run once
    // that action is over.
    if (s_actions.empty() || s_ownWorkRuns)
        return;
    const int running = runningAction();
    for (Waiting &w : s_waiting)
        if (w.persons && !w.ownCode && !waitsForEarlier(w) && !(w.givenBy != 0 && onStack(w.givenBy)))
            w.after = running;
}

void EventPump::disown()
{
    Q_ASSERT_X(s_owned > 0, "EventPump::disown", "the link disowned more often than it was owned");
    if (s_owned <= 0)
        return;
    --s_owned;
    if ((mayRun() && !s_waiting.empty()) || anyRunsWhileOwned())
        postDrain();
}

EventPump::AwaitedAction::AwaitedAction() : m_action(ownCodesAction())
{
    if (m_action != 0)
        s_awaitedActions.push_back(m_action);
}

EventPump::AwaitedAction::~AwaitedAction()
{
    const auto it = std::find(s_awaitedActions.begin(), s_awaitedActions.end(), m_action);
    if (m_action != 0 && it != s_awaitedActions.end())
        s_awaitedActions.erase(it);
}

bool EventPump::goesOnLater(int action)
{
    if (action == 0 || std::find(s_awaitedActions.begin(), s_awaitedActions.end(), action) == s_awaitedActions.end())
        return false;
    return !(ownCodesAction() == action && !linkTaken());
}

void EventPump::goOnAs(int action, std::coroutine_handle<> waiter)
{
    // An exchange asked before the action took the link is still out: its end says when. At the
    // program's end nothing is waited for: parked again, the routine would be resumed forever.
    if (linkTaken() && s_ending == 0) {
        QObject *context = QCoreApplication::instance();
        if (!context)
            context = &linkFreeSignal();
        const auto goOn = [action, waiter] {
            if (unpark(waiter))
                goOnAs(action, waiter);
        };
        s_parked.push_back({waiter, QObject::connect(&linkFreeSignal(), &LinkFreeSignal::linkFree, context, goOn), {}});
        return;
    }
    s_actions.push_back(action);
    const bool was = std::exchange(s_inAction, true);
    const bool wasOwnWork = std::exchange(s_ownWorkRuns, false);
    const int givenBefore = std::exchange(s_givenByRun, 0);
    Screen *outer = std::exchange(s_presented, nullptr);
    waiter.resume();
    s_presented = outer;
    s_givenByRun = givenBefore;
    s_ownWorkRuns = wasOwnWork;
    s_inAction = was;
    s_actions.pop_back();
}

void EventPump::pauseFor(int ms, std::coroutine_handle<> waiter)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    s_parked.push_back({waiter, QObject::connect(timer, &QTimer::timeout, timer, [waiter] {
                            if (unpark(waiter))
                                waiter.resume();
                        }),
                        timer});
    timer->start(ms);
}

bool EventPump::unpark(std::coroutine_handle<> waiter)
{
    const auto it = std::find_if(s_parked.begin(), s_parked.end(), [waiter](const Parked &p) { return p.waiter == waiter; });
    if (it == s_parked.end())
        return false;
    QObject::disconnect(it->wakes);
    if (it->timer)
        it->timer->deleteLater();
    s_parked.erase(it);
    return true;
}

void EventPump::endSuspended()
{
    ++s_ending;
    for (;;) {
        // The turns first: what such a routine does next is ended at once.
        const auto it = std::find_if(s_waiting.begin(), s_waiting.end(), [](const Waiting &w) { return w.resumes && w.context; });
        if (it != s_waiting.end()) {
            Waiting w = std::move(*it);
            s_waiting.erase(it);
            runAction(w.action, nullptr, false, false);
            continue;
        }
        if (s_parked.empty())
            break;
        const std::coroutine_handle<> waiter = s_parked.front().waiter;
        unpark(waiter);
        waiter.resume();
    }
    --s_ending;
    showWaiting();
}

int EventPump::suspendedRoutines()
{
    return int(s_parked.size())
        + int(std::count_if(s_waiting.begin(), s_waiting.end(), [](const Waiting &w) { return w.resumes; }));
}

void EventPump::letActionsRun()
{
    const int taken = std::exchange(s_taken, 0);
    const bool wasAtStep = std::exchange(s_atStep, true);
    cameFree();
    {
        DepthGuard g(m_depth);
        const NestedLoop loop;
        doPumpOnce();
    }
    s_atStep = wasAtStep;
    s_taken += taken;
}

void EventPump::waitWithLinkFree(double seconds)
{
    const int taken = std::exchange(s_taken, 0);
    const bool wasAtStep = std::exchange(s_atStep, true);
    cameFree();
    Wait(seconds);
    s_atStep = wasAtStep;
    s_taken += taken;
}

void EventPump::noteNestedExchange(const QString &command)
{
    ++s_nested;
    s_lastNested = command;
}

void EventPump::noteRefused(const QString &notice)
{
    if (!s_refusal.isEmpty() && s_refusalDepth == s_depth)
        return;
    s_refusal = notice;
    s_refusalDepth = s_depth;
    ++s_refusalSerial;
}

QString EventPump::refusalToTell()
{
    // Once: the code's later refusals and boxes are the same story.
    if (s_refusal.isEmpty() || s_depth < s_refusalDepth || s_refusalTold == s_refusalSerial)
        return {};
    s_refusalTold = s_refusalSerial;
    return s_refusal;
}

QString EventPump::restAfterTest()
{
    QStringList held;
    if (s_taken > 0)
        held << QStringLiteral("the link taken (%1)").arg(s_taken);
    if (s_owned > 0)
        held << QStringLiteral("the link owned (%1)").arg(s_owned);
    if (s_personsExchanges > 0)
        held << QStringLiteral("a person's exchange unanswered (%1)").arg(s_personsExchanges);
    if (!s_floors.empty())
        held << QStringLiteral("%1 box(es) standing").arg(s_floors.size());
    s_taken = 0;
    s_owned = 0;
    s_personsExchanges = 0;
    s_personsRoutines = 0;
    s_afterPersons.clear();
    s_alone = 0;
    s_aloneFloor = 0;
    s_takes.clear();
    s_floors.clear();
    s_inAction = false;
    s_ownWorkRuns = false;
    s_atStep = false;
    s_presented = nullptr;
    s_givenByRun = 0;
    s_awaitedActions.clear();
    for (const Parked &p : std::exchange(s_parked, {}))
        QObject::disconnect(p.wakes);
    s_ending = 0;
    s_refusal.clear();
    s_waiting.clear();
    ++s_freeMoment; // a free moment posted before now says nothing to the next test
    showWaiting();
    BusyPointer::clear();
    return held.join(QStringLiteral(", "));
}

LinkFreeSignal &EventPump::linkFreeSignal()
{
    static LinkFreeSignal signal;
    return signal;
}

QMetaObject::Connection EventPump::onLinkFree(QObject *context, std::function<void()> slot)
{
    return QObject::connect(&linkFreeSignal(), &LinkFreeSignal::linkFree, context, std::move(slot));
}

void EventPump::watchCycle(const void *owner, std::function<bool()> underWay, std::function<bool()> stuck,
                           std::function<void()> giveUp)
{
    s_cycleOwner = owner;
    s_cycleUnderWay = std::move(underWay);
    s_cycleStuck = std::move(stuck);
    s_cycleGiveUp = std::move(giveUp);
}

void EventPump::clearTheWay(bool betweenCycles)
{
    if (betweenCycles && !s_atStep && s_cycleUnderWay && s_cycleUnderWay() && s_cycleStuck && s_cycleStuck()
        && s_cycleGiveUp)
        s_cycleGiveUp();
}

void EventPump::unwatchCycle(const void *owner)
{
    if (s_cycleOwner != owner)
        return;
    s_cycleOwner = nullptr;
    s_cycleUnderWay = nullptr;
    s_cycleStuck = nullptr;
    s_cycleGiveUp = nullptr;
}

void EventPump::repeat(QObject *context, std::function<bool()> pass, double restSeconds)
{
    if (!context || !pass)
        return;
    // The rest between passes belongs to the loop: it goes with its context, and with its end.
    auto *rest = new QTimer(context);
    rest->setSingleShot(true);
    rest->setInterval(std::max(1, static_cast<int>(restSeconds * 1000.0)));
    const auto give = [rest, pass = std::move(pass)] {
        queueOwnWork(rest, [rest, pass] {
            if (pass())
                rest->start();
            else
                rest->deleteLater();
        });
    };
    QObject::connect(rest, &QTimer::timeout, rest, give);
    give();
}

void EventPump::queueOwnWork(QObject *context, std::function<void()> work, bool betweenCycles, bool personWaitsForIt)
{
    if (!context || !work)
        return;
    enqueue({context, std::move(work), betweenCycles, {}, {}, false, personWaitsForIt});
}

void EventPump::enqueue(Waiting w)
{
    s_waiting.push_back(std::move(w));
    if (mayRun() || cycleTurnAside() != s_waiting.end())
        postDrain();
    showWaiting();
}

bool EventPump::personWaits()
{
    return std::any_of(s_waiting.begin(), s_waiting.end(), [](const Waiting &w) { return w.persons && !w.ownCode; });
}

bool EventPump::actsNow(bool betweenCycles)
{
    if (s_inAction && !linkTaken() && !(betweenCycles && cycleInTheWay()))
        return true;
    return mayRun() && !personWaits() && !(betweenCycles && cycleInTheWay());
}

void EventPump::personGives(QObject *context, std::function<void()> action, Given how)
{
    if (!context || !action)
        return;
    if (how.waitsItsTurn) {
        Waiting w{context, std::move(action), how.betweenCycles, std::move(how.screen), std::move(how.ownersInput), true};
        // What the running action's own code gives (a box's entry left by the click it replays) is
        // part of it: it runs next, before what the person gave after.
        if (inActionsOwnCode()) {
            w.givenBy = runningAction();
            const auto at = s_waiting.begin() + std::min<qsizetype>(s_givenByRun++, qsizetype(s_waiting.size()));
            s_waiting.insert(at, std::move(w));
            showWaiting();
            return;
        }
        const bool owners = bool(w.ownersInput);
        enqueue(std::move(w));
        // The owner waits without an exchange: its own stop acts in that wait.
        if (owners && anyRunsWhileOwned())
            postDrain();
        return;
    }
    // Given by the running action's own code (a commit a box's handler makes), it is part of it;
    // one that changes what the cycle records still waits for the cycle's end.
    if (s_inAction && !linkTaken() && !(how.betweenCycles && cycleInTheWay())) {
        clearTheWay(how.betweenCycles);
        runAction(action, nullptr, true, true, true);
        return;
    }
    // In its turn: with the link free, the persons' actions that waited run first, then this, at once.
    enqueue({context, std::move(action), how.betweenCycles, std::move(how.screen), {}, true});
    if (mayRun())
        drain();
}

std::deque<EventPump::Waiting>::iterator EventPump::nextToRun()
{
    for (const bool persons : {true, false}) {
        const auto it = std::find_if(s_waiting.begin(), s_waiting.end(), [persons](const Waiting &w) { return w.persons == persons; });
        // Nothing the person gave later overtakes what waits for an earlier action of theirs.
        if (it == s_waiting.end())
            continue;
        const bool blocked = (cycleInTheWay() && it->betweenCycles) || waitsForEarlier(*it);
        if (!blocked)
            return it;
        // What cannot run yet (it waits for the cycle's end, or for an action whose box stands)
        // does not hold up the cycle's turns: under a box the cycle goes on.
        if (persons) {
            const auto turn = std::find_if(it, s_waiting.end(), [](const Waiting &w) { return w.persons && w.ownCode; });
            if (turn != s_waiting.end())
                return turn;
        }
    }
    return s_waiting.end();
}

std::deque<EventPump::Waiting>::iterator EventPump::cycleTurnAside()
{
    // An action or a sequence owns the link but no exchange is on the stack (its box stands, or it
    // waits between its steps): the clock's cycle has its turns as the tick had them when it ran
    // the cycle itself; whether polling is held off there, the cycle looks at its step.
    if (s_taken != 0)
        return s_waiting.end();
    return std::find_if(s_waiting.begin(), s_waiting.end(), [](const Waiting &w) { return w.persons && w.ownCode; });
}

void EventPump::endAwaitedTurns()
{
    for (;;) {
        const auto it = std::find_if(s_waiting.begin(), s_waiting.end(), [](const Waiting &w) { return w.resumes; });
        if (it == s_waiting.end())
            break;
        Waiting w = std::move(*it);
        s_waiting.erase(it);
        if (w.context)
            runAction(w.action, nullptr, false, false);
    }
    showWaiting();
}

void EventPump::afterPersonsWork(QObject *context, std::function<void()> then)
{
    if (!context || !then)
        return;
    if (!personsWorkUnderWay()) {
        queueOwnWork(context, std::move(then));
        return;
    }
    s_afterPersons.emplace_back(context, std::move(then));
}

void EventPump::personsWorkEnded()
{
    if (personsWorkUnderWay())
        return;
    // In a turn of the windows' own work: not from inside the exchange's own end, whose routine
    // finishes first, nor inside another exchange's wait.
    for (auto &[context, then] : std::exchange(s_afterPersons, {}))
        if (context)
            queueOwnWork(context.data(), std::move(then));
}

void EventPump::letPersonsIn()
{
    // Only from a window's own work, in its own code, between two of its exchanges; never while a
    // person's exchange they were given after waits for its answer.
    if (!s_ownWorkRuns || !s_inAction || s_taken != 0)
        return;
    for (;;) {
        if (s_personsExchanges > 0)
            return;
        const auto it = std::find_if(s_waiting.begin(), s_waiting.end(), [](const Waiting &w) { return w.persons; });
        if (it == s_waiting.end() || (cycleInTheWay() && it->betweenCycles) || waitsForEarlier(*it))
            return;
        Waiting w = std::move(*it);
        s_waiting.erase(it);
        showWaiting();
        if (w.context) {
            clearTheWay(w.betweenCycles);
            runAction(w.action, w.screen.get(), !w.ownCode, !w.ownCode);
        }
    }
}

std::deque<EventPump::Waiting>::iterator EventPump::ownersInputNow()
{
    for (auto it = s_waiting.begin(); it != s_waiting.end(); ++it) {
        if (runsWhileOwned(*it))
            return it;
        if (it->persons && waitsForEarlier(*it))
            break;
    }
    return s_waiting.end();
}

void EventPump::runAction(const std::function<void()> &action, Screen *screen, bool persons, bool showsBusy,
                          bool partOfRunning)
{
    const OwnLink own;
    const Numbered numbered(partOfRunning);
    // What a person waits for shows the busy pointer once it takes a while, until it returns (a
    // box it opens takes the pointer for itself while it stands).
    std::optional<RunsAWhile> busy;
    if (showsBusy && hasScreen())
        busy.emplace();
    const bool was = std::exchange(s_inAction, true);
    const int givenBefore = std::exchange(s_givenByRun, 0);
    const bool wasOwnWork = std::exchange(s_ownWorkRuns, !persons);
    Screen *outer = s_presented;
    if (screen) {
        s_presented = screen;
        screen->present();
    }
    action();
    if (screen) {
        screen->withdraw();
        s_presented = outer;
    }
    s_ownWorkRuns = wasOwnWork;
    s_inAction = was;
    s_givenByRun = givenBefore;
}

void EventPump::cameFree()
{
    deliveredAt(0);
    if ((s_owned <= ownedFloor() && !s_waiting.empty()) || anyRunsWhileOwned())
        postDrain();
    // After the waiting actions, from the event loop: not from the end of the exchange itself,
    // whose caller has yet to read the reply. Posted anew each time, so that a wait inside an
    // action that runs from the loop sees it; only the latest says so, once.
    const int moment = ++s_freeMoment;
    QMetaObject::invokeMethod(&linkFreeSignal(), [moment] {
        if (moment == s_freeMoment && !linkTaken()) // taken again meanwhile: its own end says so
            emit linkFreeSignal().linkFree();
    }, Qt::QueuedConnection);
}

void EventPump::postDrain()
{
    if (std::exchange(s_drainPosted, true))
        return;
    // Its own receiver: a drain runs actions that wait, and the signal posted beside it must still
    // be delivered inside their waits.
    static QObject drainer;
    QMetaObject::invokeMethod(&drainer, [] { drain(); }, Qt::QueuedConnection);
}

void EventPump::drain()
{
    s_drainPosted = false;
    // In the order given, one at a time: an action that opens a box owns the link until it
    // returns, so the next waits for its answer rather than running half-way through it.
    for (;;) {
        if (const auto next = mayRun() ? nextToRun() : cycleTurnAside(); next != s_waiting.end()) {
            Waiting w = std::move(*next);
            s_waiting.erase(next);
            showWaiting();
            if (w.context) {
                clearTheWay(w.betweenCycles);
                const bool persons = w.persons && !w.ownCode;
                runAction(w.action, w.screen.get(), persons, persons || w.personWaitsForIt);
            }
            continue;
        }
        // What the owner of the link was given (its Cancel, its close box) acts at its step, as
        // input: an action it gives waits for the owner's end like any other.
        const auto own = ownersInputNow();
        if (own == s_waiting.end())
            break;
        Waiting w = std::move(*own);
        s_waiting.erase(own);
        if (!w.context)
            continue;
        const bool was = std::exchange(s_inAction, false);
        {
            const Numbered numbered(false);
            w.action();
        }
        s_inAction = was;
    }
    showWaiting();
}

void EventPump::showWaiting()
{
    if (!hasScreen())
        return;
    // Only what a person waits for: a timer's turn or the cycle waiting says nothing.
    const auto aPersonWaits = [] {
        return std::any_of(s_waiting.begin(), s_waiting.end(),
                           [](const Waiting &w) { return (w.persons && !w.ownCode) || w.personWaitsForIt; });
    };
    if (!aPersonWaits() || mayRun()) {
        ++s_waitGeneration;
        BusyPointer::set(&s_waitGeneration, false);
        return;
    }
    // The person sees that what was given waits for the link, once it has waited a while.
    const int generation = ++s_waitGeneration;
    QTimer::singleShot(BusyCursorAfterMs, &linkFreeSignal(), [generation, aPersonWaits] {
        if (generation == s_waitGeneration && aPersonWaits() && !mayRun())
            BusyPointer::set(&s_waitGeneration, true);
    });
}

void QtEventPump::doPumpOnce()
{
    QCoreApplication::processEvents();
}

void QtEventPump::doWaitForEvents(int ms)
{
    // A timer bounds the block; whatever arrives first (data, a tick, the timer) wakes us.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(ms, 1));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtEventPump::doSleep(double seconds)
{
    QElapsedTimer t;
    t.start();
    const qint64 ms = static_cast<qint64>(seconds * 1000.0);
    while (t.elapsed() <= ms)
        QThread::usleep(1000);
}

FakeEventPump::FakeEventPump(FakeClock &clock, int stepMs)
    : EventPump(clock), m_fake(clock), m_stepMs(stepMs)
{
}

void FakeEventPump::runHooks()
{
    ++m_pumps;
    for (auto &h : m_hooks)
        h();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void FakeEventPump::doPumpOnce() { runHooks(); }

void FakeEventPump::doWaitForEvents(int ms)
{
    m_fake.advanceMs(std::min(ms, m_stepMs));
    runHooks();
}

void FakeEventPump::doSleep(double seconds)
{
    m_fake.advanceMs(static_cast<qint64>(seconds * 1000.0) + 1);
}

} // namespace kv

