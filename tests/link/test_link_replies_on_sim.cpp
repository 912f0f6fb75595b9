// The link against the simulator's unit model in-process, on the fake clock: the real reply
// shapes and the faults a misbehaving unit makes, over both kinds of endpoint.
#include "stateaccess.h"
#include "linkrig.h"
#include "simendpoint.h"
#include "link/door.h"

#include "chamber-sim/chamber.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <optional>

using namespace kv;
using namespace kv::test;

namespace {

struct SimRig : RigBase {
    sim::Chamber unit;
    std::unique_ptr<sim::Port> ttyPort = unit.makePort(QStringLiteral("pty"));
    std::unique_ptr<sim::Port> tcpPort = unit.makePort(QStringLiteral("tcp"));
    SimEndpoint *serial = nullptr;
    SimEndpoint *tcp = nullptr;

    explicit SimRig(bool overTcp)
    {
        auto s = std::make_unique<SimEndpoint>(clock, *ttyPort, Plays::SerialPort);
        auto t = std::make_unique<SimEndpoint>(clock, *tcpPort, Plays::Socket);
        serial = s.get();
        tcp = t.get();
        build(std::move(s), std::move(t));
        pump.addHook([this] { tcp->deliver(); });
        if (overTcp)
            link->OpenPort(QStringLiteral("127.0.0.2"));
        else
            openSerial(3);
        test::writableLink(state).LongOperation = true; // counts without the lost-link question in the way
    }
    void fault(const QString &spec) { unit.addFault(sim::Fault::parse(spec, clock.elapsedMs()).fault); }
};

const char *kinds[] = {"serial", "tcp"};

} // namespace

TEST(LinkRepliesOnSim, ValuesWritesAndFrames)
{
    struct Case {
        const char *name;
        QString cmd;
        bool answered;
        QString reply;
    };
    const Case cases[] = {
        {"air temperature", QStringLiteral("?AP\r"), true, QStringLiteral("23.4")},
        {"humidity loses its percent", QStringLiteral("?RP\r"), true, QStringLiteral("45.0")},
        {"tuning band", QStringLiteral("?AH\r"), true, QStringLiteral("3.00")},
        {"serial number word", QStringLiteral("?MM B600\r"), true, QStringLiteral("3331")},
        {"set point write acknowledged", QStringLiteral("=AS 30.0\r"), true, QString()},
        {"the new set point", QStringLiteral("?AS\r"), true, QStringLiteral("30.0")},
        {"memory write answers what it holds", QStringLiteral("=MM 2000 00FF\r"), true, QStringLiteral("00FF")},
        {"board word with a formula", QStringLiteral("?AM 104C;hex2dec/100-30.0\r"), true, QStringLiteral("23.40")},
        {"modbus frame", QStringLiteral(":010300000001FB\r"), true, QStringLiteral("28.00")},
        {"unknown command is silence", QStringLiteral("?QQ\r"), false, QString()},
    };
    for (bool overTcp : {false, true}) {
        SimRig rig(overTcp);
        for (const auto &c : cases) {
            EXPECT_EQ(rig.send(c.cmd), c.answered) << c.name << " " << kinds[overTcp];
            EXPECT_EQ(rig.state.link.Reply, c.reply) << c.name << " " << kinds[overTcp];
        }
    }
}

TEST(LinkRepliesOnSim, SilentUnitSendCounts)
{
    struct Case {
        QString cmd;
        QByteArray line;
        int sends;
    };
    const Case cases[] = {
        {QStringLiteral("?AP\r"), "?AP", 4},
        {QStringLiteral("?PR 05\r"), "?PR 05", 16},
        {QStringLiteral("=MM 2000 0001\r"), "=MM 2000 0001", 1},
    };
    for (bool overTcp : {false, true}) {
        for (const auto &c : cases) {
            SimRig rig(overTcp);
            rig.unit.setAnswering(false);
            const qint64 start = rig.clock.elapsedMs();
            EXPECT_FALSE(rig.send(c.cmd));
            EXPECT_EQ(rig.unit.countReceived(c.line), c.sends) << c.line.constData() << " " << kinds[overTcp];
            EXPECT_GE(rig.clock.elapsedMs() - start, c.sends * rig.link->defaultTimeout(c.cmd) * 1000);
        }
    }
}

