// The real endpoints against the chamber-sim executable: TCP on a loopback address of the test's
// own and a pseudo-terminal linked into the ports folder as COMn. Time-outs are real here, so
// TermDelay is small where a silent unit is waited for.
#include "stateaccess.h"
#include "link/commandroutine.h"
#include "realservices.h"
#include "link/controllerlink.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "linkrig.h"
#include "platform/paths.h"
#include "platform/sampletimer.h"
#include "link/serialports.h"
#include "simprocess.h"

#include <gtest/gtest.h>
#include <iostream>

using namespace kv;
using namespace kv::test;

namespace {

struct RealRig : RealServices<> {
    ProgramState state;
    RecordingUi ui;
    RecordingAudit audit;
    ControllerLink link{test::writableLink(state), services, ui, audit, ControllerLink::makeSerialEndpoint(),
                        ControllerLink::makeTcpEndpoint()};
    CommandRoutine routine{test::writableLink(state), state.poll, test::writableValues(state), services, ui, audit, link};

    RealRig() { test::writableLink(state).LongOperation = true; }
    bool send(const QString &cmd)
    {
        QString c = cmd;
        return routine.SendCommand(c);
    }
    int count(const SimProcess &sim, const QByteArray &line) const
    {
        return static_cast<int>(sim.receivedLines().count(line));
    }
    // The transcript is written by another process: wait until it holds `n` lines.
    [[nodiscard]] bool waitForLines(const SimProcess &sim, int n)
    {
        return pump.waitUntil([&] { return sim.receivedLines().size() >= n; }, 5.0);
    }
};

} // namespace

TEST(LinkEndToEnd, TcpValuesWritesAndFrames)
{
    RealRig rig;
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    rig.link.OpenPort(sim.address());
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.link.tcpEndpoint().isOpen(); }, 5.0));

    struct Case {
        QString cmd;
        bool answered;
        QString reply;
    };
    const Case cases[] = {
        {QStringLiteral("?AP\r"), true, QStringLiteral("23.4")},
        {QStringLiteral("?RP\r"), true, QStringLiteral("45.0")},
        {QStringLiteral("=AS 30.0\r"), true, QString()},
        {QStringLiteral("?AS\r"), true, QStringLiteral("30.0")},
        {QStringLiteral("?MM B600\r"), true, QStringLiteral("3331")},
        {QStringLiteral("?AM 1055;hex2dec/100-30.0\r"), true, QStringLiteral("30.00")},
        {QStringLiteral(":010300000001FB\r"), true, QStringLiteral("28.00")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rig.send(c.cmd), c.answered) << c.cmd.toStdString();
        EXPECT_EQ(rig.state.link.Reply, c.reply) << c.cmd.toStdString();
    }
    ASSERT_TRUE(rig.waitForLines(sim, 7));
    const QList<QByteArray> lines = sim.receivedLines();
    EXPECT_EQ(lines.size(), 7) << "each answered command went out once";
    EXPECT_EQ(lines.first(), QByteArray("?AP"));
}

