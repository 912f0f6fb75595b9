/*
 * Turns the plain text of a closed log into an export copy and works out the name it is written
 * under. ExportLogFile drives the whole path: it reads the switches, loads the log, picks a name,
 * passes the text through ApplyExportFilters and writes the result. The filters change the string
 * they are given in place and share no state. Their order matters all the same, because filling a
 * gap counts columns by blanks, and the tab step takes those blanks away.
 */
#include "logging/mail/logfilters.h"
#include "platform/wholefile.h"

#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "logging/logfiles.h"
#include "platform/settingsstore.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

const QString FilterCrLf = QStringLiteral("\r\n");
const QString FilterMissingText = QStringLiteral("--.--");

// The oldest and newest day numbers a date can have.
constexpr double FirstDateSerial = -657434.0;
// The fraction is 86398.96 s of a day, so rounding to the second ends at 23:59:59 and cannot carry
// past the last date.
constexpr double LastDateSerial = 2958465.999988;

// An empty result stands for "no number" as well as "no date"; the callers test for it and leave
// the original characters in place.
QString translatedField(const QString &field)
{
    const auto n = NumericValue(field);
    if (!n)
        return {};
    return DateSerialText(*n);
}

// Field k of a line whose fields are separated by single blanks; nullopt when it has no field k.
std::optional<QString> blankField(const QString &line, int k)
{
    // k counts from 0, and two blanks in a row enclose an empty field. For "7 20.1 45" and k = 1
    // the loop leaves start at 2, the next blank is at 6, and "20.1" comes back.
    qsizetype start = 0;
    for (int i = 0; i < k; ++i) {
        const qsizetype b = line.indexOf(QLatin1Char(' '), start);
        if (b < 0)
            return std::nullopt;
        start = b + 1;
    }
    const qsizetype end = line.indexOf(QLatin1Char(' '), start);
    return line.mid(start, end < 0 ? -1 : end - start);
}

} // namespace

QString DateSerialText(double serial)
{
    if (!std::isfinite(serial) || serial < FirstDateSerial || serial > LastDateSerial)
        return {};
    // Rounding comes before the choice of format: 0.999999 becomes 1 and is shown as a date alone,
    // not as a time.
    serial = roundToSecond(serial);
    const QDateTime dt = stampDateTime(serial);
    if (!dt.isValid())
        return {};
    if (serial >= 0 && serial < 1)
        return longTimeText(dt.time());
    if (serial == std::floor(serial))
        return shortDateText(dt);
    return dateTimeText(dt);
}

void RemoveNoteLines(QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('*'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('*'), open + 1);
        if (close < 0)
            break; // an unmatched star: the tail stays as it is
        // Whatever follows the closing star on its line goes too, further stars included; pairing
        // starts afresh on the next line.
        const qsizetype lineEnd = text.indexOf(FilterCrLf, close + 1);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd + 2;
        // For a star at index 0 the start position would be -1, which lastIndexOf takes as the end
        // of the text, so that case is kept out.
        const qsizetype before = open > 0 ? text.lastIndexOf(FilterCrLf, open - 1) : -1;
        qsizetype start = before < 0 ? 0 : before + 2;
        start = std::max(start, pos); // never reach back into text already kept
        out += QStringView(text).mid(pos, start - pos);
        pos = end;
    }
    out += QStringView(text).mid(pos);
    text = out;
}

void NumericTimesToDates(QString &text, bool viewerMember)
{
    const QString first = translatedField(text.left(12));
    if (!first.isEmpty())
        text.replace(0, std::min<qsizetype>(12, text.size()), first);
    const bool tabMode = viewerMember && text.contains(QLatin1Char('\t'));
    const qsizetype t = text.indexOf(QLatin1String("Time"));
    if (t >= 0)
        text.insert(std::min<qsizetype>(t + 5, text.size()), tabMode ? QStringLiteral("\t") : QString(9, QLatin1Char(' ')));

    const QChar sep = tabMode ? QLatin1Char('\t') : QLatin1Char(' ');
    QStringList lines = text.split(FilterCrLf);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString &line = lines[i];
        const qsizetype s = line.indexOf(sep);
        if (s < 0)
            continue;
        const QString date = translatedField(line.left(s));
        if (!date.isEmpty())
            line.replace(0, s, date);
    }
    text = lines.join(FilterCrLf);
}

