#include "link/unitwrite.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"

#include <QRegularExpression>

namespace kv {

UnitWrite::UnitWrite(CommandChannel &channel, AuditLogger &audit, Dialogs &dialogs, const LinkState &link,
                     QString title)
    : m_channel(channel), m_audit(audit), m_dialogs(dialogs), m_link(link), m_title(std::move(title)),
      m_linkClosed(LinkRefusesToSend(link))
{
}

bool LinkRefusesToSend(const LinkState &link) { return link.CommStopped || link.LinkLost; }

WriteOutcome UnconfirmedOutcome(const LinkState &link, bool linkClosedBefore)
{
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
        static const QRegularExpression wholeWords(QStringLiteral("^(?:[0-9A-Fa-f]{2})+$"));
        const QString hex = readHex();
        if (!wholeWords.match(hex).hasMatch())
            return std::nullopt;
        return format(hex);
    });
}

WriteOutcome UnitWrite::send(const QString &command, const WriteCheck &check, CallSite where)
{
    m_reply.clear();
    if (command.isEmpty())
        return WriteOutcome::Unsendable;
    QString c = command;
    const bool closed = LinkRefusesToSend(m_link);
    const bool answered = m_channel.SendCommand(c, where);
    m_reply = m_link.Reply.trimmed();
    if (!answered)
        return UnconfirmedOutcome(m_link, closed);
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
    if (m_link.ReadOnlyMode)
        return WriteOutcome::ReadOnly;
    return m_linkClosed ? WriteOutcome::NotSent : WriteOutcome::NotConfirmed;
}

WriteOutcome UnitWrite::write(const QString &command, const QString &auditEntry, const WriteCheck &check,
                             CallSite where)
{
    return finish(send(command, check, where), auditEntry);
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
    // A read refused by a busy or closed link was never asked: the unit is not to blame.
    tell(m_link.CommandBusy                                ? WriteOutcome::LinkBusy
         : m_linkClosed || LinkRefusesToSend(m_link) ? WriteOutcome::NotSent
                                                           : WriteOutcome::ReadIncomplete);
    return WriteOutcome::ReadIncomplete;
}

void UnitWrite::tell(WriteOutcome outcome) { TellWriteOutcome(m_dialogs, outcome, m_title); }

} // namespace kv
