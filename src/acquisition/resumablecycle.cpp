#include "acquisition/resumablecycle.h"

#include <utility>

namespace kv {

void ResumableCycle::begin(const Progress &p)
{
    m_progress = p;
    m_standing = false;
    m_resumed = false;
}

void ResumableCycle::takeUp()
{
    m_standing = false;
    m_resumed = true;
}

void ResumableCycle::stand(qint64 nowMs)
{
    m_standing = true;
    m_standingSinceMs = nowMs;
}

ResumableCycle::After ResumableCycle::afterStanding(int frame, bool boxBelow, int portChanges)
{
    if (!owns(frame))
        return After::Left;
    const bool noExchangeYet = std::exchange(m_resumed, false);
    // A box below returns its answer only once the cycle is off the stack: step back to it after
    // each exchange, so the answer takes effect within one exchange, not one cycle. Taken up just
    // now, the cycle first asks one command, or it would never get on.
    if (boxBelow && !noExchangeYet) {
        resumeWhenFree = true;
        return After::StepBack;
    }
    m_standing = false;
    return afterPause(frame, portChanges);
}

ResumableCycle::After ResumableCycle::afterPause(int frame, int portChanges)
{
    if (!owns(frame))
        return After::Left;
    if (portChanges != m_progress->portChanges) {
        drop();
        return After::Dropped;
    }
    return After::GoOn;
}

ResumableCycle::Progress ResumableCycle::finish()
{
    Progress p = std::move(*m_progress);
    drop();
    return p;
}

void ResumableCycle::drop()
{
    m_progress.reset();
    m_standing = false;
    m_resumed = false;
}

} // namespace kv
