// The endpoints and one transaction: reply rules, time-outs and repeats, Timer1, the TCP buffer
// and trace, opening and closing ports, Connect and Disconnect.
#include "stateaccess.h"
#include "linkrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Whether a reply counts as an answer and what value it carries are separate: an acknowledgement
// is answered with an empty value, a wrong echo is not answered at all.
struct ParseCase {
    const char *name;
    QByteArray cmd;
    QByteArray answer;
    bool answered;
    QString value;
};

} // namespace

TEST(ParseAnswer, ReplyRules)
{
    const QByteArray ap = "?AP\r";
    // The Modbus rows take the last data word as signed hundredths: 0AF0 is 2800 and gives 28.00,
    // FFFF is -1 and gives -00.01. An empty, cut-off or non-hex frame still counts as answered,
    // but without a value; a byte outside the expected characters makes it unanswered. ASCII
    // replies need the echo of their own command and, for a value, the closing DC1 (0x11).
    const ParseCase cases[] = {
        {"query value trimmed", ap, QueryReply(ap, " 23.4 "), true, QStringLiteral("23.4")},
        {"one trailing percent removed", "?RP\r", QueryReply("?RP\r", "45.0%"), true, QStringLiteral("45.0")},
        {"only one percent removed", "?RP\r", QueryReply("?RP\r", "45.0%%"), true, QStringLiteral("45.0%")},
        {"write ack is answered without value", "=AS 25.0\r", WriteAck("=AS 25.0\r"), true, QString()},
        {"ver in any case", ap, "?AP\r Firmware ver 2\x11", true, QString()},
        {"request text behind the echo", ap, "?AP\rplease Request again", true, QString()},
        {"request text without the echo", ap, "please Request again", false, QString()},
        {"modbus last data word as hundredths", ":010300000001FB\r\n", ":0103020AF000\r\n", true, QStringLiteral("28.00")},
        {"modbus negative word", ":010300000001FB\r\n", ":010302FFFF00\r\n", true, QStringLiteral("-00.01")},
        {"modbus frame without answer", ":010300000001FB\r\n", "", true, QString()},
        {"modbus answer cut off", ":010300000001FB\r\n", ":0103020AF0", true, QString()},
        {"modbus word not hex", ":010300000001FB\r\n", ":010302ZZZZ00\r\n", true, QString()},
        {"query cut off by the time-out", ap, "?AP\r=> 23.4", false, QString()},
        {"late answer to another address", "?MM B602\r", QueryReply("?MM B600\r", "3038"), false, QString()},
        {"wrong echo", ap, QueryReply("?AX\r", "23.4"), false, QString()},
        {"garbage", ap, "\x01\x02\xff garbage\x11", false, QString()},
        // Garbled bytes of a write acknowledgement's length, ending in DC1: no echo, no answer.
        {"garbage of the ack length", ap, "0#$%&()\x11", false, QString()},
        {"ack length behind another echo", "=AS 25.0\r", "=AS 26.0\r>> \x11", false, QString()},
        {"ack length without DC1", "=AS 25.0\r", "=AS 25.0\rok  ", false, QString()},
        // Noise on the line: a byte no unit sends makes the reply no answer, echo and DC1 or not.
        {"a value byte flipped", ap, "?AP\r\r\n> 2\xb3.4 \r\n\x11", false, QString()},
        {"a framing byte flipped", ap, "?AP\r\r\x8a> 23.4 \r\n\x11", false, QString()},
        {"a control byte in the value", ap, "?AP\r\r\n> 23\x07.4 \r\n\x11", false, QString()},
        {"a DC1 inside the reply", ap, "?AP\r\r\n> 2\x113.4 \r\n\x11", false, QString()},
        {"an acknowledgement flipped", "=AS 25.0\r", "=AS 25.0\r\r\n\xbe\x11", false, QString()},
        {"ver text flipped", ap, "?AP\r Firmware v\xc5r 2\x11", false, QString()},
        {"a modbus frame flipped", ":010300000001FB\r\n", ":0103020A\xf0" "00\r\n", false, QString()},
        {"framing inside the value", ap, "?AP\r\r\n> 23\r\n.4 \r\n\x11", false, QString()},
        {"text stays as received", "?SM\r", QueryReply("?SM\r", "ON"), true, QStringLiteral("ON")},
        {"nothing", ap, "", false, QString()},
        {"echo only", ap, "?AP\r", false, QString()},
    };
    for (const auto &c : cases) {
        // Latin-1 maps each byte to one character, so flipped bytes such as 0xB3 reach the parser
        // unchanged instead of being lost in decoding.
        const ParsedAnswer p = ParseAnswer(QString::fromLatin1(c.cmd), QString::fromLatin1(c.answer));
        EXPECT_EQ(p.answered, c.answered) << c.name;
        // A null and an empty QString compare equal, so QString() in the table stands for "no
        // value" either way.
        EXPECT_EQ(p.value, c.value) << c.name;
    }
}

