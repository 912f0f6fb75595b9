/*
 * Recognises a log of the older format by its first two lines and rewrites its text in the present
 * one, line by line and in memory. The older lines carry only a time of day, so the conversion
 * takes the date from the second line and counts it on at each midnight it meets. OpenFile drives
 * the steps in order: test the bytes, derive the copy's path, convert, then write the copy itself.
 * Nothing here touches a file or keeps state between calls.
 */
#include "logging/oldformat.h"
#include "platform/datetime.h"
#include "logging/logformat.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace kv {

// Fewer than two CRs means no complete second line, so the text does not count as old. The point
// is looked for in both lines together: one in the header line alone also rules the old format
// out.
bool IsOldFormatText(QByteArrayView text)
{
    const qsizetype cr1 = text.indexOf('\r');
    if (cr1 < 0)
        return false;
    const qsizetype cr2 = text.indexOf('\r', cr1 + 1);
    if (cr2 < 0)
        return false;
    const QByteArrayView head = text.first(cr2);
    return head.contains(':') && head.contains('/') && !head.contains('.');
}

// An empty result makes OpenFile skip the conversion. "run.txt" gives "run Copy.log".
QString OldFormatCopyPath(const QString &path)
{
    const qsizetype at = path.indexOf(QLatin1String(".txt"));
    if (at < 0)
        return {};
    return path.left(at) + QStringLiteral(" Copy.log");
}

std::optional<QDateTime> ReadOldDateTime(const QString &text)
{
    const QString t = text.simplified();
    // The first format that fits wins. A bare date comes last and yields midnight.
    static const char *const formats[] = {"M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP", "M/d/yyyy H:mm:ss",
                                          "M/d/yyyy H:mm",       "M/d/yy h:mm:ss AP", "M/d/yy H:mm:ss",
                                          "M/d/yyyy"};
    for (const char *f : formats) {
        const QString fmt = QString::fromLatin1(f);
        QDateTime dt = QLocale::c().toDateTime(t, fmt);
        if (!dt.isValid())
            continue;
        // Qt reads a two-digit year as 19yy. Years before 1930 move up a century: 23 becomes 2023,
        // while 30 stays 1930.
        if (!fmt.contains(QLatin1String("yyyy")) && dt.date().year() < 1930)
            dt = dt.addYears(100);
        return dt;
    }
    const QDateTime dt = QLocale::system().toDateTime(t, QLocale::ShortFormat);
    if (dt.isValid())
        return dt;
    return std::nullopt;
}

namespace {

// The time of day at the start of a line, as a fraction of a day, and where the values begin.
bool readTimeOfDay(const QString &line, double &fraction, qsizetype &valuesAt)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?(?:\\s*([AaPp])\\.?[Mm]\\.?)?"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return false;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    const int s = m.capturedLength(3) ? m.captured(3).toInt() : 0;
    if (m.capturedLength(4)) {
        if (h < 1 || h > 12)
            return false;
        const bool pm = m.captured(4).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0;
        // Twelve wraps to zero before the afternoon is added: 12:05 AM gives hour 0, 12:05 PM
        // gives 12, 3 PM gives 15.
        h = (h % 12) + (pm ? 12 : 0);
    }
    if (h > 23 || mi > 59 || s > 59)
        return false;
    // 9:57:00 is 35820 seconds, so about 0.414583 of a day.
    fraction = (h * 3600 + mi * 60 + s) / 86400.0;
    valuesAt = m.capturedEnd(0);
    return true;
}

} // namespace

std::optional<QString> ConvertOldFormatText(QByteArrayView oldText, const QString &oldPath, const QDateTime &now)
{
    // The lines stay views of the bytes; each becomes text only while it is converted.
    QList<QByteArrayView> rawLines;
    for (qsizetype from = 0;;) {
        const qsizetype lf = oldText.indexOf('\n', from);
        QByteArrayView l = oldText.sliced(from, (lf < 0 ? oldText.size() : lf) - from);
        if (l.endsWith('\r'))
            l.chop(1);
        rawLines.append(l);
        if (lf < 0)
            break;
        from = lf + 1;
    }
    const auto line = [&rawLines](qsizetype i) { return QString::fromLatin1(rawLines[i]); };
    if (rawLines.size() < 2)
        return std::nullopt;
    const std::optional<QDateTime> start = ReadOldDateTime(line(1));
    if (!start)
        return std::nullopt;
    const double d = toDateSerial(*start);

    QString out;
    out.reserve(oldText.size() + 256);
    out += line(0) + CRLF;
    out += FormatLogTime(d) + QStringLiteral(" *") + longTimeText(now.time()) + QLatin1Char(' ')
        + shortDateText(now) + QStringLiteral(" Converted from ") + oldPath + QLatin1Char('*') + CRLF;

    // Whole days only; each line adds its own fraction.
    double date = std::floor(d);
    double previous = 0;
    for (qsizetype i = 2; i < rawLines.size(); ++i) {
        double t = 0;
        qsizetype valuesAt = 0;
        const QString text = line(i);
        if (!readTimeOfDay(text, t, valuesAt))
            continue;
        if (t < previous)
            date += 1; // midnight passed
        const QString values = text.mid(valuesAt).trimmed();
        if (values.size() > 25)
            out += FormatLogTime(date + t) + QLatin1Char(' ') + values + CRLF;
        // Also kept for lines too short to be copied, so a midnight next to one is still noticed:
        // 23:59:50 followed by 0:00:10 moves the date on by one.
        previous = t;
    }
    return out;
}

} // namespace kv
