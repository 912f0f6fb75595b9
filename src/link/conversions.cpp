/*
 * Converts between the hex words, hundredths and plain decimal text used on the link. The hex
 * readings rest on leadingHex, which stops at the first character that is no hex digit, and differ
 * in whether a word of up to four digits is taken as signed. Text in decimal form is judged by
 * NumericValue, and FormatDecimal does the rounding for the fixed patterns. Nothing is kept
 * between calls; bad input yields a fallback such as 0, empty text or the text unchanged, and the
 * FormatStr overload taking a plain reference also rewrites its argument.
 */
#include "link/conversions.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace kv {

namespace {

struct HexReading {
    quint32 value = 0; // of the first eight digits
    // Counts all leading digits, also those past the eighth, because the length decides whether a
    // reading is signed.
    int digits = 0;
};

HexReading leadingHex(const QString &hex)
{
    HexReading r;
    for (QChar c : hex) {
        const int d = HexDigitValue(c);
        if (d < 0)
            break;
        if (r.digits < 8)
            r.value = (r.value << 4) | quint32(d);
        ++r.digits;
    }
    return r;
}

// The sign depends on the length as well as the value: "8000" gives -32768, while "08000" has five
// digits and gives 32768. Text without leading hex digits gives 0.
qint64 signedReading(const QString &hex)
{
    const HexReading r = leadingHex(hex);
    if (r.digits <= 4 && r.value >= 0x8000)
        return qint64(r.value) - 0x10000;
    return r.value;
}

qint64 unsignedReading(const QString &hex) { return leadingHex(hex).value; }

// Format "0000": at least four digits, a minus in front of a negative value.
QString fourDigits(qint64 v)
{
    const QString digits = ZeroPad(QString::number(v < 0 ? -v : v), 4);
    return v < 0 ? QStringLiteral("-") + digits : digits;
}

} // namespace

int HexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

std::optional<double> NumericValue(const QString &text)
{
    // [+-]digits[.digits] or [+-].digits, nothing else: read by hand, as every polled value
    // passes here.
    const QString t = text.trimmed();
    // The scan below only checks the form; i must end exactly at the end of the text. That turns
    // away "1e3" or "inf", which a general number parser could accept.
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
            ++i;
        return i - from;
    };
    const qsizetype whole = digits();
    qsizetype fraction = 0;
    const bool point = i < t.size() && t[i] == QLatin1Char('.');
    if (point) {
        ++i;
        fraction = digits();
    }
    if (i != t.size() || (whole == 0 && fraction == 0))
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // A very long row of digits passes the scan but can overflow a double, and is then no number
    // either.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool IsNumericText(const QString &text) { return NumericValue(text).has_value(); }

QString HexToUnsigned(const QString &hex)
{
    const qint64 v = signedReading(hex);
    // Undoes the sign of a 16-bit word: "FFFF" reads as -1 and becomes 65535. Such results are at
    // least 32768, so they need no zero fill.
    if (v < 0)
        return QString::number(v + 65536);
    return fourDigits(v);
}

QString HexToFixed2(const QString &hex)
{
    // Four digits at least leave two in front of the point: "0929" is 2345 and gives "23.45",
    // "FFFF" is "-0001" and gives "-00.01".
    const QString s = fourDigits(signedReading(hex));
    return s.left(s.size() - 2) + QLatin1Char('.') + s.right(2);
}

QString HexToPercent(const QString &hex)
{
    // The divisor is 65536, so "FFFF" is 99.998 and rounds to "100.00". Texts longer than four
    // digits can go above 100.
    return FormatDecimal(double(unsignedReading(hex)) / 65536.0 * 100.0, 1, 2);
}

QString TextToHex(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        // The replacement keeps the output at exactly two digits per character; a larger code
        // would need more and shift the pairs after it.
        const ushort code = c.unicode() > 255 ? ushort('?') : c.unicode();
        out += QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString HexToText(const QString &hex)
{
    QString out;
    out.reserve(hex.size() / 2 + 1);
    for (qsizetype i = 0; i < hex.size(); i += 2)
        out += QChar(ushort(leadingHex(hex.mid(i, 2)).value));
    return out;
}

double HexToNumber(const QString &hex)
{
    double sum = 0;
    for (QChar c : hex)
        sum = sum * 16 + std::max(0, HexDigitValue(c));
    return sum;
}

double BinaryToNumber(const QString &bits)
{
    double sum = 0;
    for (QChar c : bits)
        sum = sum * 2 + (c == QLatin1Char('1') ? 1 : 0);
    return sum;
}

QString PadRight(const QString &text, int width)
{
    // The limit is on the blanks added, not on the width: three characters padded to 30 end up 23
    // long. Text already wide enough is never cut.
    const qsizetype blanks = std::min<qsizetype>(20, qsizetype(width) - text.size());
    return blanks > 0 ? text + QString(blanks, QLatin1Char(' ')) : text;
}

QString ZeroPad(const QString &text, int width)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    const qsizetype target = qsizetype(width) + (negative ? 1 : 0);
    if (text.size() >= target)
        return text;
    QString out = text;
    // "-5" at width 2 has a target of 3 characters and becomes "-05".
    out.insert(negative ? 1 : 0, QString(target - text.size(), QLatin1Char('0')));
    return out;
}

