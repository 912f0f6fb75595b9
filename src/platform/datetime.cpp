#include "platform/datetime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace kv {

static const QDate kEpoch(1899, 12, 30);

double toDateSerial(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    const double secs = local.time().msecsSinceStartOfDay() / 1000.0;
    return days + secs / 86400.0;
}

QDateTime fromDateSerial(double serial)
{
    if (!std::isfinite(serial))
        serial = 0;
    double dayPart = std::floor(serial);
    qint64 ms = std::llround((serial - dayPart) * 86400000.0);
    if (ms >= 86400000) { // rounding up to midnight belongs to the next day
        dayPart += 1;
        ms -= 86400000;
    }
    const QDate d = kEpoch.addDays(static_cast<qint64>(dayPart));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QString formatDateSerial(double serial)
{
    return QString::asprintf("%012.6f", serial);
}

double roundToSecond(double serial)
{
    return std::round(serial * 86400.0) / 86400.0;
}

QDateTime stampDateTime(double serial) { return fromDateSerial(roundToSecond(serial)); }

QDateTime stampDateTime(const QDateTime &dt)
{
    const int ms = dt.time().msec();
    const QDateTime whole = dt.addMSecs(-ms);
    return ms >= 500 ? whole.addSecs(1) : whole;
}

QString dateTimeText(const QDateTime &dt)
{
    const QDateTime t = stampDateTime(dt);
    return shortDateText(t) + QLatin1Char(' ') + longTimeText(t.time());
}

QString dateTimeText(double serial) { return dateTimeText(fromDateSerial(serial)); }

QString shortDateText(const QDateTime &dt)
{
    return QLocale().toString(dt.date(), QLocale::ShortFormat);
}

static QString longTimeFormat()
{
    // Compiled once: every time on the screen and in the trace passes here.
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    QString fmt = QLocale().timeFormat(QLocale::LongFormat);
    // Qt's long format ends in a zone name ("t"); the operator never sees one.
    fmt.remove(zone);
    return fmt.trimmed();
}

QString longTimeText(const QTime &t)
{
    const QString fmt = longTimeFormat();
    if (!t.isValid())
        return t.toString(fmt);
    const QTime whole(t.hour(), t.minute(), t.second());
    return (t.msec() >= 500 ? whole.addSecs(1) : whole).toString(fmt);
}

QString minuteTimeText(const QTime &t)
{
    // The long format with its seconds and their separator taken out: "2:30:15 PM" is "2:30 PM".
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z'\\s]?s+"));
    QString fmt = longTimeFormat();
    fmt.remove(seconds);
    return t.isValid() ? QTime(t.hour(), t.minute()).toString(fmt.trimmed()) : t.toString(fmt.trimmed());
}

} // namespace kv
