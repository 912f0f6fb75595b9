#include "mainwindow/maincommands.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "windows/formregistry.h"
#include "link/linkinterfaces.h"
#include "mainwindow/mainwindowpeers.h"
#include "windows/mainwindowstate.h"
#include "windows/windowlife.h"
#include "mainwindow/menuitemtarget.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace kv {

namespace {
QString settingsFilter() { return QStringLiteral("Text (*.txt);;All Files (*.*)"); }
} // namespace

MainCommands::MainCommands(ProgramState &st, MainWindowState &ms, Services &sv, MenuItemTarget &items,
                           FormRegistry &forms)
    : m_st(st), m_ms(ms), m_sv(sv), m_items(items), m_forms(forms), m_peers(&m_noPeers)
{
}

void MainCommands::setPeers(MainWindowPeers *peers)
{
    // Null selects the built-in DetachedPeers, so the commands can call m_peers without a test.
    m_peers = peers ? peers : &m_noPeers;
}

bool MainCommands::flip(MenuItem item)
{
    // The item's own mark is the stored state. The caller must leave the old mark in place, since
    // the new one is worked out from it.
    const bool now = !m_items.isItemChecked(item);
    m_items.setItemChecked(item, now);
    return now;
}

void MainCommands::SaveSettingsFile()
{
    QString path;
    // Refusing to replace an existing file leads back to the file dialog, while cancelling that
    // dialog leaves without saving. The loop is left by break only with a path that is new or
    // confirmed.
    for (;;) {
        path = m_sv.dialogs.saveFileName(QStringLiteral("Save Settings As"), QStringLiteral("Settings 1"),
                                         settingsFilter());
        if (path.isEmpty())
            return;
        if (!QFileInfo::exists(path))
            break;
        if (MsgBoxDestructive(m_sv.dialogs, path + QStringLiteral(" already exists.\nWould you like to replace it?"),
                   int(Msg::YesNo) | Msg::Exclamation, QStringLiteral("Save Settings"))
            == Msg::Yes)
            break;
    }
    const QString err = m_peers->SaveSettings(path);
    if (!err.isEmpty())
        MsgBox(m_sv.dialogs, err, int(Msg::OkOnly) | Msg::Exclamation, QStringLiteral("File Error"));
}

void MainCommands::OpenSettingsFile()
{
    const QString path = m_sv.dialogs.openFileName(QStringLiteral("Open Saved Settings"), QString(), settingsFilter());
    if (path.isEmpty())
        return;
    const QString err = m_peers->LoadSettings(path);
    // An empty string means success. After a failed load the grid is not drawn again.
    if (!err.isEmpty()) {
        MsgBox(m_sv.dialogs, err, int(Msg::OkOnly) | Msg::Exclamation, QStringLiteral("File Error"));
        return;
    }
    m_peers->DrawGrid();
}

void MainCommands::NameSession()
{
    m_forms.showForm(form::Name);
}

void MainCommands::NewSession()
{
    if (m_sv.desktop.startNewInstance())
        return;
    MsgBox(m_sv.dialogs, QStringLiteral("A new session could not be started."), int(Msg::OkOnly) | Msg::Exclamation);
}

void MainCommands::TogglePrompt()
{
    m_ms.PromptOn = flip(menu::cmdprompt);
}

void MainCommands::CommunicationPort()
{
    m_forms.showForm(form::Port);
}

void MainCommands::TogglePollAux()
{
    flip(menu::cmdPollx);
}

void MainCommands::TogglePollDryer()
{
    flip(menu::cmdPollDry);
}

void MainCommands::SelectCelsius()
{
    selectUnits(menu::cmdCelsius, menu::cmdFahrenheit, QStringLiteral("Celsius"));
}

void MainCommands::SelectFahrenheit()
{
    selectUnits(menu::cmdFahrenheit, menu::cmdCelsius, QStringLiteral("Fahrenheit"));
}

void MainCommands::selectUnits(MenuItem chosen, MenuItem other, const QString &unitName)
{
    // Both marks are set outright instead of flipped, so choosing the unit already in use leaves
    // it checked and the other clear.
    m_items.setItemChecked(chosen, true);
    m_items.setItemChecked(other, false);
    if (m_audit)
        m_audit->AuditLog(unitName + QStringLiteral(" units selected."));
    m_peers->askOneCycle();
}

void MainCommands::CommandLineConfig()
{
    m_forms.showForm(form::AuxCmd);
}

void MainCommands::noConnectionBox()
{
    MsgBox(m_sv.dialogs, QStringLiteral("There is currently no connection to the Tavik.  Press F4 to reconnect."),
           int(Msg::OkOnly) | Msg::Information, QStringLiteral("No Connection"));
}

void MainCommands::ConfigureTavik()
{
    if (m_st.link.CommStopped) {
        const qint64 now = m_sv.clock.elapsedMs();
        // A second request right after a refusal goes through: the window has its own checks.
        if (!m_lastTavikRefusalMs || now - *m_lastTavikRefusalMs > 500) {
            // The time is noted only on a refusal. After one at 10000 ms, a request at 10400 opens
            // the window, and one at 10600 is refused again and becomes the new reference.
            m_lastTavikRefusalMs = now;
            noConnectionBox();
            return;
        }
    }
    m_forms.showForm(form::ConfTK);
}

