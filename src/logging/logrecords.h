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

// A numeric field of a data line (C-locale decimal text); false, `out` untouched, for "--.--"
// and other text.
bool RecordNumberInto(QStringView field, double &out);
bool RecordNumberInto(QLatin1StringView field, double &out);
// The same as an optional. Inline: an optional returned from another unit went through memory on
// every field, a third of the time of reading a log.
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