TEST(LinkRepliesOnSim, MisbehavingUnitNeverYieldsAWrongNumber)
{
    struct Case {
        const char *fault;
        bool answered;
        QString reply; // what the command may end with
    };
    // Each fault hits the first answer only; the repeat gets a clean one unless said otherwise.
    const Case cases[] = {
        {"wrongecho count=1 ?AP", true, QStringLiteral("23.4")},
        {"nodc1 count=1 ?AP", true, QStringLiteral("23.4")},
        {"middc1 count=1 ?AP", true, QStringLiteral("23.4")},
        {"split pieces=3 gap=50 ?AP", true, QStringLiteral("23.4")},
        {"garbage count=1 ?AP", true, QStringLiteral("23.4")},
        {"delay ms=600 count=1 ?AP", true, QStringLiteral("23.4")},
        {"ver ?AP", true, QString()},
        {"request ?AP", true, QString()},
        {"ackshape ?AP", true, QString()},
        {"nodc1 ?AP", false, QString()},
        {"wrongecho ?AP", false, QString()},
    };
    for (bool overTcp : {false, true}) {
        for (const auto &c : cases) {
            SimRig rig(overTcp);
            rig.fault(QString::fromLatin1(c.fault));
            EXPECT_EQ(rig.send(QStringLiteral("?AP\r")), c.answered) << c.fault << " " << kinds[overTcp];
            EXPECT_EQ(rig.state.link.Reply, c.reply) << c.fault << " " << kinds[overTcp];
            // The exchange after it is clean again.
            rig.unit.clearFaults();
            rig.clock.advanceMs(2000);
            rig.serial->takeInput();
            rig.tcp->takeInput();
            EXPECT_TRUE(rig.send(QStringLiteral("?RP\r"))) << c.fault;
            EXPECT_EQ(rig.state.link.Reply, QStringLiteral("45.0")) << c.fault << " " << kinds[overTcp];
        }
    }
}

TEST(LinkRepliesOnSim, StaleReplyOfAnEarlierReadIsNotTakenForTheNextAddress)
{
    for (bool overTcp : {false, true}) {
        SimRig rig(overTcp);
        // Both answers to B600 come after their time-outs, inside the read of B602.
        rig.fault(QStringLiteral("delay ms=1400 count=2 ?MM B600"));
        QString answer;
        EXPECT_FALSE(rig.link->TransactCommand(QStringLiteral("?MM B600\r"), answer, 0.1));
        rig.unit.clearFaults();
        EXPECT_TRUE(rig.send(QStringLiteral("?MM B602\r"))) << kinds[overTcp];
        EXPECT_EQ(rig.state.link.Reply, QStringLiteral("3630")) << kinds[overTcp];
    }
}

TEST(LinkRepliesOnSim, LostAndRestoredLink)
{
    SimRig rig(true);
    test::writableLink(rig.state).LongOperation = false;
    rig.unit.setAnswering(false);
    rig.send(QStringLiteral("?AP\r"));
    rig.send(QStringLiteral("?AP\r"));
    EXPECT_TRUE(rig.state.link.LinkLost);
    EXPECT_EQ(rig.audit.entries, QStringList{LinkLostEntry});

    rig.unit.clearTranscript();
    rig.send(QStringLiteral("?RP\r"));
    rig.send(QStringLiteral("?MM 000E\r"));
    EXPECT_EQ(rig.unit.transcript().size(), 0) << "only the probe goes out while lost";

    rig.unit.setAnswering(true);
    EXPECT_TRUE(rig.send(QStringLiteral("?AP\r")));
    EXPECT_TRUE(rig.state.link.LinkRestored);
    EXPECT_EQ(rig.audit.entries.last(), LinkEstablishedEntry);
    EXPECT_TRUE(rig.send(QStringLiteral("?RP\r")));
}

// A unit that garbles every reply for a minute (random bytes ending in DC1) is one loss of the
// link and, once it answers again, one return: no garbled reply passes for the probe's answer.
TEST(SimUnit, AMinuteOfGarbledRepliesIsOneLossAndOneReturn)
{
    for (const bool overTcp : {false, true}) {
        SCOPED_TRACE(kinds[overTcp]);
        SimRig rig(overTcp);
        test::writableLink(rig.state).LongOperation = false;
        rig.fault(QStringLiteral("garbage"));
        // A cycle every 2 s: garbled replies come at once, so the clock moves by the cycle.
        for (int cycle = 0; cycle < 30; ++cycle) {
            for (const char *cmd : {"?AP\r", "?RP\r", "?AS\r", "=AS 25.0\r", "?MM B600\r"})
                rig.send(QString::fromLatin1(cmd));
            rig.clock.advanceSeconds(2);
        }
        EXPECT_TRUE(rig.state.link.LinkLost);
        ASSERT_GE(rig.unit.countReceived("?AP"), 30) << "too few probes to show anything";
        rig.unit.clearFaults();
        EXPECT_TRUE(rig.send(QStringLiteral("?AP\r")));
        EXPECT_EQ(rig.audit.entries.join(QLatin1Char('|')).toStdString(),
                  (LinkLostEntry + QLatin1Char('|') + LinkEstablishedEntry).toStdString());
    }
}

