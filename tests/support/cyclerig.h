#pragma once
// The acquisition loop as the headless core runs it, against the chamber simulator: CycleRig on
// fake services with the simulator's unit model in-process (over the TCP-shaped endpoint), and
// RealCycleRig on the real clock and event loop against the chamber-sim process.
#include "stateaccess.h"
#include "corerig.h"
#include "realservices.h"
#include "simendpoint.h"
#include "simprocess.h"

#include "chamber-sim/chamber.h"

namespace kv::test {

// Over TCP on the unit's own model; the fake pump delivers its bytes.
struct CycleRig : CoreRig<FakeServices> {
    sim::Chamber unit;
    std::unique_ptr<sim::Port> ttyPort = unit.makePort(QStringLiteral("pty"));
    std::unique_ptr<sim::Port> tcpPort = unit.makePort(QStringLiteral("tcp"));
    SimEndpoint *tcp = nullptr;

    CycleRig()
    {
        auto s = std::make_unique<SimEndpoint>(clock, *ttyPort, Plays::SerialPort);
        auto t = std::make_unique<SimEndpoint>(clock, *tcpPort, Plays::Socket);
        tcp = t.get();
        buildCore(std::move(s), std::move(t));
        pump.addHook([this] { tcp->deliver(); });
        // The fake clock's time-outs and pauses: an awaited exchange or pause looks at each pass.
        pump.addHook([this] {
            link->lookAtTheLine();
            loop->lookAtTheClock();
        });

        PollListKeeper(writablePoll(state), settings, dialogs).SetDefaultPollList();
        link->OpenPort(QStringLiteral("127.0.0.2"));
        test::writableLink(state).LongOperation = true; // no lost-link question in the way
    }
    // The link's endpoints go before the unit model they talk to.
    ~CycleRig() { core.release(); }

    // What start-up learns before the clock starts.
    void identify()
    {
        identifier->ReadFirmwareVersions();
        identifier->ReadControlMode();
        identifier->IdentifyUnit();
    }

    void fault(const QString &spec) { unit.addFault(sim::Fault::parse(spec, clock.elapsedMs()).fault); }

    // Ticks Timer1 every 100 ms for `seconds` of fake time (a cycle's exchanges move the clock too).
    void runFor(double seconds)
    {
        const qint64 end = clock.elapsedMs() + static_cast<qint64>(seconds * 1000.0);
        while (clock.elapsedMs() < end) {
            clock.advanceMs(100);
            tick();
        }
    }
    // One tick; the cycle it starts awaits the link, and the pump runs it to its end (or to where
    // it stands), moving the fake clock as its exchanges take their time.
    bool tick()
    {
        const bool delivered = timer.tick();
        settle();
        return delivered;
    }
    void settle()
    {
        (void)pump.waitUntil([this] { return !loop->awaitedRuns(); }, 600.0);
    }

    // The commands received since the last clear, without their CR.
    QList<QByteArray> received() const
    {
        QList<QByteArray> out;
        for (const auto &e : unit.transcript())
            out << e.line;
        return out;
    }
    QList<qint64> receivedAt(const QByteArray &line) const
    {
        QList<qint64> out;
        for (const auto &e : unit.transcript())
            if (e.line == line)
                out << e.atMs;
        return out;
    }
    void clearTranscript() { unit.clearTranscript(); }

    // SWITCH16 as the panel holds it; the alarm bit follows the panel's ALARM byte.
    void setStatus(quint16 word)
    {
        unit.setPanelByte(0x000A, (word & 0x0001) ? 0x01 : 0x00);
        unit.setPanelByte(0x000E, static_cast<quint8>(word >> 8));
        unit.setPanelByte(0x000F, static_cast<quint8>(word & 0xFF));
    }
    quint16 status() const { return static_cast<quint16>((unit.panelByte(0x000E) << 8) | unit.panelByte(0x000F)); }

    // Starts writing a log into `name` in the test folder.
    QString startLog(const QString &name, bool enciphered = false)
    {
        files.FileEncryption = enciphered;
        const QString path = env.path(name);
        logs->LogToFile(path, QStringLiteral("APPEND"));
        return path;
    }
    QStringList dataLines(const QString &path) const
    {
        const QByteArray raw = readAll(path);
        const QString text = QString::fromLatin1(raw.startsWith('x') ? cipher.decipherWhole(raw) : raw);
        QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines;
    }
};

// On the real clock, event loop and 100 ms Timer1, against the chamber-sim process over TCP on a
// loopback address of the test's own.
struct RealCycleRig : CoreRig<RealServices<QtSampleTimer>> {
    RealCycleRig() { buildCore(ControllerLink::makeSerialEndpoint(), ControllerLink::makeTcpEndpoint()); }

    bool connect(const SimProcess &sim)
    {
        PollListKeeper(writablePoll(state), settings, dialogs).SetDefaultPollList();
        link->OpenPort(sim.address());
        if (!pump.waitUntil([&] { return link->tcpEndpoint().isOpen(); }, 5.0))
            return false;
        identifier->ReadFirmwareVersions();
        identifier->ReadControlMode();
        identifier->IdentifyUnit();
        return !state.unit.UnitSN.isEmpty();
    }
    int dataLines(const QString &path) const
    {
        int lines = 0;
        for (const QByteArray &line : readAll(path).split('\n'))
            lines += line.trimmed().isEmpty() ? 0 : 1;
        return lines;
    }
};

// The default poll list as the unit receives it, and the status read that follows.
inline QList<QByteArray> DefaultPoll()
{
    return {"?AP", "?RP", "?WP", "?AO", "?WS", "?WO", "?AS", "?RS"};
}

} // namespace kv::test
