/*
 * Reads a scenario text of [section] headers and key = value lines into the fields of Scenario.
 * load fetches the file and hands it to parse, which goes through it line by line, remembers the
 * current section, and checks and stores each value on the spot. Rules that tie several [program]
 * lines together are checked after the last line, so those lines may come in any order. The first
 * error ends the parse, and values stored before it stay in the object.
 */
#include "chamber-sim/scenario.h"

#include "chamber-sim/fault.h"

#include <QFile>
#include <QRegularExpression>

namespace kv::sim {

namespace {

// Upper and lower case are alike. On any other word *out keeps its old value and the caller
// reports the error.
bool parseFlag(const QString &v, bool *out)
{
    const QString t = v.toLower();
    if (t == QLatin1String("1") || t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("on")) {
        *out = true;
        return true;
    }
    if (t == QLatin1String("0") || t == QLatin1String("no") || t == QLatin1String("false") || t == QLatin1String("off")) {
        *out = false;
        return true;
    }
    return false;
}

bool parseHex16(const QString &t, quint16 *out)
{
    // Four digits at most always fit 16 bits, so the cast loses nothing. The pattern also refuses
    // a "0x" prefix, which toUInt would accept in base 16.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{1,4}$"));
    if (!re.match(t).hasMatch())
        return false;
    *out = static_cast<quint16>(t.toUInt(nullptr, 16));
    return true;
}

bool isQuoted(const QString &v)
{
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    return v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'));
}

} // namespace

bool Scenario::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read scenario %1: %2").arg(path, f.errorString());
        return false;
    }
    QString why;
    if (!parse(f.readAll(), &why)) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