// The link's owner: exchanges awaited as values, one at a time from one queue, and never by
// running the event loop. The line is driven here as the event loop would drive it (time passes,
// the socket's data arrives, the owner looks), without the pump.
namespace {

using Reply = ControllerLink::Reply;
using Turn = ControllerLink::Turn;

struct Asked {
    std::shared_ptr<std::optional<Reply>> got = std::make_shared<std::optional<Reply>>();
    QCoro::Task<> task;
    bool done() const { return got->has_value(); }
};

Asked ask(ControllerLink &link, const QString &cmd, Turn turn = {}, double timeoutSeconds = 0,
          ControllerLink::Repeat repeat = ControllerLink::Repeat::AsUsual)
{
    Asked a;
    a.task = [](QCoro::Task<Reply> t, std::shared_ptr<std::optional<Reply>> out) -> QCoro::Task<> {
        *out = co_await t;
    }(link.exchange(cmd, timeoutSeconds, repeat, turn), a.got);
    return a;
}

// Runs the line until `done` or 30 s of the unit's time; every step checks `each`. The event loop
// turns at its top between steps, as the program's does; the owner never runs it.
template <class Done, class Each>
bool drive(SimRig &rig, Done done, Each each)
{
    const int pumps = rig.pump.pumpCount();
    for (int ms = 0; ms < 30000 && !done(); ms += 5) {
        QCoreApplication::sendPostedEvents();
        rig.clock.advanceMs(5);
        rig.tcp->deliver();
        rig.link->lookAtTheLine();
        each();
    }
    EXPECT_EQ(rig.pump.pumpCount(), pumps) << "the owner ran the event loop";
    return done();
}
template <class Done>
bool drive(SimRig &rig, Done done)
{
    return drive(rig, done, [] {});
}

} // namespace

