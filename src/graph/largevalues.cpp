/*
 * Turns readings into display text: temperatures are padded by twoDigits and given a unit, while
 * humidity keeps its text as received.
 */
#include "graph/largevalues.h"

#include "graph/graphcoords.h"
#include "graph/gridpainter.h"

#include <QRegularExpression>
#include <cmath>

namespace kv::largetext {

QString twoDigits(const QString &value)
{
    if (!graphtext::isNumber(value))
        return value;
    const double v = graphtext::toNumber(value);
    // The sign is left off until the zeros are in: -5.3 gives 5.30, then 05.30, then -05.30.
    QString digits = grid::fixedText(std::fabs(v), 2);
    const qsizetype point = digits.size() - 3; // two decimals and a separator
    if (point < 2)
        digits.prepend(QString(2 - point, QLatin1Char('0')));
    // A value that rounds to zero shows no sign.
    const bool negative = v < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QStringLiteral("-") + digits : digits;
}

QString temperature(const QString &value, bool fahrenheit)
{
    // Text that is no number still gets the mark and unit letter.
    return twoDigits(value) + DegreeMark + (fahrenheit ? QStringLiteral("F") : QStringLiteral("C"));
}

QString humidity(const QString &value)
{
    return value + QStringLiteral(" %");
}

} // namespace kv::largetext
