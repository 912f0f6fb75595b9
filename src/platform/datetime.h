#pragma once
#include <QDateTime>
#include <QString>

namespace kv {

// A date serial counts days since 1899-12-30 (local time); the fraction is the time of day.
double toDateSerial(const QDateTime &dt);
QDateTime fromDateSerial(double serial);
// "00000.000000" in the C locale, the form written into every file.
QString formatDateSerial(double serial);
// Whole seconds, as every stored time is.
double roundToSecond(double serial);

// A time stamp as the operator reads it: to the nearest second, never the second before
// (45123.414583 is 9:57:00, not 9:56:59.97 cut to 9:56:59). Every text of a stored time goes
// through these.
QDateTime stampDateTime(double serial);
QDateTime stampDateTime(const QDateTime &dt);
// Short date, a blank and long time.
QString dateTimeText(const QDateTime &dt);
QString dateTimeText(double serial);

// Operator-facing short date and long time (system locale; the zone name of Qt's long format dropped).
QString shortDateText(const QDateTime &dt);
QString longTimeText(const QTime &t);
// The system's long time format without its seconds.
QString minuteTimeText(const QTime &t);

} // namespace kv