// One book of rules over either endpoint, through the same unit: what differs is only how a
// device that is gone shows. A serial device that fails stays broken: the exchange ends at once as
// a port failure, and the port is closed for the next cycle to open afresh. A socket's peer that
// dropped is seen by the next pass, which ends unanswered without a send.
TEST(LinkOwner, AnExchangeIsAwaitedAsAValue)
{
    enum class Gone { Stays, BeforeTheSend, InsteadOfTheReply };
    struct Case {
        const char *name;
        const char *fault; // empty: none
        bool silent;
        QString cmd;
        bool answered;
        QString value;
        int sends;
        bool late = false; // noted as a reply that came after its time-out
        Gone gone = Gone::Stays;
        QByteArray earlier = {}; // a command the unit answered before, its reply still on the line
        bool linkLost = false;   // asked as the probe of a lost link
    };
    const Case cases[] = {
        {"echo and value", "", false, QStringLiteral("?AP\r"), true, QStringLiteral("23.4"), 1},
        {"write acknowledged", "", false, QStringLiteral("=AS 30.0\r"), true, QString(), 1},
        {"wrong echo, then the repeat", "wrongecho count=1 ?AP", false, QStringLiteral("?AP\r"), true,
         QStringLiteral("23.4"), 2, true},
        {"late reply dropped in the repeat's wait", "delay ms=600 count=1 ?AP", false, QStringLiteral("?AP\r"), true,
         QStringLiteral("23.4"), 2, true},
        {"reply split in pieces", "split pieces=3 gap=50 ?AP", false, QStringLiteral("?AP\r"), true,
         QStringLiteral("23.4"), 1},
        {"a reply lost, the repeat answered", "silence count=1 ?AP", false, QStringLiteral("?AP\r"), true,
         QStringLiteral("23.4"), 2, true},
        // The unit back while the probe's first send waited: its pace is not known from that.
        {"a lost link's probe answered on its repeat", "silence count=1 ?AP", false, QStringLiteral("?AP\r"), true,
         QStringLiteral("23.4"), 2, false, Gone::Stays, {}, true},
        {"a lost reply is sent twice", "", true, QStringLiteral("?AP\r"), false, QString(), 2},
        {"a program segment up to four times", "", true, QStringLiteral("?PR 05\r"), false, QString(), 4},
        {"a memory write once", "", true, QStringLiteral("=MM 2000 0001\r"), false, QString(), 1},
        {"a reply from before the send is late and no part of the answer", "", false, QStringLiteral("?AP\r"), true,
         QStringLiteral("23.4"), 1, true, Gone::Stays, "?RP\r"},
        {"the device gone before the send", "", false, QStringLiteral("?AP\r"), false, QString(), 0, false,
         Gone::BeforeTheSend},
        {"the device gone instead of the reply", "drop count=1 ?AP", false, QStringLiteral("?AP\r"), false, QString(),
         1, false, Gone::InsteadOfTheReply},
    };
    for (const bool overTcp : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + kinds[overTcp]);
            SimRig rig(overTcp);
            SimEndpoint &ep = overTcp ? *rig.tcp : *rig.serial;
            if (*c.fault)
                rig.fault(QString::fromLatin1(c.fault));
            rig.unit.setAnswering(!c.silent);
            if (c.gone == Gone::BeforeTheSend)
                ep.fail();
            if (!c.earlier.isEmpty()) {
                (overTcp ? rig.tcpPort : rig.ttyPort)->receive(c.earlier, rig.clock.elapsedMs());
                rig.clock.advanceMs(300);
                rig.tcp->deliver();
            }
            test::writableLink(rig.state).Reply = QStringLiteral("before");
            test::writableLink(rig.state).LinkLost = c.linkLost;
            const qint64 start = rig.clock.elapsedMs();
            Asked a = ask(*rig.link, c.cmd);
            ASSERT_TRUE(drive(rig, [&] { return a.done(); }));
            const qint64 took = rig.clock.elapsedMs() - start;
            const qint64 passMs = qint64(rig.link->defaultTimeout(c.cmd) * 1000);
            EXPECT_EQ((*a.got)->answered, c.answered);
            EXPECT_EQ((*a.got)->value, c.value);
            EXPECT_EQ(rig.unit.countReceived(c.cmd.chopped(1).toLatin1()), c.sends);
            EXPECT_EQ(rig.state.link.Reply, QStringLiteral("before")) << "no ambient reply";
            EXPECT_EQ(rig.state.link.LastLateReplyMs >= start, c.late);
            if (c.silent)
                EXPECT_GT(took, c.sends * passMs);
            EXPECT_FALSE(rig.link->exchangeInFlight());
            const bool broken = c.gone != Gone::Stays && !overTcp;
            EXPECT_EQ((*a.got)->portFailed, broken);
            EXPECT_EQ(ep.closes, broken ? 1 : 0) << "a failed device is closed, a dropped socket left as it is";
            if (c.gone == Gone::BeforeTheSend)
                EXPECT_EQ(took, 0) << "nothing to wait for";
            if (c.gone == Gone::InsteadOfTheReply) {
                // The socket's wait runs out its time; the repeat finds the peer gone and stays unsent.
                EXPECT_EQ(took > passMs, overTcp);
                EXPECT_LT(took, 2 * passMs);
            }
        }
    }
}

TEST(LinkOwner, ALateReplyIsNeverTheNextExchangesAnswer)
{
    for (const bool overTcp : {false, true}) {
        SCOPED_TRACE(kinds[overTcp]);
        SimRig rig(overTcp);
        // Both answers to B600 come after their time-outs, inside the read of B602.
        rig.fault(QStringLiteral("delay ms=1400 count=2 ?MM B600"));
        Asked first = ask(*rig.link, QStringLiteral("?MM B600\r"), {}, 0.1);
        ASSERT_TRUE(drive(rig, [&] { return first.done(); }));
        EXPECT_FALSE((*first.got)->answered);
        rig.unit.clearFaults();
        Asked next = ask(*rig.link, QStringLiteral("?MM B602\r"));
        ASSERT_TRUE(drive(rig, [&] { return next.done(); }));
        EXPECT_TRUE((*next.got)->answered);
        EXPECT_EQ((*next.got)->value, QStringLiteral("3630"));
        EXPECT_GE(rig.state.link.LastLateReplyMs, 0);
    }
}

