/*
 * Filters what the unit sent before it is recorded: free text is repaired character by character,
 * while a value is kept whole or replaced entirely by MissingValue.
 */
#include "link/unittext.h"

#include "link/programstate.h"

namespace kv {

namespace {

bool printable(char16_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0xA0) && c <= 0xFF; }

} // namespace

QString CleanUnitText(const QString &text, int cap)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), cap + 1));
    bool gap = false;
    for (const QChar ch : text) {
        if (!printable(ch.unicode())) {
            gap = true;
            continue;
        }
        // The blank is added only once a printable character follows, so "A", CR, LF, "B" gives "A
        // B", while a trailing CR, LF adds nothing.
        if (gap && !out.isEmpty())
            out.append(QLatin1Char(' '));
        gap = false;
        out.append(ch);
        if (out.size() > cap)
            break;
    }
    return out.left(cap);
}

QString CleanUnitValue(const QString &value)
{
    if (value.isEmpty() || value.size() > UnitValueCap)
        return QString::fromLatin1(MissingValue);
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        if (c < 0x21 || c > 0x7E || c == u'*') // a unit sends its values in printable ASCII
            return QString::fromLatin1(MissingValue);
    }
    return value;
}

} // namespace kv
