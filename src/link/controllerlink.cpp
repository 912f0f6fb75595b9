#include "link/controllerlink.h"
#include "link/linkcondition.h"

#include <QScopeGuard>

#include "link/accesscodes.h"

#include "platform/clock.h"
#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/linkui.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/serialendpoint.h"
#include "link/serialports.h"
#include "link/services.h"
#include "link/tcpendpoint.h"
#include "platform/pollingoff.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace kv {

namespace {

constexpr char kDC1 = 0x11;

bool isHexDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

void appendCapped(QByteArray &buf, const QByteArray &more)
{
    const qsizetype room = MaxExchangeBytes - buf.size();
    if (room > 0)
        buf.append(more.left(room));
}

// A byte no unit sends: outside printable ASCII, save the line framing (CR, LF) and the DC1
// that ends a reply.
bool holdsForeignByte(const QString &answer)
{
    for (qsizetype i = 0; i < answer.size(); ++i) {
        const char16_t u = answer.at(i).unicode();
        if ((u >= 0x20 && u <= 0x7E) || u == u'\r' || u == u'\n' || (u == kDC1 && i == answer.size() - 1))
            continue;
        return true;
    }
    return false;
}

} // namespace

ParsedAnswer ParseAnswer(const QString &cmd, const QString &answerIn)
{
    // Noise on the line: whatever its shape, such a reply is no answer. The echo is judged as
    // what was sent (the panel takes a tab in a command's spelling), the rest as the unit's.
    const qsizetype echoed = answerIn.startsWith(cmd) ? cmd.size() : 0;
    if (holdsForeignByte(answerIn.mid(echoed)))
        return {false, {}};
    QString answer = answerIn;
    const qsizetype lc = cmd.size();

    if (answer.startsWith(QLatin1Char(':'))) {
        // A frame cut off by the time-out would put the wrong digits at L - 7.
        const qsizetype l = answer.size();
        QString word;
        if (answer.endsWith(QLatin1Char('\n')) && l >= 8)
            word = answer.mid(l - 8, 4);
        answer = isHexDigits(word) ? HexToFixed2(word) : QString();
    }

    // An ASCII answer reads as one only behind the whole echo of the command sent: bytes garbled
    // on the way, or a late answer to "?MM B600" while "?MM B602" waits, are a fault of the
    // exchange, whatever their length or ending.
    const bool modbus = cmd.startsWith(QLatin1Char(':'));
    if (!modbus && (lc < 3 || !answer.startsWith(cmd)))
        return {false, {}};

    const QString upper = answer.toUpper();
    if (upper.contains(QLatin1String("VER")) || upper.contains(QLatin1String("REQUEST")))
        return {true, {}};

    const bool complete = answer.endsWith(QChar(kDC1));
    const qsizetype la = answer.size();
    if (complete && la > lc + 5 && answer.startsWith(cmd) && lc >= 3) {
        QString value = trimBlanks(answer.mid(lc + 3, la - lc - 6));
        // The line framing belongs around the value, never in it.
        if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
            return {false, {}};
        if (value.endsWith(QLatin1Char('%')))
            value.chop(1);
        return {true, value};
    }
    if (complete && la == lc + 4)
        return {true, {}};
    if (modbus)
        return {true, answer};
    return {false, {}};
}

ControllerLink::ControllerLink(LinkState &state, Services &services, LinkUi &ui, AuditLogger &audit,
                               std::unique_ptr<Endpoint> serial, std::unique_ptr<Endpoint> tcp)
    : m_ls(state), m_services(services), m_ui(ui), m_audit(audit), m_serial(std::move(serial)),
      m_tcp(std::move(tcp))
{
    for (Endpoint *ep : {m_serial.get(), m_tcp.get()})
        ep->setDataHandler([this, ep] {
            keepArrivals(*ep);
            lineSpoke();
        });
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_context, [this] { lookAtTheLine(); });
}

ControllerLink::~ControllerLink()
{
    m_tcp->setDataHandler({});
    m_serial->setDataHandler({});
}

std::unique_ptr<Endpoint> ControllerLink::makeSerialEndpoint() { return std::make_unique<SerialEndpoint>(); }
std::unique_ptr<Endpoint> ControllerLink::makeTcpEndpoint() { return std::make_unique<TcpEndpoint>(); }