void FillMissingValues(QString &text)
{
    if (!text.contains(FilterMissingText))
        return;
    QStringList lines = text.split(FilterCrLf);
    qsizetype source = -1; // the nearest earlier line holding a blank
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = line.indexOf(FilterMissingText, from);
            if (at < 0)
                break;
            // Steps past the marker first, so that one which cannot be filled is not found again
            // without end.
            from = at + 1;
            if (source < 0)
                continue;
            // The blanks before the marker give its column. In "2 --.-- 46" there is one, so k =
            // 1, and a source line "1 20.0 45" supplies "20.0".
            const int k = static_cast<int>(QStringView(line).left(at).count(QLatin1Char(' ')));
            const auto field = blankField(lines[source], k);
            if (!field || field->isEmpty())
                continue;
            line.replace(at, FilterMissingText.size(), *field);
            // Goes on behind the inserted value: the source field may itself be "--.--", and a
            // search from the same place would find it for ever.
            from = at + field->size();
        }
        // Set after the line has been filled, so one value carries down through several gaps in a
        // row.
        if (line.contains(QLatin1Char(' ')))
            source = i;
    }
    text = lines.join(FilterCrLf);
}

void ThinLogText(QString &text, int n)
{
    // A count of 0 would make index % n below a division by zero.
    n = std::max(1, n);
    QString head;
    qsizetype restStart = 0;
    const qsizetype t = text.indexOf(QLatin1String("Time"));
    if (t >= 0) {
        const qsizetype headerEnd = text.indexOf(FilterCrLf, t);
        const qsizetype nextEnd = headerEnd < 0 ? -1 : text.indexOf(FilterCrLf, headerEnd + 2);
        // Without a complete line after the header there is nothing to thin; only a final CR LF is
        // dropped, as the normal path ends without one too.
        if (nextEnd < 0) {
            text = text.endsWith(FilterCrLf) ? text.chopped(2) : text;
            return;
        }
        head = text.left(nextEnd);
        restStart = nextEnd + 2;
    }
    QString out = head;
    bool first = head.isEmpty() && t < 0;
    qsizetype pos = restStart;
    long index = 0;
    for (;;) {
        const qsizetype end = text.indexOf(FilterCrLf, pos);
        if (end < 0)
            break; // only complete lines count
        if (index % n == 0) {
            if (!first)
                out += FilterCrLf;
            out += QStringView(text).mid(pos, end - pos);
            first = false;
        }
        ++index;
        pos = end + 2;
    }
    text = out;
}

void LogTextToTabs(QString &text)
{
    const qsizetype t = text.indexOf(QLatin1String("Time"));
    if (t < 0) {
        text.replace(QLatin1Char(' '), QLatin1Char('\t'));
        return;
    }
    const qsizetype e = text.indexOf(FilterCrLf, t);
    const QString header = e < 0 ? text.mid(t) : text.mid(t, e - t);
    QString rest = e < 0 ? QString() : text.mid(e + 2);

    QString h;
    h.reserve(header.size());
    for (qsizetype i = 0; i < header.size();) {
        if (header[i] != QLatin1Char(' ')) {
            h += header[i++];
            continue;
        }
        qsizetype j = i + 1;
        while (j < header.size() && header[j] == QLatin1Char(' '))
            ++j;
        // j - i is the length of the run. Three blanks give 2 >= 2 and a tab; one or two shrink to
        // a single blank, which keeps a heading of several words in one column.
        h += (j - i - 1 >= 2) ? QLatin1Char('\t') : QLatin1Char(' ');
        i = j;
    }
    // Index 5 lies behind "Time" and the character after it, so "Time", tab, "Air" gets a second
    // tab before "Air".
    h.insert(std::min<qsizetype>(5, h.size()), QLatin1Char('\t'));
    rest.replace(QLatin1Char(' '), QLatin1Char('\t'));
    text = text.left(t) + h + FilterCrLf + rest;
}

