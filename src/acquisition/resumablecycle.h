#pragma once
// A polling cycle that stands at its step boundaries with the link free. What runs there (an
// operator's action, a box left standing) may take a while; the cycle is then finished from
// another frame (the next tick, the link coming free, the box's own loop), and the frame that
// stood at the boundary leaves. Another unit chosen meanwhile drops what is left of it whole.
// Knows nothing of what the steps ask: the loop does.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace kv {

class ResumableCycle {
public:
    enum class Step { Poll, Status, SetPoints, Rest };
    // Where the cycle is and what it has gathered.
    struct Progress {
        int portChanges = 0; // the unit it polls
        qint64 startMs = 0;
        bool linkLostAtStart = false;
        int dataStops = 0;       // the link's stretches of data not taken when it began
        double noDataSince = 0;  // when the stretch it began in stopped data, 0 in none
        Step step = Step::Poll;
        int last = 0; // PVCount, taken once
        int next = 0; // the next poll slot, or the next set-point query
        int staleRetries = 0;
        int spikeRetries = 0; // shared by every slot of the cycle
        QString statusText;   // "" unless this cycle read the status word
        QString alarmText;
        bool statusSkipped = false;
    };
    // What became of the cycle once the work at its boundary returned.
    enum class After {
        GoOn,     // this frame asks the next command
        StepBack, // a box waits below: this frame returns to it, the loop goes on later
        Left,     // another frame finished the cycle meanwhile
        Dropped,  // another unit now: nothing more of it is asked
    };

    bool active() const { return m_progress.has_value(); }
    bool standing() const { return m_progress && m_standing; }
    bool standingFor(qint64 nowMs, qint64 ms) const { return standing() && nowMs - m_standingSinceMs >= ms; }
    Progress &progress() { return *m_progress; }

    void begin(const Progress &p);
    // The calling frame goes on with the cycle; a frame that stood with it before no longer does.
    int enter() { return m_owner = ++m_frames; }
    bool owns(int frame) const { return m_progress && m_owner == frame; }
    // Taken up from its boundary by a frame that did not stand there.
    void takeUp();

    void stand(qint64 nowMs);
    // After the work at the boundary: `boxBelow` when a box waits for the operator under it.
    After afterStanding(int frame, bool boxBelow, int portChanges);
    // After a pause before a slot is asked again.
    After afterPause(int frame, int portChanges);

    // Over: what it gathered, for the end of the cycle.
    Progress finish();
    void drop();

    // Who finishes a standing cycle: a tick that found the link taken, or the loop it stepped
    // back from once the link comes free.
    bool tickMissed = false;
    bool resumeWhenFree = false;

private:
    std::optional<Progress> m_progress;
    int m_owner = 0;
    int m_frames = 0;
    bool m_standing = false;
    qint64 m_standingSinceMs = 0;
    bool m_resumed = false; // taken up again, and no exchange since
};

} // namespace kv
