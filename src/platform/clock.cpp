#include "platform/clock.h"
#include "platform/datetime.h"

#include <QDateTime>

namespace kv {

SystemClock::SystemClock() { m_timer.start(); }

double SystemClock::now() const
{
    return roundToSecond(toDateSerial(QDateTime::currentDateTime()));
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
