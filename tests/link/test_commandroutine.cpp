// The command routine: refusals, repeats, lost and restored link, formulas, computed commands,
// Fahrenheit, the trace and the stopped state.
#include "tripwire.h"
#include "stateaccess.h"
#include "linkrig.h"
#include "waits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

// In-memory sample history for the computed commands. Only slot 0 has samples; the tests fill
// points directly and must keep them in time order, because firstLiveTime() takes the front
// element as the oldest.
class Samples : public LiveSampleSource {
public:
    struct Point {
        // In days, on the same scale as rig.clock.now(); the tests build it by subtracting
        // multiples of kSecond.
        double time;
        double value;
    };
    std::vector<Point> points; // slot 0, oldest first
    int liveCount(int var) const override { return var == 0 ? static_cast<int>(points.size()) : 0; }
    // Indices run from 1 to liveCount(), hence the - 1. An index of 0 would wrap to a huge size_t,
    // and at() would throw instead of reading outside the vector.
    double liveValue(int, int index) const override { return points.at(static_cast<size_t>(index - 1)).value; }
    double liveTime(int, int index) const override { return points.at(static_cast<size_t>(index - 1)).time; }
    double firstLiveTime() const override { return points.empty() ? 0 : points.front().time; }
};

// Times are counted in days, so one second is 1/86400.
constexpr double kSecond = 1.0 / 86400.0;

} // namespace

// Pins how often a command is repeated when nothing answers, and how much of that is counted.
// Sends and failures differ because a query is sent twice within one failed transaction.
TEST(SendCommand, SendsOfASilentUnitPerCommand)
{
    struct Case {
        const char *name;
        QString cmd;
        int sends;
        int failures;
    };
    // A plain query makes two transactions of two sends: 4 sends, 2 failures. The segment query
    // reaches 16 sends with 4 failures, so four sends per counted failure. The memory write goes
    // out once and is not repeated.
    const Case cases[] = {
        {"query", QStringLiteral("?AP\r"), 4, 2},
        {"segment query", QStringLiteral("?PR 05\r"), 16, 4},
        {"memory write", QStringLiteral("=MM 2000 0001\r"), 1, 1},
        {"board read", QStringLiteral("?AM 1001\r"), 4, 2},
    };
    for (bool tcp : {false, true}) {
        for (const auto &c : cases) {
            LinkRig rig;
            test::writableLink(rig.state).LongOperation = true; // no question in the way of the count
            ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
            EXPECT_FALSE(rig.send(c.cmd)) << c.name;
            EXPECT_EQ(static_cast<int>(ep.sent.size()), c.sends) << c.name << (tcp ? " tcp" : " serial");
            EXPECT_EQ(rig.state.link.LinkFailures, c.failures) << c.name;
            EXPECT_TRUE(rig.state.link.Reply.isEmpty()) << c.name;
            EXPECT_FALSE(rig.state.link.CommandBusy) << c.name;
        }
    }
}

TEST(SendCommand, AnsweredCommandLeavesItsValueAndGreenLed)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useTcp();
    ep.responder = AnswerAll(" 23.4 ");
    // Starting from 2 failures shows that a single answer sets the count back to 0, rather than
    // merely not adding to it.
    test::writableLink(rig.state).LinkFailures = 2;
    test::writableLink(rig.state).CommStopped = false;
    EXPECT_TRUE(rig.send(QStringLiteral("?AP\r")));
    // The blanks around the value in the answer are trimmed before it reaches Reply.
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("23.4"));
    EXPECT_EQ(rig.state.link.CurrentMnemonic, QStringLiteral("AP"));
    EXPECT_EQ(rig.state.link.LinkFailures, 0);
    EXPECT_TRUE(rig.state.link.LinkOK);
    EXPECT_EQ(rig.ui.ledBack, Led::Green);
    EXPECT_EQ(rig.ui.ledBorder, Led::DarkGreen);
    EXPECT_EQ(ep.sent.size(), 1u);
    EXPECT_TRUE(rig.dialogs.records().empty());
}

