#pragma once
// One simulated chamber: the panel controller and, when fitted, the control board behind it.
//
// In-process use (a fake endpoint for link tests on a fake clock):
//
//     kv::sim::Chamber unit;                       // default scenario, reply latency 0
//     unit.receive("?AP\r", clock.elapsedMs());    // bytes the program wrote
//     QByteArray got = unit.takeOutput(clock.elapsedMs()); // bytes due by now
//     unit.addFault(kv::sim::Fault::parse(QStringLiteral("delay ms=600 ?AP")).fault);
//
// Replies are queued in order, as on a real line: a reply is due at receive time + latency
// (+ any delay fault), never before the previous reply has finished. nextOutputMs() says when
// takeOutput() next has something, so a fake endpoint can advance its clock to it.
//
// Several connections (a TCP client and a pseudo-terminal) can share one unit: each gets its
// own Port with its own line buffer and output queue; receive()/takeOutput() on the Chamber
// use a built-in default port.
#include "chamber-sim/fault.h"
#include "chamber-sim/scenario.h"
#include "chamber-sim/transcript.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace kv::sim {

// Four upper-case hex digits of a 16-bit word, as the panel writes them.
inline QByteArray hex4(unsigned v) { return QByteArray::number(v & 0xFFFF, 16).toUpper().rightJustified(4, '0'); }


class Chamber;

// One connection's framing state: the partial line received and the bytes waiting to go out.
class Port {
public:
    Port(Chamber &unit, QString name);
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    const QString &name() const { return m_name; }

    void receive(const QByteArray &bytes, qint64 nowMs) { receiveUs(bytes, nowMs * 1000); }
    // The same with the arrival time in microseconds: a paced line times the command's own
    // characters from here, and a millisecond clock would start them up to 1 ms early.
    void receiveUs(const QByteArray &bytes, qint64 nowUs);
    QByteArray takeOutput(qint64 nowMs) { return takeOutputUs(nowMs * 1000); }
    QByteArray takeOutputUs(qint64 nowUs);
    // Monotonic ms at which takeOutput() next yields bytes; -1 when nothing is queued.
    qint64 nextOutputMs() const;
    // The same in microseconds, exact.
    qint64 nextOutputUs() const;
    bool hasPendingOutput() const { return !m_queue.empty(); }
    // Forget a half-received line and everything queued (a new client, a reopened port).
    void reset();

    // A pty has no line speed: when pacing is on, both directions take as long as on a real
    // line, 10 bits a character (1.0417 ms at 9600 baud, half that for ":" frames at 19200): a
    // command counts as received once its last character has crossed, and replies trickle out.
    void setPacing(bool on) { m_pacing = on; }
    bool pacing() const { return m_pacing; }
    // The speed the client set on the line, for strict-baud checks; 0 = unknown.
    void setLineBaud(int baud) { m_lineBaud = baud; }
    int lineBaud() const { return m_lineBaud; }

    // Set when a "drop" fault fired: the TCP transport closes this client.
    bool takeDropRequest();

    // Bytes that crossed this connection since it was made: received from the client, and
    // handed out by takeOutput().
    qint64 bytesReceived() const { return m_rxBytes; }
    qint64 bytesSent() const { return m_txBytes; }

private:
    friend class Chamber;
    struct Chunk {
        qint64 dueUs = 0; // when its first character starts down the line
        int baud = 0;     // 0: all at once
        qsizetype sent = 0;
        QByteArray bytes;
    };
    void enqueue(const QByteArray &bytes, qint64 startUs, int baud);
    void handleLine(const QByteArray &line, qint64 nowMs, qint64 readyUs);

    Chamber &m_unit;
    QString m_name;
    QByteArray m_line;
    bool m_discarding = false; // an overlong line is dropped up to its CR
    std::vector<Chunk> m_queue;
    qint64 m_lastEndUs = 0;
    qint64 m_rxEndNs = 0; // when the last character received has crossed the line
    bool m_rxFrame = false; // the line being received is a ":" frame (19200 baud)
    qint64 m_rxBytes = 0;
    qint64 m_txBytes = 0;
    bool m_pacing = false;
    int m_lineBaud = 0;
    bool m_dropRequested = false;
};

