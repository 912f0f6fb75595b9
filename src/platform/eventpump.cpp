#include "platform/eventpump.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace kv {

namespace {
struct DepthGuard {
    int &d;
    explicit DepthGuard(int &depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
};

// How long an action may wait for the link before the pointer says that the program is busy.
constexpr int BusyCursorAfterMs = 300;
int s_waitGeneration = 0;

bool hasScreen() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }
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

bool EventPump::waitForPerson(const std::function<bool()> &pred, double seconds)
{
    const NestedLoop loop;
    const BoxStands stands;
    return waitUntil(pred, seconds);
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
    ++s_taken;
    s_takes.push_back({++s_takeSerial, s_depth});
}

void EventPump::release()
{
    if (!s_takes.empty())
        s_takes.pop_back();
    if (--s_taken == 0)
        cameFree();
}

EventPump::BoxStands::BoxStands() : m_floor(s_owned)
{
    s_floors.push_back(m_floor);
    // What waited for the action that opened the box runs below it now.
    if (mayRun() && !s_waiting.empty())
        postDrain();
}

EventPump::BoxStands::~BoxStands()
{
    const auto it = std::find(s_floors.rbegin(), s_floors.rend(), m_floor);
    if (it != s_floors.rend())
        s_floors.erase(std::next(it).base());
}

void EventPump::disown()
{
    --s_owned;
    if ((mayRun() && !s_waiting.empty()) || anyRunsWhileOwned())
        postDrain();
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

LinkFreeSignal &EventPump::linkFreeSignal()
{
    static LinkFreeSignal signal;
    return signal;
}

QMetaObject::Connection EventPump::onLinkFree(QObject *context, std::function<void()> slot)
{
    return QObject::connect(&linkFreeSignal(), &LinkFreeSignal::linkFree, context, std::move(slot));
}

void EventPump::runWhenFree(QObject *context, std::function<void()> action)
{
    enqueue(context, std::move(action), false);
}

void EventPump::runBetweenCycles(QObject *context, std::function<void()> action)
{
    enqueue(context, std::move(action), true);
}

void EventPump::enqueue(QObject *context, std::function<void()> action, bool betweenCycles,
                        std::shared_ptr<Screen> screen)
{
    if (!context || !action)
        return;
    s_waiting.push_back({context, std::move(action), betweenCycles, std::move(screen)});
    if (mayRun())
        postDrain();
    showWaiting();
}

bool EventPump::actsNow(bool betweenCycles)
{
    if (s_inAction && !linkTaken() && !(betweenCycles && s_atStep))
        return true;
    return mayRun() && s_waiting.empty() && !(betweenCycles && s_atStep);
}

void EventPump::act(QObject *context, std::function<void()> action, bool betweenCycles, std::shared_ptr<Screen> screen)
{
    if (!context || !action)
        return;
    // Given by the running action's own code (a commit a box's handler makes), it is part of it;
    // one that changes what the cycle records still waits for the cycle's end.
    if (s_inAction && !linkTaken() && !(betweenCycles && s_atStep)) {
        runAction(action);
        return;
    }
    // In its turn: with the link free, what waited runs first, then this, at once.
    enqueue(context, std::move(action), betweenCycles, std::move(screen));
    if (mayRun())
        drain();
}

void EventPump::hold(QObject *context, std::function<void()> action, std::shared_ptr<Screen> screen,
                     std::function<bool()> ownersInput)
{
    if (!context || !action)
        return;
    // What the running action's own code gives (a box's entry left by the click it replays) is
    // part of it: it runs next, before what the person gave after.
    if (inActionsOwnCode()) {
        const auto at = s_waiting.begin() + std::min<qsizetype>(s_givenByRun++, qsizetype(s_waiting.size()));
        s_waiting.insert(at, {context, std::move(action), false, std::move(screen), std::move(ownersInput)});
        showWaiting();
        return;
    }
    enqueue(context, std::move(action), false, std::move(screen));
    if (ownersInput && !s_waiting.empty()) {
        s_waiting.back().ownersInput = std::move(ownersInput);
        // The owner waits without an exchange: its own stop acts in that wait.
        if (anyRunsWhileOwned())
            postDrain();
    }
}

bool EventPump::anyRunsWhileOwned()
{
    return std::any_of(s_waiting.begin(), s_waiting.end(), [](const Waiting &w) { return runsWhileOwned(w); });
}

void EventPump::runAction(const std::function<void()> &action, Screen *screen)
{
    const OwnLink own;
    const bool was = std::exchange(s_inAction, true);
    const int givenBefore = std::exchange(s_givenByRun, 0);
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
        if (mayRun() && !s_waiting.empty() && !(s_atStep && s_waiting.front().betweenCycles)) {
            Waiting w = std::move(s_waiting.front());
            s_waiting.pop_front();
            showWaiting();
            if (w.context)
                runAction(w.action, w.screen.get());
            continue;
        }
        // What the owner of the link was given (its Cancel, its close box) acts at its step, as
        // input: an action it gives waits for the owner's end like any other.
        const auto own = std::find_if(s_waiting.begin(), s_waiting.end(), [](const Waiting &w) { return runsWhileOwned(w); });
        if (own == s_waiting.end())
            break;
        Waiting w = std::move(*own);
        s_waiting.erase(own);
        if (!w.context)
            continue;
        const bool was = std::exchange(s_inAction, false);
        w.action();
        s_inAction = was;
    }
    showWaiting();
}

void EventPump::showWaiting()
{
    if (!hasScreen())
        return;
    if (s_waiting.empty() || mayRun()) {
        ++s_waitGeneration;
        if (std::exchange(s_busyCursor, false))
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    if (s_busyCursor)
        return;
    // The operator sees that what was given waits for the link, once it has waited a while.
    const int generation = ++s_waitGeneration;
    QTimer::singleShot(BusyCursorAfterMs, &linkFreeSignal(), [generation] {
        if (generation != s_waitGeneration || s_busyCursor || s_waiting.empty() || mayRun())
            return;
        s_busyCursor = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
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