TEST(LinkEndToEnd, TcpSilentUnitAndDroppedConnection)
{
    RealRig rig;
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    test::writableLink(rig.state).TermDelay = 0.25; // 0.1 s per plain query
    rig.link.OpenPort(sim.address());
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.link.tcpEndpoint().isOpen(); }, 5.0));
    ASSERT_TRUE(sim.ok(QStringLiteral("answer off")));

    // Four passes, each waiting out its time-out on the link's own clock (the simulator's stamps
    // are when it got round to reading, which a loaded machine moves).
    const qint64 start = rig.clock.elapsedMs();
    EXPECT_FALSE(rig.send(QStringLiteral("?AP\r")));
    EXPECT_GE(rig.clock.elapsedMs() - start, 400);
    EXPECT_FALSE(rig.send(QStringLiteral("=MM 2000 0001\r")));
    ASSERT_TRUE(rig.waitForLines(sim, 5));
    EXPECT_EQ(rig.count(sim, "?AP"), 4);
    EXPECT_EQ(rig.count(sim, "=MM 2000 0001"), 1);

    // The unit drops the connection: the next command is unanswered at once, without a wait.
    ASSERT_TRUE(sim.ok(QStringLiteral("answer on")));
    ASSERT_TRUE(sim.ok(QStringLiteral("tcp drop")));
    ASSERT_TRUE(rig.pump.waitUntil([&] { return !rig.link.tcpEndpoint().isOpen(); }, 5.0));
    // A time-out of 30 s a pass: a send that waited would wait out at least one.
    test::writableLink(rig.state).TermDelay = 75;
    const qint64 before = rig.clock.elapsedMs();
    EXPECT_FALSE(rig.send(QStringLiteral("?AP\r")));
    EXPECT_LT(rig.clock.elapsedMs() - before, 30000) << "waited out a time-out on a closed connection";
    test::writableLink(rig.state).TermDelay = 0.25;

    // Connect again.
    rig.link.ToggleConnection(); // disconnect
    rig.link.ToggleConnection(); // connect
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.link.tcpEndpoint().isOpen(); }, 5.0));
    EXPECT_TRUE(rig.send(QStringLiteral("?AP\r"))) << "the probe goes out after a manual disconnect";
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("23.4"));
    EXPECT_EQ(rig.audit.entries.last(), LinkEstablishedEntry);
}

