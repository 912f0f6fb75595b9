/*
 * Turns one line of control text into calls on the simulated Chamber, or on the transports that
 * carry its traffic, and hands back a reply starting with "OK" or "ERR". execute() splits the line
 * into a command word, the raw remainder and a list of arguments, then walks a chain of branches
 * in which the first match returns. Arguments are checked there before a setter runs, and a setter
 * that can refuse has its result turned into an error reply. The Chamber holds the simulated
 * state, so an effect shows up in the unit's later answers. The transports and the clock are
 * optional, and the branches that need them cope with their absence.
 */
#include "chamber-sim/controlinterpreter.h"

#include "chamber-sim/chamber.h"

#include <QRegularExpression>

namespace kv::sim {

namespace {

// Matches lower case only. execute() folds the case of the command word but not of its arguments,
// so "board ON" ends in the usage reply. On failure *out keeps its old value.
bool parseOnOff(const QString &t, bool *out)
{
    if (t == QLatin1String("on")) {
        *out = true;
        return true;
    }
    if (t == QLatin1String("off")) {
        *out = false;
        return true;
    }
    return false;
}

// Accepts 1 to maxDigits bare hex digits. The pattern is needed because toUInt() in base 16 would
// also take a "0x" prefix. The length limit keeps the result in range: with maxDigits 4 the
// largest value is FFFF, so callers can cast to quint16 without losing bits. *out is written only
// on success.
bool parseHex(const QString &t, int maxDigits, quint32 *out)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (t.isEmpty() || t.size() > maxDigits || !re.match(t).hasMatch())
        return false;
    *out = t.toUInt(nullptr, 16);
    return true;
}

QByteArray err(const QString &why)
{
    return "ERR " + why.toLatin1();
}


} // namespace

// The unit is held by reference and must outlive the interpreter. transports may be null and nowMs
// may be empty.
ControlInterpreter::ControlInterpreter(Chamber &unit, TransportControl *transports, std::function<qint64()> nowMs)
    : m_unit(unit), m_transports(transports), m_nowMs(std::move(nowMs))
{
}

QString ControlInterpreter::help()
{
    return QStringLiteral(
        "ping | clock | value MN [V] | mm ADDR [HEX] | text ADDR TEXT | am ADDR [HEX] | modbus REG [HEX] | "
        "serial SN | panelversion V | boardversion V | probeserial V | board on|off | mode RC|TT|DY|SD|TO | "
        "program PG|SS | run on|off | answer on|off | hold [on|off] | latency [MIN [MAX]] | writereply ack|value | "
        "refusestop on|off | fault SPEC | fault clear [ID] | count PATTERN | transcript clear | reset | "
        "pacing [on|off] | bytes pty|tcp | tcp drop | tcp listen on|off | tcp nagle on|off | pty reopen | pty unplug | pty plug");
}

