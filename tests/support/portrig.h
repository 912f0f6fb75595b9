/*
 * PortRig builds a port selector whose link and host prober answer from maps that the test fills
 * beforehand through serialUnit, networkUnit and host. The unit that answers is chosen by CommPort
 * in the rig's ProgramState: OpenPort writes it, and probing, memory reads and closing look it up
 * again. A port therefore has to be opened, or CommPort set, before it is probed. The link logs
 * its traffic in `calls` in order, so a test can check the sequence as well as the result.
 */
#pragma once
// The port selector on fake services: a scripted link with units behind serial ports and network
// addresses, a scripted prober and recorders for the main window's timers.
#include "stateaccess.h"
#include "recordingaudit.h"
#include "fakeservices.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "link/endpoint.h"
#include "platform/eventpump.h"
#include "link/hostprober.h"
#include "link/linkinterfaces.h"
#include "nullhooks.h"
#include "mainwindow/port/portselector.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>

namespace kv::test {

// With `answers` false the port can still exist but its unit stays silent. `memory` holds two hex
// digits per character.
struct SerialUnit {
    bool answers = true;        // "?AP" answered
    QString ap = QStringLiteral("12");
    QString memory;             // hex of B600.. (ReadPanelMemory)
};

class FakePortLink : public PortLink {
public:
    FakePortLink(ProgramState &st, SampleTimer &timer) : m_st(st), m_timer(timer) {}

    bool portExists(int n) override { return ports.contains(n); }
    // Opening succeeds even for a port missing from `ports`. An IP address raises the TCP flag,
    // any other text the serial one.
    void OpenPort(const QString &port) override
    {
        calls << QStringLiteral("open ") + port;
        test::writableLink(m_st).CommPort = port;
        if (IsIPAddress(port))
            tcpOpen = true;
        else
            serialOpenFlag = true;
        m_timer.setEnabled(true); // as the real link does
    }
    void ClosePort() override
    {
        // CommPort as it stands now decides which flag falls. CommPort itself and the sample timer
        // are left as they were.
        calls << QStringLiteral("close");
        (IsIPAddress(m_st.link.CommPort) ? tcpOpen : serialOpenFlag) = false;
    }
    void closeSerialPort() override { serialOpenFlag = false; }
    void closeTcpPort() override
    {
        calls << QStringLiteral("closetcp");
        tcpOpen = false;
    }
    // What the person gave meanwhile runs in the scan's turn.
    QCoro::Task<> turn() override
    {
        // Queued events run here, before the task is handed back, so a handler may already have
        // changed the state when the caller goes on.
        QCoreApplication::processEvents();
        co_return;
    }
    // The requested time is ignored, so a scan with pauses takes no real or fake time.
    QCoro::Task<> pause(double) override { co_return; }
    QCoro::Task<Sent> probe(const QString &cmd, double) override
    {
        // The port is read before onCommand runs, so a hook that switches CommPort affects the
        // next probe and not this one.
        const QString port = m_st.link.CommPort;
        // Trimming drops the carriage return, so the keys in tcpUnits are written without it.
        const QString command = cmd.trimmed();
        calls << port + QStringLiteral(" ") + command;
        // Once the timer was on during one probe this stays true; a later probe with the timer off
        // does not clear it.
        timerOnDuringProbe |= m_timer.isEnabled();
        if (onCommand)
            onCommand(command);
        if (IsIPAddress(port)) {
            const auto unit = tcpUnits.value(port);
            // An unknown address yields an empty map, so it is as silent as a known unit that
            // lacks this command.
            if (!unit.contains(command))
                co_return Sent{};
            co_return Sent{true, unit.value(command)};
        }
        // The explicit default matters: a default SerialUnit answers, so a port with no unit would
        // otherwise reply "12". The key is the bare number, as "3" gives 3. A serial unit returns
        // `ap` whatever the command was.
        const SerialUnit unit = serialUnits.value(port.toInt(), SerialUnit{false, {}, {}});
        if (!unit.answers)
            co_return Sent{};
        co_return Sent{true, unit.ap};
    }
    QCoro::Task<QString> readPanelMemory(const QString &addr, int chars, const std::function<bool()> &) override
    {
        calls << QStringLiteral("read %1 %2").arg(addr).arg(chars);
        // The whole memory text comes back, not cut to `chars`. The address is only logged and the
        // callback is not called.
        co_return serialUnits.value(m_st.link.CommPort.toInt()).memory;
    }
    void CommConnect() override
    {
        calls << QStringLiteral("connect ") + m_st.link.CommPort;
        // One connect leaves two entries, for port 3 "connect 3" and then "open 3".
        OpenPort(m_st.link.CommPort);
    }
    // The fake runs no cycles: connected as CommConnect connects.
    void connectChosenUnit() override { CommConnect(); }
    void CommDisconnect() override
    {
        calls << QStringLiteral("disconnect");
        ClosePort();
    }
    bool portExpected() override { return IsIPAddress(m_st.link.CommPort) ? tcpOpen : serialOpenFlag; }

