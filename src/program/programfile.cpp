/*
 * Turns the program into the text of a profile file, and such a text back into checked contents.
 * BuildProfileFile writes the range line, the segment lines and, where a segment holds, an empty
 * line followed by the hold block; ParseProfileFile relies on that empty line to find the end of
 * the segments. The parser gathers everything in a local result and gives it out only at the end,
 * so the caller gets complete contents or none.
 */
#include "program/programfile.h"

#include "link/conversions.h"

namespace kv {

QByteArray BuildProfileFile(const ProgramModel &m, const QStringList &segmentValues)
{
    const QByteArray eol("\r\n");
    // From 3, To 0 and Start 1 give "030001".
    QByteArray out = (TwoDigits(m.From) + TwoDigits(m.To) + TwoDigits(m.Start)).toLatin1() + eol;
    for (const QString &v : segmentValues)
        out += v.toLatin1() + eol;
    bool anyHold = false;
    for (int i = 0; i < m.SegmentCount && i < MaxProgramSegments; ++i)
        anyHold = anyHold || m.HoldForControl[size_t(i)];
    if (anyHold) {
        out += eol + HoldBlockTitle.toLatin1() + eol;
        for (int i = 0; i < m.SegmentCount && i < MaxProgramSegments; ++i) {
            if (!m.HoldForControl[size_t(i)])
                continue;
            out += (TwoDigits(i) + (m.HoldChannel[size_t(i)] ? QStringLiteral(" ch2 ") : QStringLiteral(" air ")) +
                    FormatDecimal(m.HoldTolerance[size_t(i)], 2, 2))
                       .toLatin1() +
                   eol;
        }
    }
    return out;
}

namespace {

// Takes ASCII digits only, in the exact width: toInt alone would also accept "+5" or " 5". A field
// cut short by the end of the line fails here too.
std::optional<int> fileDigits(const QString &text, int width)
{
    if (text.size() != width)
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

// What "=PR" carries in its "00.0" fields.
bool inSetPointRange(double v) { return v >= -99.9 && v <= 999.9; }

std::optional<ProfileFileSegment> segmentLine(const QString &line)
{
    // In "02 25.0,60.0,01:30:00,1A" the segment is 2, air 25.0 and ch2 60.0. The time is read at
    // fixed places after the second comma, here 1 h 30 min 0 s, and the program change from the
    // line's last two characters.
    ProfileFileSegment s;
    const auto k = fileDigits(line.left(2), 2);
    if (!k || *k >= MaxProgramSegments || line.size() < 3)
        return std::nullopt;
    s.segment = *k;
    const QString rest = line.mid(3);
    const qsizetype c1 = rest.indexOf(QLatin1Char(','));
    if (c1 < 0)
        return std::nullopt;
    const auto a = NumericValue(rest.left(c1));
    const QString rest2 = rest.mid(c1 + 1);
    // A comma right at the start is not the separator.
    const qsizetype c2 = rest2.indexOf(QLatin1Char(','), 1);
    if (!a || c2 < 0)
        return std::nullopt;
    const auto c = NumericValue(rest2.left(c2));
    const QString rest3 = rest2.mid(c2 + 1);
    const auto h = fileDigits(rest3.mid(0, 2), 2), m = fileDigits(rest3.mid(3, 2), 2),
               sec = fileDigits(rest3.mid(6, 2), 2);
    const auto pc = ReadProgramChange(line.right(2));
    if (!c || !h || !m || !sec || !pc)
        return std::nullopt;
    // Values the segment editor would never let through are not sent to a panel either.
    if (*m > 59 || *sec > 59 || !inSetPointRange(*a) || !inSetPointRange(*c))
        return std::nullopt;
    s.air = *a;
    s.ch2 = *c;
    s.hours = *h;
    s.minutes = *m;
    s.seconds = *sec;
    s.programChange = *pc;
    return s;
}

} // namespace

std::optional<ProfileFileContents> ParseProfileFile(const QByteArray &data, int segmentCount, QString *why)
{
    auto fail = [why](int lineNo, const QString &what) -> std::optional<ProfileFileContents> {
        if (why)
            *why = QStringLiteral("line %1: %2").arg(lineNo).arg(what);
        return std::nullopt;
    };
    if (data.size() > MaxProfileFileBytes)
        return fail(0, QStringLiteral("file too large"));
    QStringList lines = QString::fromLatin1(data).split(QLatin1Char('\n'));
    // Only a CR at the end is taken off, so files with bare LF line ends are read as well.
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The final line end leaves one empty string behind. An empty file has no lines left after
    // this and is refused below.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return fail(1, QStringLiteral("no range line"));

    ProfileFileContents out;
    const QString range = lines[0];
    const auto f = fileDigits(range.mid(0, 2), 2), t = fileDigits(range.mid(2, 2), 2), s = fileDigits(range.mid(4, 2), 2);
    if (!f || !t || !s || *f >= segmentCount || *t >= segmentCount || *s >= segmentCount)
        return fail(1, QStringLiteral("range is no loop of this panel"));
    out.from = *f;
    out.to = *t;
    out.start = *s;

    int idx = 1;
    bool segmentsEnded = false;
    // n is the next segment expected, but a line's own number decides where the walk goes on. With
    // 4 segments and lines for 0 and 2, passed becomes 0, 2, 3: segment 1 is jumped over, and 3 is
    // counted although it has no line. The loop ends even when the numbers go back, as each line
    // is used up once and n then rises by one.
    for (int n = 0; n <= segmentCount - 1;) {
        int k = n;
        // An empty line opens the hold block, also when the file holds fewer segments than the panel.
        if (!segmentsEnded && idx < lines.size() && !lines[idx].isEmpty()) {
            const auto seg = segmentLine(lines[idx]);
            if (!seg)
                return fail(idx + 1, QStringLiteral("segment line cannot be read"));
            out.segments.push_back(*seg);
            k = seg->segment;
            ++idx;
        } else {
            segmentsEnded = true;
        }
        out.passed.push_back(k);
        n = k + 1;
    }

    // Starts at the line where the walk stopped. Lines with neither word, such as the empty line
    // and the block's title, are skipped.
    for (; idx < lines.size(); ++idx) {
        const QString &line = lines[idx];
        const bool air = line.contains(QLatin1String("air"));
        if (!air && !line.contains(QLatin1String("ch2")))
            continue;
        const auto k = fileDigits(line.left(2), 2);
        const auto tol = NumericValue(line.right(6));
        if (!k || *k >= MaxProgramSegments || !tol)
            return fail(idx + 1, QStringLiteral("hold line cannot be read"));
        // A readable hold for a segment this panel lacks is dropped without failing the file.
        if (*k >= segmentCount)
            continue;
        out.holds.push_back(ProfileFileHold{*k, !air, float(*tol)});
    }
    return out;
}

} // namespace kv
