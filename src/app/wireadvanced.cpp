// The advanced settings window, wired to the program's state, link and main window.
#include "app/program.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "acquisition/acquisitionstate.h"
#include "advanced/advancedsettingswindow.h"
#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "link/controllerlink.h"
#include "link/controllermemory.h"
#include "link/polllist.h"
#include "logging/logfiles.h"
#include "logging/logstate.h"
#include "mainwindow/mainwindow.h"
#include "app/startup.h"
#include "link/unitidentifier.h"
#include "link/userrights.h"

#include <memory>

namespace kv {

namespace {

// The program's options where the running program keeps them.
class ProgramOptionsBridge : public ProgramOptionsHost {
public:
    // Keeps a reference, so the Program has to outlive the bridge.
    explicit ProgramOptionsBridge(Program &p) : m_p(p) {}
    bool PromptOn() const override { return m_p.mainState().PromptOn; }
    void setPromptOn(bool on) override
    {
        // The running value, its copy in the main window settings and the menu's check mark change
        // together; PromptOn() reads the running value alone.
        m_p.mainState().PromptOn = on;
        m_p.core().mainSettings().PromptOn = on;
        m_p.window().setItemChecked(menu::cmdprompt, on);
    }
    bool AutoName() const override { return m_p.startUp().AutoName; }
    // Start-up builds the session name and caption from this field while it runs, so a change made
    // here leaves the present caption as it is.
    void setAutoName(bool on) override { m_p.startUp().AutoName = on; }
    bool AutoDryPoll() const override { return m_p.startUp().AutoDryPoll; }
    void setAutoDryPoll(bool on) override { m_p.startUp().AutoDryPoll = on; }
    bool SegNotes() const override { return m_p.core().acquisition().SegNotes; }
    void setSegNotes(bool on) override
    {
        // Held twice, for the acquisition and in the main window settings; setting one alone would
        // let the two disagree.
        m_p.core().acquisition().SegNotes = on;
        m_p.core().mainSettings().SegNotes = on;
    }
    bool FindAllTaviks() const override { return m_p.core().mainSettings().FindAllTaviks; }
    // Has no second copy: start-up reads this same field, also when a unit is chosen in the port
    // window later, so a change can take effect within the running program.
    void setFindAllTaviks(bool on) override { m_p.core().mainSettings().FindAllTaviks = on; }
    bool SpikeFilter() const override { return m_p.core().acquisition().SpikeFilter; }
    void setSpikeFilter(bool on) override
    {
        // Start-up sets the same pair before the settings are loaded.
        m_p.core().acquisition().SpikeFilter = on;
        m_p.core().mainSettings().SpikeFilter = on;
    }
    bool FileEncryption() const override { return m_p.core().files().FileEncryption; }
    void setFileEncryption(bool on) override
    {
        m_p.core().files().FileEncryption = on;
        m_p.core().mainSettings().FileEncryption = on;
    }
    bool DisReEnable() const override { return m_p.state().link.DisReEnable; }
    // Read straight from the link state but changed through the link control, the same way
    // start-up applies the stored setting.
    void setDisReEnable(bool on) override { m_p.core().linkControl().setReEnable(on); }
    bool AutoReadOnly() const override { return m_p.mainState().AutoReadOnly; }
    void setAutoReadOnly(bool on) override { m_p.mainState().AutoReadOnly = on; }
    int FilterNumPoints() const override { return m_p.core().acquisition().FilterNumPoints; }
    // Takes n as given; the caller keeps it at 1 or more, the lower limit start-up applies to the
    // stored number.
    void setFilterNumPoints(int n) override { m_p.core().acquisition().FilterNumPoints = n; }
    bool filelog() const override { return m_p.core().files().filelog; }

private:
    Program &m_p;
};

// The COM test page's raw way to the unit: the link's own serial port and socket.
class RawLinkBridge : public RawTerminalLink {
public:
    explicit RawLinkBridge(Program &p) : m_p(p) {}
    // The endpoint is asked for anew in each of these calls, so the bridge holds no endpoint of
    // its own.
    bool serialOpen() const override { return m_p.core().link().serialEndpoint().isOpen(); }
    bool writeSerial(const QByteArray &bytes) override { return m_p.core().link().serialEndpoint().writeBytes(bytes); }
    QByteArray takeSerialInput() override { return m_p.core().link().serialEndpoint().takeInput(); }
    bool tcpConnected() const override { return m_p.core().link().tcpEndpoint().isOpen(); }
    bool writeTcp(const QByteArray &bytes) override { return m_p.core().link().tcpEndpoint().writeBytes(bytes); }
    // Pending replies are held by the link rather than by an endpoint, so dropping and taking them
    // is the same for serial and network.
    void discardPendingReply() override { m_p.core().link().discardPendingReply(); }
    QByteArray takePendingReply() override { return m_p.core().link().takePendingReply(); }

private:
    Program &m_p;
};

} // namespace

void Program::registerAdvancedForms()
{
    // The factory below captures both shared pointers, which keeps the bridges alive as long as it
    // stays registered; the windows it makes share this one pair.
    auto options = std::make_shared<ProgramOptionsBridge>(*this);
    auto raw = std::make_shared<RawLinkBridge>(*this);
    // The body runs when the factory is called, not at registration, so the window gets the state
    // of the moment it is made.
    m_forms.registerForm(form::Backdoor, [this, options, raw]() -> QWidget * {
        AdvancedSettingsWindow::Hooks hooks;
        hooks.mainWindowOpen = [this] { return m_window->isVisible(); };
        // Reads the flag and clears it in one step: if it was set, the first call returns true and
        // the next returns false until something sets it again.
        hooks.takeUsersLoading = [this] {
            const bool v = m_ms.UsersLoading;
            m_ms.UsersLoading = false;
            return v;
        };
        hooks.showLoginWindow = [this] { m_forms.showForm(form::Login); };
        hooks.showConfigurationWindow = [this] { m_forms.showForm(form::ConfTK); };
        hooks.loadUserAccess = [this] { LoadUserAccess(m_sv.settings, m_core.userSession()); };
        hooks.serveBeforeLogin = [this] { m_core.userSession().serveBeforeLogin(); };
        // Plain pointers without ownership: the captured shared pointers keep the bridges alive,
        // so the factory must not be dropped while a window still uses them.
        hooks.options = options.get();
        hooks.rawLink = raw.get();
        // The callback is tested when the hook runs, not when it is made, so it may be assigned
        // later; while it is empty the hook does nothing.
        hooks.prepareUserPages = [this](AdvancedSettingsWindow &win) {
            if (fillBackdoorUserPages)
                fillBackdoorUserPages(win);
        };
        hooks.serviceModeShown = [this](AdvancedSettingsWindow &win) {
            if (backdoorServiceModeShown)
                backdoorServiceModeShown(win);
        };
        // Asks for the flag at the time of the call, so a log opened or closed while the window is
        // up is seen.
        hooks.calibration.filelog = [this] { return m_files.filelog; };
        hooks.calibration.CloseFileOrLog = [this] {
            m_core.logs().CloseFileOrLog();
        };
        hooks.calibration.polls = &m_core.polls();
        // Matched by position, so the order has to follow the declaration of BackdoorParts.
        const BackdoorParts parts{m_st, m_sv, m_core.routine(), m_core.memory(), m_core.audit()};
        // Owned by the main window when there is one up (opened from the login window, none).
        QWidget *owner = m_window->isVisible() ? m_window.get() : nullptr;
        // The hooks are moved into the window and their lambdas hold this Program's pointer, so
        // the window must not call them once the Program is gone. With a null owner, no parent
        // widget deletes the window.
        return new AdvancedSettingsWindow(parts, &m_core.identifier(), std::move(hooks), owner);
    });
}

} // namespace kv
