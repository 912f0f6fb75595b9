#pragma once
// Ends a login session left idle for the chosen session time: the operator's own input (a key,
// a mouse button, the wheel) anywhere in the program renews it; a check every second logs the
// user out once it has passed.
#include "link/usersession.h"

#include <QObject>
#include <functional>

class QTimer;

namespace kv {

class Clock;

class SessionWatch : public QObject {
public:
    // `loggedIn`: somebody works in the main window now. `expire`: ends that session.
    SessionWatch(UserSession user, Clock &clock, std::function<bool()> loggedIn, std::function<void()> expire,
                 QObject *parent = nullptr);

    // Ends the session when its time is chosen, it is active and it has passed.
    void check();
    void start(int intervalMs = 1000);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserSession m_session;
    const UserState &m_user;
    Clock &m_clock;
    std::function<bool()> m_loggedIn;
    std::function<void()> m_expire;
    QTimer *m_timer = nullptr;
    bool m_expiring = false;
};

inline const QString SessionExpiredEntry = QStringLiteral("Session expired.");

} // namespace kv