    // Kept apart from serialUnits so that a port can exist with nothing attached.
    QSet<int> ports;
    QMap<int, SerialUnit> serialUnits;
    QMap<QString, QMap<QString, QString>> tcpUnits; // address -> command -> reply
    std::function<void(const QString &)> onCommand;
    QStringList calls;
    bool serialOpenFlag = false, tcpOpen = false;
    bool timerOnDuringProbe = false;

private:
    ProgramState &m_st;
    SampleTimer &m_timer;
};

class FakeHostProber : public HostProber {
public:
    QStringList answeringHosts(const QString &base) override
    {
        // Recorded even when no host is known for the base, in which case the list returned is
        // empty.
        asked << base;
        return hosts.value(base);
    }
    QByteArray hardwareAddress(const QString &address) override { return macs.value(address); }
    QString localAddress() override { return local; }

    QMap<QString, QStringList> hosts; // base "a.b.c." -> answering hosts
    QMap<QString, QByteArray> macs;
    QString local;
    QStringList asked;
};

class RecordingPortView : public PortView {
public:
    void refreshView() override { ++refreshes; }
    void showView() override { visible = true; }
    void hideView() override { visible = false; }
    int refreshes = 0;
    bool visible = false;
};

inline QByteArray Mac(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(static_cast<char>(v));
    return b;
}

// The link keeps references to `state` and the base's `timer`, so both must be constructed before
// it. The hooks capture this rig, which has to stay in place while a selector uses them.
struct PortRig : FakeServices {
    ProgramState state;
    FakePortLink link{state, timer};
    FakeHostProber prober;
    RecordingAudit audit;
    RecordingPortView view;

    bool findAll = false;
    bool killPending = false;
    int refreshStarted = 0, refreshStopped = 0, killStarted = 0, plotEnabled = 0;

    PortWindowHooks hooks()
    {
        PortWindowHooks h;
        // Flags are read at each call, so a test can change them after make(). startPortKill only
        // counts; killPending changes when the test sets it.
        h.findAllTaviks = [this] { return findAll; };
        h.autoReadOnly = [] { return false; };
        h.portKillPending = [this] { return killPending; };
        h.startPortRefresh = [this] { ++refreshStarted; };
        h.stopPortRefresh = [this] { ++refreshStopped; };
        h.startPortKill = [this] { ++killStarted; };
        h.enablePlot = [this] { ++plotEnabled; };
        return nullHooks(std::move(h));
    }
    PortSelector::Parts parts() { return PortSelector::Parts{test::linkControl(state), services, link, audit, prober, hooks()}; }
    std::unique_ptr<PortSelector> make() { return std::make_unique<PortSelector>(parts(), view); }

    // A unit with this serial number behind a serial port.
    void serialUnit(int n, const QString &serial)
    {
        // The port and its unit are entered together. Serial "1234567" is stored as
        // "31323334353637".
        link.ports.insert(n);
        link.serialUnits[n] = SerialUnit{true, QStringLiteral("12"), QString::fromLatin1(serial.toLatin1().toHex())};
    }
    // A unit on the network whose panel holds `serial` (seven characters) at B600.
    void networkUnit(const QString &address, const QString &serial, const QByteArray &mac)
    {
        // Seven characters make 14 hex digits, served as four two-character reads. "AB12345" gives
        // 4142, 3132, 3334 and 35, the last padded with 00 to full width.
        const QByteArray hex = serial.toLatin1().toHex().toUpper();
        link.tcpUnits[address] = {
            {QStringLiteral("?MM B600"), QString::fromLatin1(hex.mid(0, 4))},
            {QStringLiteral("?MM B602"), QString::fromLatin1(hex.mid(4, 4))},
            {QStringLiteral("?MM B604"), QString::fromLatin1(hex.mid(8, 4))},
            {QStringLiteral("?MM B606"), QString::fromLatin1(hex.mid(12, 2)) + QStringLiteral("00")},
        };
        host(address, mac);
    }
    void host(const QString &address, const QByteArray &mac)
    {
        const QString base = address.left(address.lastIndexOf(QLatin1Char('.')) + 1);
        prober.hosts[base] << address;
        prober.macs[address] = mac;
    }
};

} // namespace kv::test
