/*
 * Turns typed requests into the controller's command text, and reply text back into typed values.
 * The checked builders test their parts first and return an empty string instead of a half-formed
 * command, so a caller must test for empty before sending; QueryItem and WriteItem join what they
 * are given without a check. Most builders end in Query, Write or Action, while commands with
 * fixed columns or padded addresses are put together directly. Parsers return nullopt for a reply
 * they cannot read. Nothing is remembered between calls, so what was asked, and for which panel
 * version, has to be known by the caller when it parses.
 */
#include "link/commands.h"

#include "link/conversions.h"
#include "link/memorymap.h"

#include <QRegularExpression>
#include <cmath>

namespace kv::cmd {

namespace {

// Gate for the generic builders. An empty mnemonic fails here, which is how a lookup that found
// nothing ends as an empty command instead of a lone "?" or "=".
bool isLetterMnemonic(const QString &m)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z]{2,3}$"));
    return re.match(m).hasMatch();
}

// Pads but does not cut: 5 gives "05", 123 gives "123". Callers therefore test for 0 to 99 first,
// or the fixed columns would shift.
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Reads exactly `len` digits starting at `pos`; a reply that is too short or holds another
// character there gives nullopt. Both arguments must be non-negative, as only the upper end is
// tested.
std::optional<int> digitsAt(const QString &s, int pos, int len)
{
    if (pos + len > s.size())
        return std::nullopt;
    int v = 0;
    for (int i = pos; i < pos + len; ++i) {
        // isDigit also accepts digits of other scripts; the second test keeps to '0' to '9',
        // without which the subtraction below would give a wrong number.
        if (!s[i].isDigit() || s[i].unicode() > '9')
            return std::nullopt;
        v = v * 10 + (s[i].unicode() - '0');
    }
    return v;
}

} // namespace

// Empty text passes, so Query and Write given an empty argument still build a command, ending in a
// blank and CR.
bool IsWireSafe(const QString &text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7E || u == '=' || u == ';')
            return false;
    }
    return true;
}

QString Query(const QString &mnemonic)
{
    if (!isLetterMnemonic(mnemonic))
        return {};
    return QLatin1Char('?') + mnemonic + CR;
}

QString Query(const QString &mnemonic, const QString &argument)
{
    if (!isLetterMnemonic(mnemonic) || !IsWireSafe(argument))
        return {};
    return QLatin1Char('?') + mnemonic + QLatin1Char(' ') + argument + CR;
}

QString Write(const QString &mnemonic, const QString &value)
{
    if (!isLetterMnemonic(mnemonic) || !IsWireSafe(value))
        return {};
    return QLatin1Char('=') + mnemonic + QLatin1Char(' ') + value + CR;
}

QString Action(const QString &mnemonic)
{
    if (!isLetterMnemonic(mnemonic))
        return {};
    return QLatin1Char('=') + mnemonic + CR;
}

// ---- Loop families ----------------------------------------------------------------------------

bool LoopTermExists(Loop loop, Term term)
{
    return loop != Loop::Damper || term == Term::Output || term == Term::Band || term == Term::Rate;
}

bool TermIsWritable(Term term)
{
    return term == Term::SetPoint || term == Term::Band || term == Term::Rate || term == Term::Derivative;
}

// The enumerators' values are the letters themselves: Loop::Air 'A' and Term::SetPoint 'S' join to
// "AS". Changing an enumerator's value changes what is sent.
QString Mnemonic(Loop loop, Term term)
{
    if (!LoopTermExists(loop, term))
        return {};
    return QString(QChar(static_cast<char>(loop))) + QChar(static_cast<char>(term));
}