class Chamber {
public:
    explicit Chamber(const Scenario &scenario = Scenario());
    ~Chamber();
    Chamber(const Chamber &) = delete;
    Chamber &operator=(const Chamber &) = delete;

    // The default port.
    void receive(const QByteArray &bytes, qint64 nowMs) { m_default->receive(bytes, nowMs); }
    QByteArray takeOutput(qint64 nowMs) { return m_default->takeOutput(nowMs); }
    qint64 nextOutputMs() const { return m_default->nextOutputMs(); }
    Port &defaultPort() { return *m_default; }
    // A further connection to the same unit; the caller owns it and keeps it shorter-lived.
    std::unique_ptr<Port> makePort(const QString &name);

    const Scenario &scenario() const { return m_scenario; }

    // --- what the control channel changes ---------------------------------------------
    // Process values, set points and tuning terms by mnemonic ("AP", "AS", "RH", "MA", ...).
    bool setValue(const QString &mnemonic, double v);
    double value(const QString &mnemonic) const;
    bool hasValue(const QString &mnemonic) const;

    // Panel memory with the panel's own addressing: 2 hex digits set one byte (the high byte
    // of a RAM word), 4 digits two bytes or one word, 8 digits two words or four bytes.
    // Returns false for an address or value that is no hex of those widths.
    bool writePanel(quint16 addr, const QByteArray &hexValue);
    // What "?MM addr" answers: four hex digits.
    QByteArray readPanel(quint16 addr) const;
    quint8 panelByte(quint16 addr) const;
    void setPanelByte(quint16 addr, quint8 v);
    quint16 panelWord(quint16 addr) const; // RAM word region
    void setPanelWord(quint16 addr, quint16 v);
    static bool isByteAddress(quint16 addr);

    bool boardPresent() const { return m_boardPresent; }
    void setBoardPresent(bool on) { m_boardPresent = on; }
    quint16 boardWord(quint16 addr) const;
    bool setBoardWord(quint16 addr, quint16 v); // false outside 1000..11FF

    quint16 modbusRegister(quint16 reg) const { return m_modbus.value(reg, 0); }
    void setModbusRegister(quint16 reg, quint16 v) { m_modbus.insert(reg, v); }

    void setSerialNumber(const QByteArray &sn);   // 7 characters into B600..B606
    QByteArray serialNumber() const;
    void setPanelVersion(const QByteArray &v);    // 4 characters into B62E..B631
    void setBoardVersion(const QByteArray &v);    // 4 characters into board 1001, 1002
    void setProbeSerial(const QByteArray &v);     // 10 characters into board 107C..1080

    QString controlMode() const { return m_controlMode; } // "RC", "TT", "DY", "SD", "TO"
    bool setControlMode(const QString &code);
    QString programMode() const { return m_programMode; } // "PG" or "SS"
    bool setProgramMode(const QString &code);
    bool running() const; // SWITCH16 bit 0x0008
    void setRunning(bool on);

    // Everything unanswered while off (the link looks dead, connections stay up).
    void setAnswering(bool on) { m_answering = on; }
    bool answering() const { return m_answering; }
    // A panel that stalls: while on, replies queue up and none goes out; once off, what is due
    // goes out at once. heldReplies() counts the replies queued since it went on.
    void setHolding(bool on)
    {
        m_holding = on;
        m_held = 0;
    }
    bool holding() const { return m_holding; }
    int heldReplies() const { return m_held; }
    void setLatency(int minMs, int maxMs);
    int latencyMinMs() const { return m_latencyMin; }
    int latencyMaxMs() const { return m_latencyMax; }
    void setWriteReplyWithValue(bool on) { m_writeReplyValue = on; }
    void setRefuseStop(bool on) { m_refuseStop = on; }
    void setStrictBaud(bool on) { m_strictBaud = on; }

    // Faults: each returns an id for removeFault().
    int addFault(const Fault &f);
    bool removeFault(int id);
    void clearFaults();
    int faultCount() const { return static_cast<int>(m_faults.size()); }

    // Every received line (without its CR), in order.
    const QList<TranscriptEntry> &transcript() const { return m_transcript; }
    void clearTranscript() { m_transcript.clear(); }
    int countReceived(const QByteArray &pattern) const;
    void setTranscriptSink(std::function<void(const TranscriptEntry &)> sink) { m_sink = std::move(sink); }

