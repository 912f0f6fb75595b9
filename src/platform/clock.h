#pragma once
#include <QElapsedTimer>
#include <QtGlobal>
#include <mutex>

namespace kv {

// Wall time for everything stored or shown; a monotonic count for every duration, so nothing
// breaks at midnight or when the system clock is set.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;       // date serial, whole seconds
    virtual qint64 elapsedMs() const = 0; // monotonic, any origin
    double elapsedSeconds() const { return static_cast<double>(elapsedMs()) / 1000.0; }
};

class SystemClock : public Clock {
public:
    SystemClock();
    double now() const override;
    qint64 elapsedMs() const override;

private:
    QElapsedTimer m_timer;
    mutable std::mutex m_mutex;
    mutable qint64 m_second = -1; // the second (rounded, since the epoch) m_serial is of
    mutable double m_serial = 0;
};

// Test double: time moves only when told to; wall and monotonic time move together.
class FakeClock : public Clock {
public:
    explicit FakeClock(double startSerial = 46000.5);
    double now() const override;
    qint64 elapsedMs() const override { return m_ms; }
    void advanceMs(qint64 ms);
    void advanceSeconds(double s) { advanceMs(static_cast<qint64>(s * 1000.0 + 0.5)); }
    void setNow(double serial); // moves wall time only (a clock set by the operator)

private:
    double m_serialAtZero;
    qint64 m_ms = 0;
};

} // namespace kv
