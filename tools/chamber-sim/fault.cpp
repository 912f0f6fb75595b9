/*
 * Turns a one-line fault description into a Fault record, and later tells whether that fault fits
 * a given command and a given moment. parse reads from left to right: the kind, then key=value
 * options, then whatever is left as the pattern. One name table serves the lookup, the reverse
 * lookup and the list shown in the error text. The two tests, matches and activeAt, only read the
 * record, so neither counts a hit down nor applies rate.
 */
#include "chamber-sim/fault.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace kv::sim {

namespace {

// The size is written out, so a new kind needs both a row and a higher number. With the number
// raised but no row added, the last entry would be Silence with a null name.
constexpr std::array<std::pair<FaultKind, const char *>, 19> kNames{{
    {FaultKind::Silence, "silence"},
    {FaultKind::Delay, "delay"},
    {FaultKind::WrongEcho, "wrongecho"},
    {FaultKind::NoDC1, "nodc1"},
    {FaultKind::MidDC1, "middc1"},
    {FaultKind::Split, "split"},
    {FaultKind::WriteAckShape, "ackshape"},
    {FaultKind::Value, "value"},
    {FaultKind::NonNumeric, "nonnumeric"},
    {FaultKind::VerText, "ver"},
    {FaultKind::RequestText, "request"},
    {FaultKind::Stale, "stale"},
    {FaultKind::Repeat, "repeat"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::Garble, "garble"},
    {FaultKind::Spike, "spike"},
    {FaultKind::RefuseWrite, "refusewrite"},
    {FaultKind::Drop, "drop"},
    {FaultKind::BoardSilence, "boardsilence"},
}};

} // namespace

// With pattern "=*1" and text "=AM11", the star first takes "AM" and '1' matches the first 1. The
// pattern is then used up with text left, so the star is widened to "AM1" and the last 1 matches.
bool wildcardMatch(const QByteArray &pattern, const QByteArray &text)
{
    // Iterative '*' matching with backtracking to the last star.
    qsizetype p = 0, t = 0, star = -1, mark = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison; otherwise a '*' in the text would use
        // up the pattern's star as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star >= 0) {
            // The last star takes one character more and the rest of the pattern is tried again
            // from there. mark only grows, so the loop ends.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match nothing at all, so "?AM*" also fits "?AM". An empty pattern fits only
    // an empty text.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool Fault::matches(const QByteArray &command) const
{
    return wildcardMatch(pattern, command);
}

bool Fault::activeAt(qint64 nowMs) const
{
    // Zero means the hits are used up; the -1 for no limit passes this test.
    if (count == 0)
        return false;
    if (fromMs >= 0 && nowMs < fromMs)
        return false;
    // The end is exclusive: a window from 1000 to 3000 covers 1000 to 2999.
    if (untilMs >= 0 && nowMs >= untilMs)
        return false;
    return true;
}

QString Fault::kindName(FaultKind k)
{
    for (const auto &[kind, name] : kNames)
        if (kind == k)
            return QString::fromLatin1(name);
    return {};
}

QStringList Fault::kindNames()
{
    QStringList out;
    for (const auto &entry : kNames)
        out << QString::fromLatin1(entry.second);
    return out;
}

// At nowMs 5000, "delay count=2 after=1000 for=2000 ?AM*" gives 2 hits, the default 600 ms, a
// window from 6000 to 8000 and the pattern "?AM*".
FaultParse Fault::parse(const QString &spec, qint64 nowMs)
{
    FaultParse r;
    const QString line = spec.trimmed();
    qsizetype pos = line.indexOf(QLatin1Char(' '));
    const QString kindText = (pos < 0 ? line : line.left(pos)).toLower();
    bool found = false;
    for (const auto &[kind, name] : kNames) {
        if (kindText == QLatin1String(name)) {
            r.fault.kind = kind;
            found = true;
        }
    }
    if (!found) {
        r.error = QStringLiteral("unknown fault \"%1\" (one of: %2)").arg(kindText, kindNames().join(QLatin1Char(' ')));
        return r;
    }
    // Defaults that depend on the kind are set before the options are read, so that ms= or gap=
    // can replace them.
    if (r.fault.kind == FaultKind::Delay)
        r.fault.ms = 600;
    if (r.fault.kind == FaultKind::Split || r.fault.kind == FaultKind::MidDC1)
        r.fault.ms = 30;

    // Keys are lower case only, so a pattern such as "=AM*" or "?AM" is not taken for an option. A
    // value ends at the first white space, so text= cannot carry a space.
    static const QRegularExpression option(QStringLiteral("^([a-z]+)=(\\S*)"));
    qint64 after = -1, span = -1;
    while (pos >= 0) {
        while (pos < line.size() && line[pos] == QLatin1Char(' '))
            ++pos;
        if (pos >= line.size())
            break;
        const auto m = option.match(line.mid(pos));
        // Options have to come before the pattern: after the first word that is no option, even
        // "count=1" is pattern text.
        if (!m.hasMatch())
            break; // the rest is the pattern
        const QString key = m.captured(1);
        const QString val = m.captured(2);
        bool ok = true;
        if (key == QLatin1String("count"))
            r.fault.count = val.toInt(&ok);
        else if (key == QLatin1String("after"))
            after = val.toLongLong(&ok);
        else if (key == QLatin1String("for"))
            span = val.toLongLong(&ok);
        else if (key == QLatin1String("ms") || key == QLatin1String("gap"))
            r.fault.ms = val.toInt(&ok);
        else if (key == QLatin1String("pieces"))
            r.fault.pieces = val.toInt(&ok);
        else if (key == QLatin1String("offset"))
            r.fault.offset = val.toDouble(&ok);
        else if (key == QLatin1String("text"))
            r.fault.text = val.toLatin1();
        else if (key == QLatin1String("rate")) {
            r.fault.rate = val.toInt(&ok);
            ok = ok && r.fault.rate <= 100;
        }
        else {
            r.error = QStringLiteral("unknown option \"%1\"").arg(key);
            return r;
        }
        // offset may be negative, text is no number, and count has its own lower limit because -1
        // means no limit.
        const bool nonNegative = key != QLatin1String("offset") && key != QLatin1String("text")
                                 && key != QLatin1String("count");
        if (!ok || (nonNegative && val.toLongLong() < 0) || (key == QLatin1String("count") && r.fault.count < -1)) {
            r.error = QStringLiteral("bad value for %1: \"%2\"").arg(key, val);
            return r;
        }
        pos += m.capturedLength(0);
    }
    if (r.fault.pieces < 2 && r.fault.kind == FaultKind::Split) {
        r.error = QStringLiteral("pieces must be 2 or more");
        return r;
    }
    // DC1 ends a reply, so one inside the text would cut the reply short for the reader.
    if (r.fault.text.contains('\x11')) {
        r.error = QStringLiteral("text must not carry DC1");
        return r;
    }
    if (pos >= 0 && pos < line.size())
        r.fault.pattern = line.mid(pos).toLatin1();
    else if (r.fault.kind == FaultKind::BoardSilence)
        r.fault.pattern = "*";
    // "for" without "after" starts the window now, and for=0 gives an empty window that is never
    // active. With neither, both ends stay open.
    const qint64 start = nowMs + (after > 0 ? after : 0);
    if (after > 0 || span >= 0)
        r.fault.fromMs = start;
    if (span >= 0)
        r.fault.untilMs = start + span;
    r.ok = true;
    return r;
}

} // namespace kv::sim
