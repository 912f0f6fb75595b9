// The write routine on a scripted channel: what counts as the unit's confirmation, what reaches
// the audit trail, and what the operator is told.
#include "answeredatonce.h"
#include "link/unitwrite.h"

#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/door.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "recordingaudit.h"
#include "waits.h"

#include <QTimer>
#include <coroutine>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Answers every command with `reply` (or not at all), as the command routine leaves it.
class ScriptedChannel : public CommandChannel {
public:
    void betweenCycles() override {} // no polling cycle runs here
    QCoro::Task<Sent> send(QString cmd) override
    {
        return answersInsideAWait ? answeredInsideAWait(std::move(cmd)) : answeredAtOnce(*this, m_link, std::move(cmd));
    }
    explicit ScriptedChannel(LinkState &link) : m_link(link) {}
    bool SendCommand(QString &cmd, CallSite = CallSite::current()) override
    {
        sent << cmd;
        if (m_link.ReadOnlyMode && cmd.contains(QLatin1Char('=')))
            return false;
        m_link.Reply = answered ? reply : QString();
        return answered;
    }
    bool answered = true;
    QString reply;
    QStringList sent;
    // Awaited, the answer comes later, from an event delivered while another exchange holds the
    // link, as the owner's reply does when a window's exchange waits below it.
    bool answersInsideAWait = false;

private:
    struct InsideAnotherExchange {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) const
        {
            QTimer::singleShot(0, [waiter] {
                const EventPump::TakeLink held;
                waiter.resume();
            });
        }
        void await_resume() const noexcept {}
    };
    QCoro::Task<Sent> answeredInsideAWait(QString cmd)
    {
        co_await InsideAnotherExchange{};
        const bool ok = SendCommand(cmd);
        co_return Sent{ok, m_link.Reply, false};
    }

    LinkState &m_link;
};

// The write through `door`, to its end; nothing when the awaited one never ended.
std::optional<WriteOutcome> writeThrough(UnitWrite &w, Door door, const QString &command, const QString &entry,
                                         const WriteCheck &check)
{
    if (door == Door::Bridge)
        return w.write(command, entry, check);
    auto out = std::make_shared<std::optional<WriteOutcome>>();
    [](UnitWrite &w, Door door, const QString &command, const QString &entry, const WriteCheck &check,
       std::shared_ptr<std::optional<WriteOutcome>> out) -> QCoro::Task<> {
        *out = co_await w.write(door, command, entry, check);
    }(w, door, command, entry, check, out);
    if (!waitFor([&] { return out->has_value(); }))
        return std::nullopt;
    return *out;
}

} // namespace

