#pragma once
// Text that came from the unit on its way into a record (an audit entry, a caption, an export, a
// data line, a file name part). Anyone on the link can answer, so nothing it says may start a
// line, split a field or fill a file.
#include <QString>

namespace kv {

inline constexpr int UnitTextCap = 80;  // characters of a text (serial, fault text, word)
inline constexpr int UnitValueCap = 32; // characters of one value in a data line
inline constexpr int AuditEntryCap = 512; // characters of one audit entry

// One line of printable text: every run of control characters (CR, LF, TAB, DEL, C1, and
// anything beyond Latin-1) inside the text becomes one blank, one at either end is dropped;
// blanks stay (a panel text is padded with them); at most `cap` characters.
QString CleanUnitText(const QString &text, int cap = UnitTextCap);

// A value for a data line or PVValue: kept when it is 1..UnitValueCap printable ASCII
// characters without blanks or "*", otherwise "--.--".
QString CleanUnitValue(const QString &value);

} // namespace kv