void ControllerLink::keepArrivals(Endpoint &ep)
{
    if (ep.keepsArrivals())
        appendCapped(m_pending, ep.takeInput());
}

Endpoint &ControllerLink::endpointOfPort() const { return IsIPAddress(m_ls.CommPort) ? *m_tcp : *m_serial; }

void ControllerLink::showPortWindowUnlessLoaded()
{
    if (!m_ui.isPortWindowLoaded() && !m_ui.isPortKillPending())
        m_ui.showPortWindow();
}

void ControllerLink::OpenPort(const QString &port)
{
    LinkState &ls = m_ls;
    ++ls.PortChanges;
    m_ui.setBusyCursor(true);
    PollingOff polling(m_services.timer1, PollingOff::StartAtEnd);
    if (IsIPAddress(port)) {
        ls.CommPort = port;
        m_tcp->closeEndpoint();
        m_tcp->openEndpoint(port);
        m_services.pump.pumpOnce();
    } else {
        m_serial->closeEndpoint();
        m_serial->setLineSettings(SerialSettingsOpen);
        bool ok = false;
        const int n = port.trimmed().toInt(&ok);
        if (!ok || n <= 0 || !ComPortExists(n)) {
            m_ui.setBusyCursor(false);
            polling.keepOff();
            showPortWindowUnlessLoaded();
            return;
        }
        m_serialNumber = n;
        ls.CommPort = QString::number(n);
        if (!m_serial->isOpen() && !m_serial->openEndpoint(SerialDevicePath(n))) {
            m_ui.setBusyCursor(false);
            polling.keepOff();
            showPortWindowUnlessLoaded();
            return;
        }
    }
    ls.CommStopped = false;
    m_portExpected = true;
    m_ui.setBusyCursor(false);
}

bool ControllerLink::ReopenPort(double seconds)
{
    const QString &port = m_ls.CommPort;
    if (IsIPAddress(port)) {
        m_tcp->openEndpoint(port);
        m_services.pump.waitUntil([this] { return m_tcp->isOpen(); }, seconds);
        return m_tcp->isOpen();
    }
    const QString dev = SerialDevicePath(m_serialNumber);
    return !dev.isEmpty() && ComPortExists(m_serialNumber) && m_serial->openEndpoint(dev);
}

void ControllerLink::ClosePort()
{
    m_portExpected = false;
    endpointOfPort().closeEndpoint();
}

void ControllerLink::closeSerialPort() { m_serial->closeEndpoint(); }

double ControllerLink::defaultTimeout(const QString &cmd) const
{
    const QString mn = cmd.mid(1, 2);
    const bool slow = mn == QLatin1String("MM") || mn == QLatin1String("PR") || mn == QLatin1String("AM");
    return m_ls.TermDelay * (slow ? 1.5 : 0.4);
}

struct ControllerLink::Flight {
    QByteArray *reply = nullptr;
    QByteArray wire;
    std::function<bool()> gather;
    bool modbus = false;
    // Awaited by a caller that runs events meanwhile: its wait looks at the line, as it always did.
    bool underPump = false;
    qint64 startMs = 0;
    qint64 limitMs = 0;
    bool failed = false;
    bool done = false;
    std::coroutine_handle<> waiter;
};

// Suspends the exchange until its reply has come, or the port failed, or its time ran out.
class ControllerLink::ReplyWait {
public:
    ReplyWait(ControllerLink &link, Flight &flight) : m_link(link), m_flight(flight) {}
    bool await_ready()
    {
        // The queue lets one exchange out at a time: a second in flight is the owner's fault,
        // counted like a nested exchange (every test that causes one fails). The first ends
        // unanswered rather than wait for ever.
        Q_ASSERT_X(!m_link.m_flight, "ControllerLink", "a second exchange in flight");
        if (m_link.m_flight) {
            EventPump::noteNestedExchange(MaskedCommandText(QString::fromLatin1(m_flight.wire)));
            m_link.finishFlight(false);
        }
        m_link.m_flight = &m_flight;
        m_link.lookAtTheLine();
        return m_flight.done;
    }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_flight.waiter = waiter;
        if (!m_flight.underPump)
            m_link.armDeadline();
    }
    bool await_resume() const { return !m_flight.failed; }

