/*
 * Turns CSV text into log file text and keeps the choice of CSV columns in the settings.
 * ConvertHmiText checks the selection against the heading row, then passes each data row's stamp
 * through HmiTimeStamp and its chosen fields through HmiLogValue. A selection entry is a position
 * in the heading row; its value lies one field further right in a data row, because the stamp
 * takes up two fields there.
 */
#include "logging/tools/hmiconversion.h"

#include "link/conversions.h"
#include "platform/datetime.h"
#include "logging/logformat.h"
#include "platform/settingsstore.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace kv {

HmiSelection DefaultHmiSelection()
{
    HmiSelection s{};
    const int firsts[] = {240, 236, 41, 25, 384, 50, 300, 357, 45, 327, 27, 10, 11, 12, 79};
    for (size_t i = 0; i < std::size(firsts); ++i)
        s[i] = firsts[i];
    return s;
}

// A stored selection fills twelve slots and leaves any others at 0. A missing, out-of-range or
// zero first slot counts as nothing stored and gives the full defaults; a bad later slot becomes 0
// on its own.
HmiSelection LoadHmiSelection(const SettingsStore &settings)
{
    const auto whole = [&settings](int i) -> std::optional<int> {
        const std::optional<double> v = settings.getNumber(QStringLiteral("HMIPVSelect%1").arg(i));
        // The range is checked before rounding: 41.6 becomes 42, while 32767.4 is refused.
        if (!v || *v < -32768 || *v > 32767)
            return std::nullopt;
        return int(std::lrint(*v));
    };
    const std::optional<int> first = whole(0);
    if (!first || *first == 0)
        return DefaultHmiSelection();
    HmiSelection s{};
    for (int i = 0; i < 12; ++i)
        s[size_t(i)] = whole(i).value_or(0);
    return s;
}

void SaveHmiSelection(SettingsStore &settings, const HmiSelection &select)
{
    for (int i = 0; i < 12; ++i)
        settings.saveWhole(QStringLiteral("HMIPVSelect%1").arg(i), select[size_t(i)]);
}

QString HmiOutputPath(const QString &csvPath)
{
    // Only the file's own name is looked at: a ".csv" in a folder name must not lead the log
    // out of the CSV's folder.
    const qsizetype slash = csvPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = csvPath.left(slash + 1);
    const QString name = csvPath.mid(slash + 1);
    // Case matters and the first match counts: "run.csv" becomes "run.txt", but "RUN.CSV" becomes
    // "RUN.CSV.txt".
    const qsizetype at = name.indexOf(QLatin1String(".csv"));
    // A name without ".csv" keeps its own name and gains ".txt" rather than becoming "txt".
    if (at < 0)
        return folder + name + QStringLiteral(".txt");
    return folder + name.left(at + 1) + QStringLiteral("txt");
}

QString HmiLogValue(const QString &field, int position)
{
    QString text = field;
    if (text == QLatin1String("True"))
        text = QStringLiteral("100");
    else if (text == QLatin1String("False"))
        text = QStringLiteral("0");
    const std::optional<double> read = NumericValue(text);
    if (!read)
        return QString::fromLatin1(MissingValue);
    // The position in the heading row picks the scale, not the column's name: 32768 gives 50 at
    // position 9 and 25 at position 29. Other positions keep the number unscaled.
    float v = float(*read);
    if (position == 9 || position == 10 || (position >= 25 && position <= 27) || position == 50)
        v = v / 65536.0f * 100.0f;
    else if (position >= 29 && position <= 45)
        v = v / 65536.0f * 150.0f - 50.0f;
    // A number beyond single precision has no text: written empty it would shift every later column.
    if (!std::isfinite(v))
        return QString::fromLatin1(MissingValue);
    return FormatDecimal(double(v), 2, 2);
}

