/*
 * Runs the polling clock on a Qt timer and works out when holds stop it. Scopes record their
 * holds, and an open box lifts those below it through a count. liftHolds and restoreHolds change
 * that count and switch the clock, so they must be called in pairs.
 */
#include "platform/sampletimer.h"

#include "platform/eventpump.h"

#include <algorithm>

namespace kv {

QtSampleTimer::QtSampleTimer(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
}

void QtSampleTimer::setEnabled(bool on)
{
    // Starting a running QTimer begins its interval anew, so repeated enabling could keep putting
    // the tick off.
    if (on == m_timer.isActive())
        return;
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

} // namespace kv

namespace kv {

void SampleTimer::leaveHold(const void *scope)
{
    for (auto it = m_holds.begin(); it != m_holds.end(); ++it) {
        if (it->scope == scope) {
            m_holds.erase(it);
            return;
        }
    }
}

bool SampleTimer::lifted(const Hold &h) const
{
    // Taken by no action's code (start-up's own steps), or by one still waiting below the box.
    return m_lifted > 0 && (h.takenBy == 0 || EventPump::onStack(h.takenBy));
}

bool SampleTimer::heldOff() const
{
    return m_owned > 0 || std::any_of(m_holds.begin(), m_holds.end(), [this](const Hold &h) { return !lifted(h); });
}

bool SampleTimer::heldOffAgainst(int own) const
{
    return std::any_of(m_holds.begin(), m_holds.end(),
                       [this, own](const Hold &h) { return h.takenBy != own && !lifted(h); });
}

void SampleTimer::liftHolds()
{
    ++m_lifted;
    if (!m_holds.empty() && m_holds.front().wasOn && !heldOff())
        setEnabled(true);
}

void SampleTimer::restoreHolds()
{
    // With two boxes open the count goes from 2 to 1 and polling runs on; the last one stops it if
    // a hold remains.
    if (m_lifted > 0 && --m_lifted == 0 && !m_holds.empty())
        setEnabled(false);
}

} // namespace kv