private:
    ControllerLink &m_link;
    Flight &m_flight;
};

// Waits for the link's turn: free at once when nothing has it and nothing queued goes first.
// An awaited exchange asked or still waiting once the program ends has no turn: nothing is sent.
class ControllerLink::TurnWait {
public:
    TurnWait(ControllerLink &link, Turn turn, bool endsWithLink) : m_link(link), m_turn(turn), m_endsWithLink(endsWithLink)
    {
    }
    bool await_ready() noexcept
    {
        m_ended = m_endsWithLink && m_link.m_ending;
        return m_ended;
    }
    bool await_suspend(std::coroutine_handle<> waiter)
    {
        m_link.m_queue.push_back({m_turn, waiter, m_endsWithLink ? &m_ended : nullptr});
        const std::coroutine_handle<> next = m_link.takeNext();
        if (next == waiter)
            return false; // the link was free and nothing goes first: on at once
        if (next)
            next.resume();
        return true;
    }
    // Whether the turn came.
    bool await_resume() const noexcept { return !m_ended; }

private:
    ControllerLink &m_link;
    Turn m_turn;
    bool m_endsWithLink;
    bool m_ended = false;
};

// The link's turn, from the exchange's first send to its last reply: given back on every way out.
class ControllerLink::TurnHeld {
public:
    explicit TurnHeld(ControllerLink &link) : m_link(link) {}
    ~TurnHeld()
    {
        m_link.m_turnTaken = false;
        m_link.dispatch();
    }
    TurnHeld(const TurnHeld &) = delete;
    TurnHeld &operator=(const TurnHeld &) = delete;

private:
    ControllerLink &m_link;
};

std::coroutine_handle<> ControllerLink::takeNext()
{
    if (m_turnTaken || m_queue.empty())
        return {};
    // A person's first, then the windows' own work, each in the order asked; a change of what the
    // cycle records only while no cycle is open.
    const auto may = [this](const Queued &q) { return !q.turn.betweenCycles || m_cyclesOpen == 0; };
    auto it = std::find_if(m_queue.begin(), m_queue.end(), [&](const Queued &q) { return q.turn.person && may(q); });
    if (it == m_queue.end())
        it = std::find_if(m_queue.begin(), m_queue.end(), may);
    if (it == m_queue.end())
        return {};
    const std::coroutine_handle<> next = it->waiter;
    m_queue.erase(it);
    m_turnTaken = true;
    return next;
}

void ControllerLink::dispatch()
{
    if (const std::coroutine_handle<> next = takeNext())
        next.resume();
}

void ControllerLink::cycleCloses()
{
    Q_ASSERT(m_cyclesOpen > 0);
    if (m_cyclesOpen > 0 && --m_cyclesOpen == 0)
        dispatch();
}

void ControllerLink::betweenCyclesTurn()
{
    if (m_cyclesOpen > 0 && m_closeCycle)
        m_closeCycle();
    Q_ASSERT_X(m_cyclesOpen == 0 || !m_closeCycle, "ControllerLink", "a cycle open in a between-cycles turn");
}

void ControllerLink::lookAtTheLine()
{
    Flight *const f = m_flight;
    if (!f)
        return;
    if (!f->gather()) {
        finishFlight(true);
        return;
    }
    if (!f->modbus)
        dropLateReplies(*f->reply, f->wire);
    const QByteArray &r = *f->reply;
    if (!r.isEmpty() && (r.back() == kDC1 || (f->modbus && r.back() == '\n'))) {
        finishFlight(false);
        return;
    }
    // "More than" the time asked; nothing waits once the program ends.
    if (ending() || m_services.clock.elapsedMs() - f->startMs > f->limitMs)
        finishFlight(false);
    else if (f->waiter && !f->underPump)
        armDeadline();
}

void ControllerLink::endWaits(bool persons)
{
    if (m_flight && m_personsTurn && !persons)
        return;
    m_ending = true;
    if (m_flight)
        finishFlight(false);
    // Those waiting their turn end without it, one at a time from the front, as they were asked.
    for (;;) {
        const auto it = std::find_if(m_queue.begin(), m_queue.end(), [](const Queued &q) { return q.ended; });
        if (it == m_queue.end())
            break;
        const Queued q = *it;
        m_queue.erase(it);
        *q.ended = true;
        q.waiter.resume();
    }
}