TEST(AccessCodes, MaskedInTraces)
{
    // The codes lie at 2066 to 2069, so 206A is already outside.
    EXPECT_TRUE(TouchesAccessCodes(QStringLiteral("?MM 2066\r")));
    EXPECT_TRUE(TouchesAccessCodes(QStringLiteral("=MM 2069 1234\r")));
    // The length of the data counts as well as the address. Four digits fill one address, so eight
    // digits written at 2065 run on into 2066 and are caught, while four digits stay at 2065.
    EXPECT_TRUE(TouchesAccessCodes(QStringLiteral("=MM 2065 00001234\r")));
    EXPECT_FALSE(TouchesAccessCodes(QStringLiteral("=MM 2065 1234\r")));
    EXPECT_FALSE(TouchesAccessCodes(QStringLiteral("?MM 206A\r")));
    EXPECT_FALSE(TouchesAccessCodes(QStringLiteral("?AP\r")));
    // The mask has eight stars whatever the length of the value: the four digits here become eight
    // stars, so the trace does not tell how long the code is. A query carries no value and stays
    // as it is.
    EXPECT_EQ(MaskedCommandText(QStringLiteral("=MM 2067 4D2A\r")), QStringLiteral("=MM 2067 ********\r"));
    EXPECT_EQ(MaskedCommandText(QStringLiteral("?MM 2067\r")), QStringLiteral("?MM 2067\r"));
}

