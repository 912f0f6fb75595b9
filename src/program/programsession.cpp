#include "program/programsession.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "platform/sampletimer.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "link/services.h"

#include <QCoro/QCoroTimer>

namespace kv {

ProgramSession::ProgramSession(ProgramState &state, LinkControl link_, Services &services, CommandChannel &channel,
                               AuditLogger &audit_, ProgramHooks hooks_)
    : st(state), link(link_), sv(services), ch(channel), audit(audit_), hooks(std::move(hooks_))
{
}

QString ProgramSession::reply() const { return st.link.Reply; }

int ProgramSession::ask(const QString &prompt, int style, const QString &title, GoAhead goAhead)
{
    const Nested nest(*this);
    return goAhead == GoAhead::DestroysData ? MsgBoxDestructive(sv.dialogs, prompt, style, title)
                                            : MsgBox(sv.dialogs, prompt, style, title);
}

QString ProgramSession::askSaveName(const QString &caption, const QString &dir, const QString &filter)
{
    const Nested nest(*this);
    return sv.dialogs.saveFileName(caption, dir, filter);
}

QString ProgramSession::askOpenName(const QString &caption, const QString &dir, const QString &filter)
{
    const Nested nest(*this);
    return sv.dialogs.openFileName(caption, dir, filter);
}

QCoro::Task<> ProgramSession::pause(Door door, double seconds, bool endsOnClose)
{
    if (door == Door::Bridge) {
        const Nested nest(*this);
        sv.pump.waitUntil([this, endsOnClose] { return endsOnClose && closing(); }, seconds);
        co_return;
    }
    if (endsOnClose && closing())
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    if (endsOnClose) {
        std::erase_if(*m_closePauses, [](const QPointer<QTimer> &t) { return !t; });
        m_closePauses->push_back(&timer);
    }
    const int action = EventPump::ownCodesAction();
    timer.start(int(seconds * 1000.0 + 0.5));
    co_await qCoro(timer).waitForTimeout();
    // A person's action that owns the link goes on as its own code, not as an event of the loop.
    co_await EventPump::AwaitedAction::after(action);
}

void ProgramSession::endPausesOnClose()
{
    // From the event loop: the routine never goes on inside the close's own handling.
    for (const QPointer<QTimer> &t : *m_closePauses)
        if (t && t->isActive())
            t->start(0);
}

QCoro::Task<> ProgramSession::goOn(Door door, const EventPump::AwaitedAction *action)
{
    if (door == Door::Bridge)
        co_return;
    if (action)
        co_await action->goOn();
    else
        co_await EventPump::OwnTurn{};
}

QCoro::Task<Sent> ProgramSession::query(Door door, QString cmd)
{
    if (cmd.isEmpty()) {
        link.forgetReply();
        co_return Sent{};
    }
    if (!cmd.endsWith(QLatin1Char('\r')))
        cmd += QLatin1Char('\r');
    if (door == Door::Awaited) {
        const bool persons = EventPump::inPersonsOwnCode();
        const Sent sent = co_await ch.send(std::move(cmd));
        // A person's action goes on as its own code; the windows' own work in a turn of its own,
        // never inside another exchange's wait.
        if (!persons)
            co_await EventPump::OwnTurn{};
        co_return sent;
    }
    const Nested nest(*this);
    // Braces: the reply is read once the command has been answered.
    co_return Sent{ch.SendCommand(cmd), st.link.Reply, st.link.ReplyInFahrenheit};
}

UnitWrite ProgramSession::unitWrite() const
{
    return UnitWrite(ch, audit, sv.dialogs, st.link, QStringLiteral("Program"));
}

WriteOutcome ProgramSession::sendStep(const QString &command, const WriteCheck &check)
{
    return completedNow(step(Door::Bridge, command, check));
}

QCoro::Task<WriteOutcome> ProgramSession::step(Door door, QString command, WriteCheck check)
{
    if (!command.endsWith(QLatin1Char('\r')))
        command += QLatin1Char('\r');
    // Held in this frame: the session may be gone when the answer comes.
    UnitWrite write = unitWrite();
    if (door == Door::Awaited) {
        const bool persons = EventPump::inPersonsOwnCode();
        const WriteOutcome out = co_await write.send(door, command, check);
        if (!persons)
            co_await EventPump::OwnTurn{};
        co_return out;
    }
    const Nested nest(*this);
    co_return write.send(command, check);
}

void ProgramSession::setBusy(bool on)
{
    m_busy = on;
    m_view->setBusy(on);
}

void ProgramSession::progress(int i)
{
    const int last = std::max(1, model.SegmentCount - 1);
    m_view->setProgress(std::clamp(i * 100 / last, 0, 100));
}

void ProgramSession::setCaption(const QString &c)
{
    m_caption = c;
    m_view->captionChanged();
}

} // namespace kv
