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