// Every spelling the panel reads as the same command is caught, not only the usual one.
TEST(AccessCodes, FollowTheWayThePanelReadsACommand)
{
    struct Case {
        const char *cmd;
        bool secret;
    };
    // The address is compared as a number: 02066 equals 2066, while 12066 is another address.
    // Letter case and extra blanks do not matter. The second range ends at B611, and eight digits
    // written at B60C reach into B60D. The same number after ?AM addresses the board and is no
    // secret.
    const Case cases[] = {
        {"?MM  2066\r", true},        {"?MM\t2066\r", true},          {"?mm 2066\r", true},
        {"  ?MM 2066\r", true},       {"?MM 02066\r", true},           {"?MM 2066  \r", true},
        {"=MM  2068   4D2A\r", true}, {"?MM B60E\r", true},            {"?MM b611\r", true},
        {"=MM B60C 31323334\r", true}, {"=MM B60C 3132\r", false},      {"?MM B612\r", false},
        {"?MM 2065\r", false},        {"?AM 2066\r", false},           {"?MM 12066\r", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(TouchesAccessCodes(QString::fromLatin1(c.cmd)), c.secret);
    }
    // Just the value is replaced; the blanks around it stay as typed, so the trace still shows how
    // the command was written.
    EXPECT_EQ(MaskedCommandText(QStringLiteral("=MM  2068   4D2A\r")), QStringLiteral("=MM  2068   ********\r"));
    // A value that is not hex is masked too, since a mistyped code still gives away part of the
    // real one.
    EXPECT_EQ(MaskedCommandText(QStringLiteral(" =MM 2066 1/ \r")), QStringLiteral(" =MM 2066 ******** \r"));
}

// Whether the panel takes other separators is not known: after the mnemonic any run of
// characters that are no hex digits separates, whatever it is, so the mask never depends on it.
TEST(AccessCodes, AnySeparatorAfterTheMnemonicCounts)
{
    struct Case {
        // A QString rather than a char pointer, because some separators lie outside Latin-1.
        QString cmd;
        bool secret;
    };
    // The last three rows keep the rule from catching too much: an odd separator alone does not
    // make a command secret, the address and the length of the data still decide.
    const Case cases[] = {
        {QStringLiteral("?MM\v2068\r"), true},
        {QStringLiteral("?MM\u00a02068\r"), true},      // no-break space
        {QStringLiteral("?MM\u30002068\r"), true},      // ideographic space
        {QStringLiteral("?MM\x01\x1b 2066"), true},
        {QStringLiteral("?MM\u20072069\u2007"), true},
        {QStringLiteral("?MM\u00a0B60D"), true},
        {QStringLiteral("?MM;2067"), true},
        {QStringLiteral("?MMx2066"), true},
        {QStringLiteral("\v?\u00a0MM 2066"), true},
        {QStringLiteral("=MM\f2065\v00004142"), true},
        {QStringLiteral("=MM\u00a0B60C\u00a031323334"), true},
        {QStringLiteral("?MM\v2065\r"), false},
        {QStringLiteral("?MM\u00a0206A"), false},
        {QStringLiteral("=MM\vB60C\v3132"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd.toStdString());
        EXPECT_EQ(TouchesAccessCodes(c.cmd), c.secret);
        // The same rule must hold on raw bytes. In UTF-8 a no-break space is the two bytes C2 A0,
        // so a separator can be longer than one byte there.
        EXPECT_EQ(ShowsAccessCode(c.cmd.toUtf8()), c.secret) << "as the unit echoes it";
    }
    // The separators are kept as they came, and the value is found behind them even when they are
    // no ordinary blanks.
    EXPECT_EQ(MaskedCommandText(QStringLiteral("=MM\v2068\v4D2A\r")), QStringLiteral("=MM\v2068\v********\r"));
    EXPECT_EQ(MaskedCommandText(QStringLiteral("=MM\u00a02068\u00a04D2A")), QStringLiteral("=MM\u00a02068\u00a0********"));
}

// A silent unit: sends per transaction and the time each pass waits.
TEST(Transaction, TimeoutsAndRepeatsOfASilentUnit)
{
    struct Case {
        const char *name;
        QByteArray cmd;
        double termDelay;
        // In seconds; 0 leaves the choice to the link's default for that command.
        double timeout;
        // The first send plus the repeats, so "repeated three times" is 4.
        int sends;
        qint64 passMs; // each pass waits just over this
    };
    // The default depends on the command: 0.4 s for a plain query, 1.5 s for memory, board and
    // segment commands. TermDelay multiplies it, so 0.4 s at 2.5 gives 1000 ms. The memory write
    // is the one row that goes out once even though nothing answers.
    const Case cases[] = {
        {"plain query 0.4 s, one repeat", "?AP\r", 1.0, 0, 2, 400},
        {"memory read 1.5 s", "?MM B600\r", 1.0, 0, 2, 1500},
        {"board read 1.5 s", "?AM 1001\r", 1.0, 0, 2, 1500},
        {"segment query repeated three times", "?PR 05\r", 1.0, 0, 4, 1500},
        {"memory write sent once", "=MM 2000 0001\r", 1.0, 0, 1, 1500},
        {"caller's time-out wins", "?MM B600\r", 1.0, 0.1, 2, 100},
        {"TermDelay scales the default", "?AP\r", 2.5, 0, 2, 1000},
    };
    for (bool tcp : {false, true}) {
        for (const auto &c : cases) {
            LinkRig rig;
            ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
            test::writableLink(rig.state).TermDelay = c.termDelay;
            // Times are read from the rig's clock, the one the endpoint stamps its sends with, so
            // limits of a few milliseconds can be checked.
            const qint64 start = rig.clock.elapsedMs();
            // Filled beforehand to show that a failed transaction clears the caller's string;
            // otherwise an old value could be taken for a new one.
            QString answer = QStringLiteral("stale");
            EXPECT_FALSE(rig.link->TransactCommand(QString::fromLatin1(c.cmd), answer, c.timeout)) << c.name;
            EXPECT_TRUE(answer.isEmpty()) << c.name;
            // Stops the test on a wrong count, since the loop below reads the stamps by index.
            ASSERT_EQ(static_cast<int>(ep.sent.size()), c.sends) << c.name << (tcp ? " tcp" : " serial");
            for (size_t i = 1; i < ep.sent.size(); ++i) {
                // The time from one send to the next is the length of one pass. It must exceed the
                // time-out, but by no more than 15 ms.
                const qint64 gap = ep.sentAtMs[i] - ep.sentAtMs[i - 1];
                EXPECT_GT(gap, c.passMs) << c.name;
                EXPECT_LE(gap, c.passMs + 15) << c.name;
            }
            // The last pass has no send after it, so its wait shows up only in the total: two
            // passes of 400 ms must take more than 800 and at most 830 ms.
            const qint64 total = rig.clock.elapsedMs() - start;
            EXPECT_GT(total, c.sends * c.passMs) << c.name;
            EXPECT_LE(total, c.sends * (c.passMs + 15)) << c.name;
        }
    }
}

TEST(Transaction, AnswerJustInsideAndJustOutsideTheTimeout)
{
    for (bool tcp : {false, true}) {
        LinkRig rig;
        ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
        // 390 ms is just inside the 400 ms default, so the first send must be enough.
        ep.responder = AnswerAll(" 23.4 ", 390);
        QString answer;
        EXPECT_TRUE(rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0));
        EXPECT_EQ(answer, QStringLiteral("23.4"));
        // The value goes both to the caller and into the shared link state, and the two must
        // agree.
        EXPECT_EQ(rig.state.link.Reply, QStringLiteral("23.4"));
        EXPECT_EQ(ep.sent.size(), 1u);

        // 450 ms is too late for the first pass; the repeat is answered (a late answer to the
        // same command carries the right value either way).
        ep.sent.clear();
        ep.responder = AnswerAll(" 23.5 ", 450);
        EXPECT_TRUE(rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0));
        EXPECT_EQ(answer, QStringLiteral("23.5"));
        EXPECT_EQ(ep.sent.size(), 2u) << (tcp ? "tcp" : "serial");
    }
}

