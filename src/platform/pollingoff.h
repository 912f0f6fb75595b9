#pragma once
#include "platform/eventpump.h"
#include "platform/sampletimer.h"

namespace kv {

// Polling (`Timer1`) off while the holder talks to the unit, so no cycle starts inside its
// exchange. How it ends is the holder's call, and visible where the scope is made:
// - `Restore` (the default): the clock goes back to what the scope saw at entry.
// - `RestoreUnlessStarted`: the same, but if someone switched it on while the holder waited (a
//   window closing inside the wait), that later decision stands.
// - `StartAtEnd`: polling runs afterwards whatever it was at entry, as after a window's own
//   exchange with the unit.
// `startPolling()` and `keepOff()` end the scope early, with polling on or left off.
class PollingOff {
public:
    enum End { Restore, RestoreUnlessStarted, StartAtEnd };

    explicit PollingOff(SampleTimer &timer, End end = Restore) : m_timer(timer), m_was(timer.isEnabled()), m_end(end)
    {
        // Taken by an event inside another exchange's wait, it would hold that exchange's cycle.
        EventPump::noteIfInsideAWait(QStringLiteral("a polling-off scope"));
        m_timer.enterHold(this, m_was, EventPump::ownCodesAction());
        m_timer.setEnabled(false);
    }
    ~PollingOff()
    {
        if (m_done)
            return;
        m_timer.leaveHold(this);
        if (m_end == StartAtEnd)
            m_timer.setEnabled(true);
        else if (m_end == Restore || !m_timer.isEnabled())
            m_timer.setEnabled(m_was);
    }
    PollingOff(const PollingOff &) = delete;
    PollingOff &operator=(const PollingOff &) = delete;

    // Polling on now; the scope has nothing left to do.
    void startPolling()
    {
        m_timer.leaveHold(this);
        m_timer.setEnabled(true);
        m_done = true;
    }
    // Polling stays off past the scope: whoever comes next starts it.
    void keepOff()
    {
        m_timer.leaveHold(this);
        m_done = true;
    }
    // Off again, should an exchange have let someone start it while the holder waited.
    void holdAgain() { m_timer.setEnabled(false); }

private:
    SampleTimer &m_timer;
    bool m_was;
    End m_end;
    bool m_done = false;
};

// For the few places that start or stop polling for good rather than around an exchange (the
// program's start and end, the link lost or opened, a window that holds polling while it is open);
// `tests/platform/polling_scopes.cmake` lists them.
inline void startPolling(SampleTimer &timer) { timer.setEnabled(true); }
inline void stopPolling(SampleTimer &timer) { timer.setEnabled(false); }

} // namespace kv
