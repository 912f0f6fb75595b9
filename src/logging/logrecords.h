#pragma once
// Reading the records of a log text. Every reader of log files (the file graph, its zoom and
// pick, the statistics, the print) goes through these. A log text is the file's bytes as they
// are stored, one Latin-1 character each (QByteArrayView): read as characters only where a field
// is taken out, so an opened file is held once and at its own size.
#include "logging/logstate.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace kv {

// A record's time: a day number ("46000.500000") or a short date text; nullopt otherwise.
// Blanks around it are ignored.
std::optional<double> ReadLogDate(QStringView text);
std::optional<double> ReadLogDate(QLatin1StringView text);

// Reads the record that starts at or after the 1-based position `filex` (0 counts as 1): a line
// ending in CR LF whose first 12 characters read as a date from 2 September 2002 on. A data
// line's blank-separated fields go to values[0..filePVCount]; a note record (a "*" in it) goes,
// with its continuation lines, to values[0] alone. Moves `filex` past the record and returns its
// time; returns 0 and leaves `filex` at the text's length when no record is left. A last line
// without its line end is never read (it may be cut).
double ReadNextRecord(QByteArrayView text, double &filex, RecordValueArray &values, int filePVCount);

// Field nData of a record line (0 = the time stamp); empty for a note line or past the last field.
QString GetDataFromString(const QString &inString, int nData);

// The comma-separated names of the first line of CSV text (the last keeps the line end).
// False, `out` untouched, when the text holds no line feed.
bool GetHMIPVList(QByteArrayView inString, QStringList &out);

// The time of the last complete line whose first word reads as a record date; nullopt for none.
std::optional<double> LastDatedLineTime(QByteArrayView text);

namespace detail {
// Decimals of more than 18 digits, rounded by the library.
bool LongDecimalInto(const QString &text, double &out);

inline const char16_t *recordCodes(QStringView s) { return s.utf16(); }
inline const uchar *recordCodes(QLatin1StringView s) { return reinterpret_cast<const uchar *>(s.data()); }

// [+-]?(\d+(\.\d*)?|\.\d+), C locale, blanks and tabs around it ignored; false for anything else.
// Hand-made and inline: it runs for every field of week-long logs.
template <typename View>
inline bool decimalInto(View view, double &out)
{
    static constexpr double Pow10[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const auto *s = recordCodes(view);
    qsizetype i = 0, n = view.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        --n;
    const qsizetype begin = i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    quint64 mantissa = 0;
    const qsizetype intStart = i;
    while (i < n && unsigned(s[i] - '0') < 10) {
        mantissa = mantissa * 10 + unsigned(s[i] - '0');
        ++i;
    }
    qsizetype digits = i - intStart, fraction = 0;
    if (i < n && s[i] == '.') {
        ++i;
        const qsizetype fracStart = i;
        while (i < n && unsigned(s[i] - '0') < 10) {
            mantissa = mantissa * 10 + unsigned(s[i] - '0');
            ++i;
        }
        fraction = i - fracStart;
        digits += fraction;
    }
    if (i != n || digits == 0)
        return false;
    if (digits > 18) // beyond exact integer arithmetic
        return LongDecimalInto(view.sliced(begin, n - begin).toString(), out);
    const double v = double(mantissa) / Pow10[fraction];
    out = negative ? -v : v;
    return true;
}
} // namespace detail

// A numeric field of a data line (C-locale decimal text); false, `out` untouched, for "--.--"
// and other text.
inline bool RecordNumberInto(QStringView field, double &out) { return detail::decimalInto(field, out); }
inline bool RecordNumberInto(QLatin1StringView field, double &out) { return detail::decimalInto(field, out); }
// The same as an optional.
inline std::optional<double> RecordNumber(QStringView field)
{
    double v;
    return RecordNumberInto(field, v) ? std::optional<double>(v) : std::nullopt;
}
inline std::optional<double> RecordNumber(QLatin1StringView field)
{
    double v;
    return RecordNumberInto(field, v) ? std::optional<double>(v) : std::nullopt;
}

} // namespace kv