TEST(Transaction, LateAnswerToAnEarlierCommandIsNeverTakenAsTheValue)
{
    for (bool tcp : {false, true}) {
        LinkRig rig;
        ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
        // "?MM B600" was answered far too late: its answer lands inside the next exchange.
        ep.responder = [&](const QByteArray &cmd) -> std::optional<PeerReply> {
            // The count already includes the send being answered, so 1 means the first send. The
            // foreign reply is placed at 20 ms, ahead of the proper one at 60 ms, so it is the
            // first thing the exchange reads.
            if (cmd == "?MM B602\r" && ep.count(cmd) == 1) {
                ep.inject(QueryReply("?MM B600\r", "3038"), rig.clock.elapsedMs() + 20);
                return PeerReply{QueryReply(cmd, "3032"), 60};
            }
            // A repeat, should the link make one, is answered quickly. The test pins the value and
            // not the number of sends.
            return PeerReply{QueryReply(cmd, "3032"), 5};
        };
        QString answer;
        const bool ok = rig.link->TransactCommand(QStringLiteral("?MM B602\r"), answer, 0);
        EXPECT_TRUE(ok) << (tcp ? "tcp" : "serial");
        EXPECT_EQ(answer, QStringLiteral("3032")) << (tcp ? "tcp" : "serial");
    }
}

// A reply that lands inside a later exchange: one that came after its time-out (its exchange was
// answered by the repeat meanwhile) is no reply of that exchange, which waits on for its own and
// goes out once; text with the echo of no command sent ends the pass as before. Replies take
// 300 ms, within the 0.4 s time-out.
TEST(Transaction, ReplyOfAnotherCommandInsideTheWait)
{
    struct Case {
        const char *name;
        QByteArray first;                        // its reply comes after the time-out
        int firstMs;
        std::vector<std::pair<QByteArray, int>> then; // the next commands, and how often each goes out
    };
    // In the first case ?AP goes out at 0 and its repeat just after 400 ms. The reply to the first
    // send comes at 600 and ends the exchange, so the reply to the repeat, due at about 700, falls
    // into the exchange of ?RP. The second case does the same with an acknowledgement, which
    // carries no value that could give it away.
    const Case cases[] = {
        {"the late reply's repeat answers within the next exchange", "?AP\r", 600,
         {{"?RP\r", 1}, {"?WP\r", 1}, {"?AO\r", 1}}},
        {"the repeat of a write acknowledged late", "=AS 25.0\r", 650, {{"?AS\r", 1}, {"?AP\r", 1}}},
    };
    for (bool tcp : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tcp ? " over tcp" : " over serial"));
            LinkRig rig;
            ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
            ep.responder = [&](const QByteArray &cmd) -> std::optional<PeerReply> {
                // Just the first send of the first command is slow; its repeat and the later
                // commands take 300 ms.
                const int ms = cmd == c.first && ep.count(cmd) == 1 ? c.firstMs : 300;
                // The value is the command's own mnemonic, so ?RP is answered with RP, and a value
                // taken from another command's reply shows at once.
                const QByteArray value = cmd.mid(1, 2);
                return PeerReply{cmd.startsWith('=') ? WriteAck(cmd) : QueryReply(cmd, value), ms};
            };
            QString answer;
            EXPECT_TRUE(rig.link->TransactCommand(QString::fromLatin1(c.first), answer, 0));
            // One time-out and one repeat are what create the stray reply; without them the rest
            // of the case would test nothing.
            EXPECT_EQ(ep.count(c.first), 2);
            for (const auto &[cmd, sends] : c.then) {
                const qint64 start = rig.clock.elapsedMs();
                ASSERT_TRUE(rig.link->TransactCommand(QString::fromLatin1(cmd), answer, 0)) << cmd.toStdString();
                EXPECT_EQ(answer, QString::fromLatin1(cmd.mid(1, 2))) << cmd.toStdString();
                EXPECT_EQ(ep.count(cmd), sends) << cmd.toStdString();
                // The limit lies below the 400 ms time-out, so the stray reply has neither
                // restarted the wait nor cost a repeat.
                EXPECT_LE(rig.clock.elapsedMs() - start, 300 + 20) << cmd.toStdString();
            }
            EXPECT_GE(rig.state.link.LastLateReplyMs, 0);
        }
    }
    // A garbled echo, of no command sent, still ends the pass at once: the repeat goes out long
    // before the time-out.
    for (bool tcp : {false, true}) {
        LinkRig rig;
        ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
        ep.responder = [&](const QByteArray &cmd) -> std::optional<PeerReply> {
            // The first send gets a well-formed reply with the echo of a command that was never
            // sent; the repeat gets the right one.
            return PeerReply{ep.count(cmd) == 1 ? QueryReply("?ZP\r", "23.4") : QueryReply(cmd, "23.4"), 20};
        };
        QString answer;
        EXPECT_TRUE(rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0)) << (tcp ? "tcp" : "serial");
        ASSERT_EQ(ep.sent.size(), 2u) << (tcp ? "tcp" : "serial");
        // The wrong reply arrives after 20 ms. A gap under 100 ms shows that the pass ended on it,
        // as waiting for the time-out would take 400.
        EXPECT_LT(ep.sentAtMs[1] - ep.sentAtMs[0], 100) << (tcp ? "tcp" : "serial");
    }
}