bool Scenario::parse(const QByteArray &text, QString *error)
{
    static const QRegularExpression sectionRe(QStringLiteral("^\\[([A-Za-z_]+)\\]$"));
    // One to 64 bytes: a first pair of digits and up to 63 more. An odd number of digits does not
    // match.
    static const QRegularExpression hexValue(QStringLiteral("^[0-9A-Fa-f]{2}([0-9A-Fa-f]{2}){0,63}$"));
    static const QRegularExpression latencyRe(QStringLiteral("^(\\d+)(?:-(\\d+))?$"));
    // Fits "23.5 50 01:30:00 00": two decimal numbers, a time and one hex byte, with exactly one
    // space between them.
    static const QRegularExpression segmentRe(
        QStringLiteral("^(-?\\d+(?:\\.\\d*)?) (-?\\d+(?:\\.\\d*)?) (\\d\\d):(\\d\\d):(\\d\\d) ([0-9A-Fa-f]{2})$"));
    static const QRegularExpression loopRe(QStringLiteral("^(\\d{1,2}) (\\d{1,2}) (\\d{1,2})$"));

    QString section;
    int lineNo = 0;
    // Takes lineNo by reference, so the message names the line being read. It returns false so
    // that a check can end the parse with "return fail(...)".
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
        return false;
    };
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &raw : lines) {
        ++lineNo;
        // Latin-1 turns each byte into one character, so the length checks below count bytes and
        // toLatin1 gives the same bytes back. Trimming also removes the CR of files with CR LF
        // line ends.
        const QString line = QString::fromLatin1(raw).trimmed();
        // Comments take a whole line; a '#' after a value is part of the value.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (const auto m = sectionRe.match(line); m.hasMatch()) {
            // Section names ignore case, and a section may appear again later in the text.
            section = m.captured(1).toLower();
            static const QStringList known{QStringLiteral("unit"), QStringLiteral("values"), QStringLiteral("panel"),
                                           QStringLiteral("board"), QStringLiteral("modbus"), QStringLiteral("program"),
                                           QStringLiteral("faults")};
            if (!known.contains(section))
                return fail(QStringLiteral("unknown section [%1]").arg(section));
            continue;
        }
        // Only the first '=' splits, so a value can contain more of them: "f = refusewrite =AM*"
        // has the value "refusewrite =AM*". An empty key is refused, while an empty value is left
        // to the check of its key.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(QStringLiteral("expected key = value"));
        const QString key = line.left(eq).trimmed();
        const QString val = line.mid(eq + 1).trimmed();
        const QString lkey = key.toLower();
        // Branches with a message of their own return at once; the others clear ok and get the
        // general message at the end of the loop.
        bool ok = true;

        if (section == QLatin1String("unit")) {
            if (lkey == QLatin1String("serial")) {
                // Quotes are not removed in this section, so they would count towards the 7
                // characters.
                if (val.size() != 7)
                    return fail(QStringLiteral("serial must have 7 characters"));
                serial = val.toLatin1();
            } else if (lkey == QLatin1String("panel_version")) {
                if (val.size() != 4)
                    return fail(QStringLiteral("panel_version must have 4 characters"));
                panelVersion = val.toLatin1();
            } else if (lkey == QLatin1String("board")) {
                ok = parseFlag(val, &board);
            } else if (lkey == QLatin1String("board_version")) {
                if (val.size() != 4)
                    return fail(QStringLiteral("board_version must have 4 characters"));
                boardVersion = val.toLatin1();
            } else if (lkey == QLatin1String("probe_serial")) {
                if (val.size() != 10)
                    return fail(QStringLiteral("probe_serial must have 10 characters"));
                probeSerial = val.toLatin1();
            } else if (lkey == QLatin1String("control_mode")) {
                static const QStringList modes{QStringLiteral("RC"), QStringLiteral("TT"), QStringLiteral("DY"),
                                               QStringLiteral("SD"), QStringLiteral("TO")};
                if (!modes.contains(val.toUpper()))
                    return fail(QStringLiteral("control_mode must be RC, TT, DY, SD or TO"));
                // Stored in upper case, whatever the file used, so later comparisons need only one
                // spelling.
                controlMode = val.toUpper();
            } else if (lkey == QLatin1String("program_mode")) {
                if (val.toUpper() != QLatin1String("PG") && val.toUpper() != QLatin1String("SS"))
                    return fail(QStringLiteral("program_mode must be PG or SS"));
                programMode = val.toUpper();
            } else if (lkey == QLatin1String("running")) {
                ok = parseFlag(val, &running);
            } else if (lkey == QLatin1String("latency_ms")) {
                const auto m = latencyRe.match(val);
                if (!m.hasMatch())
                    return fail(QStringLiteral("latency_ms must be N or MIN-MAX"));
                latencyMinMs = m.captured(1).toInt();
                // "20" gives 20 for both limits, "20-80" a range. Equal limits are allowed.
                latencyMaxMs = m.captured(2).isEmpty() ? latencyMinMs : m.captured(2).toInt();
                if (latencyMaxMs < latencyMinMs)
                    return fail(QStringLiteral("latency_ms: MAX below MIN"));
                // Tells main that the file chose the latency, so its own 10 to 50 ms are not put
                // in place. --latency still wins over both.
                latencyGiven = true;
            } else if (lkey == QLatin1String("write_reply")) {
                // The words here and for "unknown" must be in lower case, unlike the flags.
                if (val == QLatin1String("ack"))
                    writeReplyValue = false;
                else if (val == QLatin1String("value"))
                    writeReplyValue = true;
                else
                    return fail(QStringLiteral("write_reply must be ack or value"));
            } else if (lkey == QLatin1String("refuse_stop")) {
                ok = parseFlag(val, &refuseStop);
            } else if (lkey == QLatin1String("unknown")) {
                if (val == QLatin1String("silence"))
                    unknownRequest = false;
                else if (val == QLatin1String("request"))
                    unknownRequest = true;
                else
                    return fail(QStringLiteral("unknown must be silence or request"));
            } else if (lkey == QLatin1String("strict_baud")) {
                ok = parseFlag(val, &strictBaud);
            } else if (lkey == QLatin1String("reset_ms")) {
                resetMs = val.toInt(&ok);
                // The "ok &&" keeps a failed conversion failed; toInt returns 0 in that case,
                // which would pass the range test by itself.
                ok = ok && resetMs >= 0;
            } else if (lkey == QLatin1String("board_reset_ms")) {
                boardResetMs = val.toInt(&ok);
                ok = ok && boardResetMs >= 0;
            } else if (lkey == QLatin1String("track_seconds")) {
                trackSeconds = val.toDouble(&ok);
                ok = ok && trackSeconds >= 0;
            } else if (lkey == QLatin1String("noise")) {
                noise = val.toDouble(&ok);
                ok = ok && noise >= 0;
            } else if (lkey == QLatin1String("seed")) {
                seed = val.toUInt(&ok);
            } else if (lkey == QLatin1String("modbus_slave")) {
                modbusSlave = val.toInt(&ok);
                // The slave address must fit in one byte.
                ok = ok && modbusSlave >= 0 && modbusSlave <= 255;
            } else {
                return fail(QStringLiteral("unknown key \"%1\" in [unit]").arg(key));
            }
        } else if (section == QLatin1String("values")) {
            static const QRegularExpression mn(QStringLiteral("^[A-Z]{2}$"));
            // The key is compared and stored in upper case, so "am" and "AM" name the same value.
            if (!mn.match(key.toUpper()).hasMatch())
                return fail(QStringLiteral("\"%1\" is no mnemonic").arg(key));
            const double v = val.toDouble(&ok);
            if (ok)
                values.insert(key.toUpper(), v);
        } else if (section == QLatin1String("panel")) {
            quint16 addr = 0;
            if (!parseHex16(key, &addr))
                return fail(QStringLiteral("\"%1\" is no hex address").arg(key));
            // The quotes decide the meaning: "4142" in quotes is a text of four characters, while
            // bare 4142 is two bytes in hex. The bare form is kept as upper-case digits, not
            // converted to bytes.
            if (isQuoted(val))
                panelText.append({addr, val.mid(1, val.size() - 2).toLatin1()});
            else if (hexValue.match(val).hasMatch())
                panel.append({addr, val.toLatin1().toUpper()});
            else
                return fail(QStringLiteral("panel value must be hex digits in pairs or a \"quoted text\""));
        } else if (section == QLatin1String("board") || section == QLatin1String("modbus")) {
            quint16 addr = 0, v = 0;
            // Both sides are hex without a prefix, so "1000 = 10" stores sixteen at address
            // 0x1000.
            if (!parseHex16(key, &addr) || !parseHex16(val, &v))
                return fail(QStringLiteral("expected hex address = hex word"));
            // The two sections share the syntax, but only board addresses are limited to a range.
            if (section == QLatin1String("board")) {
                if (addr < 0x1000 || addr > 0x11FF)
                    return fail(QStringLiteral("board addresses run from 1000 to 11FF"));
                boardWords.insert(addr, v);
            } else {
                modbus.insert(addr, v);
            }
        } else if (section == QLatin1String("program")) {
            if (lkey == QLatin1String("segments")) {
                segments = val.toInt(&ok);
                // Segments are numbered from 0, so a count of 61 matches the highest number, 60,
                // accepted below.
                ok = ok && segments >= 1 && segments <= 61;
            } else if (lkey == QLatin1String("loop")) {
                const auto m = loopRe.match(val);
                if (!m.hasMatch())
                    return fail(QStringLiteral("loop must be \"SS FF TT\""));
                // Compared with the segment count only after the last line, because "segments" may
                // come later in the file.
                loopStart = m.captured(1).toInt();
                loopFrom = m.captured(2).toInt();
                loopTo = m.captured(3).toInt();
            } else {
                // Any other key here has to be a segment number; a word that is no number gets the
                // unknown-key message.
                bool isNumber = false;
                const int seg = key.toInt(&isNumber);
                if (!isNumber || seg < 0 || seg > 60)
                    return fail(QStringLiteral("unknown key \"%1\" in [program]").arg(key));
                if (!segmentRe.match(val).hasMatch())
                    return fail(QStringLiteral("segment must be \"air ch2 HH:MM:SS bb\""));
                // The line is stored as text; the match above only checks its form.
                segmentLines.insert(seg, val.toLatin1());
            }
        } else if (section == QLatin1String("faults")) {
            // Parsed only to report mistakes together with their line number. The text is what is
            // kept, so the times in after= and for= are not tied to a clock yet. The key before
            // the '=' must be there but is not used.
            const auto parsed = Fault::parse(val);
            if (!parsed.ok)
                return fail(parsed.error);
            faults << val;
        } else {
            // Reached when a key comes before the first header, while section is still empty.
            return fail(QStringLiteral("key outside a section"));
        }
        if (!ok)
            return fail(QStringLiteral("bad value for %1: \"%2\"").arg(key, val));
    }
    // Leaves out the line number, which after the loop would point at the last line and not at the
    // cause.
    auto failWhole = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("[program]: %1").arg(why);
        return false;
    };
    // With segments = 3 the valid numbers are 0, 1 and 2, so a line for segment 3 is refused.
    for (auto it = segmentLines.cbegin(); it != segmentLines.cend(); ++it)
        if (it.key() >= segments)
            return failWhole(QStringLiteral("segment %1 beyond segments = %2").arg(it.key()).arg(segments));
    // Only the upper limit needs a test, since the loop pattern admits no minus sign.
    if (loopStart >= segments || loopFrom >= segments || loopTo >= segments)
        return failWhole(QStringLiteral("loop names a segment beyond segments = %1").arg(segments));
    return true;
}

} // namespace kv::sim
