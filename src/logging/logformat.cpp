/*
 * Turns times, polled values and label texts into log lines, and proposes file names. Values pass
 * through SafeLogValue because a reader splits data lines at blanks and takes "*" as the sign of a
 * note. RecordStamps.lineFor() only proposes a stamped line: the caller must report it to
 * written() before asking for the next, or the stamps may not rise.
 */
#include "logging/logformat.h"
#include "link/unittext.h"
#include "link/unitnames.h"

#include <algorithm>
#include <cmath>

namespace kv {

QString FormatLogTime(double serial)
{
    if (!std::isfinite(serial))
        serial = 0;
    // Zero padding keeps a stamp at 12 characters, the width ReadNextRecord takes as the date:
    // 37.5 becomes "00037.500000".
    return QString::asprintf("%012.6f", serial);
}

QString FormatNoteTime(double serial)
{
    if (!std::isfinite(serial))
        serial = 0;
    return QString::asprintf("%.6f", serial);
}

namespace {

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

} // namespace

QString SafeLogValue(const QString &value) { return CleanUnitValue(value); }

QString SafeLabelText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c != u'*' && !isControl(c))
            out.append(ch);
    }
    return CleanUnitText(out);
}

QString BuildLogValues(const PollList &poll, const SampleValues &values)
{
    QString line;
    // PVCount is the index of the last slot, not a count: 0 gives one value, -1 gives none.
    const int last = std::clamp(poll.PVCount, -1, PollSlots - 1);
    line.reserve((last + 1) * 8);
    for (int i = 0; i <= last; ++i) {
        line.append(QLatin1Char(' '));
        line.append(SafeLogValue(values.PVValue[size_t(i)]));
    }
    return line;
}

QString BuildLogRecord(double time, const PollList &poll, const SampleValues &values)
{
    return FormatLogTime(time) + BuildLogValues(poll, values);
}

RecordStamps::Line RecordStamps::lineFor(double time, const QString &values) const
{
    // The step the stamp text shows, read back from it: the text is what a reader sorts on.
    const QString stamp = FormatLogTime(time);
    qint64 step = std::llround(stamp.toDouble() * 1e6);
    if (m_last < 0 || step > m_last)
        return {stamp + values, step, values};
    // Here the step is at or before the last one; the same step with the same values gives an
    // empty line, which the caller leaves out.
    if (step == m_last && values == m_values)
        return {};
    // With 45123.500000 written last, a line timed 45123.499999 is stamped 45123.500001.
    step = m_last + 1;
    return {FormatLogTime(double(step) / 1e6) + values, step, values};
}

QString BuildMissingValues(const PollList &poll)
{
    QString line;
    // The lower bound is 0, unlike in BuildLogValues, so even a negative PVCount leaves one
    // missing value behind the time.
    for (int i = 0; i <= std::clamp(poll.PVCount, 0, PollSlots - 1); ++i)
        line += QLatin1Char(' ') + QLatin1String(MissingValue);
    return line;
}

QString BuildMissingRecord(double time, const PollList &poll) { return FormatLogTime(time) + BuildMissingValues(poll); }

QString DataNotTakenRecord(double firstMissed, const QString &nextLine)
{
    // The first part is the time, hence the minus one: "45123.500000 1.2 3.4" has three parts and
    // gives two missing values.
    const qsizetype values = nextLine.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() - 1;
    QString line = FormatLogTime(firstMissed);
    for (qsizetype i = 0; i < values; ++i)
        line += QLatin1Char(' ') + QLatin1String(MissingValue);
    return line + CRLF;
}

QString BuildNoteLine(double time, const QString &text)
{
    return FormatNoteTime(time) + QStringLiteral(" *") + text + QLatin1Char('*');
}

QString BuildLogLabel(double time, const QStringList &lines)
{
    return FormatLogTime(time) + QStringLiteral(" *") + lines.join(CRLF) + QLatin1Char('*') + CRLF + CRLF;
}

QString GetLogHeader(const PollList &poll, const SampleValues &values)
{
    QString header = QStringLiteral("Time") + QString(9, QLatin1Char(' '));
    const int last = std::clamp(poll.PVCount, -1, PollSlots - 1);
    for (int i = 0; i <= last; ++i) {
        const QString &cmd = poll.entries[size_t(i)].command;
        // The command without its "?" and its carriage return.
        if (cmd.size() > 2)
            header += cmd.mid(1, cmd.size() - 2);
        // A value of 5 characters adds 4 blanks behind its name, and a long one at most 12; an
        // empty value adds none.
        const qsizetype width = values.PVValue[size_t(i)].size();
        if (width > 0)
            header += QString(std::min<qsizetype>(width - 1, 12), QLatin1Char(' '));
    }
    return header;
}

QString ProposedLogName(const QString &unitSN, const QDateTime &now, bool encrypted)
{
    const QString sn = IsSafeUnitName(unitSN) ? unitSN : QString();
    return sn + QLatin1Char('_') + now.toString(QStringLiteral("MM-dd-yy_HHmm"))
        + (encrypted ? QStringLiteral(".log") : QStringLiteral(".txt"));
}

QString WithExtraI(const QString &path)
{
    // "run.log" becomes "runi.log"; a path shorter than four characters gets the "i" in front.
    const qsizetype at = std::max<qsizetype>(0, path.size() - 4);
    return path.left(at) + QLatin1Char('i') + path.mid(at);
}

QString CutPathEntry(const QString &label, const QString &path)
{
    constexpr qsizetype limit = 100;
    if (label.size() + path.size() <= limit)
        return label + path;
    // One character is set aside for "~": a label of 20 keeps the last 79 of the path, 100 in all.
    const qsizetype keep = std::max<qsizetype>(0, limit - label.size() - 1);
    return label + QLatin1Char('~') + path.right(keep);
}

} // namespace kv
