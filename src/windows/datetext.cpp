/*
 * Picks a serial's text form from its whole days and its time of day.
 */
#include "windows/datetext.h"

#include "platform/datetime.h"

#include <QDateTime>
#include <cmath>

namespace kv {

QString generalDateText(double serial)
{
    if (serial == 0 || !std::isfinite(serial))
        return {};
    // Rounding comes before the tests: 0.999999 becomes 1, a date without a time.
    serial = roundToSecond(serial);
    const QDateTime dt = stampDateTime(serial);
    const bool hasDate = std::floor(serial) != 0;
    const bool hasTime = dt.time() != QTime(0, 0);
    if (hasDate && !hasTime)
        return shortDateText(dt);
    if (!hasDate)
        return longTimeText(dt.time());
    return dateTimeText(dt);
}

} // namespace kv