TEST(Transaction, CutOffAndOversizedAnswersAreUnanswered)
{
    for (bool tcp : {false, true}) {
        LinkRig rig;
        ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
        ep.responder = [](const QByteArray &cmd) -> std::optional<PeerReply> {
            // The echo and a value are there, but without the closing DC1 nobody can tell whether
            // more digits were to follow, so the value must not be used.
            return PeerReply{cmd + "=>  23.4", 5}; // never ends in DC1
        };
        QString answer;
        EXPECT_FALSE(rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0));
        EXPECT_EQ(ep.sent.size(), 2u);

        // A peer that floods the link: the buffer stays bounded and nothing is taken as a value.
        ep.sent.clear();
        ep.responder = [](const QByteArray &) -> std::optional<PeerReply> {
            // One mebibyte in a single reply, with neither echo nor DC1.
            return PeerReply{QByteArray(1 << 20, 'x'), 5};
        };
        EXPECT_FALSE(rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0));
        EXPECT_TRUE(answer.isEmpty());
        // Checked after the transaction, so what the flood leaves behind is bounded as well.
        EXPECT_LE(rig.link->pendingReplySize(), MaxExchangeBytes);
    }
}

// Noise that keeps the echo and the DC1 is no answer: the command goes out again as for a silent
// unit, and a reply garbled both times leaves no value.
TEST(Transaction, AGarbledReplyIsRepeatedAndNeverTakenAsTheValue)
{
    for (bool tcp : {false, true}) {
        // ?AP has one repeat. With one garbled reply the repeat still brings the value; with two
        // the sends are used up and the command fails.
        for (int garbled : {1, 2}) {
            SCOPED_TRACE(testing::Message() << (tcp ? "tcp" : "serial") << ", garbled " << garbled);
            LinkRig rig;
            ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
            ep.responder = [&](const QByteArray &cmd) -> std::optional<PeerReply> {
                // The flipped byte sits inside the value, while echo and DC1 stay intact, so the
                // framing alone would let it pass.
                return PeerReply{QueryReply(cmd, ep.count(cmd) <= garbled ? "2\xb3.4" : "23.4"), 5};
            };
            QString answer;
            EXPECT_EQ(rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0), garbled == 1);
            // After two garbled replies the caller must get an empty string and not the damaged
            // text.
            EXPECT_EQ(answer, garbled == 1 ? QStringLiteral("23.4") : QString());
            EXPECT_EQ(ep.sent.size(), 2u);
        }
    }
}

