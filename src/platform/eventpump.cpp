#include "platform/eventpump.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace kv {

namespace {
struct DepthGuard {
    int &d;
    explicit DepthGuard(int &depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
};
} // namespace

void EventPump::pumpOnce()
{
    DepthGuard g(m_depth);
    doPumpOnce();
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
        doWaitForEvents(static_cast<int>(std::min<qint64>(left + 1, 50)));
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

void QtEventPump::doPumpOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::doWaitForEvents(int ms)
{
    // A timer bounds the block; whatever arrives first (data, a tick, the timer) wakes us.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(ms, 1));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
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
        QCoreApplication::processEvents(QEventLoop::AllEvents);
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