// Follows one link through its whole life: two failing commands, the loss, refusal while lost, a
// probe that brings it back, then a second loss and return. The steps depend on each other, since
// the failure count and the record of notices already shown carry over.
TEST(SendCommand, LinkLostDuringTheSecondFailingCommandAndRestoredByAProbe)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useSerial();
    size_t sentAtQuestion = 0;
    // The queued answer runs at the moment the box is shown, so it can record how much had been
    // sent by then. Checking ep.sent after the command would also count sends made after the
    // question.
    rig.dialogs.queueAnswer([&](const MessageBoxRequest &) {
        sentAtQuestion = ep.sent.size();
        return static_cast<int>(Msg::Ok); // the box closing by itself
    });

    // The first command leaves two failures, which is not yet a loss. The first failed transaction
    // of the next one is the third failure, hence 4 + 2 = 6 sends at the question.
    EXPECT_FALSE(rig.send(QStringLiteral("?RP\r")));
    EXPECT_FALSE(rig.state.link.LinkLost);
    EXPECT_TRUE(rig.audit.entries.isEmpty());

    EXPECT_FALSE(rig.send(QStringLiteral("?RP\r")));
    EXPECT_TRUE(rig.state.link.LinkLost);
    EXPECT_EQ(sentAtQuestion, 6u) << "declared on the first failed transaction of the second command";
    EXPECT_EQ(rig.audit.entries, QStringList{LinkLostEntry});
    EXPECT_FALSE(rig.state.link.LinkOK);
    EXPECT_EQ(rig.ui.ledBack, Led::Red);
    EXPECT_EQ(rig.ui.ledBorder, Led::DarkRed);
    EXPECT_EQ(rig.ui.runIconsHidden, 1);
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    const MessageBoxRequest q = rig.dialogs.messages().front();
    EXPECT_EQ(q.prompt, LinkLostQuestion);
    EXPECT_EQ(q.style, 51);
    EXPECT_EQ(q.timeoutSeconds, 10);
    EXPECT_EQ(q.title, QStringLiteral("Tavik Connection"));
    EXPECT_FALSE(rig.state.link.CommStopped) << "polling goes on probing";

    // While lost only "?AP" goes out.
    ep.sent.clear();
    EXPECT_FALSE(rig.send(QStringLiteral("?RP\r")));
    EXPECT_TRUE(ep.sent.empty());
    EXPECT_TRUE(rig.state.link.Reply.isEmpty());
    EXPECT_FALSE(rig.send(QStringLiteral("?AP\r")));
    // A probe on a lost link still makes its full two transactions of two sends.
    EXPECT_EQ(ep.count("?AP\r"), 4);
    EXPECT_EQ(rig.dialogs.messages().size(), 1u) << "asked once per run";

    ep.responder = AnswerAll("22.0");
    // The return is recorded as it happens, not once its notice has closed.
    QStringList auditAtNotice;
    rig.dialogs.queueAnswer([&](const MessageBoxRequest &) {
        auditAtNotice = rig.audit.entries;
        return static_cast<int>(Msg::Ok);
    });
    EXPECT_TRUE(rig.send(QStringLiteral("?AP\r")));
    EXPECT_FALSE(rig.state.link.LinkLost);
    EXPECT_TRUE(rig.state.link.LinkRestored);
    EXPECT_EQ(rig.audit.entries.last(), LinkEstablishedEntry);
    // The notice is queued rather than shown inside SendCommand, so the queued work has to run
    // before the dialogs are counted.
    ASSERT_TRUE(queuedWorkRan()) << "the notice is shown once the exchange is done";
    EXPECT_EQ(auditAtNotice.value(auditAtNotice.size() - 1), LinkEstablishedEntry);
    EXPECT_EQ(rig.dialogs.countMessages(LinkConnectedNotice), 1);
    EXPECT_EQ(rig.dialogs.messages().back().style, 64);

    // Lost and restored again: neither notice comes back without "DisReEnable".
    ep.responder = nullptr;
    rig.send(QStringLiteral("?RP\r"));
    rig.send(QStringLiteral("?RP\r"));
    EXPECT_TRUE(rig.state.link.LinkLost);
    ep.responder = AnswerAll("22.0");
    rig.send(QStringLiteral("?AP\r"));
    EXPECT_EQ(rig.dialogs.messages().size(), 2u);
    // The audit trail records every loss and return, whether or not the user is told about it.
    EXPECT_EQ(rig.audit.entries.count(LinkLostEntry), 2);
    EXPECT_EQ(rig.audit.entries.count(LinkEstablishedEntry), 2);
}