bool ControllerLink::ending() const { return m_ending || m_services.pump.shuttingDown(); }

void ControllerLink::lineSpoke()
{
    if (m_flight && !m_flight->underPump)
        lookAtTheLine();
}

void ControllerLink::armDeadline()
{
    // The line's data and the port's failure wake the wait themselves; this is its time-out.
    const qint64 left = m_flight->limitMs - (m_services.clock.elapsedMs() - m_flight->startMs) + 1;
    m_deadline.start(int(std::clamp<qint64>(left, 1, 24 * 3600 * 1000)));
}

void ControllerLink::finishFlight(bool failed)
{
    Flight *const f = std::exchange(m_flight, nullptr);
    m_deadline.stop();
    f->failed = failed;
    f->done = true;
    if (f->waiter)
        std::exchange(f->waiter, nullptr).resume();
}

QCoro::Task<bool> ControllerLink::awaitReply(QByteArray &reply, QByteArray wire, std::function<bool()> gather,
                                             bool modbus, double seconds)
{
    Flight flight;
    flight.underPump = m_underPump;
    flight.reply = &reply;
    flight.wire = std::move(wire);
    flight.gather = std::move(gather);
    flight.modbus = modbus;
    flight.startMs = m_services.clock.elapsedMs();
    flight.limitMs = static_cast<qint64>(seconds * 1000.0);
    co_return co_await ReplyWait(*this, flight);
}

void ControllerLink::noteSent(const QByteArray &wire)
{
    m_sent.removeOne(wire);
    m_sent.append(wire);
    if (m_sent.size() > RecentCommands)
        m_sent.removeFirst();
}

void ControllerLink::dropLateReplies(QByteArray &reply, const QByteArray &wire)
{
    // A reply that came after its exchange's time-out (the one its repeat took, or the repeat's
    // own) says nothing of this command: the wait goes on for its own reply. Only what begins with
    // the echo of another command sent here is such a reply; anything else the exchange judges.
    bool dropped = false;
    while (!reply.startsWith(wire)) {
        const qsizetype end = reply.indexOf(kDC1);
        if (end < 0)
            break;
        const QByteArrayView whole(reply.constData(), end + 1);
        if (std::none_of(m_sent.cbegin(), m_sent.cend(),
                         [&](const QByteArray &sent) { return sent != wire && whole.startsWith(sent); }))
            break;
        reply.remove(0, end + 1);
        dropped = true;
    }
    if (dropped)
        m_ls.LastLateReplyMs = m_services.clock.elapsedMs();
}

QCoro::Task<QByteArray> ControllerLink::pass(Endpoint &ep, const QString &cmd, const QByteArray &wire, bool modbus,
                                             double seconds, bool &failed)
{
    LinkState &ls = m_ls;
    const bool breaks = ep.failureBreaksExchange();
    const bool kept = ep.keepsArrivals();
    // Whatever is still there, or was kept beyond what the last exchange read, came after its
    // time-out: it belongs to an earlier exchange.
    if (!ep.takeInput().isEmpty() || (kept && m_pending.size() > m_pendingTaken))
        ls.LastLateReplyMs = m_services.clock.elapsedMs();
    // The reply is read into the pending reply where the endpoint keeps what arrives, so that the
    // service terminal sees it too; else into a buffer of this pass.
    QByteArray own;
    QByteArray &buffer = kept ? m_pending : own;
    if (kept)
        discardPendingReply();
    QByteArray raw;
    if (ep.writeBytes(wire)) {
        noteSent(wire);
        const bool alive = co_await awaitReply(
            buffer, wire,
            [&ep, &buffer, breaks] {
                if (breaks && !ep.isOpen())
                    return false;
                appendCapped(buffer, ep.takeInput());
                return true;
            },
            modbus, seconds);
        failed = !alive;
        raw = buffer;
        if (kept)
            m_pendingTaken = m_pending.size();
    } else {
        failed = breaks;
    }
    if (ep.tracesExchanges()) {
        if (ls.CommTrace)
            traceExchange(cmd, raw);
        ls.LastTraceTimeMs = m_services.clock.elapsedMs();
    }
    co_return raw;
}

