#pragma once
// The port-selection window's logic: the scan of serial ports and network hosts for units, the
// operator's choice, and the closing steps that leave the link as chosen or as it was. The window
// `frmPort` only shows the lists kept here and forwards its events.
#include "link/linkcontrol.h"
#include "link/linkinterfaces.h"
#include "platform/hookset.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

struct LinkState;
struct Services;
class AuditLogger;
class HostProber;
class ControllerLink;
class ControllerMemory;

// The private network scanned always; only its /24 matters.
inline const QString DefaultNetworkAddress = QStringLiteral("192.168.0.254");
// Host number that completes the operator's additional network.
inline const QString AdditionalNetworkHost = QStringLiteral("1");

inline const QString NoPortsLine = QStringLiteral("No ports detected.");

// What the scan needs of the link.
class PortLink {
public:
    virtual ~PortLink() = default;
    virtual bool portExists(int n) = 0;
    virtual void OpenPort(const QString &port) = 0;
    virtual void ClosePort() = 0;
    virtual void closeSerialPort() = 0;
    virtual void closeTcpPort() = 0;
    // The scan's next step waits its turn behind what the person has given meanwhile, so that a
    // choice or a stop given during a probe is seen before anything more is sent.
    virtual QCoro::Task<> turn() = 0;
    // A pause with the event loop at its top (a network connection comes up meanwhile).
    virtual QCoro::Task<> pause(double seconds) = 0;
    // A probe: sent once, its reply awaited for timeoutSeconds (0: as long as the link awaits
    // that command's reply), with the event loop at its top meanwhile.
    virtual QCoro::Task<Sent> probe(const QString &cmd, double timeoutSeconds) = 0;
    // Panel memory as ControllerMemory reads it, awaited; nothing more is sent once `goOn` is false.
    virtual QCoro::Task<QString> readPanelMemory(const QString &startAddr, int chars,
                                                 const std::function<bool()> &goOn) = 0;
    virtual void CommConnect() = 0;
    // The chosen unit's port connected; its first cycle follows its test and identification.
    virtual void connectChosenUnit() = 0;
    virtual void CommDisconnect() = 0;
    // The port was connected and not closed on purpose since, whether or not its device answers
    // now: a device that failed (unplugged, its connection dropped) is called again by the cycle.
    virtual bool portExpected() = 0;
};

// The program's link and panel memory behind PortLink.
class ControllerPortLink : public PortLink {
public:
    ControllerPortLink(ControllerLink &link, ControllerMemory &memory) : m_link(link), m_memory(memory) {}
    bool portExists(int n) override;
    void OpenPort(const QString &port) override;
    void ClosePort() override;
    void closeSerialPort() override;
    void closeTcpPort() override;
    QCoro::Task<> turn() override;
    QCoro::Task<> pause(double seconds) override;
    QCoro::Task<Sent> probe(const QString &cmd, double timeoutSeconds) override;
    QCoro::Task<QString> readPanelMemory(const QString &startAddr, int chars,
                                         const std::function<bool()> &goOn) override;
    void CommConnect() override;
    void connectChosenUnit() override;
    void CommDisconnect() override;
    bool portExpected() override;

private:
    ControllerLink &m_link;
    ControllerMemory &m_memory;
};

// The main window's parts the port window uses; unset ones do nothing.
struct PortWindowHooks {
    std::function<bool()> findAllTaviks;  // one-instance-per-unit mode
    std::function<bool()> autoReadOnly;
    std::function<bool()> portKillPending;
    std::function<void()> startPortRefresh;
    std::function<void()> stopPortRefresh;
    std::function<void()> startPortKill;
    std::function<void()> focusMainWindow;
    std::function<void()> enablePlot;
    std::function<void()> unitChosen; // the link now leads to the chosen unit: test and identify it
    std::function<void(bool)> setBusyCursor;