void NumericTimeToDateLine(QString &line)
{
    const QString date = translatedField(line.left(12));
    if (!date.isEmpty())
        line.replace(0, std::min<qsizetype>(12, line.size()), date);
}

LogFilterChoice ReadLogFilterChoice(const SettingsStore &settings)
{
    LogFilterChoice c;
    const qint64 points = settings.getWhole(FilterPointsKey).value_or(1);
    // Clamped while still 64 bits wide, so the cast cannot overflow: 0 becomes 1, which means no
    // thinning, and 40000 becomes 32767.
    c.filterPoints = static_cast<int>(std::clamp<qint64>(points, 1, 32767));
    c.hideComments = settings.getFlag(HideCommentsKey).value_or(false);
    c.translateTimes = settings.getFlag(TranslateTimesKey).value_or(false);
    c.replaceMissing = settings.getFlag(ReplaceMissingKey).value_or(false);
    c.tabDelimited = settings.getFlag(TabDelimitedKey).value_or(false);
    return c;
}

// Gaps are filled before thinning, so a value can still come from a line that thinning drops. Tabs
// come last because the steps before them look for blanks.
QString ApplyExportFilters(QString text, const LogFilterChoice &choice)
{
    if (choice.hideComments)
        RemoveNoteLines(text);
    if (choice.translateTimes)
        NumericTimesToDates(text, false);
    if (choice.replaceMissing)
        FillMissingValues(text);
    if (choice.filterPoints > 1)
        ThinLogText(text, choice.filterPoints);
    if (choice.tabDelimited)
        LogTextToTabs(text);
    return text;
}

QString ExportFileName(const QString &sourcePath)
{
    const QString name = QFileInfo(sourcePath).fileName();
    const qsizetype dot = sourcePath.lastIndexOf(QLatin1Char('.'));
    // A dot to the left of the file name belongs to a folder. In "C:/a.b/log" the name starts at 7
    // and the dot is at 4, so the result is empty; no dot at all gives -1 and ends the same way.
    if (name.isEmpty() || dot < sourcePath.size() - name.size())
        return {};
    const QString base = sourcePath.left(dot);
    const QString plainName = base + QStringLiteral(" exp.txt");
    // The test covers the whole path and is case-sensitive: "run.log" gives "run exp.txt", and
    // "run exp.log" gives "run exp.txt" without a second "exp".
    if (!sourcePath.contains(QLatin1String("exp")))
        return plainName;
    return base + QStringLiteral(".txt");
}

QString RollOverExportName(const QString &sourcePath)
{
    const QString name = ExportFileName(sourcePath);
    // A plain log whose path holds "exp" would be its own export: it is never overwritten.
    if (name.isEmpty() || name != sourcePath)
        return name;
    // For example "exp1.txt", which ExportFileName maps to itself, becomes "exp1 exp.txt".
    return sourcePath.left(sourcePath.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(" exp.txt");
}

bool ExportLogFile(QString &fileName, const SettingsStore &settings, const LogFiles &logs, Dialogs *dialogs)
{
    if (!settings.getFlag(FiltersOnKey).value_or(false))
        return false;
    const auto tell = [dialogs](const QString &problem) {
        if (dialogs)
            MsgBox(*dialogs, problem);
        return false;
    };
    const LogFilterChoice choice = ReadLogFilterChoice(settings);
    QString error;
    const auto log = logs.ReadLogText(fileName, &error);
    if (!log)
        return tell(error.isEmpty() ? QStringLiteral("File not found") : error);
    // A log name without an extension has no export name; this ends quietly, without a box.
    const QString exportName = RollOverExportName(fileName);
    if (exportName.isEmpty() || exportName == fileName)
        return false;
    const QString text = ApplyExportFilters(log->text, choice) + FilterCrLf;
    if (!WriteWholeFile(exportName, text.toLatin1(), &error))
        return tell(QStringLiteral("Cannot write %1: %2").arg(exportName, error));
    // Changed only once the copy has been written, so the caller does not go on with the name of a
    // file that failed.
    if (settings.getFlag(SendFiltersKey).value_or(false))
        fileName = exportName;
    return true;
}

} // namespace kv