void ControllerLink::traceExchange(const QString &cmd, const QByteArray &raw)
{
    const LinkState &ls = m_ls;
    const qint64 nowMs = m_services.clock.elapsedMs();
    QString text;
    if (ls.LastTraceTimeMs < 0 || nowMs - ls.LastTraceTimeMs > 500) {
        const QDateTime now = fromDateSerial(m_services.clock.now());
        text += dateTimeText(now) + QStringLiteral(":\r\n");
    }
    text += MaskedCommandText(cmd) + QStringLiteral(" - ") + MaskedExchangeText(cmd, raw) + QStringLiteral("\r\n");
    m_ui.writeCommandLineLog(text);
}

QString ControllerLink::folderOf(const CallSite &where)
{
    const QString file = QString::fromUtf8(where.file_name());
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash >= 0 ? file.left(slash) : QString();
    for (const QLatin1String root : {QLatin1String("src/"), QLatin1String("tests/")}) {
        qsizetype at = dir.lastIndexOf(QLatin1Char('/') + root);
        if (at >= 0)
            ++at;
        else if (dir.startsWith(root))
            at = 0;
        else
            continue;
        const QString below = dir.mid(at);
        return root == QLatin1String("src/") ? below.mid(root.size()) : below;
    }
    return dir;
}

ControllerLink::Outcome ControllerLink::transact(const QString &cmd, QString &answer, double timeoutSeconds,
                                                 Repeat repeat, CallSite where)
{
    LinkState &ls = m_ls;
    // Taken first: the persons' actions let in before a window's own exchange are no part of it.
    const EventPump::TakeLink held;
    if (m_exchanges > 0)
        EventPump::noteNestedExchange(MaskedCommandText(cmd));
    ++m_exchanges;
    const auto left = qScopeGuard([this] { --m_exchanges; });
    // Whoever switched polling on while the exchange waited decided later than the state seen at entry.
    PollingOff hold(m_services.timer1, PollingOff::RestoreUnlessStarted);
    ++s_pumpedAwaits[folderOf(where)];

    // The caller's turn came from the action queue already: it goes out as a person's would.
    answer.clear();
    ls.Reply.clear();
    std::optional<Reply> got;
    auto awaited = [](QCoro::Task<Reply> task, std::optional<Reply> &out) -> QCoro::Task<> {
        out = co_await task;
    }(run(cmd, timeoutSeconds, repeat, true, Turn{true, false}), got);
    while (!got)
        m_services.pump.waitUntil(
            [&] {
                lookAtTheLine();
                return got.has_value();
            },
            3600);
    answer = got->value;
    ls.Reply = got->value;
    return {got->answered, got->portFailed};
}

QCoro::Task<ControllerLink::Reply> ControllerLink::exchange(QString cmd, double timeoutSeconds, Repeat repeat,
                                                            Turn turn)
{
    return run(std::move(cmd), timeoutSeconds, repeat, false, turn);
}