QString FormatDecimal(double value, int minIntDigits, int decimals)
{
    if (!std::isfinite(value))
        return {};
    decimals = std::clamp(decimals, 0, 15);
    const double scale = std::pow(10.0, decimals);
    // Round the decimal the value stands for (45.675 -> 45.68), not its binary neighbour
    // 45.67499999...: fifteen significant digits drop the representation noise first.
    const double scaled = QString::number(std::fabs(value) * scale, 'g', 15).toDouble();
    // Rounding works on the absolute value, which makes halves go away from zero for both signs;
    // the minus is put back at the end.
    const double units = std::round(scaled);
    // A value too large to scale has no fraction left to round; scaled it would read "inf".
    QString s = std::isfinite(units) ? QString::number(units / scale, 'f', decimals)
                                     : QString::number(std::fabs(value), 'f', decimals);
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    const qsizetype intLen = point < 0 ? s.size() : point;
    if (intLen < minIntDigits)
        s.prepend(QString(minIntDigits - intLen, QLatin1Char('0')));
    // Tests the rounded units and not the value, so -0.004 at two decimals gives "0.00" without a
    // minus.
    if (value < 0 && units != 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

QString FormatDecimalText(const QString &text, int minIntDigits, int decimals)
{
    const auto v = NumericValue(text);
    return v ? FormatDecimal(*v, minIntDigits, decimals) : text;
}

QString FormatFixed2(double value) { return FormatDecimal(value, 2, 2); }

QString PlainNumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    const double v = double(float(value));
    // Beyond single precision the text would read "inf", which no caller takes for a number.
    if (!std::isfinite(v))
        return {};
    QString s = QString::number(v, 'g', 7);
    if (s.contains(QLatin1Char('e'))) {
        // Callers read this back as numeric text, which has no exponent.
        s = QString::number(v, 'f', std::fabs(v) >= 1 ? 0 : 12);
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
    }
    // A tiny negative value such as -1e-13 is trimmed down to "-0" above.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

bool IsValidLimit(const QString &text)
{
    const auto v = NumericValue(text);
    if (!v)
        return false;
    // The typed text and the limits are rounded to float alike, so "99.9" compares equal to its
    // limit.
    const float f = float(*v);
    return f >= -50.0f && f <= 99.9f;
}

double VersionToNumber(const QString &version)
{
    if (version.isEmpty())
        return 0;
    if (version.front() == QLatin1Char('N'))
        return 2049;
    const QChar last = version.back();
    if (last.unicode() >= '0' && last.unicode() <= '9')
        return NumericValue(version).value_or(0);
    const auto n = NumericValue(version.chopped(1));
    // The base must be whole because a point and the letter's number are appended to it; "5.1a"
    // therefore gives 0. The size bound keeps the conversion to qint64 in range.
    if (!n || *n != std::trunc(*n) || std::fabs(*n) > 1e15)
        return 0;
    const ushort lower = last.toLower().unicode();
    const int k = (lower >= 'a' && lower <= 'z') ? lower - 'a' + 1 : 0;
    // Two digits keep the letters in order: b is .02 and j is .10, whereas an unpadded b would be
    // .2 and sort above j.
    const QString text = QString::number(qint64(*n)) + QLatin1Char('.') + ZeroPad(QString::number(k), 2);
    return NumericValue(text).value_or(0);
}

QString FormatStr(QString &tranString)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+\\.[0-9]{2}$"));
    if (!re.match(tranString).hasMatch())
        return {};
    // Removing the point turns the text into hundredths, "23.45" into "2345".
    const QString joined = tranString.left(tranString.size() - 3) + tranString.right(2);
    const bool negative = joined.startsWith(QLatin1Char('-'));
    bool ok = false;
    const qint64 n = (negative ? joined.mid(1) : joined).toLongLong(&ok);
    if (!ok)
        return {};
    const qint64 v = negative ? -n : n;
    // Beyond a signed word the unit would read the value back with the wrong sign.
    if (v < -32768 || v > 32767)
        return {};
    // The argument changes only here, after the last check, so a failed call leaves it as it was.
    tranString = joined;
    // The cast gives the two's complement word: "-05.00" is -500, which becomes 65036, hex FE0C.
    // Short results are filled up, 929 to "0929".
    return ZeroPad(QString::number(quint16(v), 16).toUpper(), 4);
}

// Chosen for const strings and temporaries. A plain QString variable picks the overload above and
// loses its point.
QString FormatStr(const QString &text)
{
    QString copy = text;
    return FormatStr(copy);
}

QString KeepHexDigits(const QString &text)
{
    QString out;
    // Skips over other characters where leadingHex would stop at the first one.
    for (QChar c : text)
        if (HexDigitValue(c) >= 0)
            out += c;
    return out;
}

void ReplaceAll(QString &text, const QString &find, const QString &with)
{
    // QString::replace finds an empty text at every position and would insert the replacement
    // between all characters.
    if (find.isEmpty())
        return;
    text.replace(find, with, Qt::CaseSensitive);
}

} // namespace kv
