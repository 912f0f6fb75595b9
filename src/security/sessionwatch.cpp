/*
 * Input events and a timer meet in one shared expiry time. The event filter pushes it forward,
 * while each timed check compares it with the clock and calls the expire callback once it has
 * passed.
 */
#include "security/sessionwatch.h"

#include "platform/clock.h"

#include <QEvent>
#include <QTimer>

namespace kv {

// m_user must come from the member m_session, not from the parameter, which is gone when the
// constructor returns.
SessionWatch::SessionWatch(UserSession user, Clock &clock, std::function<bool()> loggedIn,
                           std::function<void()> expire, QObject *parent)
    : QObject(parent), m_session(user), m_user(m_session.state()), m_clock(clock), m_loggedIn(std::move(loggedIn)), m_expire(std::move(expire))
{
}

void SessionWatch::start(int intervalMs)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &SessionWatch::check);
    }
    m_timer->start(intervalMs);
}

void SessionWatch::check()
{
    // The log-out shows a box with its own event loop: a check from inside it waits its turn.
    if (m_expiring || m_user.SessionTime <= 0 || !(m_loggedIn && m_loggedIn()))
        return;
    // A check at exactly SessionExpires still keeps the session.
    if (m_clock.now() <= m_user.SessionExpires)
        return;
    m_expiring = true;
    if (m_expire)
        m_expire();
    m_expiring = false;
}

bool SessionWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        if (m_user.SessionTime > 0 && !m_expiring)
            m_session.extendSession(m_clock.now());
        break;
    default:
        break;
    }
    // The filter only observes, so events still reach their widget.
    return QObject::eventFilter(watched, event);
}

} // namespace kv
