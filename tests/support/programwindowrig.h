/*
 * ProgramWindowRig runs a ProgramController whose commands pass through RecordingSimChannel to a
 * simulated chamber on the fake clock. The channel logs each command, may refuse it, and otherwise
 * lets SimChannel carry out the exchange. The value read comes back in the shared ProgramState, in
 * link.Reply, so it must be used before the next command overwrites it. Tests steer a run through
 * `during`, `refuse` and the rig's flags, then inspect `sent`, `notes` and the audit entries.
 */
#pragma once
// The program window's logic against the simulated chamber in-process, on fake services: every
// command sent is recorded, the operator is scripted, the audit trail recorded.
#include "answeredatonce.h"
#include "stateaccess.h"
#include "nullhooks.h"
#include "recordingaudit.h"
#include "fakeservices.h"
#include "chamber-sim/chamber.h"
#include "chamber-sim/scenario.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "program/programcontroller.h"
#include "program/programmodel.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "simchannel.h"
#include "testenv.h"

#include <QStringList>
#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::test {

class RecordingSimChannel : public CommandChannel {
public:
    void betweenCycles() override {} // no polling cycle runs here
    QCoro::Task<Sent> send(QString cmd) override { return answeredAtOnce(*this, m_state.link, std::move(cmd)); }
    RecordingSimChannel(ProgramState &state, FakeClock &clock, sim::Chamber &unit) : m_state(state), m_inner(state, clock, unit) {}
    bool SendCommand(QString &cmd, CallSite = CallSite::current()) override
    {
        // Logged before any refusal, so `sent` shows what was attempted, not what reached the
        // unit. One trailing carriage return is dropped: "?CM\r" is stored as "?CM".
        sent << cmd.chopped(cmd.endsWith(QLatin1Char('\r')) ? 1 : 0);
        // This also runs for a command that `during` itself sends, so such a callback must stop
        // its own recursion.
        if (during) // what pumped events would run inside the exchange
            during();
        // Refused as the command routine refuses while another exchange holds the link.
        if (refuse && refuse(sent.last())) {
            // Reply is emptied so that the caller cannot take the previous command's value for
            // this one's.
            test::writableLink(m_state).Reply.clear();
            return false;
        }
        // Read-only mode: the command routine refuses every write before it goes out.
        if (m_state.link.ReadOnlyMode && sent.last().startsWith(QLatin1Char('='))) {
            test::writableLink(m_state).Reply.clear();
            return false;
        }
        // The chamber gets the command as given, carriage return included.
        return m_inner.SendCommand(cmd);
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        // Refused commands count too, and a prefix also matches longer commands.
        for (const QString &s : sent)
            n += s.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QStringList sent;
    std::function<void()> during;
    // Receives the command without its carriage return; returning true refuses it.
    std::function<bool(const QString &)> refuse;

private:
    ProgramState &m_state;
    SimChannel m_inner;
};

using NotesAudit = RecordingAudit;

// `mode` is the unit's short code, which the rig turns into the program's mode text through
// modeName.
inline sim::Scenario programScenario(int segments = 40, const QString &mode = QStringLiteral("RC"))
{
    sim::Scenario s;
    s.programMode = QStringLiteral("PG");
    s.segments = segments;
    s.controlMode = mode;
    return s;
}

// Order matters: the channel refers to `state` and `unit`, so they come first, and `ctl` comes
// last so that it is destroyed before what it works on.
struct ProgramWindowRig : FakeServices {
    FakeSampleTimer &timer1 = timer;
    ProgramState state;
    sim::Chamber unit;
    RecordingSimChannel channel{state, clock, unit};
    NotesAudit audit;
    QStringList notes;
    bool closingFlag = false;
    bool fahrenheit = false;
    bool talking = false;
    std::unique_ptr<ProgramController> ctl;

    explicit ProgramWindowRig(const sim::Scenario &sc = programScenario()) : unit(sc)
    {
        test::writableUnit(state).CMSupport = true;
        // The state starts in agreement with the scenario, without an exchange that would show up
        // in `sent`. A code that is not recognised gives an empty mode.
        test::writableUnit(state).ControlMode = modeName(sc.controlMode);
        // The Ch2SlotColour hook below returns this entry's colour.
        writablePoll(state).entries[1].color = 0x00C000;
        timer1.setEnabled(true);
        ProgramHooks h;
        // The query goes through the recording channel, so it appears in `sent`. A reply that
        // gives no mode leaves the recorded one unchanged. The exchange is over before done()
        // supplies an already finished task.
        h.ReadControlMode = [this](Door) {
            QString c = QStringLiteral("?CM\r");
            channel.SendCommand(c);
            if (auto m = ControlModeFromReply(state.link.Reply))
                test::unitRecord(state).setControlMode(*m);
            return done();
        };
        h.IsTalking = [this] { return talking; };
        h.ProgramClosing = [this] { return closingFlag; };
        // Sets the same flag that ProgramClosing reads, and the rig does not clear it again.
        h.setProgramClosing = [this] { closingFlag = true; };
        h.Fahrenheit = [this] { return fahrenheit; };
        h.PlaceNote = [this](const QString &t) { notes << t; };
        h.Ch2SlotColour = [this] { return state.poll.entries[1].color; };
        ctl = std::make_unique<ProgramController>(state, test::linkControl(state), test::unitRecord(state), services, channel, audit, nullHooks(std::move(h)));
    }
    static QCoro::Task<> done() { co_return; }
    static QString modeName(const QString &code) { return ControlModeFromReply(code).value_or(QString()); }
    // The commands sent from index `from` on that begin with one of the prefixes.
    QStringList sentMatching(const QStringList &prefixes, int from = 0) const
    {
        QStringList out;
        // Passing channel.sent.size() as taken before an action limits the result to what that
        // action sent.
        for (int i = from; i < channel.sent.size(); ++i)
            for (const QString &p : prefixes)
                if (channel.sent[i].startsWith(p)) {
                    out << channel.sent[i];
                    // A command that fits two prefixes, such as "=" and "=P", is listed once, and
                    // sending order is kept.
                    break;
                }
        return out;
    }
};

} // namespace kv::test
