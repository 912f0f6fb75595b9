#pragma once
// The two endpoints to the unit (serial port and TCP client), one transaction over the one of the
// current port, and the operator's Connect / Disconnect.
#include "link/accesscodes.h"
#include "link/endpoint.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include "link/callsite.h"
#include <utility>

namespace kv {

struct LinkState;
struct Services;
class LinkUi;
class AuditLogger;

// How one answer reads: whether the unit answered, and the value it carries.
struct ParsedAnswer {
    bool answered = false;
    QString value;
};
// The reply rules, first match wins: an answer holding a byte no unit sends (outside printable
// ASCII, save CR, LF and the closing DC1) is unanswered; an ASCII answer that does not begin
// with the whole echo of the command is unanswered; a Modbus answer (":" ... CR LF) becomes its
// last data word as hundredths; "VER"/"REQUEST" anywhere is answered without a value; a query
// reply (the echo of the command, three characters, the value, three characters ending in DC1)
// gives the value without blanks and one trailing "%"; a write acknowledgement (the command
// plus four characters ending in DC1) is answered without a value; a Modbus frame is always
// answered. Anything else is unanswered.
ParsedAnswer ParseAnswer(const QString &cmd, const QString &answer);

class ControllerLink {
public:
    ControllerLink(LinkState &state, Services &services, LinkUi &ui, AuditLogger &audit,
                   std::unique_ptr<Endpoint> serial, std::unique_ptr<Endpoint> tcp);
    ~ControllerLink();
    ControllerLink(const ControllerLink &) = delete;
    ControllerLink &operator=(const ControllerLink &) = delete;

    // The program's own endpoints: QSerialPort and QTcpSocket.
    static std::unique_ptr<Endpoint> makeSerialEndpoint();
    static std::unique_ptr<Endpoint> makeTcpEndpoint();

    void OpenPort(const QString &port);
    void ClosePort();

    struct [[nodiscard]] Outcome {
        bool answered = false;
        bool portFailed = false; // the serial port could not be read or written
    };
    // Whether an unanswered command is sent again; a probe of a port that may have nothing behind
    // it is sent once, so an empty port costs one time-out.
    enum class Repeat { AsUsual, Never };
    // One transaction: send cmd (its CR, and for a Modbus frame its LF, already there), collect
    // the answer until its terminator or the time-out (0: the default from TermDelay), parse it,
    // and repeat once when unanswered (up to three times for "PR"; never for "=MM"). The value
    // goes to `answer` and LinkState::Reply.
    // It waits for the owner's exchange by running events (see `exchange`), so it counts as one
    // awaited with the pump nested, under the folder of `where`.
    Outcome transact(const QString &cmd, QString &answer, double timeoutSeconds, Repeat repeat = Repeat::AsUsual,
                     CallSite where = CallSite::current());
    [[nodiscard]] bool TransactCommand(const QString &cmd, QString &answer, double timeoutSeconds,
                                       Repeat repeat = Repeat::AsUsual,
                                       CallSite where = CallSite::current())
    {
        return transact(cmd, answer, timeoutSeconds, repeat, where).answered;
    }

    // The link's owner: one exchange at a time, each awaited without running the event loop.
    struct Reply {
        bool answered = false;
        bool portFailed = false;
        QString value;
    };
    // Whose exchange waits for the link: a person's goes ahead of the windows' own work, each in
    // the order asked; one that changes what the cycle records waits until no cycle is open.
    struct Turn {
        bool person;
        bool betweenCycles;
    };
    // Writes cmd and completes on the reply (or on the port's failure, or the time-out), with the
    // same echo, late-reply and repeat rules as `transact`. It waits its turn first: exchanges go
    // out one at a time, from one queue; with its turn it sets the serial line's speed for the
    // command. It never touches LinkState::Reply: the value is returned.
    QCoro::Task<Reply> exchange(QString cmd, double timeoutSeconds = 0, Repeat repeat = Repeat::AsUsual,
                                Turn turn = {});
    // A polling cycle opens and closes around its exchanges: what waits for `betweenCycles` goes
    // out only while none is open.
    void cycleOpens() { ++m_cyclesOpen; }
    void cycleCloses();
    // Who ends the cycle that is open when a between-cycles turn is asked for: the poller, which
    // finishes it on the asker's stack or, where it cannot reach its end, gives it up unrecorded.
    void setCycleCloser(std::function<void()> close) { m_closeCycle = std::move(close); }
    // A turn between two cycles for a run of exchanges that changes what a cycle records (a log's
    // label block): the open cycle ends first, as one moment, so none stands around the run nor is
    // split by it.
    void betweenCyclesTurn();
    bool exchangeInFlight() const { return m_flight != nullptr; }
    // The program ends: the exchange that waits for its reply ends now, unanswered, and each
    // awaited one queued behind it ends at once, unanswered and unsent (one through the bridge as
    // its turn comes: nothing waits once the pump shuts down). A person's exchange is ended too
    // only when the link's owner goes (`persons`); else it hears its own end at its next look at
    // the line, and what it tells the person with it.
    void endWaits(bool persons = true);
    // The program ends, or the link's owner goes: nothing waits for a reply any more.
    bool ending() const;
    bool linkOwnedByExchange() const { return m_turnTaken; }
    int exchangesQueued() const { return int(m_queue.size()); }
    // Looks at the line for the exchange in flight: what arrived, a port that failed, the time-out.
    // The socket's data, the port's and a timer call it; a fake clock's pump calls it too.
    void lookAtTheLine();