// A unit that answered falls silent. Left wholly unanswered, the link probe "?AP" declares the
// loss at once (the cycle reads nothing after it, so the count would wait a cycle); any other
// command lost once is counted, and the next one declares the loss at its first failed
// transaction. Each declaration is one moment: audit entry, LED, run icons and question together.
TEST(SendCommand, AnAnsweringUnitIsLostWhereItsSilenceLeavesNothingMoreToRead)
{
    // The probe is asked about after all 4 of its own sends. In the other rows the first command
    // uses 4 sends and the following "?WP" adds the 2 of its first failed transaction, which makes
    // 6.
    const struct {
        const char *name;
        const char *first;
        bool lostAfterFirst;
        size_t sentAtQuestion; // sends of the failing commands when the question was asked
    } cases[] = {
        {"the probe", "?AP\r", true, 4},
        {"another slot", "?RP\r", false, 6},
        {"a write", "=AS 25.0\r", false, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        ScriptedEndpoint &ep = rig.useSerial();
        ep.responder = AnswerAll("22.0");
        // One answered command is needed first: a unit that has never answered is not declared
        // lost by its first unanswered "?AP".
        ASSERT_TRUE(rig.send(QStringLiteral("?AP\r")));
        ep.responder = nullptr;
        ep.sent.clear();
        size_t sentAtQuestion = 0;
        // The -1 start values tell a question that was never asked from one asked before the audit
        // entry or the run icons were handled.
        int auditAtQuestion = -1, runIconsAtQuestion = -1;
        quint32 ledAtQuestion = 0;
        rig.dialogs.queueAnswer([&](const MessageBoxRequest &) {
            sentAtQuestion = ep.sent.size();
            auditAtQuestion = int(rig.audit.entries.count(LinkLostEntry));
            runIconsAtQuestion = rig.ui.runIconsHidden;
            ledAtQuestion = rig.ui.ledBack;
            return static_cast<int>(Msg::Ok);
        });
        EXPECT_FALSE(rig.send(QString::fromLatin1(c.first)));
        EXPECT_EQ(rig.state.link.LinkLost, c.lostAfterFirst);
        EXPECT_EQ(rig.audit.entries.count(LinkLostEntry), c.lostAfterFirst ? 1 : 0);
        // Only the probe declares the loss by itself, so the other rows need a second unanswered
        // command to get there.
        if (!c.lostAfterFirst) {
            EXPECT_EQ(rig.ui.ledBack, Led::Green) << "no sign before the loss is declared";
            EXPECT_FALSE(rig.send(QStringLiteral("?WP\r")));
        }
        EXPECT_TRUE(rig.state.link.LinkLost);
        EXPECT_EQ(sentAtQuestion, c.sentAtQuestion);
        EXPECT_EQ(auditAtQuestion, 1);
        EXPECT_EQ(runIconsAtQuestion, 1);
        EXPECT_EQ(ledAtQuestion, Led::Red);
        EXPECT_EQ(rig.dialogs.countMessages(LinkLostQuestion), 1);
    }
}

// Each case loses and regains the link twice on one rig. The second round shows whether a notice
// repeats: a count of 1 means once per run, 2 means every time, 0 means suppressed.
TEST(SendCommand, NoticesRepeatWithDisReEnableAndStayAwayWhenTheyShould)
{
    struct Case {
        const char *name;
        bool disReEnable;
        bool longOperation;
        bool portWindow;
        int questions;
        int connectedNotices;
    };
    const Case cases[] = {
        {"default: once per run", false, false, false, 1, 1},
        {"DisReEnable: every time", true, false, false, 2, 2},
        {"long operation: never asked", false, true, false, 0, 1},
        {"port window open: no connected notice", false, false, true, 1, 0},
    };
    for (const auto &c : cases) {
        LinkRig rig;
        ScriptedEndpoint &ep = rig.useTcp();
        test::writableLink(rig.state).DisReEnable = c.disReEnable;
        test::writableLink(rig.state).LongOperation = c.longOperation;
        rig.ui.portWindowLoaded = c.portWindow;
        // Two silent commands are needed to declare the loss, and the answered probe then ends it.
        // After that the failure count starts again, so both rounds run alike.
        for (int round = 0; round < 2; ++round) {
            ep.responder = nullptr;
            rig.send(QStringLiteral("?WP\r"));
            rig.send(QStringLiteral("?WP\r"));
            EXPECT_TRUE(rig.state.link.LinkLost) << c.name;
            ep.responder = AnswerAll("1.0");
            EXPECT_TRUE(rig.send(QStringLiteral("?AP\r"))) << c.name;
            // Draining the queue here keeps each connected notice in its own round.
            ASSERT_TRUE(queuedWorkRan()) << c.name;
        }
        EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("No connection to the Tavik")), c.questions) << c.name;
        EXPECT_EQ(rig.dialogs.countMessages(LinkConnectedNotice), c.connectedNotices) << c.name;
        // Suppressing a dialog does not suppress the record: two returns give two entries in every
        // case.
        EXPECT_EQ(rig.audit.entries.count(LinkEstablishedEntry), 2) << c.name;
    }
}