void MainCommands::AlarmSettings()
{
    m_forms.showForm(form::Alarm);
}

void MainCommands::ShowAdvancedSettings()
{
    m_forms.showForm(form::Backdoor);
}

void MainCommands::Security()
{
    // Set before the window is shown, so that code run while it opens already finds the flag.
    m_ms.UsersLoading = true;
    ShowAdvancedSettings();
}

void MainCommands::Login()
{
    m_forms.showForm(form::Login);
}

void MainCommands::CurrentData()
{
    // On screen at once; its set points are read when the link is free, every one of them, and
    // its boxes say they are being read until then.
    m_forms.showForm(form::Setpoints);
    whenLinkFree([this] {
        // The guard lives to the end of this lambda and so spans the whole set point read.
        PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
        m_peers->PollSetPointTable();
    });
}

void MainCommands::SourceData()
{
    m_forms.showForm(form::LogView);
}

void MainCommands::AuditTrailLog()
{
    m_forms.showForm(form::AuditLog);
}

void MainCommands::whenLinkFree(std::function<void()> action)
{
    // The action may run after the calling command has returned, so it must not hold references to
    // that command's locals.
    if (m_linkWait)
        m_linkWait(std::move(action));
    else
        action();
}

void MainCommands::Tune()
{
    // On screen at once: the window reads the control mode and its set points itself, one read
    // per turn, and its boxes say they are being read until then.
    m_forms.showForm(form::Tune);
}

void MainCommands::ProgramWindow()
{
    if (m_st.link.CommStopped) {
        noConnectionBox();
        return;
    }
    whenLinkFree([this] {
        m_peers->ReadControlMode();
        // Tested after the control mode has been read, so that it sees whatever the read changed
        // in the unit's state or the item.
        if (m_st.unit.CMSupport || m_items.isItemEnabled(menu::cmdProgram))
            m_forms.showForm(form::Program);
    });
}

void MainCommands::ToggleCommandLineWindow()
{
    const Form name = form::CommandLine;
    QWidget *w = m_forms.form(name);
    if (w && w->isVisible()) {
        m_forms.unloadForm(name);
        // Cancel on "Command line log will stop now" keeps the log running: the window still
        // counts as shown, and its item stays checked.
        if (!m_st.link.CommTrace)
            m_ms.CmdLineShown = false;
    } else if ((w = m_forms.loadForm(name))) {
        if (m_place)
            m_place(w, QStringLiteral("1000"));
        w->show();
        w->raise();
        m_ms.CmdLineShown = true;
    }
    // Worked out afresh from the window's real state, because opening may fail and closing may be
    // refused; a plain flip would then show the wrong mark.
    m_items.setItemChecked(menu::cmdCommandLine, m_forms.IsFormLoaded(name) || m_ms.CmdLineShown);
}

void MainCommands::ToggleHeavyLines()
{
    flip(menu::cmdThick);
    m_peers->ScrollFileView();
}

void MainCommands::ToggleLargeValues()
{
    flip(menu::cmdLargeAR);
    m_peers->askOneCycle();
}

void MainCommands::Legend()
{
    QWidget *w = m_forms.loadForm(form::Legend);
    if (!w)
        return;
    if (m_place)
        m_place(w, QStringLiteral("000"));
    w->show();
    w->raise();
}

void MainCommands::ShowGraphProperties()
{
    // One closed whose answer has yet to run is built afresh.
    if (QWidget *old = m_forms.form(form::GraphProperties); old && !old->isVisible())
        m_forms.unloadForm(form::GraphProperties);
    QWidget *w = m_forms.showForm(form::GraphProperties);
    if (!w)
        return;
    // The dialog stands while polling and the other windows go on; what its Set stored is drawn
    // once it closes.
    whenAnswered(w, nullptr, [this]() -> std::function<void()> {
        // Reading the flag also clears it, so one cancel does not count against the next use of
        // the dialog. The time line is copied here too, and the function returned below works with
        // these copies.
        const bool cancelled = std::exchange(m_ms.GraphPropsCancelled, false);
        const double timeLine = m_st.scale.TimeLine;
        return [this, cancelled, timeLine] {
            // A dialog that is visible again by now is in use and is left loaded.
            if (QWidget *d = m_forms.form(form::GraphProperties); d && !d->isVisible())
                m_forms.unloadForm(form::GraphProperties);
            // After a cancel or during shutdown there is no redraw, and SavedTimeLine keeps its
            // earlier value.
            if (cancelled || m_sv.pump.shuttingDown())
                return;
            m_peers->RedrawForNewScale();
            m_ms.SavedTimeLine = timeLine;
        };
    });
}

void MainCommands::Help()
{
    const QString folder = m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
    const QString path = QDir(folder).filePath(QStringLiteral("Manual.pdf"));
    QString problem;
    // isFile is false both for a missing path and for a folder of that name. An empty problem text
    // stands for success.
    if (!QFileInfo(path).isFile())
        problem = QStringLiteral("File not found");
    else if (!m_sv.desktop.openDocument(path))
        problem = QStringLiteral("No association for file extension");
    if (problem.isEmpty())
        return;
    MsgBox(m_sv.dialogs, problem);
}

void MainCommands::About()
{
    m_forms.showForm(form::About);
}

} // namespace kv