int SetPointSlot(Loop loop)
{
    switch (loop) {
    case Loop::Air: return 0;
    case Loop::Rh: return 1;
    case Loop::Water: return 2;
    case Loop::Aux: return 8;
    case Loop::Damper: return 12;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

QString QueryLoop(Loop loop, Term term)
{
    const QString m = Mnemonic(loop, term);
    return m.isEmpty() ? QString() : Query(m);
}

// Each writable term has its own fixed number of decimals. Process and Output fall to the default
// and give "", which WriteLoop takes as a refusal.
QString FormatLoopValue(Term term, double value)
{
    switch (term) {
    case Term::SetPoint: return FormatDecimal(value, 2, 1);
    case Term::Band:
    case Term::Rate: return FormatDecimal(value, 2, 2);
    case Term::Derivative: return FormatDecimal(value, 3, 0);
    default: return {};
    }
}

QString WriteLoop(Loop loop, Term term, double value)
{
    const QString m = Mnemonic(loop, term);
    const QString v = FormatLoopValue(term, value);
    // An empty mnemonic means the loop lacks the term, such as a damper set point; an empty value
    // means a term without a written form or a number that could not be formatted.
    if (m.isEmpty() || v.isEmpty() || !TermIsWritable(term))
        return {};
    return Write(m, v);
}

// Spelled out because Query with a mnemonic alone puts the CR straight after the letters, without
// the blank.
QString QueryRhDerivativeDryer() { return QStringLiteral("?RD ") + CR; }

// ---- Manual adjust ----------------------------------------------------------------------------

bool ManualAdjustInPanelWord(const QString &panelVersion)
{
    // The comparison is strict: 503m itself already uses the "MA" command.
    return VersionToNumber(panelVersion) < VersionToNumber(QStringLiteral("503m"));
}

QString QueryManualAdjust(const QString &panelVersion)
{
    return ManualAdjustInPanelWord(panelVersion) ? QueryPanelWord(QString::fromLatin1(mem::ManualAdjustWord))
                                                 : Query(QStringLiteral("MA"));
}

QString WriteManualAdjust(const QString &panelVersion, double value)
{
    if (ManualAdjustInPanelWord(panelVersion)) {
        // The encoder may refuse the value; its result is read only after that test, and a refusal
        // becomes the empty command.
        const auto hex = mem::encodeFixed100(value);
        return hex ? WritePanelWord(QString::fromLatin1(mem::ManualAdjustWord), *hex) : QString();
    }
    const QString v = FormatDecimal(value, 2, 2);
    return v.isEmpty() ? QString() : Write(QStringLiteral("MA"), v);
}

// Needs the same panel version the query was built with: a memory word comes back as encoded hex,
// the "MA" answer as a plain number, and the text alone does not tell which decoder applies.
std::optional<double> ParseManualAdjust(const QString &panelVersion, const QString &reply)
{
    return ManualAdjustInPanelWord(panelVersion) ? mem::decodeFixed100(reply) : NumericValue(reply);
}

// ---- Modes and run state ----------------------------------------------------------------------

namespace {
struct ModeText {
    ControlModeId id;
    const char *code;
    const char *name;
};
// One table serves all four lookups, so code and name cannot drift apart. A mode added to the
// enumeration without a row here gets an empty code, and SwitchControlMode then returns an empty
// command. Replies and names must match exactly, including case and blanks.
constexpr ModeText Modes[] = {
    {ControlModeId::RhCascade, "RC", "Rh Cascade Mode"},
    {ControlModeId::TwoTemperature, "TT", "Two Temperature Mode"},
    {ControlModeId::Dryer, "DY", "Dryer Mode"},
    {ControlModeId::SlowDamper, "SD", "Slow Damper Mode"},
    {ControlModeId::TempOnly, "TO", "Temp Only Mode"},
};
} // namespace

QString ControlModeCode(ControlModeId m)
{
    for (const auto &t : Modes)
        if (t.id == m)
            return QString::fromLatin1(t.code);
    return {};
}

QString ControlModeName(ControlModeId m)
{
    for (const auto &t : Modes)
        if (t.id == m)
            return QString::fromLatin1(t.name);
    return {};
}

std::optional<ControlModeId> ControlModeFromCode(const QString &reply)
{
    for (const auto &t : Modes)
        if (reply == QLatin1String(t.code))
            return t.id;
    return std::nullopt;
}

std::optional<ControlModeId> ControlModeFromName(const QString &name)
{
    for (const auto &t : Modes)
        if (name == QLatin1String(t.name))
            return t.id;
    return std::nullopt;
}

QString QueryControlMode() { return Query(QStringLiteral("CM")); }
QString SwitchControlMode(ControlModeId m) { return Action(ControlModeCode(m)); }

QString QueryProgramMode() { return Query(QStringLiteral("SM")); }
QString SwitchProgramMode(bool programmable)
{
    return Action(QString::fromLatin1(programmable ? ProgrammableCode : SteadyStateCode));
}

std::optional<QString> ProgramModeName(const QString &reply)
{
    if (reply == QLatin1String(ProgrammableCode))
        return QString::fromLatin1(ProgrammableName);
    if (reply == QLatin1String(SteadyStateCode))
        return QString::fromLatin1(SteadyStateName);
    return std::nullopt;
}

QString QueryRunState() { return Query(QStringLiteral("OO")); }
// The command carries no ON or OFF, so the resulting state has to be read from the answer with
// ParseRunState.
QString ToggleRunState() { return Action(QStringLiteral("OO")); }

// Test that there is a value before using it: an engaged optional holding false means "OFF", an
// empty one means the reply was neither word.
std::optional<bool> ParseRunState(const QString &reply)
{
    if (reply == QLatin1String("ON"))
        return true;
    if (reply == QLatin1String("OFF"))
        return false;
    return std::nullopt;
}

// ---- Program segments ---------------------------------------------------------------------------

QString QuerySegment(int segment)
{
    if (segment < 0 || segment > 99)
        return {};
    return Query(QStringLiteral("PR"), twoDigits(segment));
}

QString WriteSegment(const Segment &s)
{
    // The limits come from the two-digit columns, not from the clock: 75 minutes is accepted, 100
    // is refused.
    if (s.number < 0 || s.number > 99 || s.hours < 0 || s.hours > 99 || s.minutes < 0 || s.minutes > 99 ||
        s.seconds < 0 || s.seconds > 99)
        return {};
    const QString air = FormatDecimal(s.airSetPoint, 2, 1);
    const QString ch2 = FormatDecimal(s.ch2SetPoint, 2, 1);
    if (air.isEmpty() || ch2.isEmpty())
        return {};
    // Segment 7 with 23.5 and 50.0, 1:02:03 and change 0x10 becomes "=PR 07 23.5 50.0 01:02:03
    // 10". The other fields were refused if negative, so a "-" found in this text can only come
    // from a set point.
    QString text = QStringLiteral("=PR ") + twoDigits(s.number) + QLatin1Char(' ') + air + QLatin1Char(' ') + ch2 +
                   QLatin1Char(' ') + twoDigits(s.hours) + QLatin1Char(':') + twoDigits(s.minutes) +
                   QLatin1Char(':') + twoDigits(s.seconds);
    // The panel expects the last field run on when a set point is negative.
    if (!text.contains(QLatin1Char('-')))
        text += QLatin1Char(' ');
    return text + mem::encodeHexByte(s.programChange) + CR;
}

std::optional<Segment> ParseSegment(const QString &reply)
{
    // Five fields between commas: number, air set point (its first character the sign's place),
    // channel-2 set point, duration, program change. Widths are the panel's habit, not the form.
    const QStringList f = reply.split(QLatin1Char(','));
    // The split keeps empty fields, so a missing value does not move the later ones into its
    // place; it still counts here and is judged by its own field's test.
    if (f.size() != 5)
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d{1,2})\\s*$"));
    // Any single non-digit may separate the parts. The anchors refuse a fourth part or trailing
    // text.
    static const QRegularExpression duration(QStringLiteral("^\\s*(\\d{1,2})\\D(\\d{1,2})\\D(\\d{1,2})\\s*$"));
    const auto num = number.match(f[0]);
    const auto time = duration.match(f[3]);
    const QString pc = f[4].trimmed();
    std::optional<double> air;
    const QString &a = f[1];
    // " 05.50" and "-05.50" both come this way: the first character is taken off and the rest read
    // as 5.5, then negated only for "-". A field starting with a digit or a point is read whole
    // below.
    if (!a.isEmpty() && !a[0].isDigit() && a[0] != QLatin1Char('.')) {
        // The sign's place: "-" or a character that is not part of the number.
        const QString rest = a.mid(1);
        // A second sign is refused, since "--5" would otherwise be negated twice and read as plus
        // 5. `air` then stays empty and the whole record is rejected below.
        if (!rest.trimmed().startsWith(QLatin1Char('-')) && !rest.trimmed().startsWith(QLatin1Char('+')))
            if (const auto v = NumericValue(rest))
                air = a[0] == QLatin1Char('-') ? -*v : *v;
    } else {
        air = NumericValue(a);
    }
    const auto ch2 = NumericValue(f[2]);
    // All fields are judged together before any is stored, so no partly filled segment gets out.
    // Two hex digits reach at most FF, so the later cast to quint8 loses nothing: "1F" gives 31.
    if (!num.hasMatch() || !air || !ch2 || !time.hasMatch() || !mem::isHexDigits(pc, 2))
        return std::nullopt;
    Segment s;
    s.number = num.captured(1).toInt();
    s.airSetPoint = *air;
    s.ch2SetPoint = *ch2;
    s.hours = time.captured(1).toInt();
    s.minutes = time.captured(2).toInt();
    s.seconds = time.captured(3).toInt();
    s.programChange = static_cast<quint8>(pc.toUInt(nullptr, 16));
    return s;
}

QString QueryProgramLoop() { return Query(QStringLiteral("LU")); }

// Written with "LUP" although the query uses "LU". One number outside 0 to 99 refuses the whole
// command.
QString WriteProgramLoop(const ProgramLoop &l)
{
    for (int v : {l.start, l.from, l.to})
        if (v < 0 || v > 99)
            return {};
    return QStringLiteral("=LUP ") + twoDigits(l.start) + QLatin1Char(' ') + twoDigits(l.from) + QLatin1Char(' ') +
           twoDigits(l.to) + CR;
}

// Reads fixed columns 0, 3 and 6: "05 01 10" gives 5, 1 and 10. The characters between and after
// them are not looked at.
std::optional<ProgramLoop> ParseProgramLoop(const QString &reply)
{
    const auto s = digitsAt(reply, 0, 2);
    const auto f = digitsAt(reply, 3, 2);
    const auto t = digitsAt(reply, 6, 2);
    if (!s || !f || !t)
        return std::nullopt;
    return ProgramLoop{*s, *f, *t};
}

QString QueryProgramStatus() { return Query(QStringLiteral("SY")); }

// Only the leading state word is required; segment and time keep their defaults when absent. "RUN
// 05,01:02:03" gives running, segment 5 and time "01:02:03".
std::optional<ProgramStatus> ParseProgramStatus(const QString &reply)
{
    ProgramStatus st;
    if (reply.startsWith(QLatin1String("RUN")))
        st.running = true;
    else if (reply.startsWith(QLatin1String("HALT")))
        st.running = false;
    else
        return std::nullopt;
    const qsizetype blank = reply.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        st.segment = digitsAt(reply, static_cast<int>(blank) + 1, 2).value_or(-1);
    // The search starts at the blank, so a comma ahead of the segment is not taken for the one
    // before the time.
    const qsizetype comma = reply.indexOf(QLatin1Char(','), blank < 0 ? 0 : blank);
    // The comma and eight characters after it must all be there; a shorter rest leaves the time
    // empty. The characters themselves are not checked.
    if (comma >= 0 && comma + 9 <= reply.size())
        st.time = reply.mid(comma + 1, 8);
    return st;
}

QString ProgramGo() { return Action(QStringLiteral("GO")); }
QString ProgramStop() { return Action(QStringLiteral("ST")); }
QString ProgramInit() { return Action(QStringLiteral("IN")); }
QString NextSegment() { return Action(QStringLiteral("NS")); }
QString PreviousSegment() { return Action(QStringLiteral("PS")); }
QString ClearSegmentMode() { return Action(QStringLiteral("CS")); }
QString AlarmsOff() { return Action(QStringLiteral("AT")); }

// ---- Memory and resets ------------------------------------------------------------------------

QString QueryPanelWord(const QString &addr)
{
    // The length test matters because the padding below lengthens a short address, "E" to "000E",
    // but does not shorten a long one.
    if (!mem::isHexDigits(addr) || addr.size() > 4)
        return {};
    return QStringLiteral("?MM ") + addr.toUpper().rightJustified(4, QLatin1Char('0')) + CR;
}

QString WritePanelWord(const QString &addr, const QString &hex)
{
    if (!mem::isHexDigits(addr) || addr.size() > 4 ||
        !(mem::isHexDigits(hex, 2) || mem::isHexDigits(hex, 4) || mem::isHexDigits(hex, 8)))
        return {};
    return QStringLiteral("=MM ") + addr.toUpper().rightJustified(4, QLatin1Char('0')) + QLatin1Char(' ') +
           hex.toUpper() + CR;
}

QString QueryBoardWord(int addr)
{
    if (addr < 0 || addr > 0xFFFF)
        return {};
    // Unlike a panel address, a board address is not padded: 0x2C is sent as "2C".
    return QStringLiteral("?AM ") + QString::number(addr, 16).toUpper() + CR;
}

QString WriteBoardWord(int addr, const QString &hex)
{
    if (addr < 0 || addr > 0xFFFF || !mem::isHexDigits(hex, 4))
        return {};
    return QStringLiteral("=AM ") + QString::number(addr, 16).toUpper() + QLatin1Char(' ') + hex.toUpper() + CR;
}

namespace {
// Checks nothing itself; both callers test the address first. They also leave letter case alone,
// where the panel word builders change it to capitals.
QString memoryCommand(QChar sign, Memory m, const QString &addr)
{
    return sign + QLatin1String(m == Memory::Panel ? "MM " : "AM ") + addr;
}
} // namespace

QString QueryMemory(Memory m, const QString &addr)
{
    if (!mem::isHexDigits(addr, 4))
        return {};
    return memoryCommand(QLatin1Char('?'), m, addr) + CR;
}

QString WriteMemory(Memory m, const QString &addr, const QString &hex)
{
    if (!mem::isHexDigits(addr, 4) || !mem::isHexDigits(hex))
        return {};
    return memoryCommand(QLatin1Char('='), m, addr) + QLatin1Char(' ') + hex + CR;
}

QString BoardMemoryReinit() { return WriteBoardWord(mem::SpecFxn, QStringLiteral("0080")); }
// The same mnemonic with an address and a value is a memory write, so the missing arguments alone
// make this a reset. That is why WriteBoardWord returns nothing on a bad address and does not
// leave it out.
QString BoardReset() { return Action(QStringLiteral("AM")); }
QString PanelMemoryErase() { return Action(QStringLiteral("IE")); }
QString PanelReset() { return Action(QStringLiteral("SR")); }

// Query would refuse an item such as "PR 00", whose blank and digits are no letter mnemonic, so
// the text is joined directly.
QString QueryItem(const QString &item) { return QLatin1Char('?') + item + CR; }
QString WriteItem(const QString &item, const QString &value) { return QLatin1Char('=') + item + QLatin1Char(' ') + value + CR; }

// ---- Computed commands --------------------------------------------------------------------------

bool IsComputedCommand(const QString &cmd)
{
    // Only the first three characters count, so arguments and the CR do not matter. The "?" is
    // part of the match, which keeps the mode switch "=SD" out.
    const QString head = cmd.left(3);
    return head == QLatin1String("?DP") || head == QLatin1String("?SD") || head == QLatin1String("?SG");
}

QString StdDevQuery(int slot, double spanHours)
{
    const QString span = FormatDecimal(spanHours, 2, 2);
    // A one-digit slot and a five-character span keep the columns fixed: in "?SD 0 00.33" the slot
    // is at 4 and the span starts at 6. A span that formats longer, such as 100 hours, or not at
    // all is refused.
    if (slot < 0 || slot > 9 || span.size() != 5)
        return {};
    return QStringLiteral("?SD %1 ").arg(slot) + span + CR;
}

QString SigmaQuery(int slot, double spanHours, double tolerance)
{
    const QString span = FormatDecimal(spanHours, 2, 2);
    const QString tol = FormatDecimal(tolerance, 2, 2);
    // The tolerance follows the same five-character rule and so starts at column 12, as in "?SG 0
    // 00.33 00.10".
    if (slot < 0 || slot > 9 || span.size() != 5 || tol.size() != 5)
        return {};
    return QStringLiteral("?SG %1 ").arg(slot) + span + QLatin1Char(' ') + tol + CR;
}

// ---- Fixed sequences --------------------------------------------------------------------------

QStringList LinkCheckQueries()
{
    QStringList out;
    // Each entry goes through Query, so the list holds complete commands with their CR, in this
    // order, and none of them is a write.
    for (const char *m : {"RP", "WP", "WO", "WS", "AO", "AS", "RS"})
        out << Query(QString::fromLatin1(m));
    return out;
}

} // namespace kv::cmd