TEST(UnitWrite, AuditedOnlyWhenTheUnitConfirmed)
{
    struct Case {
        const char *name;
        bool answered;
        QString reply;
        bool readOnly;
        WriteCheck check;
        WriteOutcome outcome;
        int messages;
    };
    const Case cases[] = {
        {"acknowledged", true, QString(), false, WriteCheck::answered(), WriteOutcome::Confirmed, 0},
        {"unanswered", false, QString(), false, WriteCheck::answered(), WriteOutcome::NotConfirmed, 1},
        {"read-only mode says so itself", true, QString(), true, WriteCheck::answered(), WriteOutcome::ReadOnly, 0},
        {"memory holds the value", true, QStringLiteral("00c8"), false, WriteCheck::echo(QStringLiteral("00C8")),
         WriteOutcome::Confirmed, 0},
        {"memory kept the old value", true, QStringLiteral("0000"), false, WriteCheck::echo(QStringLiteral("00C8")),
         WriteOutcome::NotConfirmed, 1},
        {"reply judged", true, QStringLiteral("ON"), false,
         WriteCheck::reply([](const QString &r) { return r == QLatin1String("OFF"); }), WriteOutcome::NotConfirmed, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinkState link;
        link.ReadOnlyMode = c.readOnly;
        ScriptedChannel channel(link);
        channel.answered = c.answered;
        channel.reply = c.reply;
        RecordingAudit audit;
        ScriptedDialogs dialogs;
        UnitWrite w(channel, audit, dialogs, link);
        EXPECT_EQ(w.write(QStringLiteral("=MM B60A 00C8\r"), QStringLiteral("changed"), c.check), c.outcome);
        EXPECT_EQ(audit.entries, c.outcome == WriteOutcome::Confirmed ? QStringList{"changed"} : QStringList{});
        EXPECT_EQ(dialogs.countMessages(WriteNotConfirmedNotice), c.messages);
        EXPECT_EQ(w.reply(), c.answered && !c.readOnly ? c.reply : QString());
    }
}

TEST(UnitWrite, NothingGoesOutAfterAnIncompleteRead)
{
    LinkState link;
    ScriptedChannel channel(link);
    RecordingAudit audit;
    ScriptedDialogs dialogs;
    UnitWrite w(channel, audit, dialogs, link);
    EXPECT_EQ(w.readIncomplete(), WriteOutcome::ReadIncomplete);
    EXPECT_EQ(w.finish(WriteOutcome::ReadIncomplete, QStringLiteral("changed")), WriteOutcome::ReadIncomplete);
    EXPECT_TRUE(channel.sent.isEmpty());
    EXPECT_TRUE(audit.entries.isEmpty());
    EXPECT_EQ(dialogs.countMessages(ReadIncompleteNotice), 2);
    // An empty command (a value with no command form) is never sent, and says so.
    EXPECT_EQ(w.send(QString()), WriteOutcome::Unsendable);
    EXPECT_TRUE(channel.sent.isEmpty());
}

// A write the link refuses before anything goes out is told as such: not as the unit's silence.
TEST(UnitWrite, ARefusalBeforeSendingIsNotToldAsUnconfirmed)
{
    struct Case {
        const char *name;
        bool commStopped, linkLost, memoryWrite;
    };
    const Case cases[] = {
        {"polling stopped, command", true, false, false},
        {"link lost, command", false, true, false},
        {"polling stopped, memory write", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinkState link;
        link.CommStopped = c.commStopped;
        link.LinkLost = c.linkLost;
        ScriptedChannel channel(link);
        channel.answered = false; // the command routine refuses without sending
        RecordingAudit audit;
        ScriptedDialogs dialogs;
        UnitWrite w(channel, audit, dialogs, link);
        const WriteOutcome out = c.memoryWrite ? w.finish(w.judge(false), QStringLiteral("changed"))
                                               : w.write(QStringLiteral("=AS 25.0\r"), QStringLiteral("changed"));
        EXPECT_EQ(out, WriteOutcome::NotSent);
        EXPECT_EQ(dialogs.countMessages(WriteNotConfirmedNotice), 0);
        EXPECT_EQ(dialogs.countMessages(NotSentNotice), 1);
        EXPECT_TRUE(audit.entries.isEmpty());
    }
}

// A write through either door gives the same outcome, reaches the audit trail only when confirmed
// and tells the operator the same; awaited, its answer may come while another exchange holds the
// link, and its box waits until no exchange does.
TEST(UnitWrite, BothDoorsGiveTheSameOutcomes)
{
    struct Case {
        const char *name;
        bool answered;
        QString reply;
        bool readOnly, commStopped;
        WriteCheck check;
        WriteOutcome outcome;
        const QString *notice; // the one box the operator sees, if any
    };
    const Case cases[] = {
        {"confirmed", true, QString(), false, false, WriteCheck::answered(), WriteOutcome::Confirmed, nullptr},
        {"unanswered", false, QString(), false, false, WriteCheck::answered(), WriteOutcome::NotConfirmed,
         &WriteNotConfirmedNotice},
        {"answered with another value", true, QStringLiteral("0000"), false, false,
         WriteCheck::echo(QStringLiteral("00C8")), WriteOutcome::NotConfirmed, &WriteNotConfirmedNotice},
        {"read-only mode says so itself", true, QString(), true, false, WriteCheck::answered(), WriteOutcome::ReadOnly,
         nullptr},
        {"polling stopped", false, QString(), false, true, WriteCheck::answered(), WriteOutcome::NotSent,
         &NotSentNotice},
    };
    for (const Case &c : cases)
        for (const Door door : {Door::Bridge, Door::Awaited})
            for (const bool insideAWait : {false, true}) {
                if (door == Door::Bridge && insideAWait)
                    continue; // the bridge's answer is in before the call returns
                SCOPED_TRACE(std::string(c.name) + (door == Door::Bridge ? ", bridge" : ", awaited")
                             + (insideAWait ? ", answered inside another exchange's wait" : ""));
                LinkState link;
                link.ReadOnlyMode = c.readOnly;
                link.CommStopped = c.commStopped;
                ScriptedChannel channel(link);
                channel.answered = c.answered;
                channel.reply = c.reply;
                channel.answersInsideAWait = insideAWait;
                RecordingAudit audit;
                ScriptedDialogs dialogs;
                int boxesOverATakenLink = 0;
                dialogs.standingAnswer = [&](const MessageBoxRequest &) -> std::optional<int> {
                    boxesOverATakenLink += EventPump::linkTaken() ? 1 : 0;
                    return std::nullopt;
                };
                UnitWrite w(channel, audit, dialogs, link);
                const std::optional<WriteOutcome> out =
                    writeThrough(w, door, QStringLiteral("=MM B60A 00C8\r"), QStringLiteral("changed"), c.check);
                ASSERT_TRUE(out) << "the awaited write never ended";
                EXPECT_EQ(*out, c.outcome);
                EXPECT_EQ(channel.sent.size(), 1);
                EXPECT_EQ(audit.entries, c.outcome == WriteOutcome::Confirmed ? QStringList{"changed"} : QStringList{});
                EXPECT_EQ(int(dialogs.messages().size()), c.notice ? 1 : 0);
                if (c.notice) {
                    EXPECT_EQ(dialogs.countMessages(*c.notice), 1);
                }
                EXPECT_EQ(boxesOverATakenLink, 0);
                EXPECT_EQ(w.reply(), c.answered && !c.readOnly ? c.reply : QString());
            }
}
