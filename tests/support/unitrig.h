#pragma once
// Test doubles for the unit tests: a command channel answered by a script, an audit trail that
// records, and one rig of fake services around a fresh ProgramState.
#include "answeredatonce.h"
#include "stateaccess.h"
#include "fakeservices.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/polllist.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"
#include "link/unitidentifier.h"

#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace kv::test {

// Answers like the command routine: the value lands in Reply, true when the unit answered.
// Every call moves the fake clock as a real exchange would (unanswered ones take the time-out).
class ScriptChannel : public CommandChannel {
public:
    void betweenCycles() override {} // no polling cycle runs here
    QCoro::Task<Sent> send(QString cmd) override { return answeredAtOnce(*this, m_state.link, std::move(cmd)); }
    using Answer = std::function<std::optional<QString>(const QString &cmd)>;
    ScriptChannel(ProgramState &state, FakeClock &clock) : m_state(state), m_clock(clock) {}

    bool SendCommand(QString &cmd, CallSite = CallSite::current()) override
    {
        sent << cmd;
        std::optional<QString> r;
        if (answer)
            r = answer(cmd);
        m_clock.advanceMs(r ? answeredMs : silentMs);
        if (onSend)
            onSend(cmd);
        test::writableLink(m_state).Reply = r.value_or(QString());
        return r.has_value();
    }
    int count(const QString &cmd) const { return static_cast<int>(sent.count(cmd)); }

    Answer answer;
    int answeredMs = 30;
    int silentMs = 1500;
    std::function<void(const QString &)> onSend; // runs inside the exchange, like pumped events
    QStringList sent;

private:
    ProgramState &m_state;
    FakeClock &m_clock;
};

class AuditRecorder : public AuditLogger {
public:
    void AuditLog(const QString &entry) override { entries << entry; }
    std::optional<QString> actor() const override { return std::nullopt; }
    void AuditLogBy(const QString &entry, const QString &) override { entries << entry; }
    void AuditEvent(const QString &entry) override { entries << entry; }
    void SelectAuditTrailFile() override { selectedFor << (state ? state->unit.UnitSN : QString()); }
    void CreateAuditTrailFile() override {}
    void ClearAuditTrail() override {}
    QStringList entries;
    QStringList selectedFor; // UnitSN at each selection
    const ProgramState *state = nullptr;
};

class RecordingMenu : public PollMenu {
public:
    void setPollItemCaption(int slot, const QString &caption) override { captions[slot] = caption; }
    void setPollItemVisible(int slot, bool visible) override { visible_[slot] = visible; }
    int visibleCount() const
    {
        int n = 0;
        for (const auto &[slot, v] : visible_)
            n += v ? 1 : 0;
        return n;
    }
    std::map<int, QString> captions;
    std::map<int, bool> visible_;
};

class RecordingView : public UnitIdentityView {
public:
    bool AutoDryPoll() const override { return autoDryPoll; }
    void setProgramMenuEnabled(bool on) override { programMenu = on; }
    void ApplyUserRights() override { ++rightsApplied; }
    bool autoDryPoll = false;
    std::optional<bool> programMenu;
    int rightsApplied = 0;
};

// A panel and board with plain memory: "?MM a" answers the word at a, "=MM a v" stores and
// answers v, "?AM a" answers the board word. Other commands go to `other`.
struct MemoryUnit {
    std::map<QString, QString> panel; // address (4 upper-case digits) -> 4 hex digits
    std::map<QString, QString> board; // address (hex without leading zeros) -> 4 hex digits
    bool boardFitted = true;
    std::function<std::optional<QString>(const QString &)> other;

    std::optional<QString> operator()(const QString &cmd)
    {
        const QString c = cmd.chopped(1); // the CR
        if (c.startsWith(QLatin1String("?MM "))) {
            const auto it = panel.find(c.mid(4));
            return it == panel.end() ? std::optional<QString>() : it->second;
        }
        if (c.startsWith(QLatin1String("=MM "))) {
            const QStringList p = c.mid(4).split(QLatin1Char(' '));
            QString &held = panel[p.value(0)];
            // A byte write changes the addressed byte only.
            held = p.value(1).size() == 2 ? p.value(1) + held.mid(2, 2).leftJustified(2, QLatin1Char('0')) : p.value(1);
            return p.value(1);
        }
        if (c.startsWith(QLatin1String("?AM ")) || c.startsWith(QLatin1String("=AM "))) {
            if (!boardFitted)
                return std::nullopt;
            const QStringList p = c.mid(4).split(QLatin1Char(' '));
            if (c.front() == QLatin1Char('='))
                board[p.value(0)] = p.value(1);
            const auto it = board.find(p.value(0));
            return it == board.end() ? std::optional<QString>() : it->second;
        }
        return other ? other(cmd) : std::nullopt;
    }
    // Packs text into consecutive panel byte addresses from `start`, two characters per read.
    void putText(uint start, const QByteArray &text)
    {
        for (int i = 0; i < text.size(); i += 2) {
            const QByteArray pair = text.mid(i, 2).leftJustified(2, '\0');
            panel[QStringLiteral("%1").arg(start + static_cast<uint>(i), 4, 16, QLatin1Char('0')).toUpper()] =
                QString::fromLatin1(pair.toHex().toUpper());
        }
    }
};

struct UnitRig : FakeServices {
    FakeSampleTimer &timer1 = timer;
    ProgramState state;
    ScriptChannel channel{state, clock};
    AuditRecorder audit;

    UnitRig() { audit.state = &state; }
};

} // namespace kv::test
