/*
 * Gives the operator logic a complete set of collaborators in one object. A command goes through
 * RecordingChannel, which notes it and passes it to SimChannel and the simulated unit. A test
 * adjusts the rig's fields, builds its subject from parts(), acts, and reads takeSent(). The hooks
 * capture the rig's address, so the rig must stay in place and outlive whatever holds them.
 */
#pragma once
// The operator windows' logic on fake services against the simulated chamber in-process: every
// command is recorded as sent (without its CR) and answered as the unit answers it.
#include "stateaccess.h"
#include "fakeservices.h"
#include "recordingaudit.h"
#include "acquisition/acquisitionstate.h"
#include "chamber-sim/chamber.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/linksigns.h"
#include "operator/operatorparts.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "simchannel.h"
#include "testenv.h"
#include "link/userrights.h"

#include <QStringList>

namespace kv::test {

using OperatorAudit = RecordingAudit;

class RecordingChannel : public CommandChannel {
public:
    void betweenCycles() override { m_inner.betweenCycles(); }
    explicit RecordingChannel(CommandChannel &inner) : m_inner(inner) {}
    bool SendCommand(QString &cmd, CallSite = CallSite::current()) override
    {
        // Works on a copy, so the inner channel still gets the command with its CR. Noted before
        // forwarding, so a command that fails is listed too.
        QString shown = cmd;
        if (shown.endsWith(QLatin1Char('\r')))
            shown.chop(1);
        sent << shown;
        // Sticky: one command sent with the timer enabled keeps this true until a test clears it.
        // Without a timer it stays as it was.
        timerWasOn |= timer && timer->isEnabled();
        return m_inner.SendCommand(cmd);
    }
    QCoro::Task<Sent> send(QString cmd) override
    {
        QString shown = cmd;
        if (shown.endsWith(QLatin1Char('\r')))
            shown.chop(1);
        sent << shown;
        timerWasOn |= timer && timer->isEnabled();
        // The command was noted before this wait, so the list follows the order of sending, not of
        // answers.
        co_return co_await m_inner.send(std::move(cmd));
    }
    QStringList sent;
    const SampleTimer *timer = nullptr;
    bool timerWasOn = false; // a command went out while the poll ran

private:
    CommandChannel &m_inner;
};

struct OperatorRig : FakeServices {
    ProgramState state;
    AcquisitionState acq;
    sim::Chamber unit;
    SimChannel sim{state, clock, unit};
    // Members are built in declaration order: channel wraps sim, and sim uses state and unit, so
    // those must stay above.
    RecordingChannel channel{sim};
    OperatorAudit audit;
    LinkSigns signs{state.link, state.scale, clock};
    bool fahrenheit = false;
    QSet<Form> openForms;
    QList<MenuItem> menuEnabled;

    OperatorRig()
    {
        channel.timer = &timer;
        // The poll starts out running, so a command sent without stopping it first shows in
        // timerWasOn.
        timer.setEnabled(true);
        test::writableUser(state).UserLevel = 3;
        test::writableUser(state).UserRights.fill(true);
        test::writableUnit(state).ControlMode = QStringLiteral("Rh Cascade Mode");
        test::writableUnit(state).PanelVersion = QStringLiteral("503m");
        test::writableUnit(state).CMSupport = true;
    }

    OperatorParts parts()
    {
        OperatorHooks hooks;
        // Read at each call, so a test can change the field after parts().
        hooks.fahrenheit = [this] { return fahrenheit; };
        hooks.sessionName = [] { return QString(); };
        hooks.setMenuItemEnabled = [this](MenuItem name, bool on) {
            // Only enabling is noted: on, off, on leaves the item listed twice.
            if (on)
                menuEnabled << name;
        };
        hooks.isFormLoaded = [this](Form f) { return openForms.contains(f); };
        return OperatorParts{.state = state,
                             .link = test::linkControl(state),
                             .acq = acq,
                             .services = services,
                             .channel = channel,
                             .audit = audit,
                             .signs = signs,
                             .hooks = std::move(hooks)};
    }

    // Commands sent since the last call.
    QStringList takeSent()
    {
        // Empties the list but leaves timerWasOn alone; a second call straight after returns
        // nothing.
        QStringList s = channel.sent;
        channel.sent.clear();
        return s;
    }
};

} // namespace kv::test
