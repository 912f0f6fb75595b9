// The write routine on a scripted channel: what counts as the unit's confirmation, what reaches
// the audit trail, and what the operator is told.
#include "answeredatonce.h"
#include "link/unitwrite.h"

#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "recordingaudit.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Answers every command with `reply` (or not at all), as the command routine leaves it.
class ScriptedChannel : public CommandChannel {
public:
    void betweenCycles() override {} // no polling cycle runs here
    QCoro::Task<Sent> send(QString cmd) override { return answeredAtOnce(*this, m_link, std::move(cmd)); }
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

private:
    LinkState &m_link;
};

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
