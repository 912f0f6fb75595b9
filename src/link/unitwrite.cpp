#include "link/unitwrite.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"

namespace kv {

UnitWrite::UnitWrite(CommandChannel &channel, AuditLogger &audit, Dialogs &dialogs, const LinkState &link,
                     QString title)
    : m_channel(channel), m_audit(audit), m_dialogs(dialogs), m_link(link), m_title(std::move(title))
{
}

WriteOutcome UnitWrite::send(const QString &command, const WriteCheck &check)
{
    m_reply.clear();
    if (command.isEmpty())
        return WriteOutcome::NotConfirmed;
    QString c = command;
    const bool answered = m_channel.SendCommand(c);
    m_reply = m_link.Reply.trimmed();
    // A refusal leaves the flag of the exchange that holds the link standing.
    if (!answered)
        return m_link.CommandBusy && !m_link.ReadOnlyMode ? WriteOutcome::LinkBusy : judge(false);
    switch (check.kind) {
    case WriteCheck::Answered:
        return WriteOutcome::Confirmed;
    case WriteCheck::Echo:
        return judge(m_reply.compare(check.expected.trimmed(), Qt::CaseInsensitive) == 0);
    case WriteCheck::Reply:
        return judge(check.accept && check.accept(m_reply));
    }
    return WriteOutcome::NotConfirmed;
}

WriteOutcome UnitWrite::judge(bool confirmed) const
{
    if (confirmed)
        return WriteOutcome::Confirmed;
    return m_link.ReadOnlyMode ? WriteOutcome::ReadOnly : WriteOutcome::NotConfirmed;
}

WriteOutcome UnitWrite::write(const QString &command, const QString &auditEntry, const WriteCheck &check)
{
    return finish(send(command, check), auditEntry);
}

WriteOutcome UnitWrite::finish(WriteOutcome outcome, const QString &auditEntry)
{
    if (outcome == WriteOutcome::Confirmed) {
        if (!auditEntry.isEmpty())
            m_audit.AuditLog(auditEntry);
    } else {
        tell(outcome);
    }
    return outcome;
}

WriteOutcome UnitWrite::readIncomplete()
{
    // A read refused by a busy link was never asked: the unit is not to blame.
    tell(m_link.CommandBusy ? WriteOutcome::LinkBusy : WriteOutcome::ReadIncomplete);
    return WriteOutcome::ReadIncomplete;
}

void UnitWrite::tell(WriteOutcome outcome)
{
    if (outcome == WriteOutcome::Confirmed || outcome == WriteOutcome::ReadOnly)
        return;
    MsgBox(m_dialogs,
           outcome == WriteOutcome::ReadIncomplete ? ReadIncompleteNotice
           : outcome == WriteOutcome::LinkBusy     ? LinkBusyNotice
                                                   : WriteNotConfirmedNotice,
           Msg::Exclamation, m_title);
}

} // namespace kv
