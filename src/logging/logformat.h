#pragma once
// The log-file text: data lines, note lines, the label block, the column header and the names the
// writer proposes. Pure functions; the one place where that format is written.
#include "link/programstate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv {

// Lines dated before 2 September 2002 are no records (the header, label lines, stray numbers).
inline constexpr double FirstLogDate = 37501;

inline const QString CRLF = QStringLiteral("\r\n");

// "00000.000000": data lines and the label block.
QString FormatLogTime(double serial);
// "0.000000": note lines (the same 12 characters for any five-digit day number).
QString FormatNoteTime(double serial);

// A reply value as it may stand in a data line: printable 8-bit text without blanks, "*" or
// control characters; anything else (also an empty text) is "--.--".
QString SafeLogValue(const QString &value);
// A reply as it may stand in a label or a note: "*" and control characters dropped.
QString SafeLabelText(const QString &text);

// One data line, without its line end: the time, then " " and each value of slots 0..PVCount.
QString BuildLogRecord(double time, const PollList &poll, const SampleValues &values);
// The log's record of the data not taken from `firstMissed` to `lastMissed` (date serials: the
// cycles whose lines could not be written), put in, with its line ends, just before the first
// line written after them; empty writes nothing. Called on the writer's thread.
QString DataNotTakenRecord(double firstMissed, double lastMissed);
// One note record, without its line end: time, " *", text, "*".
QString BuildNoteLine(double time, const QString &text);
// The label block: a note record of the label lines, closed by "*" and an empty line.
QString BuildLogLabel(double time, const QStringList &lines);
// The column header, without its line end.
QString GetLogHeader(const PollList &poll, const SampleValues &values);

// "<serial>_MM-dd-yy_HHmm.log" (or ".txt"); a serial that is no safe name is left out.
QString ProposedLogName(const QString &unitSN, const QDateTime &now, bool encrypted);
// The name with "i" before its last four characters (".log" -> "i.log").
QString WithExtraI(const QString &path);

// An audit entry that names a path, at most 100 characters: label + path, or label + "~" + the
// end of the path.
QString CutPathEntry(const QString &label, const QString &path);

} // namespace kv