TEST(SendCommand, AnswerNoStopsPolling)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useSerial();
    rig.timer.setEnabled(true);
    rig.dialogs.queueAnswer(Msg::No);
    // The first command only counts its failures, so the queued No is used up by the question
    // raised during the second one.
    rig.send(QStringLiteral("?AP\r"));
    EXPECT_FALSE(rig.send(QStringLiteral("?AP\r")));
    // 4 sends from the first command plus the first failed transaction of the second.
    EXPECT_EQ(ep.sent.size(), 6u) << "leaves at once after No";
    // No ends polling altogether: the timer is off and the port closed, and the LED turns dark red
    // instead of the red of a loss that is still being probed.
    EXPECT_TRUE(rig.state.link.CommStopped);
    EXPECT_FALSE(rig.state.link.LinkOK);
    EXPECT_FALSE(rig.timer.isEnabled());
    EXPECT_FALSE(ep.isOpen());
    EXPECT_EQ(rig.ui.ledBack, Led::DarkRed);

    // Stopped: every command is refused without a send.
    ep.sent.clear();
    EXPECT_FALSE(rig.send(QStringLiteral("?AP\r")));
    EXPECT_TRUE(ep.sent.empty());
}

// Board reads add to the failure count but do not act on it. Ten reads with two failures each
// reach 20, far above the three at which an unanswered panel command declares the loss.
TEST(SendCommand, BoardReadsNeverDeclareTheLinkLost)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useTcp();
    for (int i = 0; i < 10; ++i)
        rig.send(QStringLiteral("?AM 1001\r"));
    EXPECT_FALSE(rig.state.link.LinkLost);
    EXPECT_EQ(rig.state.link.LinkFailures, 20);
    EXPECT_TRUE(rig.dialogs.records().empty());

    size_t apSentAtQuestion = 0;
    rig.dialogs.queueAnswer([&](const MessageBoxRequest &) {
        // Counts only the "?AP" sends, because ep.sent still holds those of the ten board reads.
        apSentAtQuestion = static_cast<size_t>(ep.count("?AP\r"));
        return static_cast<int>(Msg::Yes);
    });
    rig.send(QStringLiteral("?AP\r"));
    EXPECT_TRUE(rig.state.link.LinkLost);
    // The count is already high, so the loss comes after the first transaction of two sends
    // instead of after the whole command.
    EXPECT_EQ(apSentAtQuestion, 2u) << "lost at the first failed panel transaction";
}

TEST(SendCommand, ReadOnlyRefusesWritesWithOneNoticePerTenSeconds)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useTcp();
    ep.responder = AnswerAll("25.0");
    test::writableLink(rig.state).ReadOnlyMode = true;
    // A marker value: a write refused in read-only mode leaves Reply as it was, whereas a command
    // refused because the link is busy or lost leaves it empty.
    test::writableLink(rig.state).Reply = QStringLiteral("kept");

    // The three writes fall within the ten-second gap, so only the first shows the notice; the
    // other two are refused silently.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(rig.send(QStringLiteral("=AS 30.0\r")));
        rig.clock.advanceMs(1000);
    }
    EXPECT_EQ(rig.dialogs.countMessages(ReadOnlyNotice), 1);
    EXPECT_EQ(rig.dialogs.messages().front().title, QStringLiteral("Read Only"));
    EXPECT_EQ(rig.dialogs.messages().front().timeoutSeconds, 2);
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("kept"));
    EXPECT_TRUE(ep.sent.empty());

    // Enough to pass the ten seconds, whether counted from the first refusal or from the last one.
    rig.clock.advanceMs(11000);
    EXPECT_FALSE(rig.send(QStringLiteral("=MM 000E 0008\r")));
    EXPECT_EQ(rig.dialogs.countMessages(ReadOnlyNotice), 2);
    EXPECT_TRUE(ep.sent.empty());

    EXPECT_TRUE(rig.send(QStringLiteral("?AS\r"))) << "queries still go out";
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("25.0"));
}

