#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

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

    // Scopes that hold polling off around an exchange (`PollingOff`) register here with the
    // state they found and the action whose own code took them (0: none).
    void enterHold(const void *scope, bool wasOn, int takenBy = 0) { m_holds.push_back({scope, wasOn, takenBy}); }
    void leaveHold(const void *scope);
    // A scope holds polling off, and no box lifted it; or a sequence owns the clock (no box lifts
    // that).
    bool heldOff() const;
    // A scope that action `own` did not take holds polling off, and no box lifted it: a window's
    // that stands, or another action's below this one. The clock a sequence owns is its own.
    bool heldOffAgainst(int own) const;
    // A box waits for the operator somewhere below whatever runs now.
    bool boxOpen() const { return m_lifted > 0; }

    // A box waits for the operator. The scopes of the code below it hold nothing they talk to
    // meanwhile, so polling runs as it did before the outermost of them, until the box is answered.
    // A window's that stands beside the box (a log file's columns being chosen) is no part of its
    // wait and goes on holding.
    void liftHolds();
    void restoreHolds();

    // Start-up, and the identification of a unit chosen in the port window, own the clock until
    // their last step: whoever switches it on meanwhile (a routine that leaves polling on, a box),
    // no tick reaches the polling loop, and no standing cycle is finished.
    class Owned {
    public:
        explicit Owned(SampleTimer &t) : m_t(t) { ++m_t.m_owned; }
        ~Owned() { --m_t.m_owned; }
        Owned(const Owned &) = delete;
        Owned &operator=(const Owned &) = delete;

    private:
        SampleTimer &m_t;
    };

protected:
    void fire()
    {
        if (m_handler && m_owned == 0)
            m_handler();
    }

private:
    struct Hold {
        const void *scope;
        bool wasOn;
        int takenBy;
    };
    bool lifted(const Hold &h) const;

    std::function<void()> m_handler;
    std::vector<Hold> m_holds; // outermost first
    int m_lifted = 0;
    int m_owned = 0;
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
