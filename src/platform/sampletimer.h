#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

namespace kv {

// The main window's 100 ms polling clock (`Timer1`). Other windows switch it off around their
// own exchanges and on again afterwards, so only its enabled state is shared.
class SampleTimer {
public:
    virtual ~SampleTimer() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setIntervalMs(int ms) = 0;
    virtual int intervalMs() const = 0;
    void setHandler(std::function<void()> h) { m_handler = std::move(h); }

protected:
    void fire()
    {
        if (m_handler)
            m_handler();
    }

private:
    std::function<void()> m_handler;
};

class QtSampleTimer : public SampleTimer {
public:
    explicit QtSampleTimer(int intervalMs = 100);
    void setEnabled(bool on) override;
    bool isEnabled() const override { return m_timer.isActive(); }
    void setIntervalMs(int ms) override { m_timer.setInterval(ms); }
    int intervalMs() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

// Test double: ticks only when the test says so.
class FakeSampleTimer : public SampleTimer {
public:
    void setEnabled(bool on) override { m_enabled = on; }
    bool isEnabled() const override { return m_enabled; }
    void setIntervalMs(int ms) override { m_interval = ms; }
    int intervalMs() const override { return m_interval; }
    // Delivers one tick if enabled; returns whether it was delivered.
    bool tick()
    {
        if (!m_enabled)
            return false;
        fire();
        return true;
    }

private:
    bool m_enabled = false;
    int m_interval = 100;
};

} // namespace kv