TEST(Transaction, TimerIsRestoredOnEveryWayOut)
{
    struct Case {
        const char *name;
        bool tcp;
        bool connected;
        bool answers;
    };
    // The rows cover success, time-out and an endpoint that cannot be used, on both kinds of link,
    // because each leaves the transaction at a different point.
    const Case cases[] = {
        {"serial answered", false, true, true},
        {"serial silent", false, true, false},
        {"serial port closed", false, false, false},
        {"tcp answered", true, true, true},
        {"tcp silent", true, true, false},
        {"tcp not connected", true, false, false},
    };
    for (const auto &c : cases) {
        // Both starting states are needed: a transaction that simply switched the timer on at its
        // end would pass with true alone.
        for (bool timerOn : {true, false}) {
            LinkRig rig;
            ScriptedEndpoint &ep = c.tcp ? rig.useTcp() : rig.useSerial();
            if (!c.connected)
                ep.closeEndpoint();
            if (c.answers)
                ep.responder = AnswerAll("1");
            bool onDuringExchange = true;
            // Looks at the timer from inside the wait. The flag latches: a single look with the
            // timer off makes it false for good. If the hook never runs it stays true, and the
            // check below fails.
            rig.pump.addHook([&] { onDuringExchange = onDuringExchange && rig.timer.isEnabled(); });
            rig.timer.setEnabled(timerOn);
            QString answer;
            (void)rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0); // rows that fail it on purpose
            EXPECT_EQ(rig.timer.isEnabled(), timerOn) << c.name;
            // The state during the exchange is required for a connected TCP link alone. For
            // serial, and for an endpoint that is closed, just the restored state counts.
            if (c.tcp && c.connected) {
                EXPECT_FALSE(onDuringExchange) << c.name << ": Timer1 must be off inside the exchange";
            }
        }
    }
}

TEST(Transaction, UnusableEndpointFailsAtOnceWithoutSending)
{
    for (bool tcp : {false, true}) {
        LinkRig rig;
        ScriptedEndpoint &ep = tcp ? rig.useTcp() : rig.useSerial();
        // Closed after the rig has set it up, so the link still has the endpoint selected and
        // finds it unusable when it wants to send.
        ep.closeEndpoint();
        const qint64 start = rig.clock.elapsedMs();
        // Calls transact directly because its outcome tells a failed port from a plain missing
        // answer, which the bool of TransactCommand cannot.
        const ControllerLink::Outcome out = [&] {
            QString a;
            return rig.link->transact(QStringLiteral("?AP\r"), a, 0);
        }();
        EXPECT_FALSE(out.answered);
        EXPECT_EQ(out.portFailed, !tcp) << "a serial port that fails is reported, a closed socket is just unanswered";
        EXPECT_TRUE(ep.sent.empty());
        // Exact equality on the rig's clock: even a single step of waiting would show.
        EXPECT_EQ(rig.clock.elapsedMs(), start) << "no wait";
    }
}

// Every wait keeps the window alive, serial as TCP, the link up or lost: what the event loop
// holds runs inside the exchange's wait, and the reply still ends the wait at the first send.
TEST(Transaction, SerialAndTcpWaitsRunEventsWhileTheyWait)
{
    struct Case {
        const char *name;
        bool tcp;
        bool lost;
    };
    const Case cases[] = {
        {"serial, link up", false, false},
        {"serial, link lost", false, true},
        {"tcp, link up", true, false},
        {"tcp, link lost", true, true},
    };
    for (const Case &c : cases) {
        LinkRig rig;
        ScriptedEndpoint &ep = c.tcp ? rig.useTcp() : rig.useSerial();
        // Set before the exchange, so the wait itself runs with the link marked as lost.
        test::writableLink(rig.state).LinkLost = c.lost;
        // 300 ms leaves time for events to run and is still inside the 400 ms time-out, so one
        // send is enough.
        ep.responder = AnswerAll("23.4", 300);
        QObject context;
        bool ranInside = false;
        // A queued call runs only when the event loop is processed. The lambda records whether
        // that happened during the exchange: the link is taken, the command has gone out once, and
        // no reply is stored yet. Run before or after the exchange, it would leave the flag false.
        QMetaObject::invokeMethod(
            &context, [&] { ranInside = EventPump::linkTaken() && ep.sent.size() == 1 && rig.state.link.Reply.isEmpty(); },
            Qt::QueuedConnection);
        QString answer;
        EXPECT_TRUE(rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0)) << c.name;
        EXPECT_EQ(answer, QStringLiteral("23.4")) << c.name;
        EXPECT_TRUE(ranInside) << c.name << ": the queued event waited for the exchange's end";
        EXPECT_EQ(ep.sent.size(), 1u) << c.name;
    }
}

