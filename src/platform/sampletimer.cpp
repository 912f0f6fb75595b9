#include "platform/sampletimer.h"

namespace kv {

QtSampleTimer::QtSampleTimer(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
}

void QtSampleTimer::setEnabled(bool on)
{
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

void SampleTimer::liftHolds()
{
    if (m_lifted++ == 0 && !m_holds.empty() && m_holds.front().wasOn)
        setEnabled(true);
}

void SampleTimer::restoreHolds()
{
    if (m_lifted > 0 && --m_lifted == 0 && !m_holds.empty())
        setEnabled(false);
}

} // namespace kv