// A Modbus frame whose function may change the device is a write as much as "=" is; only the
// reads the link knows (01..04) go out in read-only mode.
TEST(SendCommand, ReadOnlyRefusesModbusFramesOfEveryFunctionButTheReads)
{
    struct Case {
        const char *frame;
        bool write;
    };
    // The function is the second pair of digits, after the address: ":0105..." has function 05.
    // The bare ":01" has no function and is refused like a write, and a trailing formula does not
    // hide function 06.
    const Case cases[] = {
        {":010500130000E7", true},         {":010600100019D0", true},
        {":010F0013000A0201CD03", true},   {":0110000100020400000000E8", true},
        {":011700000001E7", true},         {":0108000000F7", true},
        {":01", true},                     {":010600100019D0;hex2dec", true},
        {":010300000001FB", false},        {":010400000001FA", false},
        {":010100000008F6", false},        {":010200000008F5", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        // A fresh rig for each frame matters, because the notice is limited to one in ten seconds
        // and a shared rig would miss later refusals.
        LinkRig rig;
        ScriptedEndpoint &ep = rig.useTcp();
        ep.responder = AnswerAll("25.0");
        test::writableLink(rig.state).ReadOnlyMode = true;
        rig.send(QString::fromLatin1(c.frame) + QLatin1Char('\r'));
        // The two checks mirror each other: a refused frame shows the notice and sends nothing, a
        // read goes out without a notice.
        EXPECT_EQ(rig.dialogs.countMessages(ReadOnlyNotice), c.write ? 1 : 0);
        EXPECT_EQ(ep.sent.empty(), c.write);
    }
}

TEST(SendCommand, CommandFromAnEventDuringAWaitIsRefused)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useTcp();
    // The delayed answer keeps the outer exchange waiting, which gives the hook below a chance to
    // run in the middle of it.
    ep.responder = AnswerAll("23.4", 100);
    bool nestedResult = true;
    // Starts as a non-empty text, so an empty result proves that the refused call cleared Reply
    // and that the hook read it.
    QString nestedReply = QStringLiteral("unset");
    bool fired = false;
    rig.pump.addHook([&] {
        // Waits until the outer command has gone out. fired is set before the nested call, so the
        // hook cannot enter its body again.
        if (fired || ep.sent.empty())
            return;
        fired = true;
        QString cmd = QStringLiteral("?RP\r");
        nestedResult = rig.routine->SendCommand(cmd);
        nestedReply = rig.state.link.Reply;
    });
    EXPECT_TRUE(rig.send(QStringLiteral("?AP\r")));
    EXPECT_TRUE(fired);
    expectNestedExchanges(1);
    EXPECT_FALSE(nestedResult);
    EXPECT_TRUE(nestedReply.isEmpty());
    EXPECT_EQ(ep.count("?RP\r"), 0);
    // The refused call emptied Reply during the wait, yet the outer exchange still puts its own
    // answer there afterwards.
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("23.4"));
    EXPECT_FALSE(rig.state.link.CommandBusy);
}

// However long an exchange waits, its flag is its own: a command from an event inside it is
// refused every time (and counted), and the exchange below still gets its answer.
TEST(SendCommand, TheBusyFlagIsClearedOnlyByTheExchangeThatSetIt)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useTcp();
    // The answer takes 1200 ms, so the hook is called many times within one exchange.
    ep.responder = AnswerAll("23.4", 1200);
    int refused = 0;
    rig.pump.addHook([&] {
        // Outside the exchange a "?RP" would be accepted and sent, so the hook acts only while the
        // busy flag is set.
        if (ep.sent.empty() || !rig.state.link.CommandBusy)
            return;
        QString cmd = QStringLiteral("?RP\r");
        if (!rig.routine->SendCommand(cmd))
            ++refused;
    });
    EXPECT_TRUE(rig.send(QStringLiteral("?MM 000E\r")));
    EXPECT_GT(refused, 50) << "refused for the whole wait, also past 0.5 s";
    // Each refusal is counted exactly once, so the routine's counter must equal the hook's.
    EXPECT_EQ(rig.state.link.RefusedAsBusy, refused);
    expectNestedExchanges(refused);
    EXPECT_EQ(ep.count("?RP\r"), 0);
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("23.4"));
    EXPECT_FALSE(rig.state.link.CommandBusy);
}

