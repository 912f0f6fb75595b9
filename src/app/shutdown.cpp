#include "app/shutdown.h"
#include "link/formnames.h"
#include "app/skiponfailure.h"

#include "link/controllerlink.h"
#include "link/settingkeys.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "windows/formregistry.h"
#include "logging/logstate.h"
#include "platform/msgbox.h"
#include "link/polllist.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "link/userrights.h"
#include "platform/pollingoff.h"

#include <QCoreApplication>

#include <exception>
#include <optional>
#include <utility>

namespace kv {

namespace {


} // namespace

Shutdown::Shutdown(const Parts &parts) : m_p(parts) { hooks::report("Shutdown", m_p.hooks.missing()); }

Shutdown::~Shutdown() { *m_alive = false; }

const std::vector<Form> &Shutdown::UnloadOrder()
{
    static const std::vector<Form> names{
        form::About,    form::Alarm,     form::AuxCmd,
        form::Axes,     form::Backdoor,  form::Colors,
        form::ConfTK,   form::GraphProperties,     form::Name,
        form::OpenLog,     form::Port,      form::Program,
        form::Setpoints, form::Tune,     form::Backdoor,
        form::AuxCmd,   form::AutoGen,   form::Legend,
        form::CommandLine,
    };
    return names;
}

bool Shutdown::QueryUnload(int unloadMode)
{
    Services &sv = m_p.services;
    if (unloadMode == UnloadMode::SessionEnds) {
        m_p.hooks.terminateNow();
        return false;
    }
    // Unwinding after the end began: nothing more to ask.
    if (m_unloaded || sv.pump.shuttingDown())
        return false;

    if (!HasRight(m_p.state.user, Right::CloseProgram)) {
        // A Yes given before the right went (a log-out meanwhile) is spent.
        m_confirmed = false;
        return true;
    }

    const bool asks = sv.settings.get(settingkey::chkClosePrompt).trimmed() != QLatin1String("0");
    if (asks && !confirmed(sv))
        return true;
    // A write the person gave before the close is still on its way: the close follows its outcome,
    // as given, rather than cutting it short unconfirmed.
    if (EventPump::personsWorkUnderWay()) {
        m_confirmed = asks;
        EventPump::afterPersonsWork(QCoreApplication::instance(), [this, alive = m_alive] {
            if (*alive && !m_unloaded && !m_p.services.pump.shuttingDown())
                m_p.hooks.closeAgain();
        });
        return true;
    }

    skipOnFailure([&] {
        const auto altered = sv.settings.getFlag(settingkey::CmdLineAltered);
        if (!altered || !*altered)
            return;
        // Esc keeps the altered command line; only No forgets it
        const int answer = MsgBoxEscaping(sv.dialogs, AlteredPollListQuestion, int(Msg::YesNo) | Msg::Information,
                                          ExitTitle, Msg::Yes);
        if (answer == Msg::No)
            sv.settings.saveFlag(settingkey::CmdLineAltered, false);
        else if (answer == Msg::Yes)
            m_p.polls.SavePollList();
    });

    skipOnFailure([&] { m_p.forms.unloadForm(form::Backdoor); });

    skipOnFailure([&] {
        const QString error = m_p.hooks.saveSettings();
        // The close goes on; the operator learns that this session's settings are lost.
        if (!error.isEmpty())
            TimedMsgBox(sv.dialogs, SettingsNotSavedNotice + error, SettingsNotSavedSeconds,
                        int(Msg::OkOnly) | Msg::Exclamation, ExitTitle);
    });
    return false;
}

bool Shutdown::confirmed(Services &sv)
{
    if (std::exchange(m_confirmed, false))
        return true;
    // A second close while the question stands asks nothing more.
    if (m_asking)
        return false;
    m_asking = true;
    // Answered at once (a script) while this request still runs, or later from the event loop.
    auto answerNow = std::make_shared<std::optional<int>>();
    auto requestRuns = std::make_shared<bool>(true);
    MsgBoxLater(sv.dialogs, ExitQuestion, Msg::YesNo, ExitTitle, [this, alive = m_alive, answerNow, requestRuns](int answer) {
        if (!*alive)
            return;
        m_asking = false;
        if (*requestRuns) {
            *answerNow = answer;
            return;
        }
        if (answer != Msg::Yes || m_unloaded || m_p.services.pump.shuttingDown())
            return;
        // The close waits its turn if need be (the window's close rule); it asks nothing then.
        m_confirmed = true;
        m_p.hooks.closeAgain();
    });
    *requestRuns = false;
    return answerNow->has_value() && **answerNow == Msg::Yes;
}

void Shutdown::EndAtOnce()
{
    holdTheLink();
    m_p.services.pump.beginShutdown();
    m_p.link.endWaits(false);
    closeLogAndPort();
}

void Shutdown::holdTheLink()
{
    // No cycle may start while the program ends, and a cycle that is under way ends without a
    // lost-link question; every wait returns at once from here on.
    stopPolling(m_p.services.timer1);
    m_p.linkControl.setStopped(true);
    m_p.linkControl.setLongOperation(true);
}

void Shutdown::closeLogAndPort()
{
    skipOnFailure([&] {
        if (m_p.files.filelog || m_p.files.FileOpen)
            m_p.hooks.closeLogFile();
        // Closing the log switches the clock on again.
        stopPolling(m_p.services.timer1);
    });
    skipOnFailure([&] {
        if (m_p.link.serialEndpoint().isOpen())
            m_p.link.closeSerialPort();
    });
}

void Shutdown::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    Services &sv = m_p.services;

    holdTheLink();
    EventPump::endAwaitedTurns();
    // While waits still run events: its results reach the audit trail before the end.
    skipOnFailure([&] { m_p.hooks.settleMail(); });
    sv.pump.beginShutdown();
    // An awaited exchange (the clock's cycle at a poll) ends with the program, not a reply later.
    m_p.link.endWaits(false);

    skipOnFailure([&] {
        sv.settings.save(settingkey::NoLogin, SettingsStore::flagText(false));
        sv.settings.sync();
    });
    closeLogAndPort();
    for (const Form name : UnloadOrder())
        skipOnFailure([&] {
            if (m_p.forms.IsFormLoaded(name))
                m_p.forms.unloadForm(name);
        });
    // An exchange still out ends now, unanswered, once its window has gone: nothing waits for the
    // unit once the program ends.
    skipOnFailure([&] { m_p.link.lookAtTheLine(); });
    skipOnFailure([&] { m_p.hooks.hideMainWindow(); });
    m_p.hooks.quit();
}

} // namespace kv
