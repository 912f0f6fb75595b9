#include "app/pollingkeeper.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

#include <QEvent>
#include <QWidget>

namespace kv {

namespace {
const QString NoConnectionText =
    QStringLiteral("There is currently no connection to the Tavik.  Press F4 to reconnect.");
}

PollingKeeper::PollingKeeper(LinkControl link, Services &services, Hooks hooks, QObject *parent)
    : QObject(parent), m_control(link), m_link(link.state()), m_sv(services), m_hooks(std::move(hooks))
{
    hooks::report("PollingKeeper", m_hooks.missing());
    EventPump::onLinkFree(this, [this] { settle(); });
}

void PollingKeeper::watch(QWidget *w)
{
    if (!w)
        return;
    w->installEventFilter(this);
    connect(w, &QObject::destroyed, this, [this](QObject *o) { closed(o); });
    if (w->isVisible())
        opened(w);
}

void PollingKeeper::rebase() { m_stoppedBefore = m_link.CommStopped; }

bool PollingKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        opened(watched);
    else if (event->type() == QEvent::Hide)
        closed(watched);
    return false;
}

void PollingKeeper::opened(QObject *w)
{
    if (m_open.isEmpty() && !m_settling)
        m_stoppedBefore = m_link.CommStopped;
    m_open.insert(w);
}

void PollingKeeper::closed(QObject *w)
{
    if (!m_open.remove(w) || !m_open.isEmpty())
        return;
    // Checked once the window's own closing has run, from the event loop with the link free.
    m_settling = true;
    EventPump::queueOwnWork(this, [this] { settle(); });
}

void PollingKeeper::settle()
{
    if (!m_settling)
        return;
    if (!m_open.isEmpty() || m_sv.pump.shuttingDown()) {
        m_settling = false;
        return;
    }
    // Not inside an exchange or a cycle: the end of the one under way calls again. A window's
    // sequence still unwinding between its commands may meet a polling cycle, as it may whenever
    // the clock runs during its loading.
    if (m_hooks.cycleBusy() || EventPump::linkTaken())
        return;
    m_settling = false;
    if (!m_hooks.running())
        return;
    // Both are held only around an exchange, and none runs now.
    m_control.setLongOperation(false);
    if (m_link.CommStopped) {
        if (!m_stoppedBefore) {
            m_stoppedBefore = true;
            MsgBox(m_sv.dialogs, NoConnectionText, int(Msg::OkOnly) | Msg::Information,
                   QStringLiteral("No Connection"));
        }
        return;
    }
    startPolling(m_sv.timer1);
}

} // namespace kv