TEST(Transaction, TcpTraceStampsOnlyAfterAPause)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useTcp();
    ep.responder = AnswerAll("23.4");
    // Stands for an open log file; the end of the test switches it off again.
    test::writableLink(rig.state).CommTrace = true;
    QString answer; // the trace is what is read, not the answers
    (void)rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0);
    // A pause of 200 ms is too short for a new stamp, while the 600 ms further down bring one. The
    // exact limit between them is not pinned.
    rig.clock.advanceMs(200);
    (void)rig.link->TransactCommand(QStringLiteral("?RP\r"), answer, 0);
    const QStringList lines = rig.ui.logText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One stamp and two exchanges. A second stamp would make it four lines.
    ASSERT_EQ(lines.size(), 3) << rig.ui.logText.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char(':')));
    // Splitting at CR LF keeps the exchange in one piece, since the command's own CR has no LF
    // behind it.
    EXPECT_EQ(lines[1], QStringLiteral("?AP\r - ") + QString::fromLatin1(QueryReply("?AP\r", "23.4")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("?RP\r - ")));

    rig.clock.advanceMs(600);
    // Cleared so that the lines counted next belong to the third exchange alone.
    rig.ui.logText.clear();
    (void)rig.link->TransactCommand(QStringLiteral("=MM 2066 1234\r"), answer, 0);
    const QStringList later = rig.ui.logText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(later.size(), 2);
    // The reply is masked along with the command, because it echoes the command and would show the
    // code a second time.
    EXPECT_EQ(later[1], QStringLiteral("=MM 2066 ********\r - ********"));
    EXPECT_FALSE(rig.ui.logText.contains(QStringLiteral("1234")));

    // Without the log file open nothing is written, and serial exchanges are never written.
    rig.ui.logText.clear();
    test::writableLink(rig.state).CommTrace = false;
    (void)rig.link->TransactCommand(QStringLiteral("?AP\r"), answer, 0);
    EXPECT_TRUE(rig.ui.logText.isEmpty());
}

TEST(Transaction, ModbusSpeedSwitchOnSerial)
{
    LinkRig rig;
    ScriptedEndpoint &ep = rig.useSerial(4);
    // A newly opened port starts with the settings for opening, which the first frame then changes
    // to suit its kind.
    EXPECT_EQ(ep.lineSettings(), SerialSettingsOpen);
    // Remembered as a base, so the checks below count just the openings that the speed changes
    // cause.
    const int opens = ep.opened.size();
    ASSERT_TRUE(rig.link->applyFrameSpeed(QStringLiteral(":010300000001FB\r\n")));
    EXPECT_EQ(ep.lineSettings(), SerialSettingsModbus);
    EXPECT_EQ(ep.opened.size(), opens + 1) << "reopened at the new speed";
    EXPECT_TRUE(ep.opened.last().endsWith(QStringLiteral("/ports/COM4")));
    // The same kind of frame again must change nothing; otherwise each Modbus exchange would close
    // and reopen the port.
    ASSERT_TRUE(rig.link->applyFrameSpeed(QStringLiteral(":010300000001FB\r\n")));
    EXPECT_EQ(ep.opened.size(), opens + 1) << "already at 19200";
    ASSERT_TRUE(rig.link->applyFrameSpeed(QStringLiteral("?AP\r")));
    EXPECT_EQ(ep.lineSettings(), SerialSettingsAscii);
    EXPECT_EQ(ep.opened.size(), opens + 1) << "back to 9600 without reopening";
    // The change back works on the open port, so it must still be usable afterwards.
    EXPECT_TRUE(ep.isOpen());
}

