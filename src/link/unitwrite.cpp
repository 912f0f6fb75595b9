/*
 * Sends a command to the unit, judges the reply and ends in either an audit entry or a message to
 * the operator. write() joins send() and finish(); a sequence calls send() for each step and
 * finish() once at the end. The overloads without a door run the same coroutines through
 * Door::Bridge. The link state and actor held since construction are used by later calls, so one
 * object stands for one operation.
 */
#include "link/unitwrite.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/door.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "platform/eventpump.h"

#include <QRegularExpression>

namespace kv {

// The link state and the actor are taken here, not when a reply comes, so the object must be made
// when the operation begins. If the link is lost later, m_linkClosed stays false and judge() gives
// NotConfirmed rather than NotSent, because a command may already have gone out.
UnitWrite::UnitWrite(CommandChannel &channel, AuditLogger &audit, Dialogs &dialogs, const LinkState &link,
                     QString title)
    : m_channel(channel), m_audit(audit), m_dialogs(dialogs), m_link(link), m_title(std::move(title)),
      m_linkClosed(LinkRefusesToSend(link)), m_actor(audit.actor())
{
}

WriteSession WriteSession::of(const ProgramState &state)
{
    return {state.link.CommPort, state.unit.UnitSN, state.user.CurrentUser, state.user.UserLevel};
}

bool LinkRefusesToSend(const LinkState &link) { return link.CommStopped || link.LinkLost; }

WriteOutcome UnconfirmedOutcome(const LinkState &link, bool linkClosedBefore)
{
    // The order decides which reason wins: read-only mode comes before a busy link, and a busy
    // link before a closed one.
    if (link.ReadOnlyMode)
        return WriteOutcome::ReadOnly;
    // A refusal leaves the flag of the exchange that holds the link standing.
    if (link.CommandBusy)
        return WriteOutcome::LinkBusy;
    return linkClosedBefore ? WriteOutcome::NotSent : WriteOutcome::NotConfirmed;
}

void TellWriteOutcome(Dialogs &dialogs, WriteOutcome outcome, const QString &title)
{
    QString text;
    // An outcome added to the enum needs its own case here; without one the box would open with
    // empty text.
    switch (outcome) {
    case WriteOutcome::Confirmed:
    case WriteOutcome::ReadOnly:
        return;
    case WriteOutcome::NotConfirmed: text = WriteNotConfirmedNotice; break;
    case WriteOutcome::LinkBusy: text = LinkBusyNotice; break;
    case WriteOutcome::ReadIncomplete: text = ReadIncompleteNotice; break;
    case WriteOutcome::NotSent: text = NotSentNotice; break;
    case WriteOutcome::NoBoard: text = NoBoardNotice; break;
    case WriteOutcome::Unsendable: text = UnsendableNotice; break;
    }
    MsgBox(dialogs, text, Msg::Exclamation, title);
}

void ShowUnitValueAgain(QString &shown, const std::function<std::optional<QString>()> &read)
{
    if (const std::optional<QString> value = read())
        shown = *value;
}

void ShowUnitValueAgain(QString &shown, const std::function<QString()> &readHex,
                        const std::function<QString(const QString &)> &format)
{
    ShowUnitValueAgain(shown, [&]() -> std::optional<QString> {
        // Only whole pairs of hex digits are passed to format: "0A1F" is formatted, while "0A1" or
        // an empty answer gives nothing and leaves the shown text as it was.
        static const QRegularExpression wholeWords(QStringLiteral("^(?:[0-9A-Fa-f]{2})+$"));
        const QString hex = readHex();
        if (!wholeWords.match(hex).hasMatch())
            return std::nullopt;
        return format(hex);
    });
}

WriteOutcome UnitWrite::send(const QString &command, const WriteCheck &check, CallSite where)
{
    return completedNow(send(Door::Bridge, command, check, where));
}

QCoro::Task<WriteOutcome> UnitWrite::send(Door door, const QString &command, const WriteCheck &check, CallSite where)
{
    // Cleared before the first return, so after an unsendable command reply() does not still hold
    // the previous step's answer.
    m_reply.clear();
    if (command.isEmpty())
        co_return WriteOutcome::Unsendable;
    // Sampled before the wait, since the link may close during the exchange, and a closure then
    // does not show that the command was never sent.
    const bool closed = LinkRefusesToSend(m_link);
    const Sent sent = co_await through(m_channel, m_link, door, command, where);
    m_reply = sent.value.trimmed();
    if (!sent.answered) {
        // The owner refuses no exchange as busy: the flag standing now is another exchange's.
        if (door == Door::Awaited && !m_link.ReadOnlyMode)
            co_return closed ? WriteOutcome::NotSent : WriteOutcome::NotConfirmed;
        co_return UnconfirmedOutcome(m_link, closed);
    }
    switch (check.kind) {
    case WriteCheck::Answered:
        co_return WriteOutcome::Confirmed;
    case WriteCheck::Echo:
        // Both sides are trimmed and case is ignored, so an expected "0a" is confirmed by a reply
        // of "0A ".
        co_return judge(m_reply.compare(check.expected.trimmed(), Qt::CaseInsensitive) == 0);
    case WriteCheck::Reply:
        // A Reply check without a function counts as unconfirmed; calling an empty std::function
        // would throw.
        co_return judge(check.accept && check.accept(m_reply));
    }
    co_return WriteOutcome::NotConfirmed;
}

WriteOutcome UnitWrite::judge(bool confirmed) const
{
    if (confirmed)
        return WriteOutcome::Confirmed;
    if (m_link.ReadOnlyMode)
        return WriteOutcome::ReadOnly;
    return m_linkClosed ? WriteOutcome::NotSent : WriteOutcome::NotConfirmed;
}

WriteOutcome UnitWrite::write(const QString &command, const QString &auditEntry, const WriteCheck &check,
                             CallSite where)
{
    return completedNow(write(Door::Bridge, command, auditEntry, check, where));
}

QCoro::Task<WriteOutcome> UnitWrite::write(Door door, const QString &command, const QString &auditEntry,
                                           const WriteCheck &check, CallSite where)
{
    const WriteOutcome outcome = co_await send(door, command, check, where);
    // A confirmed change is recorded at once, under the person who made it, before anything they
    // gave after it runs. A box waits for a turn of the windows' own work: the owner's answer may
    // come inside another exchange's wait.
    if (door == Door::Awaited && outcome != WriteOutcome::Confirmed)
        co_await EventPump::OwnTurn{};
    co_return finish(outcome, auditEntry);
}

WriteOutcome UnitWrite::finish(WriteOutcome outcome, const QString &auditEntry)
{
    if (outcome == WriteOutcome::Confirmed) {
        // An empty entry records nothing, yet the outcome stays Confirmed.
        if (!auditEntry.isEmpty()) {
            if (m_actor)
                m_audit.AuditLogBy(auditEntry, *m_actor);
            else
                m_audit.AuditLog(auditEntry);
        }
    } else {
        tell(outcome);
    }
    return outcome;
}

WriteOutcome UnitWrite::readIncomplete()
{
    // A read refused by a busy or closed link was never asked: the unit is not to blame.
    tell(m_link.CommandBusy                                ? WriteOutcome::LinkBusy
         : m_linkClosed || LinkRefusesToSend(m_link) ? WriteOutcome::NotSent
                                                           : WriteOutcome::ReadIncomplete);
    // The caller gets ReadIncomplete even when the message named a busy or closed link, so it
    // cannot tell these cases apart from the result.
    return WriteOutcome::ReadIncomplete;
}

void UnitWrite::tell(WriteOutcome outcome) { TellWriteOutcome(m_dialogs, outcome, m_title); }

} // namespace kv