    // Panel memory back to the scenario's image ("=IE").
    void resetPanelMemory();
    // The whole unit as the scenario began it: memory, board words, Modbus registers, process
    // values and set points, modes and the program. What a test that writes gives back before it
    // does the same again.
    void resetUnit();

    // The program (segments, loop, run state), for tests that want to look inside.
    struct Segment {
        double air = 25.0;
        double ch2 = 15.0;
        int seconds = 5;
        quint8 change = 0;
    };
    int segmentCount() const { return static_cast<int>(m_segments.size()); }
    Segment segment(int i) const { return m_segments.at(static_cast<size_t>(i)); }
    QByteArray segmentLine(int i) const; // the 28-character "?PR nn" value
    bool programRunning() const { return m_progRunning; }
    int currentSegment() const { return m_curSeg; }

private:
    friend class Port;
    struct Plan; // how one reply goes out
    void processLine(Port &port, const QByteArray &line, qint64 nowMs, qint64 readyUs);
    bool answerCommand(const QByteArray &line, qint64 nowMs, Plan &plan, bool refuse);
    bool answerModbus(const QByteArray &line, Plan &plan);
    bool answerMemory(const QByteArray &line, char op, const QByteArray &arg, Plan &plan, bool refuse);
    bool answerBoard(const QByteArray &line, char op, const QByteArray &arg, qint64 nowMs, Plan &plan,
                     bool refuse);
    bool answerProgram(const QByteArray &mn, char op, const QByteArray &arg, qint64 nowMs, Plan &plan,
                       bool refuse);
    QByteArray formatValue(const QString &mn, double v) const;
    void advanceProgram(qint64 nowMs);
    void trackProcess(qint64 nowMs);
    void syncCoupling();
    void seed();
    void record(const QString &port, const QByteArray &line, qint64 nowMs);
    int latencyMs();
    QByteArray garbage(int n);

    Scenario m_scenario;
    std::unique_ptr<Port> m_default;
    QHash<QString, double> m_values;
    QByteArray m_bytes;           // byte regions, 64 KiB
    std::vector<quint16> m_words; // RAM word region
    QByteArray m_bytesDefault;
    std::vector<quint16> m_wordsDefault;
    std::vector<quint16> m_board;
    std::vector<quint16> m_boardDefault;
    QHash<quint16, quint16> m_modbus;
    bool m_boardPresent = true;
    QString m_controlMode = QStringLiteral("RC");
    QString m_programMode = QStringLiteral("SS");
    bool m_answering = true;
    bool m_holding = false;
    int m_held = 0;
    bool m_writeReplyValue = false;
    bool m_refuseStop = false;
    bool m_strictBaud = false;
    int m_latencyMin = 0;
    int m_latencyMax = 0;
    qint64 m_silentUntilMs = -1;      // "=SR": the panel restarts
    qint64 m_boardSilentUntilMs = -1; // bare "=AM": the board restarts

    struct ActiveFault {
        int id;
        Fault f;
    };
    std::vector<ActiveFault> m_faults;
    int m_nextFaultId = 1;

    std::vector<Segment> m_segments;
    int m_loopStart = 0, m_loopFrom = 7, m_loopTo = 0;
    // The scenario's unit, for resetUnit().
    struct Begun {
        QHash<QString, double> values;
        QHash<quint16, quint16> modbus;
        QString controlMode, programMode;
        std::vector<Segment> segments;
        int loopStart = 0, loopFrom = 7, loopTo = 0;
    } m_begun;
    bool m_progRunning = false;
    int m_curSeg = 0;
    qint64 m_segStartMs = -1;
    qint64 m_segElapsedMs = 0; // time spent in the current segment before the last halt
    qint64 m_lastTrackMs = -1;

    QByteArray m_lastValue;  // value of the previous reply (stale-value fault)
    QByteArray m_lastReply;  // bytes of the previous reply (repeat fault)
    QList<TranscriptEntry> m_transcript;
    std::function<void(const TranscriptEntry &)> m_sink;
    std::mt19937 m_rng;
};

} // namespace kv::sim