QCoro::Task<ControllerLink::Reply> ControllerLink::run(QString cmd, double timeoutSeconds, Repeat repeat,
                                                       bool underPump, Turn turn)
{
    LinkState &ls = m_ls;
    const bool turnCame = co_await TurnWait(*this, turn, !underPump);
    if (!turnCame)
        co_return Reply{};
    const TurnHeld turnHeld(*this);
    // The program ended while the turn came to it: nothing more goes to the unit.
    if (!underPump && m_ending)
        co_return Reply{};
    m_personsTurn = turn.person;
    m_underPump = underPump;
    // The line's speed is the exchange's own: set within its turn, never under another's.
    if (!underPump && !applyFrameSpeed(cmd))
        co_return Reply{false, true, {}};
    const double seconds = timeoutSeconds != 0 ? timeoutSeconds : defaultTimeout(cmd);
    const QByteArray wire = cmd.toLatin1();
    const bool modbus = cmd.startsWith(QLatin1Char(':'));
    const bool sendOnce = cmd.startsWith(QLatin1String("=MM")) || repeat == Repeat::Never;
    const bool segment = cmd.mid(1, 2) == QLatin1String("PR");

    for (int counter = 0;;) {
        // Chosen again each pass: below a caller that runs events, the port may change between.
        Endpoint &ep = endpointOfPort();
        if (!ep.isOpen() && !ep.failureBreaksExchange())
            co_return Reply{}; // a dropped peer: unanswered, nothing sent
        bool failed = !ep.isOpen();
        QByteArray raw;
        if (!failed)
            raw = co_await pass(ep, cmd, wire, modbus, seconds, failed);
        if (failed) {
            // Broken for good: closed, the next cycle opens it afresh.
            ep.closeEndpoint();
            co_return Reply{false, true, {}};
        }

        // DC1 only ever ends a reply: text up to an earlier one is the tail of an earlier
        // exchange (a reply that came late) and is no part of this answer.
        const qsizetype earlier = raw.size() >= 2 ? raw.lastIndexOf(kDC1, raw.size() - 2) : -1;
        if (earlier >= 0) {
            raw.remove(0, earlier + 1);
            ls.LastLateReplyMs = m_services.clock.elapsedMs();
        }
        const ParsedAnswer parsed = ParseAnswer(cmd, QString::fromLatin1(raw));
        if (parsed.answered) {
            // Answered on a repeat: the first send's reply was late, or lost. The probe of a lost
            // link that finds the unit back on a repeat says nothing of its pace.
            if (counter > 0 && !ls.LinkLost)
                ls.LastLateReplyMs = m_services.clock.elapsedMs();
            co_return Reply{true, false, parsed.value};
        }
        // Ended by the program's end: not sent again.
        if (!parsed.value.isEmpty() || counter >= 3 || sendOnce || (!underPump && m_ending))
            co_return Reply{false, false, parsed.value};
        counter = segment ? counter + 1 : 5;
        // Below a caller that waits by running events, they run between the sends as they did.
        if (underPump)
            m_services.pump.pumpOnce();
    }
}

bool ControllerLink::applyFrameSpeed(const QString &cmd)
{
    Endpoint &ep = endpointOfPort();
    const QString settings = ep.settingsFor(cmd);
    if (settings.isEmpty())
        return true;
    if (!cmd.startsWith(QLatin1Char(':')))
        return ep.setLineSettings(settings);
    // A frame's speed is taken by opening the port at it.
    ep.closeEndpoint();
    if (!ep.setLineSettings(settings))
        return false;
    const QString dev = SerialDevicePath(m_serialNumber);
    return !dev.isEmpty() && ep.openEndpoint(dev);
}

void ControllerLink::CommDisconnect()
{
    LinkState &ls = m_ls;
    ls.CommStopped = true;
    ls.LinkLost = true;
    NoteDataStopped(ls, m_services.clock.now());
    m_ui.setLedBackColor(Led::DarkRed);
    m_ui.setLedBorderColor(Led::DarkRed);
    ClosePort();
    m_ui.linkStateChanged();
}

void ControllerLink::CommConnect(FirstCycle first)
{
    LinkState &ls = m_ls;
    ls.CommStopped = false;
    // Being reached from now on: the LED says so while the port opens.
    m_ui.setLedBackColor(Led::Red);
    m_ui.setBusyCursor(true);
    PollingOff polling(m_services.timer1, PollingOff::StartAtEnd);
    OpenPort(ls.CommPort);
    // Lets a TCP connection complete, no longer than it takes: a serial port is ready once open.
    if (IsIPAddress(ls.CommPort))
        m_services.pump.waitUntil([this] { return m_tcp->isOpen(); }, 0.25);
    m_ui.setLedBackColor(Led::Red);
    m_ui.setLedBorderColor(Led::DarkRed);
    m_ui.setBusyCursor(false);
    m_ui.linkStateChanged();
    if (first == FirstCycle::AtOnce)
        m_ui.runPollingCycle();
}

void ControllerLink::StopWithoutPort()
{
    if (m_ls.CommStopped)
        return;
    CommDisconnect();
    m_ui.setConnectCaption(QStringLiteral("Connect"));
    m_ui.hideRunIcons();
}

void ControllerLink::ToggleConnection()
{
    if (m_ls.CommStopped) {
        CommConnect();
        m_ui.setConnectCaption(QStringLiteral("Disconnect"));
        m_audit.AuditLog(QStringLiteral("Communication manually enabled."));
    } else {
        CommDisconnect();
        m_ui.setConnectCaption(QStringLiteral("Connect"));
        m_audit.AuditLog(QStringLiteral("Communication manually disabled."));
        m_ui.hideRunIcons();
    }
}

} // namespace kv
