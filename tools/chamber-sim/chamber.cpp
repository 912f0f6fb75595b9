/*
 * Plays the panel of a climate chamber at the far end of a serial line. Bytes enter a Port, which
 * cuts them into lines at CR and hands them to its Chamber; processLine logs the line, brings the
 * segment program and the readings up to the present, collects the faults that apply, has an
 * answer method fill a Plan, and queues the resulting bytes on the same Port. takeOutputUs then
 * gives out what has had time to cross the line. No clock is read here: the caller passes the time
 * in, and it should come from one clock that moves forward. Ports of one Chamber share its memory,
 * values, faults and random numbers.
 */
#include "chamber-sim/chamber.h"

#include "chamber-sim/framing.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kv::sim {

namespace {

constexpr qsizetype kMaxLine = 256;     // a longer line is noise: dropped up to its CR
constexpr int kMaxTranscript = 200000;  // entries kept in memory (the file keeps all)
constexpr int kBitsPerByte = 10; // start bit, 8 data bits, stop bit

// Time `n` characters take on a line of `baud`, rounded up: never early.
qint64 lineUs(qint64 n, int baud) { return (n * kBitsPerByte * 1'000'000 + baud - 1) / baud; }
// Nanoseconds for adding up one character at a time: at 9600 baud a character gives 1041667 ns, a
// third of a nanosecond too long, where lineUs would give 1042 us, a third of a microsecond too
// long, on every addition.
qint64 lineNs(qint64 n, int baud) { return (n * kBitsPerByte * 1'000'000'000 + baud - 1) / baud; }

// The gate for plain values: setValue refuses a mnemonic that is not in this list, and
// answerCommand reads or writes one as a number only if it is here.
const QStringList &queryMnemonics()
{
    static const QStringList list{
        QStringLiteral("AP"), QStringLiteral("AS"), QStringLiteral("AO"), QStringLiteral("AH"), QStringLiteral("AR"),
        QStringLiteral("AD"), QStringLiteral("RP"), QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RH"),
        QStringLiteral("RR"), QStringLiteral("RD"), QStringLiteral("WP"), QStringLiteral("WS"), QStringLiteral("WO"),
        QStringLiteral("WH"), QStringLiteral("WR"), QStringLiteral("WD"), QStringLiteral("XP"), QStringLiteral("XS"),
        QStringLiteral("XO"), QStringLiteral("XH"), QStringLiteral("XR"), QStringLiteral("XD"), QStringLiteral("DO"),
        QStringLiteral("DH"), QStringLiteral("DR"), QStringLiteral("MA")};
    return list;
}

// The second letter decides, so the mnemonic needs at least two: AS, AH, AR and AD can be set, AP
// and AO cannot. MA is named first because its second letter would otherwise refuse it.
bool isWritable(const QString &mn)
{
    if (mn == QLatin1String("MA"))
        return true;
    if (mn == QLatin1String("DO"))
        return false;
    const QChar term = mn.at(1);
    return term == QLatin1Char('S') || term == QLatin1Char('H') || term == QLatin1Char('R') || term == QLatin1Char('D');
}

// Program actions: "=GO" acts; "?GO" is answered with nothing to tell.
bool isAction(const QString &mn)
{
    for (const char *a : {"GO", "ST", "IN", "NS", "PS"})
        if (mn == QLatin1String(a))
            return true;
    return false;
}

// Queried only: a write of these (other than the loop's own "=LUP") sets nothing.
bool isReportOnly(const QString &mn)
{
    for (const char *a : {"CM", "SM", "SY", "LU"})
        if (mn == QLatin1String(a))
            return true;
    return false;
}

bool isNumericText(const QByteArray &t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    return re.match(QString::fromLatin1(t.trimmed())).hasMatch();
}

// Hex digits naming 0000..FFFF; leading zeros beyond four digits are allowed.
bool parseHexAddress(QByteArray t, quint16 *out)
{
    // "00B600" becomes "B600", while "0000" keeps its four digits because the loop stops there;
    // "12345" is refused. On failure *out is left as it was. answerBoard reads the word to be
    // written with this too.
    while (t.size() > 4 && t.startsWith('0'))
        t.remove(0, 1);
    if (t.isEmpty() || t.size() > 4)
        return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    *out = static_cast<quint16>(t.toUInt(nullptr, 16));
    return true;
}

// True for an empty text as well, so the callers check the length themselves.
bool isHexText(const QByteArray &t)
{
    return std::all_of(t.begin(), t.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Keeps the low byte and pads to two digits: 5 gives "05", 0x13C gives "3C".
QByteArray hex2(unsigned v) { return QByteArray::number(v & 0xFF, 16).toUpper().rightJustified(2, '0'); }

// Signed hundredths in two's complement, which is how the panel memory holds its numbers: 5.0 is
// 01F4 and -20.0 is F830. A word reaches from -327.68 to 327.67.
quint16 fixed100(double v) { return static_cast<quint16>(static_cast<qint16>(std::lround(v * 100.0))); }
double fromFixed100(quint16 w) { return static_cast<qint16>(w) / 100.0; }

// The order carries meaning: the index is the bit of panel word 207A that allows the mode (0x0100
// << index), and the index plus 4 is the code in a segment's change byte. DY is index 2, so bit
// 0400 and code 6. Moving an entry changes both.
const char *const kModes[] = {"RC", "TT", "DY", "SD", "TO"};

int modeIndex(const QString &code)
{
    for (int k = 0; k < 5; ++k)
        if (code == QLatin1String(kModes[k]))
            return k;
    return -1;
}

// Pads but does not cut: 7 gives "07", 123 gives "123".
QByteArray two(int v) { return QByteArray::number(v).rightJustified(2, '0'); }

// 3725 gives "01:02:05". Negative times count as zero, and the hours wrap at 100 to keep two
// digits.
QByteArray hms(int seconds)
{
    seconds = std::max(seconds, 0);
    return two(seconds / 3600 % 100) + ':' + two(seconds / 60 % 60) + ':' + two(seconds % 60);
}

// "aa.aa" for the air set point, 6 characters "ccc.cc" for channel 2, as the panel lists them.
QByteArray fixedWidth(double v, int width)
{
    // The sign is dropped here and added by segmentLine. With width 5, 5.0 gives "05.00"; 150.5
    // would need six characters as "150.50", so it falls back to one decimal, "150.5".
    QByteArray t = QByteArray::number(std::fabs(v), 'f', 2);
    if (t.size() > width)
        t = QByteArray::number(std::fabs(v), 'f', 1);
    return t.rightJustified(width, '0');
}

} // namespace

// ---------------------------------------------------------------------------------------
// Port

Port::Port(Chamber &unit, QString name) : m_unit(unit), m_name(std::move(name)) {}

// Bytes may come in pieces of any size, since the partial line and the line timing stay in members
// between calls. With pacing on, m_rxEndNs is the moment the last character has crossed; the next
// one starts at that moment or now, whichever is later. Ten characters handed over at once at 9600
// baud therefore end about 10.4 ms later, and the reply's start is counted from there.
void Port::receiveUs(const QByteArray &bytes, qint64 nowUs)
{
    m_rxBytes += bytes.size();
    for (char c : bytes) {
        if (m_line.isEmpty() && c != '\r' && c != '\n')
            m_rxFrame = c == ':';
        // nanoseconds: a character is 1041 2/3 us, and rounding each one would add up
        if (m_pacing)
            m_rxEndNs = std::max(m_rxEndNs, nowUs * 1000) + lineNs(1, m_rxFrame ? 19200 : 9600);
        else
            m_rxEndNs = nowUs * 1000;
        // A CR alone passes on an empty line. The end of the line is rounded up to whole
        // microseconds, so the reply is not timed from before the CR had crossed. After an
        // overlong line the CR just ends the discarding, and nothing is handed on.
        if (c == '\r') {
            if (m_discarding)
                m_discarding = false;
            else
                handleLine(m_line, nowUs / 1000, (m_rxEndNs + 999) / 1000);
            m_line.clear();
        } else if (c == '\n' && m_line.isEmpty()) {
            // the line feed that closes a ":" frame
        } else if (!m_discarding) {
            // A line of exactly 256 characters still passes; the 257th throws away what was
            // gathered.
            if (m_line.size() >= kMaxLine) {
                m_discarding = true;
                m_line.clear();
            } else {
                // A line feed in the middle of a line lands here as an ordinary character; one is
                // skipped only where no line has begun.
                m_line += c;
            }
        }
    }
}

void Port::handleLine(const QByteArray &line, qint64 nowMs, qint64 readyUs)
{
    m_unit.processLine(*this, line, nowMs, readyUs);
}

// A chunk cannot start before the one queued ahead of it has ended: asked for at 1000 us with the
// line busy until 5000 us, it starts at 5000. A baud of 0 means no crossing time, so the chunk
// ends the moment it is due. processLine reads m_lastEndUs back to place the next piece of a
// broken-up reply.
void Port::enqueue(const QByteArray &bytes, qint64 startUs, int baud)
{
    if (bytes.isEmpty())
        return;
    Chunk c;
    c.dueUs = std::max(startUs, m_lastEndUs);
    c.baud = baud;
    c.bytes = bytes;
    m_lastEndUs = c.dueUs + (baud > 0 ? lineUs(bytes.size(), baud) : 0);
    m_queue.push_back(std::move(c));
    // Counts chunks, not replies: a reply sent in three pieces adds three.
    if (m_unit.m_holding)
        ++m_unit.m_held;
}

// Stops at the first chunk that is not due or not fully across, so output keeps its order. While
// the unit is holding, nothing comes out and this method leaves the due times alone.
QByteArray Port::takeOutputUs(qint64 nowUs)
{
    QByteArray out;
    if (m_unit.holding())
        return out;
    while (!m_queue.empty()) {
        Chunk &c = m_queue.front();
        if (c.dueUs > nowUs)
            break;
        if (c.baud == 0) {
            out += c.bytes;
            m_queue.erase(m_queue.begin());
            continue;
        }
        // character k has gone down the line at dueUs + lineUs(k + 1): counted from the chunk's
        // start, so no rounding adds up over a long reply
        qsizetype crossed = c.sent;
        // At 9600 baud with dueUs 0 the characters have crossed at 1042, 2084 and 3125 us, so a
        // call at 2500 gives out two. c.sent remembers them, and the next call goes on with the
        // third.
        while (crossed < c.bytes.size() && c.dueUs + lineUs(crossed + 1, c.baud) <= nowUs)
            ++crossed;
        out += c.bytes.mid(c.sent, crossed - c.sent);
        c.sent = crossed;
        if (c.sent < c.bytes.size())
            break;
        m_queue.erase(m_queue.begin());
    }
    m_txBytes += out.size();
    return out;
}

// When the next character will have crossed, or -1 if nothing is queued or the unit is holding.
// The time may already lie in the past if takeOutputUs has not been called for a while.
qint64 Port::nextOutputUs() const
{
    if (m_queue.empty() || m_unit.holding())
        return -1;
    const Chunk &c = m_queue.front();
    return c.baud > 0 ? c.dueUs + lineUs(c.sent + 1, c.baud) : c.dueUs;
}

// Rounded up: a character ready at 1042 us gives 2 ms. Rounding down would wake the caller at 1 ms
// with nothing to take.
qint64 Port::nextOutputMs() const
{
    const qint64 us = nextOutputUs();
    return us < 0 ? -1 : (us + 999) / 1000;
}

// Drops the half-read line, the queued output and both line timings, as for a fresh connection.
// The byte counters run on.
void Port::reset()
{
    m_line.clear();
    m_discarding = false;
    m_queue.clear();
    m_lastEndUs = 0;
    m_rxEndNs = 0;
    m_dropRequested = false;
}

// Reading the request clears it, so it is reported once. processLine sets it for a Drop fault and
// sends no answer; acting on it is left to the caller.
bool Port::takeDropRequest()
{
    const bool d = m_dropRequested;
    m_dropRequested = false;
    return d;
}

// ---------------------------------------------------------------------------------------
// Chamber

struct Chamber::Plan {
    // None sends nothing. Query and Ack are framed around the received line, with and without a
    // value. Raw goes out as it stands and is passed over by the faults that alter the echo or the
    // closing DC1.
    enum Shape { None, Query, Ack, Raw };
    Shape shape = None;
    QByteArray value;   // Query
    QByteArray raw;     // Raw (":" frames, garbage, repeats)
    // Set for queries of chamber values alone, so that a Spike fault does not try to add its
    // offset to a mode name or a memory word.
    bool numeric = false;
};

// The default port gets a reference to a Chamber still being built; that works because the Port
// constructor does no more than store it.
Chamber::Chamber(const Scenario &scenario)
    : m_scenario(scenario), m_default(std::make_unique<Port>(*this, QStringLiteral("default"))),
      m_rng(scenario.seed)
{
    seed();
}

Chamber::~Chamber() = default;

std::unique_ptr<Port> Chamber::makePort(const QString &name)
{
    return std::make_unique<Port>(*this, name);
}

// The order matters, because later steps overwrite earlier ones: built-in memory and values, the
// scenario's values, its panel memory and texts, the board, the program, and at the end the copies
// that the resets go back to. A new setting has to go in ahead of those copies, or a reset will
// lose it.
void Chamber::seed()
{
    const Scenario &s = m_scenario;
    static const std::pair<const char *, double> defaults[] = {
        {"AP", 23.4}, {"AS", 25.0},  {"AO", 35.0}, {"AH", 3.0},  {"AR", 0.5},  {"AD", 0},    {"RP", 45.0},
        {"RS", 50.0}, {"RO", 20.0},  {"RH", 10.0}, {"RR", 0.2},  {"RD", 0},    {"WP", 20.1}, {"WS", 20.0},
        {"WO", 40.0}, {"WH", 5.0},   {"WR", 0.3},  {"WD", 0},    {"XP", 22.0}, {"XS", 22.0}, {"XO", 0.0},
        {"XH", 4.0},  {"XR", 0.4},   {"XD", 0},    {"DO", 10.0}, {"DH", 2.0},  {"DR", 0.1},  {"MA", 0.0}};
    // Bytes and words are two separate stores, each with an entry for every address from 0000 to
    // FFFF; isByteAddress tells which one an address uses. The board's 0x200 words stand for
    // addresses 1000 to 11FF.
    m_bytes = QByteArray(0x10000, '\0');
    m_words.assign(0x10000, 0);
    m_board.assign(0x200, 0);

    auto putFixed = [this](quint16 a, double v) {
        const quint16 w = fixed100(v);
        // High byte first, over two addresses: 5.0 at B60A puts 01 there and F4 at B60B.
        m_bytes[a] = static_cast<char>(w >> 8);
        m_bytes[a + 1] = static_cast<char>(w & 0xFF);
    };
    auto putText = [this](quint16 a, const QByteArray &t) {
        // Writes the bytes directly, past setPanelByte, so neither the value MA nor the alarm bit
        // is brought up to date by it. An address past FFFF goes on at 0000.
        for (qsizetype i = 0; i < t.size(); ++i)
            m_bytes[static_cast<quint16>(a + i)] = t[i];
    };
    // A plausible panel: alarms enabled, standby allowed, limits and texts filled in.
    m_bytes[0x000F] = 0x08;
    m_bytes[0xB614] = static_cast<char>(0x80);
    putFixed(0xB60A, 5.0);
    putFixed(0xB615, 3.0);
    putFixed(0xB617, 5.0);
    putFixed(0xB619, 90.0);
    putFixed(0xB61B, -20.0);
    putFixed(0xB61D, 95.0);
    putFixed(0xB61F, 10.0);
    m_bytes[0xB621] = 0x00;
    m_bytes[0xB622] = 0x3C;
    m_bytes[0xB628] = 0x01;
    putFixed(0xB62A, 5.0);
    putFixed(0xB62C, 2.0);
    for (quint16 a = 0xB635; a <= 0xB644; ++a)
        m_bytes[a] = static_cast<char>(0xFF);
    for (quint16 a = 0xC645; a <= 0xC648; ++a)
        m_bytes[a] = static_cast<char>(0xFF);
    putFixed(0xB645, 30.0);
    putFixed(0xB647, 5.0);
    putText(0xB649, "OFF SWITCH OPEN     ");
    putText(0xB65E, "LOW WATER    ");
    putText(0xB66C, "OVER TEMP    ");
    putText(0xB67A, "HIGH PRESSURE");
    putText(0xB688, "LOW PRESSURE ");
    putFixed(0xB696, 10.0);
    putFixed(0xB698, 90.0);
    putFixed(0xB69A, 95.0);
    putFixed(0xB69C, -40.0);
    putFixed(0xB69E, 95.0);
    putFixed(0xB6A0, 5.0);
    putFixed(0xB6A2, 98.0);
    putFixed(0xB6A4, 10.0);
    m_bytes[0xB6A7] = 0x08;
    m_words[0x207A] = 0x3F00; // every mode and programmable allowed
    m_words[0x2066] = 0x3131;
    m_words[0x2067] = 0x3131;
    m_words[0x2068] = 0x3232;
    m_words[0x2069] = 0x3232;

    m_values.clear();
    for (const auto &[mn, v] : defaults)
        m_values.insert(QString::fromLatin1(mn), v);
    for (auto it = s.values.cbegin(); it != s.values.cend(); ++it)
        m_values.insert(it.key(), it.value());

    m_boardPresent = s.board;
    m_controlMode = s.controlMode;
    m_programMode = s.programMode;
    m_writeReplyValue = s.writeReplyValue;
    m_refuseStop = s.refuseStop;
    m_strictBaud = s.strictBaud;
    m_latencyMin = s.latencyMinMs;
    m_latencyMax = s.latencyMaxMs;

    // These settings live in panel memory, so they come after it is filled and before the
    // scenario's own panel entries, which may overrule them.
    setRunning(s.running);
    setSerialNumber(s.serial);
    setPanelVersion(s.panelVersion);
    setValue(QStringLiteral("MA"), m_values.value(QStringLiteral("MA")));
    for (const auto &[addr, hex] : s.panel) {
        // Long runs fill consecutive addresses, two digits per byte or four per word.
        const int step = isByteAddress(addr) ? 2 : 4;
        // The first address decides the step for the whole run. "0102" at B600 puts 01 there and
        // 02 at B601; "00010002" at 2000 fills the words 2000 and 2001. What would go past FFFF is
        // dropped.
        for (qsizetype i = 0, a = addr; i < hex.size() && a <= 0xFFFF; i += step, ++a) {
            const QByteArray part = hex.mid(i, step);
            writePanel(static_cast<quint16>(a), part);
        }
    }
    for (const auto &[addr, text] : s.panelText)
        putText(addr, text);

    setBoardVersion(s.boardVersion);
    setProbeSerial(s.probeSerial);
    m_board[0x005] = 0x0FA0;
    // Repeated for the board's copies, which setValue fills from the values. The scenario's board
    // words follow, so a word given there wins over a copy.
    for (const char *mn : {"AP", "AS", "AO"})
        setValue(QString::fromLatin1(mn), m_values.value(QString::fromLatin1(mn)));
    for (auto it = s.boardWords.cbegin(); it != s.boardWords.cend(); ++it)
        setBoardWord(it.key(), it.value());

    m_modbus.clear();
    m_modbus.insert(0x0000, 0x0AF0);
    for (auto it = s.modbus.cbegin(); it != s.modbus.cend(); ++it)
        m_modbus.insert(it.key(), it.value());

    m_segments.assign(static_cast<size_t>(s.segments), Segment{});
    // Even segments last 5 seconds and odd ones an hour, unless a scenario line replaces them
    // below.
    for (int i = 0; i < s.segments; ++i)
        m_segments[static_cast<size_t>(i)].seconds = (i % 2 == 0) ? 5 : 3600;
    static const QRegularExpression segRe(
        QStringLiteral("^(-?\\d+(?:\\.\\d*)?) (-?\\d+(?:\\.\\d*)?) (\\d\\d):(\\d\\d):(\\d\\d) ([0-9A-Fa-f]{2})$"));
    for (auto it = s.segmentLines.cbegin(); it != s.segmentLines.cend(); ++it) {
        // A line reads as air, channel 2, time and change byte: "25.0 50 01:30:00 04" gives 5400
        // seconds and change 04. One that does not match, or that names a segment past the last,
        // is passed over silently.
        const auto m = segRe.match(QString::fromLatin1(it.value()));
        if (!m.hasMatch() || it.key() >= s.segments)
            continue;
        Segment &g = m_segments[static_cast<size_t>(it.key())];
        g.air = m.captured(1).toDouble();
        g.ch2 = m.captured(2).toDouble();
        g.seconds = m.captured(3).toInt() * 3600 + m.captured(4).toInt() * 60 + m.captured(5).toInt();
        g.change = static_cast<quint8>(m.captured(6).toUInt(nullptr, 16));
    }
    m_loopStart = s.loopStart;
    m_loopFrom = s.loopFrom;
    m_loopTo = s.loopTo;
    m_curSeg = s.loopStart;

    // Before the copies are taken, so that the alarm bit in them agrees with 000A.
    syncCoupling();
    m_bytesDefault = m_bytes;
    m_wordsDefault = m_words;
    m_boardDefault = m_board;
    m_begun = {m_values, m_modbus, m_controlMode, m_programMode, m_segments, m_loopStart, m_loopFrom, m_loopTo};

    // A fault that does not parse is passed over silently. Faults are not part of the copies
    // above, so resetUnit leaves them in force.
    for (const QString &spec : s.faults) {
        const auto parsed = Fault::parse(spec, 0);
        if (parsed.ok)
            addFault(parsed.fault);
    }
}

// ---- values --------------------------------------------------------------------------

bool Chamber::setValue(const QString &mnemonic, double v)
{
    // Takes either case; an unknown mnemonic, NaN or an infinity is refused and changes nothing.
    // AP and AS go to the board as hundredths above -30, so 23.4 becomes 5340 and anything below
    // -30 becomes 0. AO goes as a share of 65536: 35 becomes 22938, and 100 is held at 65535.
    const QString mn = mnemonic.toUpper();
    if (!queryMnemonics().contains(mn) || !std::isfinite(v))
        return false;
    m_values.insert(mn, v);
    // The board's slave copies and the old panels' manual-adjust word follow the panel values.
    if (mn == QLatin1String("AP"))
        m_board[0x04C] = static_cast<quint16>(std::clamp(std::lround((v + 30.0) * 100.0), 0L, 65535L));
    else if (mn == QLatin1String("AS"))
        m_board[0x055] = static_cast<quint16>(std::clamp(std::lround((v + 30.0) * 100.0), 0L, 65535L));
    else if (mn == QLatin1String("AO"))
        m_board[0x051] = static_cast<quint16>(std::clamp(std::lround(v * 65536.0 / 100.0), 0L, 65535L));
    else if (mn == QLatin1String("MA")) {
        // -1.5 is stored as FF6A, FF at B7CF and 6A at B7D0. setPanelByte does the reverse when
        // either byte is written, so the value and the memory stay in step.
        const quint16 w = fixed100(v);
        m_bytes[0xB7CF] = static_cast<char>(w >> 8);
        m_bytes[0xB7D0] = static_cast<char>(w & 0xFF);
    }
    return true;
}

// An unknown mnemonic reads as 0.0; hasValue tells it from a real zero.
double Chamber::value(const QString &mnemonic) const
{
    return m_values.value(mnemonic.toUpper(), 0.0);
}

bool Chamber::hasValue(const QString &mnemonic) const
{
    return m_values.contains(mnemonic.toUpper());
}

// ---- panel memory --------------------------------------------------------------------

bool Chamber::isByteAddress(quint16 addr)
{
    // Addresses 1000 to B5FF hold a word each; those below and above hold a byte each.
    return addr < 0x1000 || addr >= 0xB600;
}

quint8 Chamber::panelByte(quint16 addr) const
{
    return static_cast<quint8>(m_bytes[addr]);
}

void Chamber::setPanelByte(quint16 addr, quint8 v)
{
    // Writing one half of MA works the value out again from both halves. A two-byte write
    // therefore passes through a mixed value after its first byte and is right after the second.
    m_bytes[addr] = static_cast<char>(v);
    if (addr == 0xB7CF || addr == 0xB7D0)
        m_values.insert(QStringLiteral("MA"), fromFixed100(static_cast<quint16>((panelByte(0xB7CF) << 8) | panelByte(0xB7D0))));
    // Needed after a write to 000F too: its bit 0 cannot be set by hand while 000A is zero.
    syncCoupling();
}

quint16 Chamber::panelWord(quint16 addr) const
{
    return m_words[addr];
}

void Chamber::setPanelWord(quint16 addr, quint16 v)
{
    m_words[addr] = v;
}

QByteArray Chamber::readPanel(quint16 addr) const
{
    // A byte address answers with that byte and the next, so one query fetches a whole two-byte
    // number: B60A as filled in by seed gives "01F4". A word address gives its own word, and both
    // kinds give four digits.
    if (isByteAddress(addr)) {
        // the byte after FFFF reads as 00
        const unsigned hi = panelByte(addr);
        const unsigned lo = addr == 0xFFFF ? 0 : panelByte(static_cast<quint16>(addr + 1));
        return hex2(hi) + hex2(lo);
    }
    return hex4(m_words[addr]);
}

namespace {
// The panel takes 2, 4 or 8 digits anywhere, and the serial number's 14 (7 bytes) at B600.
bool panelWriteWidth(quint16 addr, qsizetype n) { return n == 2 || n == 4 || n == 8 || (n == 14 && addr == 0xB600); }
} // namespace

bool Chamber::writePanel(quint16 addr, const QByteArray &hexValue)
{
    // Width and digits are checked before anything is written, so a refused value leaves the
    // memory as it was.
    const qsizetype n = hexValue.size();
    if (!panelWriteWidth(addr, n) || !isHexText(hexValue))
        return false;
    if (isByteAddress(addr)) {
        for (qsizetype i = 0; i < n; i += 2) {
            const quint32 a = addr + static_cast<quint32>(i / 2);
            if (a > 0xFFFF)
                break;
            setPanelByte(static_cast<quint16>(a), static_cast<quint8>(hexValue.mid(i, 2).toUInt(nullptr, 16)));
        }
    } else if (n == 2) {
        // a byte into a RAM word lands in its high byte
        m_words[addr] = static_cast<quint16>((hexValue.toUInt(nullptr, 16) << 8) | (m_words[addr] & 0xFF));
    } else {
        // Eight digits fill two words: "00010002" at 2000 puts 0001 there and 0002 at 2001.
        for (qsizetype i = 0; i < n; i += 4) {
            const quint32 a = addr + static_cast<quint32>(i / 4);
            if (a > 0xFFFF)
                break;
            m_words[a] = static_cast<quint16>(hexValue.mid(i, 4).toUInt(nullptr, 16));
        }
    }
    syncCoupling();
    return true;
}

void Chamber::syncCoupling()
{
    // An alarm in ALARM (000A) shows as SwAlarm in SWITCH16.
    quint8 lo = panelByte(0x000F);
    // Bit 0 follows 000A both ways: with the unit running, 08 becomes 09 when 000A is not zero and
    // 08 again when it is. The other bits, the running bit among them, are kept.
    lo = panelByte(0x000A) ? (lo | 0x01) : (lo & ~0x01);
    m_bytes[0x000F] = static_cast<char>(lo);
}

void Chamber::resetPanelMemory()
{
    m_bytes = m_bytesDefault;
    m_words = m_wordsDefault;
    // MA is kept both as a value and as two bytes, so it has to be read again from the restored
    // bytes. The other values, the board and the program stay as they are.
    m_values.insert(QStringLiteral("MA"), fromFixed100(static_cast<quint16>((panelByte(0xB7CF) << 8) | panelByte(0xB7D0))));
}

// Puts back what the scenario set up. Faults, transcript, latency and a silence still running are
// not touched.
void Chamber::resetUnit()
{
    m_values = m_begun.values;
    m_modbus = m_begun.modbus;
    m_controlMode = m_begun.controlMode;
    m_programMode = m_begun.programMode;
    m_segments = m_begun.segments;
    m_loopStart = m_begun.loopStart;
    m_loopFrom = m_begun.loopFrom;
    m_loopTo = m_begun.loopTo;
    // The program stands at its start, as the scenario began it.
    m_progRunning = false;
    m_curSeg = m_loopStart;
    // -1 means that no segment is being timed; advanceProgram and answerProgram both test for a
    // time below zero.
    m_segStartMs = -1;
    m_segElapsedMs = 0;
    m_board = m_boardDefault;
    // After m_values is restored, because it writes MA into that map.
    resetPanelMemory();
}

// Bit 08 of 000F is the sole record of the running state, so a memory write to 000F starts or
// stops the unit just as the OO command does.
bool Chamber::running() const
{
    return panelByte(0x000F) & 0x08;
}

void Chamber::setRunning(bool on)
{
    quint8 lo = panelByte(0x000F);
    lo = on ? (lo | 0x08) : (lo & ~0x08);
    m_bytes[0x000F] = static_cast<char>(lo);
}

void Chamber::setSerialNumber(const QByteArray &sn)
{
    // Exactly seven characters, cut or filled up with blanks, so that a shorter number leaves
    // nothing of the previous one behind.
    const QByteArray t = sn.left(7).leftJustified(7, ' ');
    for (int i = 0; i < 7; ++i)
        m_bytes[0xB600 + i] = t[i];
}

QByteArray Chamber::serialNumber() const
{
    return m_bytes.mid(0xB600, 7);
}

void Chamber::setPanelVersion(const QByteArray &v)
{
    const QByteArray t = v.left(4).leftJustified(4, ' ');
    for (int i = 0; i < 4; ++i)
        m_bytes[0xB62E + i] = t[i];
}

void Chamber::setBoardVersion(const QByteArray &v)
{
    // Two characters to a word, the first in the high byte: "5.03" becomes 352E and 3033 at board
    // addresses 1001 and 1002.
    const QByteArray t = v.left(4).leftJustified(4, ' ');
    m_board[0x001] = static_cast<quint16>((static_cast<quint8>(t[0]) << 8) | static_cast<quint8>(t[1]));
    m_board[0x002] = static_cast<quint16>((static_cast<quint8>(t[2]) << 8) | static_cast<quint8>(t[3]));
}

void Chamber::setProbeSerial(const QByteArray &v)
{
    // Ten characters in five words, board addresses 107C to 1080.
    const QByteArray t = v.left(10).leftJustified(10, ' ');
    for (int i = 0; i < 5; ++i)
        m_board[0x07C + i] =
            static_cast<quint16>((static_cast<quint8>(t[2 * i]) << 8) | static_cast<quint8>(t[2 * i + 1]));
}

quint16 Chamber::boardWord(quint16 addr) const
{
    // Outside 1000 to 11FF a read gives 0, while setBoardWord reports failure.
    if (addr < 0x1000 || addr > 0x11FF)
        return 0;
    return m_board[addr - 0x1000];
}

bool Chamber::setBoardWord(quint16 addr, quint16 v)
{
    if (addr < 0x1000 || addr > 0x11FF)
        return false;
    m_board[addr - 0x1000] = v;
    return true;
}

bool Chamber::setControlMode(const QString &code)
{
    // Checks that the code is known, in upper case, but not the permission word 207A; the mode
    // commands on the line do check that.
    if (modeIndex(code) < 0)
        return false;
    m_controlMode = code;
    return true;
}

bool Chamber::setProgramMode(const QString &code)
{
    if (code != QLatin1String("PG") && code != QLatin1String("SS"))
        return false;
    m_programMode = code;
    return true;
}

void Chamber::setLatency(int minMs, int maxMs)
{
    // A negative minimum becomes 0 and the maximum is raised to the minimum: (50, 20) gives a
    // fixed 50 ms.
    m_latencyMin = std::max(0, minMs);
    m_latencyMax = std::max(m_latencyMin, maxMs);
}

int Chamber::latencyMs()
{
    // A fixed latency takes no random number, so under one seed the noise, garbage and fault draws
    // come out differently once a range is set.
    if (m_latencyMax <= m_latencyMin)
        return m_latencyMin;
    return std::uniform_int_distribution<int>(m_latencyMin, m_latencyMax)(m_rng);
}

// ---- faults --------------------------------------------------------------------------

int Chamber::addFault(const Fault &f)
{
    // Ids go on rising after a removal or clearFaults, so an old id does not come to mean a newer
    // fault.
    const int id = m_nextFaultId++;
    m_faults.push_back({id, f});
    return id;
}

bool Chamber::removeFault(int id)
{
    // A fault whose count has run out is already erased by processLine, and asking for its id
    // gives false.
    const auto it = std::find_if(m_faults.begin(), m_faults.end(), [id](const ActiveFault &a) { return a.id == id; });
    if (it == m_faults.end())
        return false;
    m_faults.erase(it);
    return true;
}

void Chamber::clearFaults()
{
    m_faults.clear();
}

// ---- transcript ----------------------------------------------------------------------

void Chamber::record(const QString &port, const QByteArray &line, qint64 nowMs)
{
    TranscriptEntry e{nowMs, port, line};
    // The oldest entry makes room for the new one; the sink is still given each entry as it comes.
    if (m_transcript.size() >= kMaxTranscript)
        m_transcript.removeFirst();
    m_transcript.append(e);
    if (m_sink)
        m_sink(e);
}

int Chamber::countReceived(const QByteArray &pattern) const
{
    // Counts what is still held, so entries pushed out by the limit no longer add to it.
    return static_cast<int>(std::count_if(m_transcript.cbegin(), m_transcript.cend(),
                                          [&](const TranscriptEntry &e) { return wildcardMatch(pattern, e.line); }));
}

QByteArray Chamber::garbage(int n)
{
    // no letters, so never "VER" or "REQUEST"; no DC1, CR or LF
    static const QByteArray pool = "0123456789#$%&()+-./<>@[]^_{}|~\x01\x02\x03\x05\x07\x1B";
    QByteArray out;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(pool.size()) - 1);
    for (int i = 0; i < n; ++i)
        out += pool[pick(m_rng)];
    return out;
}

// ---- one command ---------------------------------------------------------------------

void Chamber::processLine(Port &port, const QByteArray &line, qint64 nowMs, qint64 readyUs)
{
    // Logged before any fault is looked at, so a line that gets no answer is in the transcript
    // too. The program and the readings are moved on next, so that the answer shows the unit as it
    // is at nowMs.
    record(port.name(), line, nowMs);
    advanceProgram(nowMs);
    trackProcess(nowMs);

    const bool isBoard = line.size() >= 3 && line.mid(1, 2) == "AM" && (line[0] == '?' || line[0] == '=');
    std::vector<Fault> hit;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        Fault &f = it->f;
        // The rate is tested last, so a random number is drawn only for a fault that otherwise
        // applies and has a rate below 100. A rate of 30 hits on draws 0 to 29 out of 0 to 99.
        const bool applies = f.activeAt(nowMs) && f.matches(line)
                             && (f.kind != FaultKind::BoardSilence || isBoard)
                             && (f.rate >= 100 || std::uniform_int_distribution<int>(0, 99)(m_rng) < f.rate);
        if (applies) {
            // Copied, because a fault on its last use is erased just below while its effect is
            // still to come. A count of 0 means no limit. Use is counted here, even when the fault
            // then finds nothing to change in the reply.
            hit.push_back(f);
            if (f.count > 0 && --f.count == 0) {
                it = m_faults.erase(it);
                continue;
            }
        }
        ++it;
    }
    auto has = [&](FaultKind k) {
        return std::any_of(hit.begin(), hit.end(), [k](const Fault &f) { return f.kind == k; });
    };
    // Dereferences the search result unchecked: call it only after has() was true for the same
    // kind. If two faults of one kind apply, the first added is used.
    auto get = [&](FaultKind k) { return *std::find_if(hit.begin(), hit.end(), [k](const Fault &f) { return f.kind == k; }); };

    // Returns before answerCommand, as the silences below do, so the command is not carried out.
    // RefuseWrite differs: there the unit answers but keeps its old state.
    if (has(FaultKind::Drop)) {
        port.m_dropRequested = true;
        return;
    }
    if (!m_answering || (m_silentUntilMs >= 0 && nowMs < m_silentUntilMs) || has(FaultKind::Silence)
        || has(FaultKind::BoardSilence))
        return;

    const bool modbus = line.startsWith(':');
    // Counted from the end of the received line: 20 ms of latency and a Delay of 500 start the
    // reply 520 ms after the last character.
    const qint64 startUs = readyUs + (latencyMs() + (has(FaultKind::Delay) ? get(FaultKind::Delay).ms : 0)) * 1000LL;
    const int pace = port.pacing() ? (modbus ? 19200 : 9600) : 0;

    // A port with no line speed set passes this check. The command behind the noise is not carried
    // out.
    if (m_strictBaud && port.lineBaud() > 0 && port.lineBaud() != (modbus ? 19200 : 9600)) {
        // a wrong line speed turns every character into noise
        port.enqueue(garbage(static_cast<int>(line.size()) + 6), startUs, pace);
        return;
    }

    Plan plan;
    if (has(FaultKind::Garbage)) {
        // Garbage and Repeat stand in place of the command, so a write has no effect under them. A
        // Repeat with no earlier reply to give falls through to the normal answer.
        plan.shape = Plan::Raw;
        plan.raw = garbage(std::uniform_int_distribution<int>(6, 24)(m_rng)) + Framing::DC1;
    } else if (has(FaultKind::Repeat) && !m_lastReply.isEmpty()) {
        plan.shape = Plan::Raw;
        plan.raw = m_lastReply;
    } else {
        // A command that is not understood gets no reply at all, unless the scenario asks for a
        // "BAD REQUEST" text.
        const bool refuse = has(FaultKind::RefuseWrite);
        if (!answerCommand(line, nowMs, plan, refuse)) {
            if (!m_scenario.unknownRequest)
                return;
            plan.shape = Plan::Query;
            plan.value = "BAD REQUEST";
        }
    }

    if (plan.shape == Plan::Query) {
        // The value faults run in this order and the later ones win: a Value text replaces a
        // spiked number, and NonNumeric replaces both. A Spike of 10 on " 45.0% " takes off the
        // blanks and the sign, adds, and gives "55.0%".
        if (has(FaultKind::Spike) && plan.numeric) {
            QByteArray t = plan.value.trimmed();
            const bool percent = t.endsWith('%');
            if (percent)
                t.chop(1);
            plan.value = QByteArray::number(t.toDouble() + get(FaultKind::Spike).offset, 'f', 1);
            if (percent)
                plan.value += '%';
        }
        if (has(FaultKind::Stale) && !m_lastValue.isEmpty())
            plan.value = m_lastValue;
        if (has(FaultKind::Value))
            plan.value = get(FaultKind::Value).text;
        if (has(FaultKind::NonNumeric)) {
            const QByteArray t = get(FaultKind::NonNumeric).text;
            plan.value = t.isEmpty() ? QByteArray("ab.c") : t;
        }
    }
    // These reshape an acknowledgement as well, so a write can be answered with a version or
    // request text. If both texts apply, the request text is sent.
    if (plan.shape == Plan::Query || plan.shape == Plan::Ack) {
        if (has(FaultKind::WriteAckShape))
            plan.shape = Plan::Ack;
        if (has(FaultKind::VerText)) {
            const QByteArray t = get(FaultKind::VerText).text;
            plan.shape = Plan::Query;
            plan.value = t.isEmpty() ? QByteArray("VER 5.03") : t;
        }
        if (has(FaultKind::RequestText)) {
            const QByteArray t = get(FaultKind::RequestText).text;
            plan.shape = Plan::Query;
            plan.value = t.isEmpty() ? QByteArray("BAD REQUEST") : t;
        }
    }

    QByteArray bytes;
    switch (plan.shape) {
    case Plan::None:
        return;
    case Plan::Query:
        bytes = Framing::queryReply(line, plan.value);
        // Kept after the faults, so Stale repeats the value last put in a reply, spiked or
        // replaced as it was.
        m_lastValue = plan.value;
        break;
    case Plan::Ack:
        bytes = Framing::writeAck(line);
        break;
    case Plan::Raw:
        bytes = plan.raw;
        break;
    }
    if (!modbus && plan.shape != Plan::Raw) {
        // Changes the second character, the first letter of the mnemonic in a plain "?AP". Z turns
        // into Y, so the echo differs whatever the letter was.
        if (has(FaultKind::WrongEcho) && bytes.size() >= 3)
            bytes[1] = bytes[1] == 'Z' ? 'Y' : 'Z';
        if (has(FaultKind::NoDC1) && bytes.endsWith(Framing::DC1))
            bytes.chop(1);
        // Noise on the line after the echo: one byte with its top bit set, the DC1 untouched.
        const qsizetype echo = line.size() + 1;
        // Index of the last byte before the DC1: 8 in a reply of ten bytes that ends in DC1, and 8
        // again once NoDC1 has cut it to nine. An acknowledgement with nothing between echo and
        // DC1 is left as it is.
        const qsizetype last = bytes.size() - (bytes.endsWith(Framing::DC1) ? 2 : 1);
        if (has(FaultKind::Garble) && last >= echo)
            bytes[std::uniform_int_distribution<qsizetype>(echo, last)(m_rng)] ^= char(0x80);
    }
    // Saved whole, before the reply is broken up, so a later Repeat sends it in one piece.
    m_lastReply = bytes;

    if (has(FaultKind::MidDC1)) {
        // the first piece ends in a DC1 of its own, as if the reply were complete
        const qsizetype cut = std::max<qsizetype>(1, bytes.size() / 2);
        port.enqueue(bytes.left(cut) + Framing::DC1, startUs, pace);
        // The pause counts from the end of the first piece on the line, not from its start. This
        // fault returns here, so Split has no effect beside it.
        port.enqueue(bytes.mid(cut), port.m_lastEndUs + get(FaultKind::MidDC1).ms * 1000LL, pace);
        return;
    }
    if (has(FaultKind::Split)) {
        const Fault f = get(FaultKind::Split);
        // No more pieces than bytes, so none is empty. The bounds below share out the remainder:
        // ten bytes in three pieces are 0 to 3, 3 to 6 and 6 to 10, each byte sent once.
        const qsizetype pieces = std::min<qsizetype>(f.pieces, bytes.size());
        qint64 at = startUs;
        for (qsizetype i = 0; i < pieces; ++i) {
            const qsizetype from = bytes.size() * i / pieces;
            const qsizetype to = bytes.size() * (i + 1) / pieces;
            port.enqueue(bytes.mid(from, to - from), at, pace);
            at = port.m_lastEndUs + f.ms * 1000LL;
        }
        return;
    }
    port.enqueue(bytes, startUs, pace);
}

// Returns false for a line the panel does not understand, and true once plan holds the answer.
// With refuse set a command is parsed and answered as usual but changes nothing.
bool Chamber::answerCommand(const QByteArray &line, qint64 nowMs, Plan &plan, bool refuse)
{
    if (line.startsWith(':'))
        return answerModbus(line, plan);
    // The panel's parse: blanks and tabs may stand before the "?" or "=", after it and around
    // the arguments; the mnemonic's letters may be of either case; a memory address may follow
    // "MM" or "AM" with no blank. The program's masking of access codes reads commands the same
    // way (src/link/accesscodes.h).
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    qsizetype i = 0;
    while (i < line.size() && blank(line[i]))
        ++i;
    if (i >= line.size() || (line[i] != '?' && line[i] != '='))
        return false;
    const char op = line[i++];
    while (i < line.size() && blank(line[i]))
        ++i;
    if (i + 2 > line.size())
        return false;
    const QByteArray mnBytes = line.mid(i, 2).toUpper();
    if (!std::isupper(static_cast<unsigned char>(mnBytes[0])) || !std::isupper(static_cast<unsigned char>(mnBytes[1])))
        return false;
    i += 2;
    // "=LUP 0 1 3" has three letters and would fail the rule below that a blank follows the
    // mnemonic, so it is taken out first. What is passed on starts after the P and keeps the blank
    // that answerProgram expects.
    if (op == '=' && mnBytes == "LU" && i < line.size() && std::toupper(static_cast<unsigned char>(line[i])) == 'P')
        return answerProgram("LU", op, line.mid(i + 1), nowMs, plan, refuse);
    QByteArray rest = line.mid(i);
    rest.replace('\t', ' ');
    const QString mn = QString::fromLatin1(mnBytes);

    // Ahead of the blank test, since an address may follow directly. simplified() leaves single
    // blanks, so splitting there gives just the address and the value.
    if (mn == QLatin1String("MM"))
        return answerMemory(line, op, rest.simplified(), plan, refuse);
    if (mn == QLatin1String("AM"))
        return answerBoard(line, op, rest.simplified(), nowMs, plan, refuse);
    if (!rest.isEmpty() && rest[0] != ' ')
        return false;
    const QByteArray arg = rest.trimmed();
    // The terminal self-test queries every mnemonic and writes each answer back: the panel
    // acknowledges a query of an action and a write to what it only reports, and changes nothing.
    if (op == '?' && isAction(mn) && arg.isEmpty()) {
        plan.shape = Plan::Ack;
        return true;
    }
    if (op == '=' && isReportOnly(mn)) {
        plan.shape = Plan::Ack;
        return true;
    }
    if (mn == QLatin1String("PR") || mn == QLatin1String("LU") || mn == QLatin1String("SY") || mn == QLatin1String("GO")
        || mn == QLatin1String("ST") || mn == QLatin1String("IN") || mn == QLatin1String("NS")
        || mn == QLatin1String("PS"))
        return answerProgram(mnBytes, op, arg, nowMs, plan, refuse);

    if (queryMnemonics().contains(mn)) {
        if (op == '?') {
            if (!arg.isEmpty())
                return false;
            // The noise goes into the answer alone, for mnemonics ending in P; the stored value
            // stays as it was.
            double v = m_values.value(mn);
            if (m_scenario.noise > 0 && mn.at(1) == QLatin1Char('P'))
                v += std::uniform_real_distribution<double>(-m_scenario.noise, m_scenario.noise)(m_rng);
            plan.shape = Plan::Query;
            plan.value = formatValue(mn, v);
            plan.numeric = true;
            return true;
        }
        if (arg.isEmpty() || !isNumericText(arg))
            return false;
        // a process value or output is the panel's own reading: the write is taken and dropped
        if (!refuse && isWritable(mn))
            setValue(mn, arg.toDouble());
        // Answers with the value now held, so a write that was refused or dropped shows the old
        // one.
        if (m_writeReplyValue) {
            plan.shape = Plan::Query;
            plan.value = formatValue(mn, m_values.value(mn));
        } else {
            plan.shape = Plan::Ack;
        }
        return true;
    }

    const int mode = modeIndex(mn);
    if (mode >= 0 && op == '=' && arg.isEmpty()) {
        // Each mode has its own bit in 207A: DY needs 0400. With the bit clear the command is
        // acknowledged but the mode stays.
        if (!refuse && (m_words[0x207A] & (0x0100 << mode)))
            m_controlMode = mn;
        plan.shape = Plan::Ack;
        return true;
    }
    if (mn == QLatin1String("OO") && op == '=') {
        // any value written is read as the toggle, as the self-test's write-back sends it
        if (!refuse && !(m_refuseStop && running()))
            setRunning(!running());
        // The state after the command, so a refused stop answers "ON". m_refuseStop holds back the
        // stop only; starting still works.
        plan.shape = Plan::Query;
        plan.value = running() ? "ON" : "OFF";
        return true;
    }
    // After the OO command, which may carry a value; the commands from here on take none.
    if (!arg.isEmpty())
        return false;
    if (mn == QLatin1String("CM") && op == '?') {
        plan.shape = Plan::Query;
        plan.value = m_controlMode.toLatin1();
        return true;
    }
    if (mn == QLatin1String("SM") && op == '?') {
        plan.shape = Plan::Query;
        plan.value = m_programMode.toLatin1();
        return true;
    }
    if ((mn == QLatin1String("PG") || mn == QLatin1String("SS")) && op == '=') {
        // PG needs bit 2000 of 207A, the one above the five mode bits; SS needs none.
        if (!refuse && (mn == QLatin1String("SS") || (m_words[0x207A] & 0x2000)))
            m_programMode = mn;
        plan.shape = Plan::Ack;
        return true;
    }
    if (mn == QLatin1String("OO")) {
        plan.shape = Plan::Query;
        plan.value = running() ? "ON" : "OFF";
        return true;
    }
    if (op != '=')
        return false;
    if (mn == QLatin1String("AT")) {
        plan.shape = Plan::Ack;
        return true;
    }
    if (mn == QLatin1String("CS")) {
        // Leaves TT for RC; in another mode the command is acknowledged and nothing changes.
        if (!refuse && m_controlMode == QLatin1String("TT"))
            m_controlMode = QStringLiteral("RC");
        plan.shape = Plan::Ack;
        return true;
    }
    if (mn == QLatin1String("IE")) {
        if (!refuse)
            resetPanelMemory();
        plan.shape = Plan::Ack;
        return true;
    }
    // The silence is checked when a line comes in, so this acknowledgement still goes out. The
    // longest latency is added to the pause: at 1000 ms with a maximum of 50 and a reset of 2000,
    // lines go unanswered until 3050.
    if (mn == QLatin1String("SR")) {
        // acknowledged, then the panel restarts and hears nothing for a while
        if (!refuse)
            m_silentUntilMs = nowMs + m_latencyMax + m_scenario.resetMs;
        plan.shape = Plan::Ack;
        return true;
    }
    return false;
}

QByteArray Chamber::formatValue(const QString &mn, double v) const
{
    // Limits and rates ending in H or R, and MA, get two decimals, those ending in D none, the
    // rest one: AP gives " 23.4 ", AH " 3.00 ", RP " 45.0% ". The blanks are part of the reply.
    const QChar term = mn.at(1);
    QByteArray t;
    if (mn == QLatin1String("MA") || term == QLatin1Char('H') || term == QLatin1Char('R'))
        t = QByteArray::number(v, 'f', 2);
    else if (term == QLatin1Char('D'))
        t = QByteArray::number(std::lround(v));
    else
        t = QByteArray::number(v, 'f', 1);
    if (mn == QLatin1String("RP"))
        t += '%';
    return ' ' + t + ' ';
}

bool Chamber::answerMemory(const QByteArray &, char op, const QByteArray &arg, Plan &plan, bool refuse)
{
    const QList<QByteArray> parts = arg.split(' ');
    quint16 addr = 0;
    if (parts.isEmpty() || !parseHexAddress(parts[0], &addr))
        return false;
    if (op == '?') {
        if (parts.size() != 1)
            return false;
        plan.shape = Plan::Query;
        plan.value = readPanel(addr);
        return true;
    }
    if (parts.size() != 2)
        return false;
    const QByteArray v = parts[1].toUpper();
    // writePanel checks this too, but it is not called for a refused write, and a malformed one
    // must get no answer either way.
    if (!panelWriteWidth(addr, v.size()) || !isHexText(v))
        return false;
    if (!refuse)
        writePanel(addr, v);
    // the answer is what the memory now holds, in the width written
    QByteArray held;
    if (isByteAddress(addr)) {
        for (qsizetype i = 0; i < v.size() / 2; ++i)
            held += addr + i > 0xFFFF ? QByteArray("00") : hex2(panelByte(static_cast<quint16>(addr + i)));
    } else if (v.size() == 2) {
        held = hex2(m_words[addr] >> 8);
    } else {
        for (qsizetype i = 0; i < v.size() / 4; ++i)
            held += hex4(m_words[static_cast<quint16>(addr + i)]);
    }
    plan.shape = Plan::Query;
    plan.value = held;
    return true;
}

bool Chamber::answerBoard(const QByteArray &, char op, const QByteArray &arg, qint64 nowMs, Plan &plan, bool refuse)
{
    // An absent or restarting board makes the command count as not understood, so it gets silence
    // or the "BAD REQUEST" text.
    if (!m_boardPresent || (m_boardSilentUntilMs >= 0 && nowMs < m_boardSilentUntilMs))
        return false;
    // Splitting an empty text would give one empty part, and a bare "=AM" would not be seen as the
    // reset.
    const QList<QByteArray> parts = arg.isEmpty() ? QList<QByteArray>{} : arg.split(' ');
    if (op == '=' && parts.isEmpty()) {
        // board reset: acknowledged, then the board is gone for a while
        if (!refuse)
            m_boardSilentUntilMs = nowMs + m_latencyMax + m_scenario.boardResetMs;
        plan.shape = Plan::Ack;
        return true;
    }
    quint16 addr = 0;
    if (parts.isEmpty() || !parseHexAddress(parts[0], &addr) || addr < 0x1000 || addr > 0x11FF)
        return false;
    if (op == '?') {
        if (parts.size() != 1)
            return false;
        plan.shape = Plan::Query;
        plan.value = hex4(boardWord(addr));
        return true;
    }
    quint16 v = 0;
    if (parts.size() != 2 || !parseHexAddress(parts[1], &v))
        return false;
    plan.shape = Plan::Query;
    // This pair is a command, not a store: it puts the board's words back to their starting state
    // and answers 0080 whatever 1083 then holds.
    if (addr == 0x1083 && v == 0x0080) {
        if (!refuse)
            m_board = m_boardDefault;
        plan.value = hex4(v);
        return true;
    }
    if (!refuse)
        setBoardWord(addr, v);
    plan.value = hex4(boardWord(addr));
    return true;
}

bool Chamber::answerModbus(const QByteArray &line, Plan &plan)
{
    const QByteArray hex = line.mid(1);
    // At least two bytes in hex pairs, so that the address and function bytes read below exist.
    if (hex.size() < 4 || hex.size() % 2 != 0 || !isHexText(hex))
        return false;
    const QByteArray frame = QByteArray::fromHex(hex);
    quint8 sum = 0;
    for (char c : frame)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    // The bytes including the LRC must add up to a multiple of 256: 01 03 00 00 00 01 FB adds up
    // to 0x100.
    if (sum != 0) // LRC wrong: a real slave ignores the frame
        return false;
    const auto b = [&](int i) { return static_cast<quint8>(frame[i]); };
    if (b(0) != m_scenario.modbusSlave)
        return false;
    QByteArray reply;
    reply += static_cast<char>(b(0));
    // A read request has seven bytes: slave, function, two for the start, two for the count, and
    // the LRC. Another length gives a count of 0 and ends in the 83 03 reply below.
    const int count = frame.size() == 7 ? (b(4) << 8 | b(5)) : 0;
    // An exception reply is the function with its top bit set and a code: function 06 gets 86 01.
    if (b(1) != 0x03) {
        reply += static_cast<char>(b(1) | 0x80);
        reply += char(0x01);
    } else if (frame.size() != 7 || count < 1 || count > 125) {
        reply += static_cast<char>(0x83);
        reply += char(0x03);
    } else {
        // At most 125 registers make 250 data bytes, which still fits the one-byte length.
        // Register numbers past FFFF go on at 0000.
        const int start = b(2) << 8 | b(3);
        reply += char(0x03);
        reply += static_cast<char>(count * 2);
        for (int i = 0; i < count; ++i) {
            const quint16 w = modbusRegister(static_cast<quint16>(start + i));
            reply += static_cast<char>(w >> 8);
            reply += static_cast<char>(w & 0xFF);
        }
    }
    plan.shape = Plan::Raw;
    plan.raw = Framing::modbusFrame(reply);
    return true;
}

// ---- program -------------------------------------------------------------------------

QByteArray Chamber::segmentLine(int i) const
{
    const Segment &g = m_segments.at(static_cast<size_t>(i));
    // Segment 3 with air -5, channel 2 at 45 and 5 seconds reads "03,-05.00,045.00,00:00:05,00". A
    // positive air value gets a blank for its sign, which keeps the columns in place.
    QByteArray t = two(i) + ',';
    t += g.air < 0 ? '-' : ' ';
    t += fixedWidth(g.air, 5) + ',';
    t += (g.ch2 < 0 ? "-" + fixedWidth(g.ch2, 5) : fixedWidth(g.ch2, 6)) + ',';
    t += hms(g.seconds) + ',' + hex2(g.change);
    return t;
}

// No timer drives the program: each call works through whatever segments have ended since the last
// one, so it has to run before the program's state is read.
void Chamber::advanceProgram(qint64 nowMs)
{
    if (!m_progRunning || m_segments.empty())
        return;
    if (m_segStartMs < 0)
        m_segStartMs = nowMs;
    // Segments of no length pass at once; a loop of only such segments halts.
    for (int guard = 0; guard < 1000; ++guard) {
        const Segment &g = m_segments[static_cast<size_t>(m_curSeg)];
        const qint64 left = g.seconds * 1000LL - m_segElapsedMs - (nowMs - m_segStartMs);
        if (left > 0)
            return;
        // left is zero or negative here, so this is when the segment really ended, and the next
        // one starts from there. Five seconds begun at 1000 and looked at at 8000 ended at 6000;
        // starting the next at 8000 would lose 2 seconds.
        const qint64 segEnd = nowMs + left;
        // With from 3 and to 1, segments 1, 2 and 3 repeat without end; equal numbers mean no
        // loop.
        int next = m_curSeg == m_loopFrom && m_loopFrom != m_loopTo ? m_loopTo : m_curSeg + 1;
        if (next >= segmentCount()) {
            m_progRunning = false;
            // The last segment counts as fully spent, so SY reports no time left.
            m_segElapsedMs = g.seconds * 1000LL;
            return;
        }
        m_curSeg = next;
        m_segStartMs = segEnd;
        m_segElapsedMs = 0;
        // The low four bits of the change byte choose the mode on entry, 4 for RC up to 8 for TO;
        // other codes leave the mode alone. The permission word 207A is not asked.
        const int code = m_segments[static_cast<size_t>(m_curSeg)].change & 0x0F;
        if (code >= 4 && code <= 8)
            m_controlMode = QString::fromLatin1(kModes[code - 4]);
    }
    m_progRunning = false;
}

void Chamber::trackProcess(qint64 nowMs)
{
    // The time is noted even while nothing moves, so a stopped spell is not made up for in one
    // jump once the unit runs again.
    if (m_lastTrackMs < 0 || m_scenario.trackSeconds <= 0 || !running()) {
        m_lastTrackMs = nowMs;
        return;
    }
    const double dt = static_cast<double>(nowMs - m_lastTrackMs) / 1000.0;
    m_lastTrackMs = nowMs;
    // Readings close in on their set points exponentially: after trackSeconds about 63 % of the
    // gap is gone, so 20 on the way to 30 stands near 26.3. Two short steps give the same as one
    // long one, so the result does not depend on how often lines come.
    const double k = 1.0 - std::exp(-dt / m_scenario.trackSeconds);
    for (const char *pair : {"APAS", "RPRS", "WPWS", "XPXS"}) {
        const QString pv = QString::fromLatin1(pair, 2), sp = QString::fromLatin1(pair + 2, 2);
        setValue(pv, value(pv) + (value(sp) - value(pv)) * k);
    }
}

bool Chamber::answerProgram(const QByteArray &mn, char op, const QByteArray &arg, qint64 nowMs, Plan &plan,
                            bool refuse)
{
    const bool programmable = m_programMode == QLatin1String("PG");
    if (mn == "PR") {
        if (op == '?') {
            bool ok = false;
            const int seg = arg.toInt(&ok);
            if (!ok || arg.size() > 2 || arg.contains(' ') || seg < 0)
                return false;
            if (seg >= segmentCount()) {
                plan.shape = Plan::Ack; // no such segment: answered, no value
                return true;
            }
            plan.shape = Plan::Query;
            plan.value = segmentLine(seg);
            return true;
        }
        // "=PR nn air ch2 HH:MM:SS bb", or with the last blank left out when a "-" occurs
        static const QRegularExpression re(QStringLiteral(
            "^(\\d{1,2}) ([+-]?\\d+(?:\\.\\d*)?) ([+-]?\\d+(?:\\.\\d*)?) (\\d\\d):(\\d\\d):(\\d\\d) ?([0-9A-Fa-f]{2})$"));
        const auto m = re.match(QString::fromLatin1(arg));
        plan.shape = Plan::Ack; // refused unless accepted below
        if (!m.hasMatch())
            return true;
        const int seg = m.captured(1).toInt();
        const double air = m.captured(2).toDouble();
        const double ch2 = m.captured(3).toDouble();
        const int mm = m.captured(5).toInt(), ss = m.captured(6).toInt();
        // Limits are read from panel memory at the time of the write, so a change there counts at
        // once. Channel 2 has its own pair in TT mode: 5 to 95 as first filled in, against 10 to
        // 98 in the other modes.
        auto limit = [this](quint16 a) { return fromFixed100(static_cast<quint16>((panelByte(a) << 8) | panelByte(a + 1))); };
        const bool water = m_controlMode == QLatin1String("TT");
        const double ch2Max = water ? limit(0xB69E) : limit(0xB6A2);
        const double ch2Min = water ? limit(0xB6A0) : limit(0xB6A4);
        if (refuse || seg >= segmentCount() || mm > 59 || ss > 59 || air > limit(0xB69A) || air < limit(0xB69C)
            || ch2 > ch2Max || ch2 < ch2Min)
            return true;
        Segment &g = m_segments[static_cast<size_t>(seg)];
        g.air = air;
        g.ch2 = ch2;
        g.seconds = m.captured(4).toInt() * 3600 + mm * 60 + ss;
        g.change = static_cast<quint8>(m.captured(7).toUInt(nullptr, 16));
        // An accepted segment is answered with its stored text, a refused one with the bare
        // acknowledgement set above.
        plan.shape = Plan::Query;
        plan.value = segmentLine(seg);
        return true;
    }
    if (mn == "LU") {
        if (op == '?') {
            if (!arg.isEmpty())
                return false;
            // Outside PG mode the query is acknowledged without a value; in it the answer reads
            // like "00 01 03", for start, from and to.
            plan.shape = programmable ? Plan::Query : Plan::Ack;
            plan.value = two(m_loopStart) + ' ' + two(m_loopFrom) + ' ' + two(m_loopTo);
            return true;
        }
        static const QRegularExpression re(QStringLiteral("^ (\\d{1,2}) (\\d{1,2}) (\\d{1,2})$"));
        const auto m = re.match(QString::fromLatin1(arg));
        if (!m.hasMatch())
            return false;
        const int s = m.captured(1).toInt(), f = m.captured(2).toInt(), t = m.captured(3).toInt();
        // The three numbers are taken together or not at all, and the acknowledgement is the same
        // in both cases.
        if (!refuse && s < segmentCount() && f < segmentCount() && t < segmentCount()) {
            m_loopStart = s;
            m_loopFrom = f;
            m_loopTo = t;
        }
        plan.shape = Plan::Ack;
        return true;
    }
    if (!arg.isEmpty())
        return false;
    if (mn == "SY") {
        if (op != '?')
            return false;
        if (!programmable) {
            plan.shape = Plan::Ack;
            return true;
        }
        const Segment &g = m_segments[static_cast<size_t>(m_curSeg)];
        // Time spent before the last stop, plus the time since the segment was started or resumed
        // if the program is running.
        qint64 spent = m_segElapsedMs + (m_progRunning && m_segStartMs >= 0 ? nowMs - m_segStartMs : 0);
        const int left = static_cast<int>(std::max<qint64>(0, g.seconds * 1000LL - spent) / 1000);
        plan.shape = Plan::Query;
        plan.value = QByteArray(m_progRunning ? "RUN " : "HALT ") + two(m_curSeg) + ',' + hms(left);
        return true;
    }
    if (op != '=')
        return false;
    // Set before the test below, so a command refused or given outside PG mode is still
    // acknowledged.
    plan.shape = Plan::Ack;
    if (refuse || !programmable)
        return true;
    auto enterSegment = [&](int seg) {
        // Held within the program: NS on the last segment and PS on the first start that same
        // segment again. The change byte is not applied here, so these steps leave the control
        // mode as it is.
        m_curSeg = std::clamp(seg, 0, segmentCount() - 1);
        m_segElapsedMs = 0;
        m_segStartMs = m_progRunning ? nowMs : -1;
    };
    if (mn == "GO" && !m_progRunning) {
        // m_segElapsedMs is kept, so the program resumes where ST left it: a 5 second segment
        // stopped after 2 has 3 to go.
        m_progRunning = true;
        m_segStartMs = nowMs;
    } else if (mn == "ST" && m_progRunning) {
        // Saves the time run so far before the start time is cleared; in the other order it would
        // be lost.
        m_segElapsedMs += nowMs - m_segStartMs;
        m_progRunning = false;
        m_segStartMs = -1;
    } else if (mn == "IN") {
        // Halted first, because enterSegment starts the segment's clock if the program is still
        // marked as running.
        m_progRunning = false;
        enterSegment(m_loopStart);
    } else if (mn == "NS") {
        enterSegment(m_curSeg + 1);
    } else if (mn == "PS") {
        enterSegment(m_curSeg - 1);
    }
    return true;
}

} // namespace kv::sim