TEST(LinkOwner, AFailedPortEndsTheExchangeAtOnce)
{
    SimRig rig(false);
    rig.serial->closeEndpoint();
    Asked a = ask(*rig.link, QStringLiteral("?AP\r"));
    ASSERT_TRUE(a.done()) << "nothing to wait for";
    EXPECT_TRUE((*a.got)->portFailed);
    EXPECT_EQ(rig.unit.countReceived("?AP"), 0);
}

// Asked together, the exchanges go out one at a time: a person's ahead of the windows' own work,
// each in the order asked, and a change of what the cycle records only once no cycle is open.
TEST(LinkOwner, OneExchangeInFlightFromOneQueue)
{
    for (const bool overTcp : {false, true}) {
        SCOPED_TRACE(kinds[overTcp]);
        SimRig rig(overTcp);
        rig.unit.setLatency(80, 80);
        QStringList finished;
        std::vector<std::pair<QString, Asked>> asked;
        const auto put = [&](const char *cmd, Turn turn) {
            asked.emplace_back(QString::fromLatin1(cmd), ask(*rig.link, QString::fromLatin1(cmd) + QLatin1Char('\r'), turn));
        };
        rig.link->cycleOpens();
        put("?AP", Turn{false, false});        // the cycle's, goes out at once
        put("?RP", Turn{false, false});        // own work
        put("=AS 30.0", Turn{false, true});    // a change between cycles
        put("?AS", Turn{false, false});        // own work
        put("=RS 40.0", Turn{true, false});    // a person's
        put("?RS", Turn{true, false});         // a person's
        EXPECT_TRUE(rig.link->exchangeInFlight());
        EXPECT_EQ(rig.link->exchangesQueued(), 5);
        EXPECT_EQ(rig.unit.transcript().size(), 1);
        int mostOut = 0;
        const auto allDone = [&] {
            return std::all_of(asked.begin(), asked.end(), [](const auto &a) { return a.second.done(); });
        };
        const auto tally = [&] {
            for (const auto &[cmd, a] : asked)
                if (a.done() && !finished.contains(cmd))
                    finished << cmd;
            mostOut = std::max(mostOut, int(rig.unit.transcript().size()) - int(finished.size()));
        };
        // The change waits while the cycle stays open.
        ASSERT_FALSE(drive(rig, [&] { return asked[2].second.done(); }, tally));
        EXPECT_EQ(finished, (QStringList{"?AP", "=RS 40.0", "?RS", "?RP", "?AS"}));
        EXPECT_FALSE(rig.link->linkOwnedByExchange());
        rig.link->cycleCloses();
        ASSERT_TRUE(drive(rig, allDone, tally));
        EXPECT_EQ(finished.last(), QStringLiteral("=AS 30.0"));
        EXPECT_EQ(mostOut, 1) << "a command went out while another's reply was awaited";
        for (const auto &[cmd, a] : asked)
            EXPECT_TRUE((*a.got)->answered) << cmd.toStdString();
        EXPECT_EQ(rig.unit.transcript().size(), 6);
    }
}

// One command through each door: the bridge (waits below its caller) and the awaited door (the
// owner's exchange, awaited without running the event loop). The routine's rules are one body, so
// what goes out, what comes back and every sign of the link are the same; only the awaited door
// leaves the ambient reply alone.
namespace {

struct Through {
    std::shared_ptr<std::optional<Sent>> got = std::make_shared<std::optional<Sent>>();
    QCoro::Task<> task;
    bool done() const { return got->has_value(); }
};

Through awaited(SimRig &rig, const QString &cmd)
{
    Through t;
    t.task = [](QCoro::Task<Sent> s, std::shared_ptr<std::optional<Sent>> out) -> QCoro::Task<> {
        *out = co_await s;
    }(through(*rig.routine, rig.state.link, Door::Awaited, cmd), t.got);
    return t;
}

} // namespace