    QStringList missing() const
    {
        return hooks::unset<PortWindowHooks>({
            {"findAllTaviks", bool(findAllTaviks)}, {"autoReadOnly", bool(autoReadOnly)},
            {"portKillPending", bool(portKillPending)}, {"startPortRefresh", bool(startPortRefresh)},
            {"stopPortRefresh", bool(stopPortRefresh)}, {"startPortKill", bool(startPortKill)},
            {"focusMainWindow", bool(focusMainWindow)}, {"enablePlot", bool(enablePlot)},
            {"unitChosen", bool(unitChosen)}, {"setBusyCursor", bool(setBusyCursor)}
        });
    }
};

// The window as the logic sees it.
class PortView {
public:
    virtual ~PortView() = default;
    // Lists, selections and the network row from the selector.
    virtual void refreshView() = 0;
    virtual void showView() = 0;
    virtual void hideView() = 0;
};

class PortSelector {
public:
    struct Parts {
        LinkControl linkControl;
        Services &services;
        PortLink &link;
        AuditLogger &audit;
        HostProber &prober;
        PortWindowHooks hooks;
    };
    enum ListId { SerialList = 1, NetworkList = 2 };

    PortSelector(Parts parts, PortView &view);
    ~PortSelector();
    PortSelector(const PortSelector &) = delete;
    PortSelector &operator=(const PortSelector &) = delete;

    // The window's events.
    // A new showing of the window: the choice and the stop of the last one are over.
    void reopen()
    {
        m_scanStopped = false;
        m_portChosen = false;
        m_closed = false;
    }
    void load();
    void ok();
    void cancel();
    // A choice made while the scan runs stops it at once, and what the choice does to the link is
    // given once the scan has let go (at once when no scan runs): the probe awaited when the
    // choice came ends first, and nothing of the scan follows it.
    void afterScan(std::function<void()> give);
    void refresh();
    void chooseClicked(bool checked);
    void select(ListId list, int row);
    void doubleClick(ListId list, int row);
    void mouseDown(ListId list);
    // The closing steps; selfNoUnit keeps tmrPortRefresh running (automatic mode found nothing).
    void closeWindow(bool selfNoUnit = false);
    // The window is closing by the close box or the registry: the closing steps unless they ran.
    void closeRequest() { closeWindow(false); }

    // Model the window shows.
    const QStringList &list1() const { return m_list1; }
    const QStringList &list2() const { return m_list2; }
    int selected1() const { return m_sel1; }
    int selected2() const { return m_sel2; }
    bool choose() const { return m_choose; }
    QString ip(int i) const { return m_ip[i]; } // 0..2: txtIP1..txtIP3
    void setIp(int i, const QString &text) { m_ip[i] = text; }

    bool scanning() const { return m_scanning; }
    bool ScanStopped() const { return m_scanStopped; }
    bool PortChosen() const { return m_portChosen; }
    bool WasConnected() const { return m_wasConnected; }
    QString PreviousPort() const { return m_previousPort; }
    bool closed() const { return m_closed; }

private:
    static QCoro::Task<> scanning(PortSelector *self, std::shared_ptr<bool> alive);
    QCoro::Task<> scan(const std::shared_ptr<bool> &alive);
    // The scan's next step in its turn, behind what the person gave; whether the scan stops there.
    QCoro::Task<bool> stepStopped(const std::shared_ptr<bool> &alive);
    void putLinkBack(bool selfNoUnit);
    void loadNetworkFields();
    void saveNetworkFields(bool onlyComplete);
    void autoChoose();
    void busy(bool on);
    QString chosenPort() const;
    bool stopNow(const std::shared_ptr<bool> &alive) const { return !*alive || m_scanStopped; }

    Parts m_p;
    PortView &m_view;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QStringList m_list1, m_list2;
    int m_sel1 = -1, m_sel2 = -1;
    bool m_choose = false;
    QString m_ip[3];

    QString m_previousPort;
    bool m_previousKnown = false;
    bool m_wasConnected = false;
    bool m_scanStopped = false;
    bool m_portChosen = false;
    bool m_closed = false;
    bool m_scanning = false;
    bool m_scanActs = false; // the scan itself chooses or closes (automatic mode)
    // Given while the scan held the link (a choice, the link's part of a close): done in order
    // once it lets go.
    std::vector<std::function<void()>> m_afterScan;
    bool m_lastSerialAnswered = false;
};

} // namespace kv
