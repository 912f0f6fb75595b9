#include "logging/notelines.h"

#include "logging/logformat.h"

#include <algorithm>
#include <optional>
#include <cmath>

namespace kv {

namespace {

// 1-based positions, as the estimate and the steps count them.
qsizetype findLineEnd(const QString &text, qsizetype from)
{
    const qsizetype at = text.indexOf(CRLF, std::max<qsizetype>(from, 1) - 1);
    return at < 0 ? 0 : at + 1;
}

QString twelveAt(const QString &text, qsizetype pos) { return pos >= 1 ? text.mid(pos - 1, 12) : QString(); }

// The line that starts behind the first line end at or after `from`; nullopt when there is none.
std::optional<QString> lineAfter(const QString &text, qsizetype from)
{
    const qsizetype q = findLineEnd(text, from);
    if (q == 0)
        return std::nullopt;
    return twelveAt(text, q + 2);
}

} // namespace

double NoteLineTime(const QString &part)
{
    qsizetype i = 0;
    const qsizetype n = std::min<qsizetype>(part.size(), 12);
    while (i < n && part[i] == QLatin1Char(' '))
        ++i;
    const qsizetype start = i;
    if (i < n && (part[i] == QLatin1Char('+') || part[i] == QLatin1Char('-')))
        ++i;
    bool digits = false, point = false;
    for (; i < n; ++i) {
        const QChar c = part[i];
        if (c.isDigit() && c.unicode() < 128)
            digits = true;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double v = part.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0;
}

QString InsertNoteLine(const QString &log, double noteTime, const QString &noteText, double logStart, double now)
{
    // Compared as written: the line carries six decimals of a day, as the data lines do.
    const double time = FormatNoteTime(noteTime).toDouble();
    const qsizetype len = log.size();
    double estimate = 1;
    if (now != logStart)
        estimate = static_cast<double>(len) * (time - logStart) / (now - logStart) - 80;
    qsizetype a = estimate < 1 || !std::isfinite(estimate) ? 1 : static_cast<qsizetype>(std::min<double>(estimate, len));
    std::optional<QString> found = lineAfter(log, a);

    // Back by 52 characters while the line found is later than the note; never before the start.
    // An estimate with no line behind it (a clock set back, a stale start) steps back as well.
    while ((!found || NoteLineTime(*found) > time) && a > 1) {
        a = std::max<qsizetype>(a - 52, 1);
        found = lineAfter(log, a);
    }
    QString part = found.value_or(QString());
    // Forward line by line to the first line later than the note.
    while (!(NoteLineTime(part) > time) && a < len) {
        const qsizetype q = findLineEnd(log, a + 1);
        if (q == 0) {
            a = len;
        } else {
            a = q + 2;
            const QString next = twelveAt(log, a);
            if (!next.isEmpty())
                part = next;
        }
    }

    QString head, tail;
    if (a >= len) {
        head = log;
        if (!head.endsWith(CRLF))
            head += CRLF;
    } else {
        head = log.left(a - 1);
        tail = log.mid(a - 1);
        if (tail.endsWith(CRLF))
            tail.chop(2);
    }
    QString whole = head + BuildNoteLine(time, noteText) + CRLF + tail;
    if (whole.endsWith(CRLF))
        whole.chop(2);
    return whole + CRLF;
}

} // namespace kv