// A formula after ";" is cut off before sending and applied to the answer. The command string is
// passed by reference and comes back without the formula, while the trace line keeps the full
// text.
TEST(SendCommand, ReplyFormulas)
{
    struct Case {
        const char *name;
        QString cmd;
        QByteArray answer; // empty: write acknowledgement
        bool result;
        QString reply;
        QString sentCmd;
    };
    // Hex 1F40 is 8000, and 8000 / 100 - 30 = 50.00. 0BB8 is 3000, which gives 0 and is written
    // "00.00". 8000 is 32768, and 32768 * 100 / 65536 = 50.00.
    const Case cases[] = {
        {"board temperature", QStringLiteral("?AM 104C;hex2dec/100-30.0\r"), "1F40", true, QStringLiteral("50.00"),
         QStringLiteral("?AM 104C\r")},
        {"set point word", QStringLiteral("?AM 1055;hex2dec/100-30.0\r"), "0BB8", true, QStringLiteral("00.00"),
         QStringLiteral("?AM 1055\r")},
        {"percent of full scale", QStringLiteral("?AM 1051;hex2dec*100/65536\r"), "8000", true,
         QStringLiteral("50.00"), QStringLiteral("?AM 1051\r")},
        {"formula meets no number", QStringLiteral("?WP;/2\r"), "abc", false, QString(), QStringLiteral("?WP\r")},
        {"no value: formula not applied", QStringLiteral("?WP;+5\r"), "", true, QString(), QStringLiteral("?WP\r")},
    };
    for (const auto &c : cases) {
        LinkRig rig;
        ScriptedEndpoint &ep = rig.useSerial();
        rig.ui.commandLineOpen = true;
        const QByteArray value = c.answer;
        ep.responder = [value](const QByteArray &cmd) -> std::optional<PeerReply> {
            // A bare acknowledgement carries no value, so the command succeeds with an empty Reply
            // and "+5" has nothing to work on.
            return PeerReply{value.isEmpty() ? WriteAck(cmd) : QueryReply(cmd, value), 5};
        };
        QString cmd = c.cmd;
        EXPECT_EQ(rig.routine->SendCommand(cmd), c.result) << c.name;
        EXPECT_EQ(rig.state.link.Reply, c.reply) << c.name;
        EXPECT_EQ(cmd, c.sentCmd) << c.name;
        ASSERT_FALSE(ep.sent.empty()) << c.name;
        EXPECT_EQ(ep.sent.front(), c.sentCmd.toLatin1()) << c.name;
        // An answer the formula cannot use fails the command, but the unit did answer, so it is
        // not a link failure.
        EXPECT_EQ(rig.state.link.LinkFailures, 0) << c.name;
        if (c.result) {
            EXPECT_EQ(rig.ui.lines.last(), c.cmd + QStringLiteral(" - ") + c.reply) << c.name;
        }
    }
}

TEST(SendCommand, FahrenheitConvertsTemperaturesAfterTheTrace)
{
    struct Case {
        QString cmd;
        QByteArray value;
        QString reply;
    };
    // Temperatures become value * 1.8 + 32: 25.0 gives 77, 12.5 gives 54.5, and -40 is the same on
    // both scales. "?RP" and "?MM" are not converted and keep their text exactly, including
    // "25.0".
    const Case cases[] = {
        {QStringLiteral("?AP\r"), "25.0", QStringLiteral("77")},
        {QStringLiteral("?WS\r"), "-40.0", QStringLiteral("-40")},
        {QStringLiteral("?XP\r"), "12.5", QStringLiteral("54.5")},
        {QStringLiteral("?RP\r"), "25.0", QStringLiteral("25.0")},
        {QStringLiteral("?MM 0014\r"), "0925", QStringLiteral("0925")},
    };
    for (const auto &c : cases) {
        LinkRig rig;
        rig.useTcp().responder = AnswerAll(c.value);
        rig.ui.fahrenheit = true;
        rig.ui.commandLineOpen = true;
        EXPECT_TRUE(rig.send(c.cmd));
        EXPECT_EQ(rig.state.link.Reply, c.reply) << c.cmd.toStdString();
        // The trace shows the value as the unit sent it, before conversion, so it can differ from
        // Reply.
        EXPECT_EQ(rig.ui.lines.last(), c.cmd + QStringLiteral(" - ") + QString::fromLatin1(c.value));
    }
}

TEST(SendCommand, TraceMasksTheAccessCodes)
{
    LinkRig rig;
    rig.useTcp().responder = AnswerAll("4D2A");
    rig.ui.commandLineOpen = true;
    rig.send(QStringLiteral("?MM 2067\r"));
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("4D2A")) << "the caller still gets the value";
    // Only the trace line is masked, with eight asterisks although the value has four characters,
    // so its length does not show either.
    EXPECT_EQ(rig.ui.lines.last(), QStringLiteral("?MM 2067\r - ********"));
}

