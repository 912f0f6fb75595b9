#include "platform/clock.h"
#include "platform/datetime.h"

#include <QDateTime>

namespace kv {

SystemClock::SystemClock() { m_timer.start(); }

double SystemClock::now() const
{
    // Whole seconds: the local time (and with it the time zone, which Qt looks up on the disk
    // each time) is worked out once a second, however often it is asked for.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = (ms + 500) / 1000;
    const std::lock_guard lock(m_mutex);
    if (second != m_second) {
        m_second = second;
        m_serial = roundToSecond(toDateSerial(QDateTime::fromMSecsSinceEpoch(ms)));
    }
    return m_serial;
}

qint64 SystemClock::elapsedMs() const { return m_timer.elapsed(); }

FakeClock::FakeClock(double startSerial) : m_serialAtZero(startSerial) {}

double FakeClock::now() const
{
    return roundToSecond(m_serialAtZero + static_cast<double>(m_ms) / 86400000.0);
}

void FakeClock::advanceMs(qint64 ms)
{
    if (ms > 0)
        m_ms += ms;
}

void FakeClock::setNow(double serial)
{
    m_serialAtZero = serial - static_cast<double>(m_ms) / 86400000.0;
}

} // namespace kv