// The TCP endpoint, counting the pieces it hands to the link.
class PieceCountingTcp : public Endpoint {
public:
    PieceCountingTcp() { m_inner->setDataHandler([this] { notifyData(); }); }
    bool openEndpoint(const QString &target) override { return m_inner->openEndpoint(target); }
    void closeEndpoint() override { m_inner->closeEndpoint(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    QString errorText() const override { return m_inner->errorText(); }
    bool setLineSettings(const QString &settings) override { return m_inner->setLineSettings(settings); }
    QString lineSettings() const override { return m_inner->lineSettings(); }
    bool writeBytes(const QByteArray &data) override { return m_inner->writeBytes(data); }
    bool failureBreaksExchange() const override { return m_inner->failureBreaksExchange(); }
    bool keepsArrivals() const override { return m_inner->keepsArrivals(); }
    bool tracesExchanges() const override { return m_inner->tracesExchanges(); }
    QString settingsFor(const QString &cmd) const override { return m_inner->settingsFor(cmd); }
    QByteArray takeInput() override
    {
        const QByteArray b = m_inner->takeInput();
        if (!b.isEmpty())
            pieces << b;
        return b;
    }

    QList<QByteArray> pieces;

private:
    std::unique_ptr<Endpoint> m_inner = ControllerLink::makeTcpEndpoint();
};

// An adapter that forwards a reply piece by piece and holds each small piece until the one before
// is acknowledged (Nagle): each piece must reach the link on its own as it comes, not wait for a
// late acknowledgement and arrive lumped with the next ones.
TEST(LinkEndToEnd, TcpReplyForwardedPieceByPieceIsReadAsEachPieceComes)
{
    struct Rig : RealServices<> {
        ProgramState state;
        RecordingUi ui;
        RecordingAudit audit;
        PieceCountingTcp *tcp = new PieceCountingTcp;
        ControllerLink link{test::writableLink(state), services, ui, audit, ControllerLink::makeSerialEndpoint(),
                            std::unique_ptr<Endpoint>(tcp)};
        CommandRoutine routine{test::writableLink(state), state.poll, test::writableValues(state), services, ui, audit, link};
    } rig;
    test::writableLink(rig.state).LongOperation = true;
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    ASSERT_EQ(sim.control(QStringLiteral("tcp nagle on")), QStringLiteral("OK"));
    rig.link.OpenPort(sim.address());
    ASSERT_TRUE(rig.pump.waitUntil([&] { return rig.link.tcpEndpoint().isOpen(); }, 5.0));

    // 15 ms apart: well inside the 40 ms a delayed acknowledgement takes, so a late one lumps
    // pieces 2 and 3 together, in every exchange. A loaded machine may read a piece late and lump
    // it too, now and then: one exchange of five read piece by piece shows no acknowledgement
    // held them back.
    const int exchanges = 5;
    int readPieceByPiece = 0;
    ASSERT_TRUE(sim.control(QStringLiteral("fault split pieces=4 gap=15 count=%1 ?AP").arg(exchanges)).startsWith(QLatin1String("OK")));
    for (int i = 0; i < exchanges; ++i) {
        SCOPED_TRACE(i);
        rig.tcp->pieces.clear();
        QString cmd = QStringLiteral("?AP\r");
        EXPECT_TRUE(rig.routine.SendCommand(cmd));
        EXPECT_EQ(rig.state.link.Reply, QStringLiteral("23.4"));
        EXPECT_EQ(rig.tcp->pieces.join(), QByteArray("?AP\r\r\n> 23.4 \r\n\x11"));
        if (rig.tcp->pieces.size() == 4)
            ++readPieceByPiece;
        else
            std::cout << "exchange " << i << " read as " << rig.tcp->pieces.join('|').toStdString() << '\n';
    }
    EXPECT_GE(readPieceByPiece, 1) << "every reply lumped: pieces held back for an acknowledgement";
    ASSERT_TRUE(rig.pump.waitUntil([&] { return sim.receivedLines().size() >= exchanges; }, 5.0));
    EXPECT_EQ(sim.receivedLines().count("?AP"), exchanges) << "each answered at the first send";
}

TEST(LinkEndToEnd, SerialOverAPseudoTerminal)
{
    RealRig rig;
    SimProcess::Options options;
    options.tcp = false;
    options.ptyLink = portsFolder() + QStringLiteral("/COM7");
    options.extraArgs << QStringLiteral("--strict-baud");
    SimProcess sim(options);
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    ASSERT_TRUE(ComPortExists(7));

    rig.link.OpenPort(QStringLiteral("7"));
    ASSERT_EQ(rig.state.link.CommPort, QStringLiteral("7"));
    ASSERT_TRUE(rig.link.serialEndpoint().isOpen()) << rig.link.serialEndpoint().errorText().toStdString();
    EXPECT_TRUE(rig.timer.isEnabled());

    EXPECT_TRUE(rig.send(QStringLiteral("?AP\r")));
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("23.4"));
    EXPECT_TRUE(rig.send(QStringLiteral("?MM B602\r")));
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("3630"));
    // A Modbus frame needs 19200 baud; the strict unit answers noise at any other speed.
    EXPECT_TRUE(rig.send(QStringLiteral(":010300000001FB\r")));
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("28.00"));
    EXPECT_TRUE(rig.send(QStringLiteral("?RP\r")));
    EXPECT_EQ(rig.state.link.Reply, QStringLiteral("45.0"));

    // A slow reply: what the event loop holds runs while the exchange waits for it, and the
    // reply is read as it comes.
    ASSERT_TRUE(sim.ok(QStringLiteral("latency 300")));
    QObject context;
    bool ranInside = false;
    QMetaObject::invokeMethod(
        &context, [&] { ranInside = EventPump::linkTaken() && rig.state.link.Reply.isEmpty(); }, Qt::QueuedConnection);
    QString answer;
    EXPECT_TRUE(rig.link.TransactCommand(QStringLiteral("?AP\r"), answer, 0));
    EXPECT_EQ(answer, QStringLiteral("23.4"));
    EXPECT_TRUE(ranInside) << "the serial wait ran no events";
    ASSERT_TRUE(sim.ok(QStringLiteral("latency 0")));

    ASSERT_TRUE(rig.waitForLines(sim, 5));
    const int before = rig.count(sim, "?AP");
    const int lines = static_cast<int>(sim.receivedLines().size());
    ASSERT_TRUE(sim.ok(QStringLiteral("answer off")));
    test::writableLink(rig.state).TermDelay = 0.25;
    EXPECT_FALSE(rig.send(QStringLiteral("?AP\r")));
    ASSERT_TRUE(rig.waitForLines(sim, lines + 4));
    EXPECT_EQ(rig.count(sim, "?AP") - before, 4);
}
