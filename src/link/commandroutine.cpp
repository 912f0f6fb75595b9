#include "link/commandroutine.h"

#include "platform/clock.h"
#include "link/accesscodes.h"
#include "link/commandclass.h"
#include "link/controllerlink.h"
#include "link/door.h"
#include "link/linkcondition.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/runsawhile.h"
#include <QScopeGuard>
#include "link/linkmath.h"
#include "link/linkui.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "link/unitwrite.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

#include <optional>
#include <vector>

namespace kv {

namespace {

const QString kCR = QStringLiteral("\r");

// Clears CommandBusy on every way out of the routine once it is set.
class BusyFlag {
public:
    explicit BusyFlag(LinkState &ls) : m_ls(ls) {}
    ~BusyFlag() { m_ls.CommandBusy = false; }

private:
    LinkState &m_ls;
};

bool isFahrenheitMnemonic(const QString &mn)
{
    static const QStringList list{QStringLiteral("XS"), QStringLiteral("XP"), QStringLiteral("WS"),
                                  QStringLiteral("WP"), QStringLiteral("AS"), QStringLiteral("AP")};
    return list.contains(mn);
}

} // namespace

CommandRoutine::CommandRoutine(LinkState &state, const PollList &poll, SampleValues &values, Services &services,
                               LinkUi &ui, AuditLogger &audit, ControllerLink &link, const LiveSampleSource *samples)
    : m_ls(state), m_poll(poll), m_values(values), m_services(services), m_ui(ui), m_audit(audit), m_link(link),
      m_samples(samples)
{
}

bool CommandRoutine::refuseReadOnly()
{
    LinkState &ls = m_ls;
    const qint64 nowMs = m_services.clock.elapsedMs();
    if (m_lastRefusalMs < 0 || nowMs - m_lastRefusalMs > 10000)
        TimedMsgBox(m_services.dialogs, ReadOnlyNotice, 2, Msg::OkOnly, QStringLiteral("Read Only"));
    m_lastRefusalMs = m_services.clock.elapsedMs();
    ls.LastRefusalTime = m_services.clock.now();
    return false;
}

void CommandRoutine::stopPolling()
{
    LinkState &ls = m_ls;
    kv::stopPolling(m_services.timer1);
    ls.CommStopped = true;
    ls.LinkOK = false;
    NoteDataStopped(ls, m_services.clock.now());
    m_ui.setLedBackColor(Led::DarkRed);
    m_link.closeSerialPort();
    m_ui.linkStateChanged();
}

void CommandRoutine::betweenCycles() { m_link.betweenCyclesTurn(); }

bool CommandRoutine::SendCommand(QString &cmd, CallSite where)
{
    LinkState &ls = m_ls;
    ++s_asked;
    if (IsWriteCommand(cmd) && ls.ReadOnlyMode)
        return refuseReadOnly();

    // A refusal is noted once the link this call took is given back, which would end it at once.
    bool refused = false;
    const auto tellRefusal = qScopeGuard([&refused] {
        if (refused)
            EventPump::noteRefused(LinkBusyNotice);
    });
    // Taken before the reply is cleared: the persons' actions let in before a window's own
    // exchange are no part of it.
    const EventPump::TakeLink held;
    ls.Reply.clear();
    ls.ReplyInFahrenheit = false;

    // Only the exchange that set the flag clears it: a rule that cleared an old flag here would
    // clear the one of an exchange still waiting lower on the stack. What the operator gives
    // while an exchange waits is an action that waits its turn; what gets here is counted.
    if (ls.CommandBusy) {
        ++ls.RefusedAsBusy;
        EventPump::noteNestedExchange(MaskedCommandText(cmd));
        // Never silent: the trace says the command did not go out, and why.
        if (ls.CommTrace)
            m_ui.writeCommandLineLog(MaskedCommandText(cmd) + QStringLiteral(" - not sent: the link was taken by another exchange\r\n"));
        // Nor false to the person: the box the refused code shows next says that the link was taken.
        refused = true;
        return false;
    }
    ls.CommandBusy = true;
    BusyFlag busy(ls);
    m_services.pump.pumpOnce();

    // Through the bridge the rules never suspend: the exchange waits below this call.
    const Sent sent = completedNow(rules(cmd, Door::Bridge, where));
    ls.Reply = sent.value;
    ls.ReplyInFahrenheit = sent.fahrenheit;
    return sent.answered;
}

QCoro::Task<Sent> CommandRoutine::send(QString cmd)
{
    ++s_asked;
    if (IsWriteCommand(cmd) && m_ls.ReadOnlyMode) {
        refuseReadOnly();
        co_return Sent{};
    }
    // Asked by a person's action's own code, the command is that person's: their turn has come,
    // and it goes out ahead of the windows' own work. Until its answer is in, it is their action
    // still, which owns the link: what they give meanwhile comes after it (a log-out after the
    // write it follows is recorded), and the event loop stays at its top.
    if (EventPump::inPersonsOwnCode()) {
        const int action = EventPump::ownCodesAction();
        Sent sent;
        {
            const EventPump::PersonsExchange theirs;
            // The person waits for it as for their action's own wait.
            std::optional<RunsAWhile> busy;
            if (hasScreen())
                busy.emplace();
            sent = co_await rules(cmd, Door::Awaited, CallSite::current(), true);
        }
        // An action that owns the link to its last step goes on as its own code: what it asks
        // next is the person's too.
        co_await EventPump::AwaitedAction::after(action);
        co_return sent;
    }
    // Anything else is the windows' own work: it joins the owner's queue only in its turn behind
    // every person's action, those the window system gave while an exchange held the link among
    // them, so none of them waits for it. The owner serialises the exchanges: nothing here
    // refuses another's.
    // Asked from the windows' own work in its turn (the clock's cycle once its turn came), it has
    // that turn already.
    if (!EventPump::inOwnWorksCode())
        co_await EventPump::OwnTurn{&m_notices};
    co_return co_await rules(cmd, Door::Awaited, CallSite::current(), false);
}

QCoro::Task<Sent> CommandRoutine::rules(QString &cmd, Door door, CallSite where, bool persons)
{
    LinkState &ls = m_ls;
    Sent out;
    if (ls.CommStopped) {
        stopPolling();
        co_return out;
    }

    if (cmd.startsWith(QLatin1Char(':')) && !cmd.endsWith(QLatin1Char('\n')))
        cmd += QLatin1Char('\n');
    // Awaited, the speed is set inside the exchange's turn: another exchange may be on the line now.
    if (door == Door::Bridge && !m_link.applyFrameSpeed(cmd))
        co_return out;

    QString formula;
    const qsizetype semi = cmd.indexOf(QLatin1Char(';'));
    if (semi >= 0) {
        formula = cmd.mid(semi, cmd.size() - 1 - semi) + kCR;
        cmd = cmd.left(semi) + kCR;
    }

    const QString head = cmd.left(3);
    if (head == QLatin1String("?DP") || head == QLatin1String("?SD") || head == QLatin1String("?SG")) {
        out.value = computedCommand(cmd, head, out.fahrenheit);
        co_return out;
    }

    const QString mnemonic = cmd.mid(1, 2);
    if (door == Door::Bridge)
        ls.CurrentMnemonic = mnemonic;
    // While the link is lost only the poll's "?AP" probes it.
    if (ls.LinkLost && mnemonic != QLatin1String("AP"))
        co_return out;

    bool result = false;
    const qint64 lateBefore = ls.LastLateReplyMs;
    for (int counter = 0;;) {
        ControllerLink::Reply r;
        if (door == Door::Bridge) {
            const ControllerLink::Outcome o = m_link.transact(cmd, r.value, 0, ControllerLink::Repeat::AsUsual, where);
            r.answered = o.answered;
            r.portFailed = o.portFailed;
        } else {
            r = co_await m_link.exchange(cmd, 0, ControllerLink::Repeat::AsUsual, ControllerLink::Turn{persons, false});
            // Ended unanswered by the program's end: no failure of the link, nothing more asked.
            if (!r.answered && m_link.ending())
                co_return Sent{};
            // Answered inside another exchange's wait (one that waited its turn behind this one): what
            // follows from it (a lost link's question) waits until the link is free.
            if (!persons && EventPump::insideAWait())
                co_await EventPump::OwnTurn{&m_notices};
        }
        result = r.answered;
        out.value = r.value;
        if (result) {
            onAnswered(mnemonic, out.value);
        } else if (!onUnanswered(mnemonic)) {
            stopPolling();
            co_return Sent{};
        } else {
            out.value.clear();
        }
        if (result && !formula.isEmpty() && !out.value.isEmpty()) {
            const std::optional<QString> f = ApplyReplyFormula(out.value, formula);
            // A formula that meets no number yields no value rather than a wrong one.
            if (!f)
                co_return Sent{};
            out.value = *f;
        }
        // A port that fails is not tried again within the command; the lost-link count runs.
        if (r.portFailed)
            break;
        if (!result && out.value.isEmpty() && counter < 3 && !cmd.startsWith(QLatin1String("=MM"))) {
            counter = mnemonic == QLatin1String("PR") ? counter + 1 : 5;
            if (door == Door::Bridge)
                m_services.pump.pumpOnce();
            continue;
        }
        break;
    }
    // The link probe left wholly unanswered by a unit that answered until now: the cycle reads
    // nothing after an empty first slot, so the count's next failure, and every sign of the loss
    // with it, would come a cycle later. The loss is declared here, at this one moment.
    if (!result && ls.LinkOK && !ls.LinkLost && mnemonic == QLatin1String("AP") && !declareLost()) {
        stopPolling();
        co_return Sent{};
    }

    if (result)
        notePace(ls.LastLateReplyMs != lateBefore);

    trace(cmd, formula, out.value);
    out.fahrenheit = toFahrenheit(mnemonic, out.value);
    out.answered = result;
    co_return out;
}

void CommandRoutine::notePace(bool late)
{
    LinkState &ls = m_ls;
    if (late) {
        // A slow spell is the newest state: the return before it is no longer news.
        ls.ResumedAt = 0;
        m_promptSinceLate = 0;
        return;
    }
    // Prompt for as many answers as a cycle polls: the spell is over, not a cycle or two later.
    if (ls.LastLateReplyMs >= 0 && ++m_promptSinceLate > m_poll.PVCount) {
        ls.LastLateReplyMs = -1;
        m_promptSinceLate = 0;
    }
}

void CommandRoutine::onAnswered(const QString &mnemonic, const QString &value)
{
    LinkState &ls = m_ls;
    ls.LinkFailures = 0;
    ls.LinkOK = true;
    NoteAnswered(ls, m_services.clock.now());
    // The flags first, so the LED and every other sign read the link as back.
    const bool restored = ls.LinkLost;
    if (restored) {
        ls.LinkLost = false;
        ls.LinkRestored = true;
    }
    // Every exchange went out with the link not stopped: a stop given while it was out (start-up's,
    // the program's end, a window's) holds, and its answer does not light the link up again.
    if (!ls.CommStopped) {
        m_ui.setLedBackColor(Led::Green);
        m_ui.setLedBorderColor(Led::DarkGreen);
    }
    // Recorded at the moment the signs change, not once the notice below has closed.
    if (restored)
        m_audit.AuditEvent(LinkEstablishedEntry);
    // The window registry is asked last: it walks every top-level window.
    if (restored && !ls.NoticeShown[1] && !m_ui.isPortWindowLoaded()) {
        if (!ls.DisReEnable)
            ls.NoticeShown[1] = true;
        // Shown from the event loop once the exchange is done: standing inside it, the notice held
        // the cycle, and the values it had read, off the screen for its 2 s while the LED said back.
        EventPump::queueOwnWork(&m_notices, [this] {
            if (m_ls.LinkOK && !m_ls.LinkLost)
                TimedMsgBox(m_services.dialogs, LinkConnectedNotice, 2, Msg::Information, QStringLiteral("Tavik Connection"));
        });
    }
    if (mnemonic == QLatin1String("DO") && IsNumericText(value))
        m_values.PVValue[12] = value.trimmed();
}

bool CommandRoutine::onUnanswered(const QString &mnemonic)
{
    LinkState &ls = m_ls;
    ++ls.LinkFailures;
    // Board reads never declare the panel link lost.
    if (mnemonic == QLatin1String("AM") || ls.LinkLost || ls.LinkFailures < 3)
        return true;
    return declareLost();
}

bool CommandRoutine::declareLost()
{
    LinkState &ls = m_ls;
    // The time the strip shows is the audit entry's, written next.
    NoteLinkLost(ls, m_services.clock.now());
    m_audit.AuditEvent(LinkLostEntry);
    ls.LinkOK = false;
    // Lost before the question is asked: while it stands every sign, and every write, reads
    // the same state.
    ls.LinkLost = true;
    m_ui.setLedBackColor(Led::Red);
    m_ui.hideRunIcons();
    m_ui.setLedBorderColor(Led::DarkRed);
    m_ui.linkStateChanged();
    int answer = 0;
    if (!ls.LongOperation && !ls.NoticeShown[0]) {
        if (!ls.DisReEnable)
            ls.NoticeShown[0] = true;
        answer = TimedMsgBox(m_services.dialogs, LinkLostQuestion, 10, int(Msg::YesNoCancel) | int(Msg::Exclamation),
                             QStringLiteral("Tavik Connection"));
    }
    return answer != Msg::No;
}

void CommandRoutine::trace(const QString &cmd, const QString &formula, const QString &valueShown)
{
    if (!m_ui.isCommandLineOpen())
        return;
    const bool secret = TouchesAccessCodes(cmd);
    const QString value = secret ? MaskedValue : valueShown;
    QString text = MaskedCommandText(cmd);
    if (!formula.isEmpty()) {
        if (text.endsWith(kCR))
            text.chop(1);
        text += formula;
    }
    m_ui.addCommandLineLine(text + QStringLiteral(" - ") + value);
}

bool CommandRoutine::toFahrenheit(const QString &mnemonic, QString &value) const
{
    if (value.isEmpty() || !isFahrenheitMnemonic(mnemonic) || !m_ui.fahrenheitChecked())
        return false;
    const std::optional<double> c = NumericValue(value);
    if (!c)
        return false;
    value = PlainNumberText(CelsiusToFahrenheit(*c));
    return true;
}

QString CommandRoutine::computedCommand(const QString &cmd, const QString &head, bool &fahrenheit)
{
    QString value;
    bool ok;
    QString separator = QStringLiteral(" ~ ");
    if (head == QLatin1String("?DP")) {
        ok = computeDewPoint(value, fahrenheit);
    } else if (head == QLatin1String("?SD")) {
        ok = computeStatistic(cmd, false, value);
    } else {
        ok = computeStatistic(cmd, true, value);
        separator = QStringLiteral(" - ");
    }
    // A statistic without enough samples, or a value that is no number, leaves no value and no line.
    if (ok && m_ui.isCommandLineOpen())
        m_ui.addCommandLineLine(cmd + separator + value);
    return value;
}

bool CommandRoutine::computeDewPoint(QString &value, bool &inFahrenheit)
{
    const PollList &poll = m_poll;
    if (poll.entries[0].command != QLatin1String("?AP\r") || poll.entries[1].command != QLatin1String("?RP\r")) {
        value = QString::fromLatin1(MissingValue);
        return true;
    }
    std::optional<double> temp = NumericValue(m_values.PVValue[0]);
    const std::optional<double> rh = NumericValue(m_values.PVValue[1]);
    if (!temp || !rh)
        return false;
    // Slot 0 holds Fahrenheit while it is chosen; the dew point is worked out in Celsius and
    // shown like the other temperatures.
    const bool fahrenheit = m_ui.fahrenheitChecked();
    if (fahrenheit)
        temp = FahrenheitToCelsius(*temp);
    const std::optional<QString> dp = DewPoint(*temp, *rh);
    if (!dp)
        return false;
    std::optional<double> level = NumericValue(*dp);
    if (!level)
        return false;
    if (fahrenheit)
        level = CelsiusToFahrenheit(*level);
    const QString text = FormatDecimal(*level, 1, 2);
    if (text.isEmpty())
        return false;
    value = text;
    inFahrenheit = fahrenheit;
    return true;
}

bool CommandRoutine::computeStatistic(const QString &cmd, bool sigma, QString &value)
{
    // "?SD v hh.hh" and "?SG v hh.hh tt.tt": slot digit at 5, span at 7..11, tolerance at 13..17.
    const QChar digit = cmd.size() > 4 ? cmd.at(4) : QChar();
    if (!digit.isDigit() || digit.unicode() > '9')
        return false;
    const int var = digit.unicode() - '0';
    const std::optional<double> hours = NumericValue(cmd.mid(6, 5));
    if (!hours)
        return false;
    std::optional<double> tolerance;
    if (sigma) {
        tolerance = NumericValue(cmd.mid(12, 5));
        if (!tolerance)
            return false;
    }
    if (!m_samples || var >= PollSlots)
        return false;

    const double windowStart = m_services.clock.now() - *hours / 24.0;
    const int count = m_samples->liveCount(var);
    int n = 0;
    const double first = m_samples->firstLiveTime();
    if (first > 0 && first < windowStart) {
        for (int i = count; i >= 1 && m_samples->liveTime(var, i) > windowStart; --i)
            ++n;
    }
    std::vector<double> values;
    values.reserve(static_cast<size_t>(n));
    for (int i = count - n + 1; i <= count; ++i)
        values.push_back(m_samples->liveValue(var, i));
    const std::optional<double> sd = StdDev(values);
    if (!sd)
        return false;
    const QString text = sigma ? FormatDecimal(SigmaRatio(*sd, *tolerance), 1, 2) : FormatDecimal(*sd, 1, 5);
    if (text.isEmpty())
        return false;
    value = text;
    return true;
}

} // namespace kv
