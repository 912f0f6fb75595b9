#include "platform/eventpump.h"
#include "platform/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

QEventLoop::ProcessEventsFlags flagsFor(bool holdInput)
{
    return holdInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

// Input left with the window system is taken only once the dispatcher is woken again: the glib
// one sees queued window-system events only after a wake-up, and the held ones had theirs.
void wakeForHeldInput()
{
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance())
        d->wakeUp();
}
} // namespace

void EventPump::pumpOnce()
{
    DepthGuard g(m_depth);
    doPumpOnce(inputHeld());
}

bool EventPump::waitUntil(const std::function<bool()> &pred, double seconds)
{
    DepthGuard g(m_depth);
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
        doWaitForEvents(static_cast<int>(std::min<qint64>(left + 1, 50)), inputHeld());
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

void EventPump::release()
{
    if (--s_held == 0) {
        wakeForHeldInput();
        cameFree();
    }
}

void EventPump::letInputIn()
{
    const int held = std::exchange(s_held, 0);
    wakeForHeldInput();
    cameFree();
    {
        DepthGuard g(m_depth);
        doPumpOnce(false);
    }
    s_held += held;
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
    if (!context || !action)
        return;
    s_waiting.push_back({context, std::move(action)});
    if (!inputHeld())
        postWaiting();
}

void EventPump::cameFree()
{
    postWaiting();
    if (std::exchange(s_announced, true))
        return;
    // After the queued work, from the event loop: not from the end of the exchange itself, whose
    // caller has yet to read the reply.
    QMetaObject::invokeMethod(&linkFreeSignal(), [] {
        s_announced = false;
        if (!inputHeld()) // taken again meanwhile: its own end says so
            emit linkFreeSignal().linkFree();
    }, Qt::QueuedConnection);
}

void EventPump::postWaiting()
{
    std::vector<Waiting> due;
    due.swap(s_waiting);
    for (Waiting &w : due) {
        if (!w.context)
            continue;
        QObject *context = w.context.data();
        // Each piece from the event loop on its own: one that opens a box lets the next run
        // inside the box's loop. A piece that meets a new hold waits for the link again.
        QMetaObject::invokeMethod(context, [w = std::move(w)]() mutable {
            if (inputHeld()) {
                s_waiting.push_back(std::move(w));
                return;
            }
            w.action();
        }, Qt::QueuedConnection);
    }
}

void QtEventPump::doPumpOnce(bool holdInput)
{
    QCoreApplication::processEvents(flagsFor(holdInput));
}

void QtEventPump::doWaitForEvents(int ms, bool holdInput)
{
    // A timer bounds the block; whatever arrives first (data, a tick, the timer) wakes us.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(ms, 1));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | flagsFor(holdInput));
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

void FakeEventPump::runHooks(bool holdInput)
{
    ++m_pumps;
    for (auto &h : m_hooks)
        h();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(flagsFor(holdInput));
}

void FakeEventPump::doPumpOnce(bool holdInput) { runHooks(holdInput); }

void FakeEventPump::doWaitForEvents(int ms, bool holdInput)
{
    m_fake.advanceMs(std::min(ms, m_stepMs));
    runHooks(holdInput);
}

void FakeEventPump::doSleep(double seconds)
{
    m_fake.advanceMs(static_cast<qint64>(seconds * 1000.0) + 1);
}

} // namespace kv
