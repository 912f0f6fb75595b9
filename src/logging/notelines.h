#pragma once
// A note line's place in a log text: found from an estimate proportional to the time logged,
// then by short steps back and forward, so a note near the end of a long log costs a few line
// reads. Pure text in, text out.
#include <QString>

namespace kv {

// The leading number of a line's first 12 characters; 0 for a line that does not begin with one
// (label lines, the column header, continuation lines of a note).
double NoteLineTime(const QString &part);

// The log text with the note line for `noteText` at `time` inserted after every line that is not
// later than it; the result ends with exactly one CR LF. `logStart` is LogStartTime and `now` the
// present moment, both in whole seconds.
QString InsertNoteLine(const QString &log, double time, const QString &noteText, double logStart, double now);

} // namespace kv
