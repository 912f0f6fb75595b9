#pragma once
#include <QByteArray>
#include <QString>

namespace kv::test {

inline QString q(const char *s) { return QString::fromLatin1(s); }
// A command as it goes on the wire: the text and its CR.
inline QString wire(const char *text) { return QString::fromLatin1(text) + QLatin1Char('\r'); }
// A date serial that stands for "today" in tests.
inline constexpr double Day = 46000.0;
// The simulator's reply to "?AP" with the air temperature at 23.4.
inline const QByteArray SimAirReply = "?AP\r\r\n> 23.4 \r\n\x11";

} // namespace kv::test