// For "mm B600 41", cmd is "mm", rest is "B600 41" and args is {"B600", "41"}. Branches whose
// value may contain spaces work on rest, the others on args.
QByteArray ControlInterpreter::execute(const QByteArray &raw)
{
    // Latin-1 maps each byte to one character, so the toLatin1() calls further down give back
    // exactly the bytes that came in.
    QString line = QString::fromLatin1(raw);
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    // Blanks at the end of the line go too, so a text or pattern cannot end in a space.
    line = line.trimmed();
    const qsizetype sp = line.indexOf(QLatin1Char(' '));
    const QString cmd = (sp < 0 ? line : line.left(sp)).toLower();
    const QString rest = sp < 0 ? QString() : line.mid(sp + 1).trimmed();
    const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Without a clock the time is 0, which is then what "clock" answers and what fault parsing
    // gets.
    const qint64 now = m_nowMs ? m_nowMs() : 0;
    QString why;

    if (cmd.isEmpty())
        return err(QStringLiteral("empty command"));
    if (cmd == QLatin1String("ping"))
        return "OK";
    if (cmd == QLatin1String("help"))
        return "OK " + help().toLatin1();
    // The unit's clock as its transcript stamps it, so a test can tell when something happened there.
    if (cmd == QLatin1String("clock"))
        return "OK " + QByteArray::number(now);

    if (cmd == QLatin1String("value")) {
        if (args.isEmpty() || args.size() > 2 || !m_unit.hasValue(args[0]))
            return err(QStringLiteral("usage: value MN [V], MN one of the process mnemonics"));
        if (args.size() == 1)
            return "OK " + QByteArray::number(m_unit.value(args[0]), 'f', 2);
        bool ok = false;
        const double v = args[1].toDouble(&ok);
        if (!ok || !m_unit.setValue(args[0], v))
            return err(QStringLiteral("\"%1\" is no number").arg(args[1]));
        return "OK";
    }
    if (cmd == QLatin1String("mm")) {
        quint32 addr = 0;
        if (args.isEmpty() || args.size() > 2 || !parseHex(args[0], 4, &addr))
            return err(QStringLiteral("usage: mm ADDR [HEX]"));
        if (args.size() == 1)
            return "OK " + m_unit.readPanel(static_cast<quint16>(addr));
        // The value stays a digit string because its width matters: "41" sets one byte, while
        // "0041" sets two bytes or one word.
        if (!m_unit.writePanel(static_cast<quint16>(addr), args[1].toLatin1().toUpper()))
            return err(QStringLiteral("value must be 2, 4 or 8 hex digits"));
        return "OK";
    }
    if (cmd == QLatin1String("text")) {
        quint32 addr = 0;
        const qsizetype gap = rest.indexOf(QLatin1Char(' '));
        if (gap < 0 || !parseHex(rest.left(gap), 4, &addr))
            return err(QStringLiteral("usage: text ADDR TEXT"));
        // Everything after the first space counts, inner spaces included: "text B62E 1 02" writes
        // four bytes to B62E..B631. A second space after the address would become the first
        // character written.
        const QByteArray text = rest.mid(gap + 1).toLatin1();
        // Stops at the top of the address space instead of wrapping to 0000: "text FFFE ABC"
        // stores A and B, drops C and still answers OK.
        for (qsizetype i = 0; i < text.size() && addr + i <= 0xFFFF; ++i)
            m_unit.setPanelByte(static_cast<quint16>(addr + i), static_cast<quint8>(text[i]));
        return "OK";
    }
    if (cmd == QLatin1String("am")) {
        quint32 addr = 0, v = 0;
        // The range is checked here for reads and writes alike, so setBoardWord() below cannot
        // refuse the address and its result needs no check.
        if (args.isEmpty() || args.size() > 2 || !parseHex(args[0], 4, &addr) || addr < 0x1000 || addr > 0x11FF)
            return err(QStringLiteral("usage: am ADDR [HEX], ADDR 1000..11FF"));
        if (args.size() == 1)
            return "OK " + hex4(m_unit.boardWord(static_cast<quint16>(addr)));
        // Parsed as a number, unlike the value of "mm": "5" and "0005" store the same word.
        if (!parseHex(args[1], 4, &v))
            return err(QStringLiteral("value must be 1 to 4 hex digits"));
        m_unit.setBoardWord(static_cast<quint16>(addr), static_cast<quint16>(v));
        return "OK";
    }
    if (cmd == QLatin1String("modbus")) {
        quint32 reg = 0, v = 0;
        // The register number is hex as well, so "modbus 10" means register 16. A register that
        // was never set reads as 0000.
        if (args.isEmpty() || args.size() > 2 || !parseHex(args[0], 4, &reg))
            return err(QStringLiteral("usage: modbus REG [HEX]"));
        if (args.size() == 1)
            return "OK " + hex4(m_unit.modbusRegister(static_cast<quint16>(reg)));
        if (!parseHex(args[1], 4, &v))
            return err(QStringLiteral("value must be 1 to 4 hex digits"));
        m_unit.setModbusRegister(static_cast<quint16>(reg), static_cast<quint16>(v));
        return "OK";
    }
    struct Identity {
        const char *name;
        int length;
        void (Chamber::*set)(const QByteArray &);
    };
    static const Identity identities[] = {{"serial", 7, &Chamber::setSerialNumber},
                                          {"panelversion", 4, &Chamber::setPanelVersion},
                                          {"boardversion", 4, &Chamber::setBoardVersion},
                                          {"probeserial", 10, &Chamber::setProbeSerial}};
    for (const Identity &id : identities) {
        if (cmd == QLatin1String(id.name)) {
            // The setters fill fields of fixed width, so the length must match exactly. It is
            // measured on rest, which lets an inner space count as a character.
            if (rest.size() != id.length)
                return err(QStringLiteral("%1 takes %2 characters").arg(cmd).arg(id.length));
            (m_unit.*id.set)(rest.toLatin1());
            return "OK";
        }
    }
    bool flag = false;
    // The bare forms of "pacing" and "hold" are queries and must come before the on/off group,
    // which refuses an empty argument list. With no transports, why stays empty and the fallback
    // text is used.
    if (cmd == QLatin1String("pacing") && args.isEmpty()) {
        if (!m_transports || !m_transports->ptyPacing(&flag, &why))
            return err(why.isEmpty() ? QStringLiteral("no pseudo-terminal") : why);
        return flag ? "OK on" : "OK off";
    }
    // Answers the number of replies held, not on or off. Both "hold on" and "hold off" zero that
    // count, so read it before releasing.
    if (cmd == QLatin1String("hold") && args.isEmpty())
        return "OK " + QByteArray::number(m_unit.heldReplies());
    if (cmd == QLatin1String("board") || cmd == QLatin1String("run") || cmd == QLatin1String("answer")
        || cmd == QLatin1String("hold") || cmd == QLatin1String("refusestop") || cmd == QLatin1String("pacing")) {
        if (args.size() != 1 || !parseOnOff(args[0], &flag))
            return err(QStringLiteral("usage: %1 on|off").arg(cmd));
        // The last branch makes its call inside the condition and is reached by "pacing" alone. A
        // name added to the list above needs its own branch before it, or it would switch the
        // pacing.
        if (cmd == QLatin1String("board"))
            m_unit.setBoardPresent(flag);
        else if (cmd == QLatin1String("run"))
            m_unit.setRunning(flag);
        else if (cmd == QLatin1String("answer"))
            m_unit.setAnswering(flag);
        else if (cmd == QLatin1String("hold"))
            m_unit.setHolding(flag);
        else if (cmd == QLatin1String("refusestop"))
            m_unit.setRefuseStop(flag);
        else if (!m_transports || !m_transports->setPtyPacing(flag, &why))
            return err(why.isEmpty() ? QStringLiteral("no pseudo-terminal") : why);
        return "OK";
    }
    if (cmd == QLatin1String("mode")) {
        if (args.size() != 1 || !m_unit.setControlMode(args[0].toUpper()))
            return err(QStringLiteral("usage: mode RC|TT|DY|SD|TO"));
        return "OK";
    }
    if (cmd == QLatin1String("program")) {
        if (args.size() != 1 || !m_unit.setProgramMode(args[0].toUpper()))
            return err(QStringLiteral("usage: program PG|SS"));
        return "OK";
    }
    if (cmd == QLatin1String("latency") && args.isEmpty())
        return QStringLiteral("OK %1 %2").arg(m_unit.latencyMinMs()).arg(m_unit.latencyMaxMs()).toLatin1();
    if (cmd == QLatin1String("latency")) {
        // ok2 starts true because MAX is optional: "latency 50" sets 50 to 50, "latency 20 80"
        // sets a range, and "latency 80 20" is refused.
        bool ok1 = false, ok2 = true;
        const int lo = args.value(0).toInt(&ok1);
        const int hi = args.size() > 1 ? args[1].toInt(&ok2) : lo;
        if (args.isEmpty() || args.size() > 2 || !ok1 || !ok2 || lo < 0 || hi < lo)
            return err(QStringLiteral("usage: latency MIN [MAX] (ms)"));
        m_unit.setLatency(lo, hi);
        return "OK";
    }
    if (cmd == QLatin1String("writereply")) {
        if (args.size() != 1 || (args[0] != QLatin1String("ack") && args[0] != QLatin1String("value")))
            return err(QStringLiteral("usage: writereply ack|value"));
        m_unit.setWriteReplyWithValue(args[0] == QLatin1String("value"));
        return "OK";
    }
    if (cmd == QLatin1String("fault")) {
        if (args.value(0) == QLatin1String("clear")) {
            if (args.size() == 1) {
                m_unit.clearFaults();
                return "OK";
            }
            bool ok = false;
            const int id = args[1].toInt(&ok);
            if (!ok || !m_unit.removeFault(id))
                return err(QStringLiteral("no fault %1").arg(args[1]));
            return "OK";
        }
        // The specification goes to the parser whole, spaces included. The number in the reply is
        // the id that "fault clear ID" expects.
        const auto parsed = Fault::parse(rest, now);
        if (!parsed.ok)
            return err(parsed.error);
        return "OK " + QByteArray::number(m_unit.addFault(parsed.fault));
    }
    if (cmd == QLatin1String("count")) {
        if (rest.isEmpty())
            return err(QStringLiteral("usage: count PATTERN"));
        return "OK " + QByteArray::number(m_unit.countReceived(rest.toLatin1()));
    }
    if (cmd == QLatin1String("transcript")) {
        if (rest != QLatin1String("clear"))
            return err(QStringLiteral("usage: transcript clear"));
        m_unit.clearTranscript();
        return "OK";
    }
    if (cmd == QLatin1String("reset")) {
        // Bare "reset" restores panel memory only, "reset unit" the whole unit. Anything else is
        // refused, so a mistyped word does not wipe the memory.
        if (!args.isEmpty() && args != QStringList{QStringLiteral("unit")})
            return err(QStringLiteral("usage: reset [unit]"));
        if (args.isEmpty())
            m_unit.resetPanelMemory();
        else
            m_unit.resetUnit();
        return "OK";
    }
    if (cmd == QLatin1String("bytes")) {
        if (args.size() != 1 || (args[0] != QLatin1String("pty") && args[0] != QLatin1String("tcp")))
            return err(QStringLiteral("usage: bytes pty|tcp"));
        if (!m_transports)
            return err(QStringLiteral("no transports here"));
        qint64 received = 0, sent = 0;
        if (!m_transports->lineBytes(args[0], &received, &sent, &why))
            return err(why);
        // Received comes first, then sent.
        return "OK " + QByteArray::number(received) + ' ' + QByteArray::number(sent);
    }
    if (cmd == QLatin1String("tcp") || cmd == QLatin1String("pty")) {
        // One null check here covers every transport call below.
        if (!m_transports)
            return err(QStringLiteral("no transports here"));
        bool ok = false;
        // parseOnOff() is part of the conditions, so "tcp listen maybe" matches no branch and
        // falls through to the usage reply. Each call reports failure through ok and leaves its
        // reason in why.
        if (cmd == QLatin1String("tcp") && rest == QLatin1String("drop"))
            ok = m_transports->dropTcpClient(&why);
        else if (cmd == QLatin1String("tcp") && args.size() == 2 && args[0] == QLatin1String("listen")
                 && parseOnOff(args[1], &flag))
            ok = m_transports->setTcpListening(flag, &why);
        else if (cmd == QLatin1String("tcp") && args.size() == 2 && args[0] == QLatin1String("nagle")
                 && parseOnOff(args[1], &flag))
            ok = m_transports->setTcpNagle(flag, &why);
        else if (cmd == QLatin1String("pty") && (rest == QLatin1String("reopen") || rest == QLatin1String("plug")))
            ok = m_transports->reopenPty(&why);
        else if (cmd == QLatin1String("pty") && rest == QLatin1String("unplug"))
            ok = m_transports->unplugPty(&why);
        else
            return err(QStringLiteral("usage: tcp drop | tcp listen on|off | tcp nagle on|off | pty reopen | pty unplug | pty plug"));
        return ok ? QByteArray("OK") : err(why);
    }
    // The echoed word is cut to 40 characters so that a long stray line does not come back in
    // full.
    return err(QStringLiteral("unknown command \"%1\"").arg(cmd.left(40)));
}

} // namespace kv::sim
