// The simulator as a process: READY line, TCP and pseudo-terminal transports, control channel,
// transcript and a clean end on SIGTERM.
#include "simprocess.h"
#include "testtext.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QTcpSocket>

using kv::test::SimProcess;

namespace {

using kv::test::SimAirReply;

// Reads until the reply's last byte is DC1 (or LF for ":" frames), as the program does.
QByteArray readReply(QIODevice &dev, bool modbus = false, int timeoutMs = 5000)
{
    // Gathers pieces until the newest byte is the terminator, so a reply split over several reads
    // comes back whole. It does not cut at a frame's end: two replies that arrive together are
    // returned as one.
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    // DC1 closes the replies to "?" and "=" commands. A ":" frame ends in CR LF and carries no
    // DC1, so waiting for the wrong one would use up the whole time-out.
    const char end = modbus ? '\n' : '\x11';
    while (!deadline.hasExpired() && (got.isEmpty() || got.back() != end)) {
        // Bytes already buffered are taken at once, because waitForReadyRead() reports only new
        // arrivals. The wait is cut into 50 ms slices so that the deadline is looked at again
        // between them.
        if (dev.bytesAvailable() == 0 && !dev.waitForReadyRead(50))
            continue;
        got += dev.readAll();
    }
    // After a time-out this is whatever came so far, perhaps nothing. Callers compare the content,
    // and some use a short time-out to show that no proper answer comes.
    return got;
}

// Sends one command and picks the terminator to wait for from its first character. The command
// must carry its own line end, and bytes left over from an earlier reply would be returned as part
// of this one.
QByteArray ask(QIODevice &dev, const QByteArray &command)
{
    dev.write(command);
    return readReply(dev, command.startsWith(':'));
}

// Blocks for at most 5 s. The result must be checked before ask() is used on the socket.
bool connectTo(QTcpSocket &s, const SimProcess &sim)
{
    s.connectToHost(sim.address(), sim.tcpPort());
    return s.waitForConnected(5000);
}

// The checks depend on their order: the count and the transcript at the end add up every command
// sent to the unit before them.
TEST(SimProcess, AnswersOverTcpAndTakesControlCommands)
{
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    EXPECT_EQ(sim.tcpPort(), 10001);
    QTcpSocket s;
    ASSERT_TRUE(connectTo(s, sim));
    EXPECT_EQ(ask(s, "?AP\r"), SimAirReply);
    // The last two hex digits are the Modbus LRC, the two's complement of the byte sum. For the
    // request 01+03+00+00+00+01 = 05 gives FB; for the reply 01+03+02+0A+F0 = 100 leaves 00.
    EXPECT_EQ(ask(s, ":010300000001FB\r\n"), ":0103020AF000\r\n");
    EXPECT_EQ(ask(s, "=MM B614 C1\r"), "=MM B614 C1\r\r\n>C1\r\n\x11");

    EXPECT_EQ(sim.control(QStringLiteral("value AP 31.0")), "OK");
    // With count=1 the fault is used up by one match: the next "?AP" is echoed as "?ZP" with the
    // right value, and the one after it is answered normally.
    EXPECT_EQ(sim.control(QStringLiteral("fault wrongecho count=1 ?AP")), "OK 1");
    EXPECT_EQ(ask(s, "?AP\r"), "?ZP\r\r\n> 31.0 \r\n\x11");
    EXPECT_EQ(ask(s, "?AP\r"), "?AP\r\r\n> 31.0 \r\n\x11");
    EXPECT_TRUE(sim.control(QStringLiteral("nonsense")).startsWith(QLatin1String("ERR ")));
    // Three "?AP" so far: one before the value was changed, the one with the wrong echo and the
    // one after it. A faulted command counts too.
    EXPECT_EQ(sim.control(QStringLiteral("count ?AP")), "OK 3");

    // an overlong control line is refused whole; the channel stays usable
    QTcpSocket raw;
    // A plain socket is used here because both lines have to go out in a single write and their
    // answers have to be seen as raw bytes.
    raw.connectToHost(sim.controlHost(), sim.controlPort());
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write(QByteArray(10000, 'y') + "\nping\n");
    QByteArray answers;
    QDeadlineTimer deadline(5000);
    // The two answers may come in separate reads, so the loop counts line ends and does not stop
    // at the first data.
    while (answers.count('\n') < 2 && !deadline.hasExpired())
        if (raw.waitForReadyRead(100))
            answers += raw.readAll();
    // Exactly one error for the 10000 characters: the rest of the long line is not taken for
    // further commands, and the "ping" behind it gets its OK.
    EXPECT_EQ(answers, "ERR line too long\nOK\n");

    const auto lines = sim.transcript();
    // The five are "?AP", the Modbus frame, "=MM" and two more "?AP". Control commands are not
    // part of the transcript, and a line is stored without its line end.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1].line, ":010300000001FB");
    EXPECT_EQ(lines[1].port, "tcp");
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_LE(lines[i - 1].atMs, lines[i].atMs);
}

TEST(SimProcess, NewClientReplacesTheOldAndDropsAreSeen)
{
    SimProcess sim;
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    QTcpSocket first, second;
    ASSERT_TRUE(connectTo(first, sim));
    EXPECT_EQ(ask(first, "?AP\r"), SimAirReply);
    ASSERT_TRUE(connectTo(second, sim));
    EXPECT_EQ(ask(second, "?AP\r"), SimAirReply);
    // The socket may have noticed the close already, and waitForDisconnected() returns false on an
    // unconnected socket, so it is called only while the state still says connected.
    if (first.state() == QAbstractSocket::ConnectedState)
        first.waitForDisconnected(5000);
    EXPECT_NE(first.state(), QAbstractSocket::ConnectedState);

    // a fault closes the connection instead of replying
    EXPECT_EQ(sim.control(QStringLiteral("fault drop count=1 ?RP")), "OK 1");
    // Written directly, since ask() would wait for a reply that the fault suppresses.
    second.write("?RP\r");
    EXPECT_TRUE(second.waitForDisconnected(5000));

    // stop accepting: connections are refused until listening again
    EXPECT_EQ(sim.control(QStringLiteral("tcp listen off")), "OK");
    QTcpSocket refused;
    refused.connectToHost(sim.address(), sim.tcpPort());
    EXPECT_FALSE(refused.waitForConnected(2000));
    EXPECT_EQ(sim.control(QStringLiteral("tcp listen on")), "OK");
    QTcpSocket third;
    ASSERT_TRUE(connectTo(third, sim));
    EXPECT_EQ(ask(third, "?AP\r"), SimAirReply);
    // Drops the present client but leaves the listener on, which is why "last" can connect below
    // without another "tcp listen on".
    EXPECT_EQ(sim.control(QStringLiteral("tcp drop")), "OK");
    // Either the close was noticed already or it has to arrive within 5 s. Without the first half
    // an early close would fail the test.
    EXPECT_TRUE(third.state() != QAbstractSocket::ConnectedState || third.waitForDisconnected(5000));

    // SIGTERM with a unit client and a control client still connected ends cleanly.
    QTcpSocket last, watcher;
    ASSERT_TRUE(connectTo(last, sim));
    EXPECT_EQ(ask(last, "?AP\r"), SimAirReply);
    watcher.connectToHost(sim.controlHost(), sim.controlPort());
    ASSERT_TRUE(watcher.waitForConnected(5000));
    // The expected 0 is the exit status, so a simulator that crashed or was killed would not pass.
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProcess, SerialPortOverThePseudoTerminal)
{
    kv::test::TestEnv env;
    const QString link = env.path(QStringLiteral("data/kelm-vantrel/ports/COM3"));
    SimProcess::Options opt;
    // Without TCP the pseudo-terminal is the one way to the unit, and "bytes tcp" below has to
    // give an error.
    opt.tcp = false;
    opt.ptyLink = link;
    opt.pacing = true;
    opt.extraArgs << QStringLiteral("--strict-baud");
    SimProcess sim(opt);
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    EXPECT_EQ(sim.ptyPath(), link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    QSerialPort port;
    port.setPortName(link);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    ASSERT_TRUE(port.setBaudRate(QSerialPort::Baud9600));
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);

    // --pacing reached the line (how pacing spaces the bytes is shown on the unit's own clock)
    EXPECT_EQ(sim.control(QStringLiteral("pacing")), QStringLiteral("OK on"));
    EXPECT_EQ(ask(port, "?AP\r"), SimAirReply);
    EXPECT_EQ(ask(port, "?MM B600\r"), "?MM B600\r\r\n>3331\r\n\x11");
    // Sent: "?AP" with CR is 4 bytes and "?MM B600" with CR is 9, together 13. Received: 16 for
    // the air reply and 19 for the other, together 35. Any exchange added above this line changes
    // both numbers.
    EXPECT_EQ(sim.control(QStringLiteral("bytes pty")), QStringLiteral("OK 13 35")) << "what crossed the line, each way";
    EXPECT_TRUE(sim.control(QStringLiteral("bytes tcp")).startsWith(QLatin1String("ERR")));
    // strict baud: a ":" frame at 9600 is noise to the unit, at 19200 it is answered
    port.write(":010300000001FB\r\n");
    // Waits for LF as for a Modbus reply, but for 300 ms only, because a proper frame is not
    // expected. Something must come back, yet not the register value 0AF0.
    const QByteArray noise = readReply(port, true, 300);
    EXPECT_FALSE(noise.isEmpty());
    EXPECT_FALSE(noise.contains("0AF0"));
    port.setBaudRate(QSerialPort::Baud19200);
    EXPECT_EQ(ask(port, ":010300000001FB\r\n"), ":0103020AF000\r\n");
    // The sessions below do not set the rate again and rely on the port object keeping 9600 across
    // close() and open().
    port.setBaudRate(QSerialPort::Baud9600);
    port.close();

    // a second session on the same link still works (the simulator holds its own slave open)
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.setFlowControl(QSerialPort::NoFlowControl);
    EXPECT_EQ(ask(port, "?CM\r"), "?CM\r\r\n>RC\r\n\x11");
    port.close();

    // reopening the master gives a fresh slave behind the same link
    EXPECT_EQ(sim.control(QStringLiteral("pty reopen")), "OK");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.setFlowControl(QSerialPort::NoFlowControl);
    EXPECT_EQ(ask(port, "?AP\r"), SimAirReply);

    // unplugged, the device and its link are gone; plugged back, a new device answers behind the
    // same link
    port.close();
    EXPECT_EQ(sim.control(QStringLiteral("pty unplug")), "OK");
    // isSymLink() looks at the link itself, where exists() would follow it and also be false for a
    // link left dangling.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(port.open(QIODevice::ReadWrite));
    EXPECT_EQ(sim.control(QStringLiteral("pty plug")), "OK");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.setFlowControl(QSerialPort::NoFlowControl);
    EXPECT_EQ(ask(port, "?AP\r"), SimAirReply);
    port.close();

    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(QFileInfo::exists(link)) << "the link goes with the simulator";
    // exists() above is false for a dangling link as well, so this second check is what proves
    // that the link itself was removed.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

// Each row changes one option from the defaults, so the refusal has a single cause, and the error
// text must name it.
TEST(SimProcess, RefusesWhatItCannotServe)
{
    kv::test::TestEnv env;
    // Two characters where the unit's serial needs seven.
    kv::test::writeAll(env.path(QStringLiteral("bad.ini")), "[unit]\nserial = 12\n");
    struct Row {
        const char *name;
        SimProcess::Options opt;
        const char *error;
    };
    SimProcess::Options badScenario;
    badScenario.scenarioFile = env.path(QStringLiteral("bad.ini"));
    SimProcess::Options notLoopback;
    notLoopback.address = QStringLiteral("192.0.2.1");
    SimProcess::Options badLatency;
    badLatency.latency = QStringLiteral("fast");
    const Row rows[] = {{"BadScenario", badScenario, "serial must have 7 characters"},
                        {"NotLoopback", notLoopback, "no loopback address"},
                        {"BadLatency", badLatency, "--latency"}};
    for (const Row &r : rows) {
        // A new process for each row, ended with the loop body, so no row meets a simulator left
        // by the one before.
        SimProcess sim(r.opt);
        EXPECT_FALSE(sim.isReady()) << r.name;
        EXPECT_TRUE(sim.error().contains(QLatin1String(r.error))) << r.name << ": " << sim.error().toStdString();
    }
}

TEST(SimProcess, ScenarioAndDefaultLatencyApply)
{
    kv::test::TestEnv env;
    kv::test::writeAll(env.path(QStringLiteral("unit.ini")), "[unit]\nserial = 4404404\nboard = no\n");
    SimProcess::Options opt;
    opt.scenarioFile = env.path(QStringLiteral("unit.ini"));
    opt.latency.clear(); // the simulator's realistic default
    SimProcess sim(opt);
    ASSERT_TRUE(sim.isReady()) << sim.error().toStdString();
    QTcpSocket s;
    ASSERT_TRUE(connectTo(s, sim));
    EXPECT_EQ(sim.control(QStringLiteral("latency")), QStringLiteral("OK 10 50"));
    // The serial port test, which names no scenario, gets 3331 for the same command. The different
    // answer shows that the file's values reached the unit.
    EXPECT_EQ(ask(s, "?MM B600\r"), "?MM B600\r\r\n>3434\r\n\x11");
    s.write("?AM 1001\r");
    // Silence is the expected result: readReply() waits out its 300 ms and returns an empty array.
    // ask() would take 5 s for the same proof.
    EXPECT_EQ(readReply(s, false, 300), "");
}

} // namespace
