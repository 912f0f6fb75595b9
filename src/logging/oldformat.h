#pragma once
// Log files of the older format: a header line, the start date and time, then lines of a time of
// day and the values. They are read by converting them into a copy in the present format.
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

namespace kv {

// The first two lines (up to the second CR) hold a ":" and a "/" but no ".".
bool IsOldFormatText(QByteArrayView text);

// The copy's path: the part before the first ".txt", then " Copy.log"; empty without ".txt".
QString OldFormatCopyPath(const QString &path);

// The copy's text: line 1 unchanged, a note record naming the old file at the start time, then
// one data line per line whose values are longer than 25 characters, dated from the start date
// on (a time of day earlier than the line before it passes midnight). nullopt when line 2 is no
// date and time.
std::optional<QString> ConvertOldFormatText(QByteArrayView oldText, const QString &oldPath, const QDateTime &now);

// A date and time as the older files wrote it ("7/16/2023 9:57:00 AM", "7/16/2023 09:57:00").
std::optional<QDateTime> ReadOldDateTime(const QString &text);

} // namespace kv