std::optional<double> HmiTimeStamp(const QString &field0, const QString &field1)
{
    // A quoted stamp such as "Jan 5, 2024 10:00:00" was split at its comma. Joining the halves
    // gives Jan 5 2024 10:00:00 without it, so the month-name formats below have no comma. The
    // quotes are taken to be the outermost characters.
    QString t = field0 + field1;
    if (t.contains(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    t = t.trimmed();
    if (const std::optional<double> serial = NumericValue(t))
        return *serial;
    static const char *const formats[] = {
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy/MM/dd HH:mm:ss",
        "M/d/yyyy h:mm:ss AP", "M/d/yyyy H:mm:ss",   "M/d/yyyy h:mm:ss ap", "d.M.yyyy H:mm:ss",
        "MMM d yyyy HH:mm:ss", "MMM d yyyy h:mm:ss AP", "M/d/yyyy",         "yyyy-MM-dd",
    };
    // The fixed formats go first, in the C locale, so 3/4/2024 is March 4 on every machine; the
    // locale's own formats are tried only when none of these fits.
    const QLocale c = QLocale::c();
    for (const char *f : formats) {
        const QDateTime dt = c.toDateTime(t, QLatin1String(f));
        if (dt.isValid())
            return toDateSerial(dt);
    }
    for (const QLocale &l : {QLocale(), QLocale::system()}) {
        for (QLocale::FormatType kind : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QDateTime dt = l.toDateTime(t, kind);
            if (dt.isValid())
                return toDateSerial(dt);
        }
    }
    return std::nullopt;
}

std::optional<QString> ConvertHmiText(QByteArrayView csv, const HmiSelection &select, int columns, QString &error)
{
    columns = std::clamp(columns, 0, HmiOutputSlots);
    // The rows stay views of the bytes; each is split into text only while it is converted.
    QList<QByteArrayView> lines;
    for (qsizetype from = 0;;) {
        const qsizetype lf = csv.indexOf('\n', from);
        lines.append(csv.sliced(from, (lf < 0 ? csv.size() : lf) - from));
        if (lf < 0)
            break;
        from = lf + 1;
    }
    const auto fields = [&lines](qsizetype r) { return QString::fromLatin1(lines.at(r)).split(QLatin1Char(',')); };
    if (lines.size() < 2) {
        error = QStringLiteral("The file holds no data rows.");
        return std::nullopt;
    }
    const QStringList names = fields(0);
    for (int i = 0; i < columns; ++i) {
        // Checked once here so that names.at() stays in range for every chosen slot below.
        const int pos = select[size_t(i)];
        if (pos < 0 || pos >= names.size()) {
            error = QStringLiteral("Choose a column for process variable %1.").arg(i + 1);
            return std::nullopt;
        }
    }
    const QStringList first = fields(1);
    // lineNo counts from 0, the message from 1. An empty line has a single field and fails here
    // too.
    const auto stampOf = [&error](const QStringList &row, int lineNo) -> std::optional<double> {
        const std::optional<double> t = row.size() >= 2 ? HmiTimeStamp(row.at(0), row.at(1)) : std::nullopt;
        if (!t)
            error = QStringLiteral("Line %1: the time stamp is not a date and time.").arg(lineNo + 1);
        return t;
    };
    const std::optional<double> firstTime = stampOf(first, 1);
    if (!firstTime)
        return std::nullopt;

    QString out = FormatLogTime(*firstTime) + QStringLiteral(" *");
    for (int c = 2; c < names.size(); ++c)
        out += QString::number(c) + QLatin1Char(' ') + names.at(c) + QStringLiteral(": ") + first.value(c + 1) + CRLF;
    // With the word Time this forms the mark by which ReadFileColumns finds the header line; the
    // names run from there to the next CR.
    out += QStringLiteral("*") + CRLF + CRLF;
    out += QStringLiteral("Time         ");
    for (int i = 0; i < columns; ++i)
        out += QLatin1Char(' ') + names.at(select[size_t(i)]);
    out += CRLF;

    // A heading and two rows, each ended by LF, make four pieces, so lastRow is 2.
    const int lastRow = int(lines.size()) - 2; // the piece after the last LF is never a row
    for (int r = 1; r <= lastRow; ++r) {
        const QStringList row = fields(r);
        const std::optional<double> t = stampOf(row, r);
        if (!t)
            return std::nullopt;
        out += FormatLogTime(*t);
        for (int i = 0; i < columns; ++i) {
            const int pos = select[size_t(i)];
            // A row of 5 fields serves positions up to 3. A field that is absent ends the
            // conversion, while one that is present but not a number is written as MissingValue.
            if (pos + 1 >= row.size()) {
                error = QStringLiteral("Line %1 has no value for column %2.").arg(r + 1).arg(names.at(pos));
                return std::nullopt;
            }
            out += QLatin1Char(' ') + HmiLogValue(row.at(pos + 1), pos);
        }
        out += CRLF;
    }
    return out + CRLF;
}

} // namespace kv