TEST(SendCommand, DamperValueUpdatesSlotTwelve)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useTcp();
    // "--.--" stands for no value yet. SendCommand itself writes the "?DO" answer to this slot,
    // and an answer that is not a number must leave it alone.
    writableValues(rig.state).PVValue[12] = QStringLiteral("--.--");
    ep.responder = AnswerAll("bad");
    rig.send(QStringLiteral("?DO\r"));
    EXPECT_EQ(rig.state.values.PVValue[12], QStringLiteral("--.--")) << "no number, no update";
    ep.responder = AnswerAll("42.5");
    rig.send(QStringLiteral("?DO\r"));
    EXPECT_EQ(rig.state.values.PVValue[12], QStringLiteral("42.5"));
}

TEST(SendCommand, ModbusFrameGetsItsLineFeedAndSpeed)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useSerial(2);
    ep.responder = [](const QByteArray &cmd) -> std::optional<PeerReply> {
        // Modbus frames start with ':', so one scripted unit can answer both protocols in this
        // test.
        if (cmd.startsWith(':'))
            return PeerReply{":0103020AF000\r\n", 5};
        return PeerReply{QueryReply(cmd, "1"), 5};
    };
    QString cmd = QStringLiteral(":010300000001FB\r");
    EXPECT_TRUE(rig.routine->SendCommand(cmd));
    // The line feed is added to the caller's own string, not just to the bytes sent.
    EXPECT_EQ(cmd, QStringLiteral(":010300000001FB\r\n"));
    EXPECT_EQ(ep.sent.back(), QByteArray(":010300000001FB\r\n"));
    // The data word in the answer is 0AF0, which is 2800, and it is delivered divided by 100 as
    // 28.00.
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("28.00"));
    EXPECT_EQ(ep.lineSettings(), SerialSettingsModbus);

    EXPECT_TRUE(rig.send(QStringLiteral("?AP\r")));
    // The line settings follow each command, so a plain query after a Modbus frame switches the
    // port back.
    EXPECT_EQ(ep.lineSettings(), SerialSettingsAscii);

    // A silent Modbus peer: still answered (without a value), sent once.
    ep.responder = nullptr;
    ep.sent.clear();
    // This frame already ends in a line feed. True here does not mean that a value arrived, so a
    // caller has to check Reply as well.
    EXPECT_TRUE(rig.send(QStringLiteral(":010300000001FB\r\n")));
    EXPECT_TRUE(rig.state.link.Reply.isEmpty());
    EXPECT_EQ(ep.sent.size(), 1u);
}

// A closed port adds one failure per command where an unanswered query adds two, so three commands
// are sent before the loss is expected.
TEST(SendCommand, SerialPortFailureCountsOnceAndIsNotRepeated)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useSerial();
    ep.closeEndpoint();
    EXPECT_FALSE(rig.send(QStringLiteral("?AP\r")));
    EXPECT_EQ(rig.state.link.LinkFailures, 1);
    rig.send(QStringLiteral("?AP\r"));
    rig.send(QStringLiteral("?AP\r"));
    EXPECT_TRUE(rig.state.link.LinkLost) << "the lost-link rules still run";
    EXPECT_TRUE(ep.sent.empty());
}