TEST(CommandDoors, TheAwaitedDoorKeepsEveryRuleOfTheBridge)
{
    struct Case {
        const char *name;
        QString cmd;
        std::function<void(SimRig &)> before; // the state the command meets
    };
    const auto none = [](SimRig &) {};
    const Case cases[] = {
        {"a value", QStringLiteral("?AP\r"), none},
        {"a write acknowledged", QStringLiteral("=AS 30.0\r"), none},
        {"a reply formula", QStringLiteral("?AM 104C;hex2dec/100-30.0\r"), none},
        {"a Modbus frame, the line's speed switched", QStringLiteral(":010300000001FB\r"), none},
        {"Fahrenheit shown", QStringLiteral("?AS\r"), [](SimRig &r) { r.ui.fahrenheit = true; }},
        {"the trace", QStringLiteral("?RP\r"), [](SimRig &r) { r.ui.commandLineOpen = true; }},
        {"a silent unit, repeated", QStringLiteral("?AP\r"), [](SimRig &r) { r.unit.setAnswering(false); }},
        {"a silent program segment", QStringLiteral("?PR 05\r"), [](SimRig &r) { r.unit.setAnswering(false); }},
        {"a silent memory write, once", QStringLiteral("=MM 2000 0001\r"), [](SimRig &r) { r.unit.setAnswering(false); }},
        {"the loss declared by the probe", QStringLiteral("?AP\r"),
         [](SimRig &r) {
             r.unit.setAnswering(false);
             test::writableLink(r.state).LinkOK = true;
         }},
        {"a lost link sends only the probe", QStringLiteral("?RP\r"),
         [](SimRig &r) { test::writableLink(r.state).LinkLost = true; }},
        {"polling stopped", QStringLiteral("?AP\r"), [](SimRig &r) { test::writableLink(r.state).CommStopped = true; }},
        {"read only refuses a write", QStringLiteral("=AS 30.0\r"),
         [](SimRig &r) { test::writableLink(r.state).ReadOnlyMode = true; }},
        {"a computed dew point", QStringLiteral("?DP\r"),
         [](SimRig &r) {
             writablePoll(r.state).entries[0].command = QStringLiteral("?AP\r");
             writablePoll(r.state).entries[1].command = QStringLiteral("?RP\r");
             writableValues(r.state).PVValue[0] = QStringLiteral("25.0");
             writableValues(r.state).PVValue[1] = QStringLiteral("60.0");
         }},
    };
    struct Seen {
        bool answered;
        QString value;
        bool fahrenheit;
        int sent;
        int failures;
        bool lost, ok, stopped;
        QStringList trace;
        size_t boxes;
        QStringList audit;
    };
    const auto seen = [](SimRig &rig, const Sent &s, const QString &cmd) {
        return Seen{s.answered, s.value, s.fahrenheit, rig.unit.countReceived(cmd.section(QLatin1Char(';'), 0, 0).trimmed().toLatin1()),
                    rig.state.link.LinkFailures, rig.state.link.LinkLost, rig.state.link.LinkOK,
                    rig.state.link.CommStopped, rig.ui.lines, rig.dialogs.records().size(), rig.audit.entries};
    };
    for (const bool overTcp : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + kinds[overTcp]);
            SimRig bridged(overTcp);
            c.before(bridged);
            QString cmd = c.cmd;
            const bool answered = bridged.routine->SendCommand(cmd);
            const Seen viaBridge = seen(bridged, Sent{answered, bridged.state.link.Reply, bridged.state.link.ReplyInFahrenheit}, c.cmd);

            SimRig rig(overTcp);
            c.before(rig);
            test::writableLink(rig.state).Reply = QStringLiteral("before");
            Through t = awaited(rig, c.cmd);
            ASSERT_TRUE(drive(rig, [&] { return t.done(); }));
            const Seen viaOwner = seen(rig, **t.got, c.cmd);

            EXPECT_EQ(viaOwner.answered, viaBridge.answered);
            EXPECT_EQ(viaOwner.value, viaBridge.value);
            EXPECT_EQ(viaOwner.fahrenheit, viaBridge.fahrenheit);
            EXPECT_EQ(viaOwner.sent, viaBridge.sent);
            EXPECT_EQ(viaOwner.failures, viaBridge.failures);
            EXPECT_EQ(viaOwner.lost, viaBridge.lost);
            EXPECT_EQ(viaOwner.ok, viaBridge.ok);
            EXPECT_EQ(viaOwner.stopped, viaBridge.stopped);
            EXPECT_EQ(viaOwner.trace, viaBridge.trace);
            EXPECT_EQ(viaOwner.boxes, viaBridge.boxes);
            EXPECT_EQ(viaOwner.audit, viaBridge.audit);
            EXPECT_EQ(rig.state.link.Reply, QStringLiteral("before")) << "an ambient reply";
            EXPECT_FALSE(rig.state.link.CommandBusy);
            EXPECT_FALSE(rig.link->exchangeInFlight());
        }
    }
}