    // The exchanges awaited by running events below their caller (`transact`), by the source
    // folder of the code that asked (below src/, or tests/...). A figure for tests: it says how
    // much still waits the old way.
    static const std::map<QString, int> &pumpedAwaits() { return s_pumpedAwaits; }
    static void clearPumpedAwaits() { s_pumpedAwaits.clear(); }
    static QString folderOf(const CallSite &where);

    // Who runs the first polling cycle once connected: the connection at once, or the test and
    // identification of a newly chosen unit, so that no cycle polls a unit not yet known.
    enum class FirstCycle { AtOnce, AfterIdentification };
    void CommConnect(FirstCycle first = FirstCycle::AtOnce);
    void CommDisconnect();
    void ToggleConnection();
    // No port was ever chosen: polling stops, and nothing is recorded, since nobody disabled it.
    void StopWithoutPort();

    // The line's speed for the next command, as the current port's endpoint needs it (a serial
    // line: 19200 baud for a Modbus frame, the port reopened at it; 9600 for any other command).
    // False when the port cannot be reopened.
    bool applyFrameSpeed(const QString &cmd);
    // Closes the serial port if open (the socket is left alone).
    void closeSerialPort();

    int serialPortNumber() const { return m_serialNumber; }
    // The port was opened and not closed on purpose since: when it is found closed, the peer went
    // away (a dropped connection, a device that failed) and it may be opened again.
    bool portExpected() const { return m_portExpected; }
    // Opens that port again; TCP waits up to `seconds` for the connection. True when open.
    bool ReopenPort(double seconds);
    Endpoint &serialEndpoint() { return *m_serial; }
    Endpoint &tcpEndpoint() { return *m_tcp; }
    // The default time-out of a command, in seconds.
    double defaultTimeout(const QString &cmd) const;

    // What an endpoint that keeps its arrivals (the socket) delivered since the last send: dropped,
    // so that what comes next is read on its own (a window that talks raw to the unit, or leaves
    // it), or handed over and dropped.
    void discardPendingReply()
    {
        m_pending.clear();
        m_pendingTaken = 0;
    }
    QByteArray takePendingReply()
    {
        m_pendingTaken = 0;
        return std::exchange(m_pending, {});
    }
    qsizetype pendingReplySize() const { return m_pending.size(); }

private:
    struct Flight;
    class ReplyWait;
    class TurnWait;
    class TurnHeld;
    friend class ReplyWait;
    friend class TurnWait;
    QCoro::Task<Reply> run(QString cmd, double timeoutSeconds, Repeat repeat, bool underPump, Turn turn);
    // One send of cmd and the wait for its reply, over `ep`; `failed`: the endpoint broke the
    // exchange.
    QCoro::Task<QByteArray> pass(Endpoint &ep, const QString &cmd, const QByteArray &wire, bool modbus,
                                 double seconds, bool &failed);
    // The endpoint of the current port: the socket for a dotted address, else the serial port.
    Endpoint &endpointOfPort() const;
    // The next queued exchange whose turn it is, if the link is free: it has the link from now.
    std::coroutine_handle<> takeNext();
    void dispatch();
    void finishFlight(bool failed);
    void armDeadline();
    // The line's data or the port's failure: the exchange in flight looks, unless its caller's
    // wait does.
    void lineSpoke();
    bool m_underPump = false; // the exchange that has the link is awaited by running events
    bool m_ending = false;    // the waits were ended
    bool m_personsTurn = false; // the exchange that has the link is a person's

    struct Queued {
        Turn turn;
        std::coroutine_handle<> waiter;
        // Where an awaited exchange hears that the program ended before its turn (the bridge's
        // goes on as it always did).
        bool *ended;
    };
    std::deque<Queued> m_queue;
    bool m_turnTaken = false; // an exchange has the link, from its turn to its reply
    int m_cyclesOpen = 0;
    std::function<void()> m_closeCycle;
    Flight *m_flight = nullptr;
    QObject m_context; // the timers' and data handlers' lifetime
    QTimer m_deadline; // the time-out of the reply awaited
    static inline std::map<QString, int> s_pumpedAwaits;

    int m_exchanges = 0; // transactions on the stack: more than one is the action gate's fault
    void showPortWindowUnlessLoaded();
    void keepArrivals(Endpoint &ep);
    // Completes when `reply` ends (DC1, or LF for a Modbus frame) or `seconds` pass; `gather`
    // moves what arrived into it and says false when the endpoint failed (then so does this). The
    // late replies to earlier commands it holds are dropped from it, and the wait goes on.
    QCoro::Task<bool> awaitReply(QByteArray &reply, QByteArray wire, std::function<bool()> gather, bool modbus,
                                 double seconds);
    // The commands sent lately, each once, the latest last: a reply that begins with the echo of
    // one of them while another is waited for came after its time-out.
    void noteSent(const QByteArray &wire);
    void dropLateReplies(QByteArray &reply, const QByteArray &wire);
    static constexpr qsizetype RecentCommands = 16;
    void traceExchange(const QString &cmd, const QByteArray &raw);

    LinkState &m_ls;
    Services &m_services;
    LinkUi &m_ui;
    AuditLogger &m_audit;
    std::unique_ptr<Endpoint> m_serial;
    std::unique_ptr<Endpoint> m_tcp;
    int m_serialNumber = 0;
    bool m_portExpected = false;
    QByteArray m_pending; // TCPBuffer: what an endpoint that keeps its arrivals delivered since the last send
    qsizetype m_pendingTaken = 0; // of those, what the last exchange read as its answer
    QList<QByteArray> m_sent;
};

} // namespace kv
