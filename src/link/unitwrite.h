#pragma once
// The one way a window changes a setting of the unit: the write goes out only after the reads it
// depends on were complete, counts as made only when the unit confirmed it, and only then reaches
// the audit trail. Otherwise the operator is told once and the window shows the unit's value.
#include <QString>
#include "link/callsite.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace kv {

class AuditLogger;
class CommandChannel;
class Dialogs;
struct LinkState;
struct ProgramState;
enum class Door;

inline const QString WriteNotConfirmedNotice =
    QStringLiteral("The Tavik did not confirm the change. Nothing was recorded; the unit's value is shown.");
inline const QString ReadIncompleteNotice =
    QStringLiteral("The Tavik did not answer a read the change depends on. Nothing was written.");
inline const QString LinkBusyNotice =
    QStringLiteral("The link to the Tavik was busy with another exchange. Nothing was changed; please try again.");
inline const QString NotSentNotice =
    QStringLiteral("Nothing was sent: the link to the Tavik is stopped or lost. Nothing was changed.");
inline const QString NoBoardNotice = QStringLiteral("Nothing was sent: this unit has no ORX board.");
inline const QString UnsendableNotice =
    QStringLiteral("The value cannot be written: it is not one the unit can hold. Nothing was sent.");

enum class [[nodiscard]] WriteOutcome {
    Confirmed,
    ReadOnly,      // refused by read-only mode (the command routine has said so)
    NotConfirmed,  // unanswered, or answered with another value
    LinkBusy,       // refused while another exchange held the link: never reached the unit
    ReadIncomplete, // a read it depends on failed: nothing was sent
    NotSent,        // the link was stopped or lost: the command routine sent nothing
    NoBoard,        // a board word of a unit without a board: nothing was sent
    Unsendable      // no command the unit could take: nothing was sent
};

// Whether the command routine refuses a command before it goes out: polling stopped (the link
// closed) or the link lost. A write refused so never reached the unit.
bool LinkRefusesToSend(const LinkState &link);
// What a write that was not confirmed amounts to: `linkClosedBefore` says whether the link could
// carry it when it was made.
WriteOutcome UnconfirmedOutcome(const LinkState &link, bool linkClosedBefore);
// The one message for an outcome that is no confirmation; none for read-only mode, whose refusal
// the command routine has told itself.
void TellWriteOutcome(Dialogs &dialogs, WriteOutcome outcome, const QString &title);

// After a write the unit did not confirm, a box shows the unit's value, read again: the write may
// have landed though its answer came back garbled. `read` asks the unit and gives the value as the
// box shows it, or nothing when no whole answer came; then the box keeps `shown`.
void ShowUnitValueAgain(QString &shown, const std::function<std::optional<QString>()> &read);
// The same for a value held in memory words: `readHex` gives their hex, `format` the box's text.
void ShowUnitValueAgain(QString &shown, const std::function<QString()> &readHex,
                        const std::function<QString(const QString &)> &format);

// The unit and the person a write was given for: a write that ends after either changed touches
// nothing that now belongs to another.
struct WriteSession {
    QString port, unit, user;
    int level = 0;
    static WriteSession of(const ProgramState &state);
    bool operator==(const WriteSession &) const = default;
};

// How the unit shows that it took a write.
struct WriteCheck {
    enum Kind { Answered, Echo, Reply };
    Kind kind = Answered;
    QString expected;                            // Echo: the reply, compared without case
    std::function<bool(const QString &)> accept; // Reply: judges the reply text

    static WriteCheck answered() { return {}; }
    static WriteCheck echo(const QString &value) { return {Echo, value, {}}; }
    static WriteCheck reply(std::function<bool(const QString &)> f) { return {Reply, {}, std::move(f)}; }
};

class UnitWrite {
public:
    UnitWrite(CommandChannel &channel, AuditLogger &audit, Dialogs &dialogs, const LinkState &link,
              QString title = QStringLiteral("Tavik"));

    // One step of a sequence: sent and checked, nothing recorded and nothing said.
    WriteOutcome send(const QString &command, const WriteCheck &check = WriteCheck::answered(),
                      CallSite where = CallSite::current());
    // One setting: sent; recorded when confirmed, otherwise the operator is told.
    WriteOutcome write(const QString &command, const QString &auditEntry,
                       const WriteCheck &check = WriteCheck::answered(),
                       CallSite where = CallSite::current());
    // The same through the door given. The arguments are the caller's and must outlive the
    // outcome; so must this object. Awaited, what is told waits for a turn of the windows' own
    // work: the owner's reply may come inside another exchange's wait, where no box may stand.
    QCoro::Task<WriteOutcome> send(Door door, const QString &command, const WriteCheck &check,
                                   CallSite where = CallSite::current());
    QCoro::Task<WriteOutcome> write(Door door, const QString &command, const QString &auditEntry,
                                    const WriteCheck &check, CallSite where = CallSite::current());
    // A step done elsewhere (a memory write with its own passes) judged like send().
    WriteOutcome judge(bool confirmed) const;
    // The end of a sequence whose steps were all confirmed, or the first outcome that was not.
    WriteOutcome finish(WriteOutcome outcome, const QString &auditEntry);
    // A read the write depends on came back incomplete: nothing goes out, the operator is told.
    WriteOutcome readIncomplete();
    // The message for an outcome that is no confirmation (read-only mode has its own).
    void tell(WriteOutcome outcome);

    // Who made the change, when it was given before this write was made (nothing: nobody).
    void recordUnder(std::optional<QString> actor) { m_actor = std::move(actor); }

    // The unit's reply to the last step sent.
    const QString &reply() const { return m_reply; }

private:
    CommandChannel &m_channel;
    AuditLogger &m_audit;
    Dialogs &m_dialogs;
    const LinkState &m_link;
    QString m_title;
    QString m_reply;
    // The link refused to send when the operation began: nothing it did reached the unit.
    bool m_linkClosed;
    // Who made the change: recorded under them when its answer comes, whoever is logged in then.
    std::optional<QString> m_actor;
};

} // namespace kv
