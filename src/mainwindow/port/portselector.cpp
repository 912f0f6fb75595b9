#include "mainwindow/port/portselector.h"

#include "link/commands.h"
#include "link/controllerlink.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "link/endpoint.h"
#include "link/settingkeys.h"
#include "platform/eventpump.h"
#include "link/hostprober.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/serialports.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "platform/pollingoff.h"

namespace kv {

namespace {

const QString ChooseKey = QStringLiteral("chkChoose");
const QString IpKeys[3] = {QStringLiteral("txtIP1"), QStringLiteral("txtIP2"), QStringLiteral("txtIP3")};
const QString NoUnitSuffix = QStringLiteral("- No Tavik detected.");

// A unit behind a slow line (a serial port bridged over a network) answers within the link's own
// reply time-out (0.4 s), not within a tenth of a second; the probe waits as long as the link
// would. A stop given during a probe ends the scan once that probe has its reply or time-out.
constexpr double ProbeTimeout = 0;

QString unitSuffix(const QString &serial) { return QStringLiteral("- Unit #") + serial + QStringLiteral(" detected."); }

bool hasAdapterPrefix(const QString &mac)
{
    return mac.contains(QLatin1String("00-80-A3")) || mac.toUpper().contains(QLatin1String("00-20-4A"));
}

} // namespace

// ---- ControllerPortLink ----

bool ControllerPortLink::portExists(int n) { return ComPortExists(n); }
void ControllerPortLink::OpenPort(const QString &port) { m_link.OpenPort(port); }
void ControllerPortLink::ClosePort() { m_link.ClosePort(); }
void ControllerPortLink::closeSerialPort() { m_link.closeSerialPort(); }
void ControllerPortLink::closeTcpPort() { m_link.tcpEndpoint().closeEndpoint(); }
QCoro::Task<> ControllerPortLink::turn() { co_await EventPump::OwnTurn{}; }
QCoro::Task<> ControllerPortLink::pause(double seconds)
{
    co_await EventPump::Pause{qRound(seconds * 1000)};
}
QCoro::Task<Sent> ControllerPortLink::probe(const QString &cmd, double timeoutSeconds)
{
    const ControllerLink::Reply r = co_await m_link.exchange(cmd, timeoutSeconds, ControllerLink::Repeat::Never,
                                                             ControllerLink::Turn{false, false});
    co_return Sent{r.answered, r.value};
}
QCoro::Task<QString> ControllerPortLink::readPanelMemory(const QString &startAddr, int chars,
                                                         const std::function<bool()> &goOn)
{
    co_return co_await m_memory.readPanel(Door::Awaited, startAddr, chars, goOn);
}
void ControllerPortLink::CommConnect() { m_link.CommConnect(); }
void ControllerPortLink::connectChosenUnit() { m_link.CommConnect(ControllerLink::FirstCycle::AfterIdentification); }
void ControllerPortLink::CommDisconnect() { m_link.CommDisconnect(); }
bool ControllerPortLink::portExpected() { return m_link.portExpected(); }

// ---- PortSelector ----

PortSelector::PortSelector(Parts parts, PortView &view) : m_p(std::move(parts)), m_view(view)
{
    hooks::report("PortSelector", m_p.hooks.missing());
}

PortSelector::~PortSelector()
{
    // A scan still on the stack (inside a wait) must not touch this object again.
    *m_alive = false;
}

void PortSelector::busy(bool on)
{
    m_p.hooks.setBusyCursor(on);
}

void PortSelector::loadNetworkFields()
{
    SettingsStore &s = m_p.services.settings;
    const QString choose = s.get(ChooseKey);
    if (choose.isEmpty()) {
        m_choose = false;
        return;
    }
    bool ok = false;
    m_choose = choose.trimmed().toInt(&ok) != 0 && ok;
    for (int i = 0; i < 3; ++i)
        m_ip[i] = s.get(IpKeys[i]);
}

void PortSelector::saveNetworkFields(bool onlyComplete)
{
    SettingsStore &s = m_p.services.settings;
    s.save(ChooseKey, m_choose ? QStringLiteral("1") : QStringLiteral("0"));
    if (onlyComplete && (m_ip[0].isEmpty() || m_ip[1].isEmpty() || m_ip[2].isEmpty()))
        return;
    for (int i = 0; i < 3; ++i)
        s.save(IpKeys[i], m_ip[i]);
}

void PortSelector::load()
{
    // A second scan inside a running one would list every port twice.
    if (m_scanning)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    m_closed = false;
    if (m_p.hooks.autoReadOnly())
        m_p.linkControl.setReadOnly(false);
    if (m_scanStopped) {
        closeWindow();
        return;
    }
    loadNetworkFields();
    if (m_p.hooks.portKillPending())
        return;
    m_scanning = true;
    scanning(this, alive);
}

void PortSelector::afterScan(std::function<void()> give)
{
    if (!m_scanning) {
        give();
        return;
    }
    m_scanStopped = true;
    m_afterScan.push_back(std::move(give));
}

QCoro::Task<> PortSelector::scanning(PortSelector *self, std::shared_ptr<bool> alive)
{
    co_await self->scan(alive);
    if (!*alive)
        co_return;
    self->m_scanning = false;
    for (const auto &give : std::exchange(self->m_afterScan, {})) {
        give();
        if (!*alive)
            co_return;
    }
    // The scan holds Timer1 off while it runs; a close (OK, Cancel, a double click) given during
    // it hands polling back only once the scan has let go.
    if (self->m_closed)
        startPolling(self->m_p.services.timer1);
}

QCoro::Task<bool> PortSelector::stepStopped(const std::shared_ptr<bool> &alive)
{
    // Called after a probe's reply too: the window may have gone with this selector meanwhile.
    if (!*alive)
        co_return true;
    co_await m_p.link.turn();
    co_return stopNow(alive);
}

QCoro::Task<> PortSelector::scan(const std::shared_ptr<bool> &alive)
{
    const LinkState &ls = m_p.linkControl.state();
    SampleTimer &timer1 = m_p.services.timer1;
    PortLink &link = m_p.link;
    // The event loop runs between the scan's steps: whoever switches polling on meanwhile, no
    // cycle runs on a port being probed.
    const SampleTimer::Owned clock(timer1);

    busy(true);
    stopPolling(timer1);
    m_previousPort = ls.CommPort;
    m_previousKnown = true;
    // Connected is what the link was told, not whether its device is there this moment: a scan
    // while an adapter is unplugged leaves the port to be called again once it is back.
    m_wasConnected = link.portExpected();
    m_list1.clear();
    m_list2.clear();
    m_sel1 = m_sel2 = -1;
    m_view.refreshView();
    m_view.showView();
    m_p.linkControl.setStopped(false);
    if (co_await stepStopped(alive))
        co_return;

    // Opening a port turns Timer1 on again; the scan keeps it off until it ends.
    auto openQuietly = [&](const QString &port) {
        link.OpenPort(port);
        stopPolling(timer1);
    };
    const std::function<bool()> goOn = [this, alive] { return !stopNow(alive); };

    int remember1 = -1, remember2 = -1;
    m_lastSerialAnswered = false;
    const QString probeCommand = cmd::QueryLoop(cmd::Loop::Air, cmd::Term::Process);
    for (int n = 1; n <= 255; ++n) {
        if (!link.portExists(n))
            continue;
        if (co_await stepStopped(alive))
            co_return;
        const QString port = QString::number(n);
        if (port == m_previousPort && m_wasConnected)
            remember1 = static_cast<int>(m_list1.size());
        link.closeSerialPort();
        openQuietly(port);
        if (stopNow(alive))
            co_return;
        const Sent probed = co_await link.probe(probeCommand, ProbeTimeout);
        if (co_await stepStopped(alive))
            co_return;
        stopPolling(timer1);
        m_p.linkControl.forgetLost();
        m_lastSerialAnswered = probed.answered;
        bool unit = false;
        if (probed.answered && IsNumericText(probed.value)) {
            const QString serialAddress = QStringLiteral("B600");
            const QString words = co_await link.readPanelMemory(serialAddress, 7, goOn);
            if (co_await stepStopped(alive))
                co_return;
            const QString serial = HexToText(words);
            stopPolling(timer1);
            if (!serial.isEmpty() && serial.at(0) != QChar(0)) {
                unit = true;
                m_list1 << QStringLiteral("COM ") + port + unitSuffix(serial);
                if (m_p.hooks.findAllTaviks()) {
                    m_view.refreshView();
                    autoChoose();
                    co_return;
                }
            }
        }
        if (!unit)
            m_list1 << QStringLiteral("COM ") + port + NoUnitSuffix;
        m_view.refreshView();
        link.closeSerialPort();
    }

    HostProber &prober = m_p.prober;
    QStringList extra, fixed, own;
    if (m_choose) {
        const QString address = QStringList{m_ip[0], m_ip[1], m_ip[2], AdditionalNetworkHost}.join(QLatin1Char('.'));
        // A box left empty or holding no number makes no network to scan.
        if (IsIPAddress(address) && IPToLong(address) != 0)
            PingSubnet(prober, extra, address);
        if (stopNow(alive))
            co_return;
    }
    PingSubnet(prober, fixed, DefaultNetworkAddress);
    if (stopNow(alive))
        co_return;
    const QString ownAddress = prober.localAddress();
    if (!ownAddress.isEmpty() && ownAddress != DefaultNetworkAddress) {
        PingSubnet(prober, own, ownAddress);
        if (stopNow(alive))
            co_return;
    }

    bool probedTcp = false;
    for (const QString &a : MergeCollections(extra, fixed, own)) {
        if (stopNow(alive))
            co_return;
        if (a == m_previousPort && m_wasConnected)
            remember2 = static_cast<int>(m_list2.size());
        QString mac;
        if (!GetMACAddress(prober, a, mac, QStringLiteral("-")))
            continue;
        if (co_await stepStopped(alive))
            co_return;
        if (!hasAdapterPrefix(mac))
            continue;
        probedTcp = true;
        openQuietly(a);
        co_await link.pause(0.1);
        if (co_await stepStopped(alive))
            co_return;
        const QString first = cmd::QueryMemory(cmd::Memory::Panel, QStringLiteral("B600"));
        const Sent answered = co_await link.probe(first, ProbeTimeout);
        if (co_await stepStopped(alive))
            co_return;
        if (!answered.answered) {
            m_list2 << a + NoUnitSuffix;
            m_view.refreshView();
            continue;
        }
        QString serial = HexToText(answered.value);
        for (const char *addr : {"B602", "B604", "B606"}) {
            const bool last = qstrcmp(addr, "B606") == 0;
            const QString next = cmd::QueryMemory(cmd::Memory::Panel, QLatin1String(addr));
            const Sent word = co_await link.probe(next, ProbeTimeout);
            if (co_await stepStopped(alive))
                co_return;
            if (word.answered)
                serial += HexToText(last ? word.value.left(2) : word.value);
        }
        stopPolling(timer1);
        m_list2 << a + unitSuffix(serial);
        m_view.refreshView();
    }
    // The last probed unit would otherwise keep its one connection held.
    if (probedTcp)
        link.closeTcpPort();
    if (stopNow(alive))
        co_return;

    if (m_p.hooks.findAllTaviks() && !m_lastSerialAnswered) {
        m_p.hooks.startPortRefresh();
        link.CommDisconnect();
        if (stopNow(alive))
            co_return;
        m_scanActs = true;
        closeWindow(true);
        if (*alive)
            m_scanActs = false;
        co_return;
    }
    m_p.hooks.stopPortRefresh();
    if (m_list1.isEmpty())
        m_list1 << NoPortsLine;
    m_sel1 = remember1;
    m_sel2 = remember2;
    m_view.refreshView();
    m_p.linkControl.setPort(m_previousPort);
    if (m_wasConnected)
        link.OpenPort(m_previousPort);
    else
        link.ClosePort();
    if (!*alive)
        co_return;
    startPolling(timer1);
    busy(false);
}

void PortSelector::autoChoose()
{
    m_p.link.closeSerialPort();
    m_sel1 = static_cast<int>(m_list1.size()) - 1;
    m_sel2 = -1;
    m_view.refreshView();
    const std::shared_ptr<bool> alive = m_alive;
    m_scanActs = true;
    ok();
    if (!*alive)
        return;
    m_scanActs = false;
    m_scanStopped = true;
    m_p.services.settings.saveFlag(settingkey::NoLogin, true);
}

QString PortSelector::chosenPort() const
{
    if (m_sel1 < 0 || m_sel1 >= m_list1.size()) {
        if (m_sel2 < 0 || m_sel2 >= m_list2.size())
            return {};
        const QString line = m_list2.at(m_sel2);
        return line.left(line.indexOf(QLatin1Char('-'))).trimmed();
    }
    const QString line = m_list1.at(m_sel1);
    if (!line.startsWith(QLatin1String("COM ")))
        return {};
    const int dash = line.indexOf(QLatin1Char('-'));
    const QString digits = line.mid(4, dash < 0 ? -1 : dash - 4).trimmed();
    bool isNumber = false;
    digits.toInt(&isNumber);
    return isNumber ? digits : QString();
}

void PortSelector::ok()
{
    // A choice given after Cancel or the close box (a double click, OK) goes with the window.
    if (m_closed)
        return;
    const QString port = chosenPort();
    if (port.isEmpty()) {
        // Nothing to connect to ("No ports detected." or no line): as Cancel, the link stays.
        m_scanStopped = true;
        closeWindow();
        return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    m_portChosen = true;
    busy(true);
    m_scanStopped = true;
    m_p.linkControl.setPort(port);
    m_view.hideView();
    m_p.link.connectChosenUnit();
    if (!*alive)
        return;
    // Identified before anything is recorded, so the records carry the unit's serial number.
    m_p.hooks.unitChosen();
    if (!*alive)
        return;
    m_p.audit.AuditLog(QStringLiteral("Comm ") + port + QStringLiteral(" selected."));
    closeWindow();
    if (!*alive)
        return;
    m_p.hooks.enablePlot();
}

void PortSelector::cancel() { closeWindow(); }

void PortSelector::refresh()
{
    if (m_scanning)
        return;
    saveNetworkFields(false);
    load();
}

void PortSelector::chooseClicked(bool checked)
{
    m_choose = checked;
    m_view.refreshView();
}

void PortSelector::select(ListId list, int row)
{
    if (list == SerialList)
        m_sel1 = row;
    else
        m_sel2 = row;
}

void PortSelector::doubleClick(ListId list, int row)
{
    if (list == SerialList) {
        m_sel1 = row;
        m_sel2 = -1;
    } else {
        m_sel2 = row;
        m_sel1 = -1;
    }
    m_scanStopped = true;
    ok();
}

void PortSelector::mouseDown(ListId list)
{
    if (list == SerialList)
        m_sel2 = -1;
    else
        m_sel1 = -1;
    m_view.refreshView();
    busy(false);
}

void PortSelector::closeWindow(bool selfNoUnit)
{
    if (m_closed)
        return;
    m_closed = true;
    const std::shared_ptr<bool> alive = m_alive;
    saveNetworkFields(true);
    m_scanStopped = true;
    m_view.hideView();
    if (!*alive)
        return;
    // The scan's probe is still awaited: the port is put back once the scan lets go of it.
    if (m_scanning && !m_scanActs) {
        m_afterScan.push_back([this, selfNoUnit] { putLinkBack(selfNoUnit); });
        return;
    }
    putLinkBack(selfNoUnit);
}

void PortSelector::putLinkBack(bool selfNoUnit)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Before any scan there is nothing to restore.
    if (!m_portChosen && m_previousKnown) {
        m_p.linkControl.setPort(m_previousPort);
        if (m_wasConnected)
            m_p.link.CommConnect();
        else
            m_p.link.CommDisconnect();
        if (!*alive)
            return;
    }
    if (!selfNoUnit)
        m_p.hooks.stopPortRefresh();
    m_p.hooks.startPortKill();
    startPolling(m_p.services.timer1);
    m_p.hooks.focusMainWindow();
    busy(false);
}

} // namespace kv