// "?DP" is worked out from polled values in slots 0 and 1 without any exchange. SendCommand
// returns false even when it has a result, so the caller must look at Reply.
TEST(ComputedCommands, DewPoint)
{
    struct Case {
        const char *name;
        QString slot0, slot1;
        QString temp, rh;
        bool fahrenheit;
        QString reply;
    };
    const QString ap = QStringLiteral("?AP\r"), rp = QStringLiteral("?RP\r");
    // 77 °F is 25 °C, so both first rows describe the same air. The result is rounded after
    // conversion: the rounded 16.68 would give 62.02, not 62.03. A wrong command in slot 1 gives
    // "--.--", while an unusable value gives an empty Reply.
    const Case cases[] = {
        {"celsius", ap, rp, QStringLiteral("25.0"), QStringLiteral("60.0"), false, QStringLiteral("16.68")},
        {"fahrenheit in and out", ap, rp, QStringLiteral("77"), QStringLiteral("60.0"), true, QStringLiteral("62.03")},
        {"slot 1 not humidity", ap, QStringLiteral("?WP\r"), QStringLiteral("25.0"), QStringLiteral("60.0"), false,
         QStringLiteral("--.--")},
        {"no humidity", ap, rp, QStringLiteral("25.0"), QStringLiteral("0"), false, QString()},
        {"missing value", ap, rp, QStringLiteral("--.--"), QStringLiteral("60.0"), false, QString()},
    };
    for (const auto &c : cases) {
        LinkRig rig;
        ScriptedEndpoint &ep = rig.useTcp();
        writablePoll(rig.state).entries[0].command = c.slot0;
        writablePoll(rig.state).entries[1].command = c.slot1;
        writableValues(rig.state).PVValue[0] = c.temp;
        writableValues(rig.state).PVValue[1] = c.rh;
        rig.ui.fahrenheit = c.fahrenheit;
        rig.ui.commandLineOpen = true;
        test::writableLink(rig.state).CurrentMnemonic = QStringLiteral("AP");
        EXPECT_FALSE(rig.send(QStringLiteral("?DP\r"))) << c.name;
        EXPECT_EQ(rig.state.link.Reply, c.reply) << c.name;
        EXPECT_TRUE(ep.sent.empty()) << c.name;
        EXPECT_EQ(rig.state.link.CurrentMnemonic, QStringLiteral("AP")) << c.name << ": link state untouched";
        if (!c.reply.isEmpty()) {
            // Dew point results are traced with " ~ " instead of the " - " used for answers from
            // the unit.
            EXPECT_EQ(rig.ui.lines.last(), QStringLiteral("?DP\r ~ ") + c.reply) << c.name;
        } else {
            EXPECT_TRUE(rig.ui.lines.isEmpty()) << c.name;
        }
    }
}

TEST(ComputedCommands, StandardDeviationAndSigma)
{
    LinkRig rig;
    rig.useTcp();
    Samples samples;
    // The routine reads the samples anew for each command, so the test can refill points between
    // sends.
    rig.routine->setLiveSampleSource(&samples);
    rig.ui.commandLineOpen = true;
    const double now = rig.clock.now();

    // The oldest sample is only ten minutes old: a half-hour window has no full history.
    for (int i = 0; i < 60; ++i)
        samples.points.push_back({now - (600 - i * 10) * kSecond, 20.0 + (i % 2)});
    EXPECT_FALSE(rig.send(QStringLiteral("?SD 0 00.50\r")));
    EXPECT_TRUE(rig.state.link.Reply.isEmpty());

    // Two hours of history; the last half hour holds 60 samples alternating 20 and 21.
    samples.points.clear();
    // These run from 7200 to 3630 seconds ago. They supply the required history but lie outside
    // the window, and their value of 5 would upset the result if one were included.
    for (int i = 0; i < 120; ++i)
        samples.points.push_back({now - (7200 - i * 30) * kSecond, 5.0});
    for (int i = 0; i < 60; ++i)
        samples.points.push_back({now - (1770 - i * 30) * kSecond, 20.0 + (i % 2)});
    EXPECT_FALSE(rig.send(QStringLiteral("?SD 0 00.50\r")));
    // The mean is 20.5 and each of the 60 samples is 0.5 away, so the squares add up to 60 * 0.25
    // = 15. The divisor is n - 1.
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("0.50422")); // sqrt(15 / 59)
    EXPECT_EQ(rig.ui.lines.last(), QStringLiteral("?SD 0 00.50\r ~ 0.50422"));

    EXPECT_FALSE(rig.send(QStringLiteral("?SG 0 00.50 00.10\r")));
    // The last argument divided by the deviation: 0.10 / 0.50422 is 0.198, shown as 0.20.
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("0.20"));
    EXPECT_EQ(rig.ui.lines.last(), QStringLiteral("?SG 0 00.50 00.10\r - 0.20"));

    // Samples that do not vary.
    for (int i = 120; i < 180; ++i)
        samples.points[static_cast<size_t>(i)].value = 20.0;
    EXPECT_FALSE(rig.send(QStringLiteral("?SG 0 00.33 00.10\r")));
    // With a deviation of zero the quotient has no value, and 100.00 is given instead.
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("100.00"));

    // Garbled forms give no value.
    for (const char *bad : {"?SD x 00.50\r", "?SD 0 ab.cd\r", "?SG 0 00.50 zz\r", "?SD 3 00.50\r"}) {
        EXPECT_FALSE(rig.send(QString::fromLatin1(bad)));
        EXPECT_TRUE(rig.state.link.Reply.isEmpty()) << bad;
    }
    // Both commands are computed locally, so nothing was sent, not even for the forms that gave no
    // value.
    EXPECT_TRUE(rig.tcp->sent.empty());
}