TEST(OpenPort, SerialTcpAndMissingPorts)
{
    {
        LinkRig rig;
        // Gives the rig a port 3 to find; without the entry the port counts as missing, as in the
        // table below.
        rig.makePortEntry(3);
        // Set beforehand to show that a successful opening clears it.
        test::writableLink(rig.state).CommStopped = true;
        rig.link->OpenPort(QStringLiteral("3"));
        EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("3"));
        EXPECT_TRUE(rig.serial->isOpen());
        EXPECT_FALSE(rig.state.link.CommStopped);
        EXPECT_TRUE(rig.timer.isEnabled());
        EXPECT_FALSE(rig.ui.busyCursor);
        EXPECT_EQ(rig.serial->lineSettings(), SerialSettingsOpen);
    }
    {
        LinkRig rig;
        rig.timer.setEnabled(true);
        rig.link->OpenPort(QStringLiteral("127.0.0.9"));
        // An address goes to the TCP endpoint exactly as given, in a single opening.
        EXPECT_EQ(rig.tcp->opened, QStringList{QStringLiteral("127.0.0.9")});
        EXPECT_EQ(rig.state.link.CommPort, QStringLiteral("127.0.0.9"));
        EXPECT_TRUE(rig.timer.isEnabled());
    }
    struct Missing {
        const char *name;
        QString port;
        bool windowLoaded;
        bool killPending;
        int windowShown;
    };
    // The first three rows cannot be opened and bring up the port window once. In the last two the
    // window is already loaded or on its way out, so it must not be shown again, yet polling stops
    // just the same.
    const Missing cases[] = {
        {"no such port", QStringLiteral("7"), false, false, 1},
        {"not a number", QStringLiteral("COMx"), false, false, 1},
        {"none chosen", QStringLiteral("0"), false, false, 1},
        {"window already loaded", QStringLiteral("7"), true, false, 0},
        {"window being discarded", QStringLiteral("7"), false, true, 0},
    };
    for (const auto &c : cases) {
        LinkRig rig;
        rig.ui.portWindowLoaded = c.windowLoaded;
        rig.ui.portKillPending = c.killPending;
        // The timer runs and communication is stopped before the call, so the checks show that
        // OpenPort turned the timer off and left the stop in place.
        rig.timer.setEnabled(true);
        test::writableLink(rig.state).CommStopped = true;
        rig.link->OpenPort(c.port);
        EXPECT_EQ(rig.ui.portWindowShown, c.windowShown) << c.name;
        EXPECT_FALSE(rig.timer.isEnabled()) << c.name << ": polling stays paused";
        EXPECT_TRUE(rig.state.link.CommStopped) << c.name;
        EXPECT_FALSE(rig.ui.busyCursor) << c.name;
        // The serial endpoint must not even be tried when the port is missing.
        EXPECT_TRUE(rig.serial->opened.isEmpty()) << c.name;
    }
    {
        LinkRig rig;
        // Here the port exists, so the failure comes from the opening itself; it must end the same
        // way as a missing port.
        rig.makePortEntry(5);
        rig.serial->openSucceeds = false; // held by another program
        rig.link->OpenPort(QStringLiteral("5"));
        EXPECT_EQ(rig.ui.portWindowShown, 1);
        EXPECT_FALSE(rig.timer.isEnabled());
    }
}

TEST(Connection, ToggleDisconnectsAndConnects)
{
    LinkRig rig;
    rig.useTcp(QStringLiteral("127.0.0.3"));
    // Starts green so that the change to dark red can be seen.
    rig.ui.ledBack = Led::Green;

    // The first toggle finds the link connected and takes it down: the socket is closed, the link
    // is marked stopped and lost, and the caption offers the opposite action.
    rig.link->ToggleConnection();
    EXPECT_TRUE(rig.state.link.CommStopped);
    EXPECT_TRUE(rig.state.link.LinkLost);
    EXPECT_EQ(rig.ui.ledBack, Led::DarkRed);
    EXPECT_EQ(rig.ui.ledBorder, Led::DarkRed);
    EXPECT_FALSE(rig.tcp->isOpen());
    EXPECT_EQ(rig.ui.connectCaption, QStringLiteral("Connect"));
    EXPECT_EQ(rig.ui.runIconsHidden, 1);
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Communication manually disabled.")});

    rig.timer.setEnabled(false);
    // The socket takes 120 ms to connect, so the second toggle has to wait for it before it can
    // start polling.
    rig.tcp->connectAfterMs = 120;
    const qint64 before = rig.clock.elapsedMs();
    rig.link->ToggleConnection();
    EXPECT_FALSE(rig.state.link.CommStopped);
    EXPECT_TRUE(rig.tcp->isOpen());
    EXPECT_GE(rig.clock.elapsedMs() - before, 120) << "waits for the connection to complete";
    EXPECT_LT(rig.clock.elapsedMs() - before, 250) << "and no longer";
    // The lamp turns red and not green, and its border keeps the colour from the disconnect.
    EXPECT_EQ(rig.ui.ledBack, Led::Red);
    EXPECT_EQ(rig.ui.ledBorder, Led::DarkRed);
    // One polling cycle has been started by the toggle itself, and the timer, switched off above,
    // is running again for the next ones.
    EXPECT_EQ(rig.ui.pollingCycles, 1);
    EXPECT_TRUE(rig.timer.isEnabled());
    EXPECT_EQ(rig.ui.connectCaption, QStringLiteral("Disconnect"));
    // The entry is added behind the one from the disconnect, so the last one is read.
    EXPECT_EQ(rig.audit.entries.last(), QStringLiteral("Communication manually enabled."));
}
