/*
 * Derives dew point, spread statistics and unit conversions from readings, and evaluates the short
 * formulas applied to an answered value. The functions keep no state between calls, and those that
 * can fail return nullopt instead of a number. For a formula, an index of operand ends is built
 * first; then one position walks through the text while a running value, held as text, is replaced
 * at each step. Because arithmetic results are reformatted to two decimals before the next step
 * reads them, rounding carries forward and the order of steps matters.
 */
#include "link/linkmath.h"
#include "link/conversions.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

bool IsFormulaToken(const QString &text)
{
    // Matches anywhere in the text, so a negative number such as "-5" counts as holding a token.
    static const char *const tokens[] = {"*", "/", "+", "-", "left", "right", "hex2dec", "\r"};
    for (const char *t : tokens)
        if (text.contains(QLatin1String(t)))
            return true;
    return false;
}

double CelsiusToFahrenheit(double c) { return c * 9.0 / 5.0 + 32.0; }

double FahrenheitToCelsius(double f) { return (f - 32.0) * 5.0 / 9.0; }

std::optional<QString> DewPoint(double tempC, double rh)
{
    if (!std::isfinite(tempC) || !std::isfinite(rh) || rh <= 0)
        return std::nullopt;
    // At 100 % humidity the logarithm is zero and the formula gives back the temperature: 20
    // degrees makes x about 1.340 and dp 20.
    const double x = std::log(rh / 100.0) + 17.27 * tempC / (237.7 + tempC);
    const double dp = 237.7 * x / (17.27 - x);
    // Catches the zero divisors, such as a temperature of -237.7, which the input check lets
    // through.
    if (!std::isfinite(dp))
        return std::nullopt;
    return PlainNumberText(dp);
}

std::optional<double> StdDev(std::span<const double> lastN)
{
    if (lastN.size() < 2)
        return std::nullopt;
    double sum = 0;
    for (double v : lastN)
        sum += v;
    const double mean = sum / double(lastN.size());
    double squares = 0;
    for (double v : lastN)
        squares += (v - mean) * (v - mean);
    // Divides by n - 1, hence the minimum of two values: 1, 2, 3 have mean 2 and squares 2, giving
    // 1.
    const double s = std::sqrt(squares / double(lastN.size() - 1));
    if (!std::isfinite(s))
        return std::nullopt;
    return s;
}

double SigmaRatio(double stddev, double tolerance)
{
    // Keeps a spread of zero out of the division. It is not an upper cap: tolerance 1 over 1e-5
    // still returns 100000.
    if (stddev <= 9e-6)
        return 100;
    return tolerance / stddev;
}

namespace {

// Where an operand starting at each position of a formula ends, and where its first comma is,
// found in one pass from the back. An operand runs up to and including the first token that lies
// wholly inside it; growing it a character at a time and searching it whole each time made long
// formulas quadratic.
class OperandIndex {
public:
    OperandIndex(const QString &formula, FormulaWork *work) : m_n(formula.size())
    {
        // The extra last entry stays -1, so reading i + 1 is valid for the final character too.
        m_tokenEnd.assign(size_t(m_n) + 1, -1);
        m_comma.assign(size_t(m_n) + 1, -1);
        for (qsizetype i = m_n - 1; i >= 0; --i) {
            const qsizetype own = tokenEndAt(formula, i);
            const qsizetype later = m_tokenEnd[size_t(i) + 1];
            // The nearest token end wins. In "100-30.0" the minus at index 3 gives positions 0 to
            // 3 the end 4, and later positions -1.
            m_tokenEnd[size_t(i)] = own < 0 ? later : (later < 0 ? own : std::min(own, later));
            m_comma[size_t(i)] = formula.at(i) == QLatin1Char(',') ? i : m_comma[size_t(i) + 1];
        }
        if (work)
            work->charsExamined += m_n;
    }
    // Just past the operand that starts at `from`; the formula's end when it holds no token.
    qsizetype end(qsizetype from) const { return from < m_n && m_tokenEnd[size_t(from)] >= 0 ? m_tokenEnd[size_t(from)] : m_n; }
    bool ended(qsizetype from) const { return from < m_n && m_tokenEnd[size_t(from)] >= 0; }
    // The first comma at or after `from`, or -1.
    qsizetype comma(qsizetype from) const { return from < m_n ? m_comma[size_t(from)] : -1; }

private:
    static qsizetype tokenEndAt(const QString &f, qsizetype i)
    {
        const QChar c = f.at(i);
        if (c == QLatin1Char('*') || c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('-')
            || c == QLatin1Char('\r'))
            return i + 1;
        const QStringView rest = QStringView(f).mid(i);
        for (const QLatin1String word : {QLatin1String("left"), QLatin1String("right"), QLatin1String("hex2dec")})
            if (rest.startsWith(word))
                return i + word.size();
        return -1;
    }

    qsizetype m_n;
    std::vector<qsizetype> m_tokenEnd;
    std::vector<qsizetype> m_comma;
};

bool isHexText(const QString &t)
{
    // Eight digits are the most that fit in 32 bits.
    if (t.isEmpty() || t.size() > 8)
        return false;
    for (QChar c : t) {
        const ushort u = c.toUpper().unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// Each step writes the value as plain single-precision text, then as "00.00".
QString asFixed(double v)
{
    const QString plain = PlainNumberText(v);
    if (plain.isEmpty())
        return {};
    return FormatDecimal(QLocale::c().toDouble(plain), 2, 2);
}

} // namespace

// With reply "1388" the formula ";hex2dec/100-30.0" plus CR gives "5000.00", then "50.00", then
// "20.00". An empty formula returns the reply unchanged.
std::optional<QString> ApplyReplyFormula(const QString &reply, const QString &formula, FormulaWork *work)
{
    const OperandIndex operands(formula, work);
    QString value = reply;
    qsizetype p = 0;
    while (p < formula.size()) {
        const QChar c = formula.at(p);
        if (c == QLatin1Char('\r'))
            break;
        if (c == QLatin1Char('/') || c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('-')) {
            // The operand without the last character of its token.
            const qsizetype from = p + 1;
            // The indexed end includes the token that stops the operand, so one is taken off: in
            // "/100-30.0" the operand is "100". Without a token the operand reaches the formula's
            // end and nothing is dropped.
            const qsizetype to = operands.ended(from) ? operands.end(from) - 1 : operands.end(from);
            const QString operandText = formula.mid(from, to - from);
            if (work)
                work->charsExamined += operandText.size() + value.size();
            const auto a = NumericValue(value);
            const auto b = NumericValue(operandText);
            if (!a || !b)
                return std::nullopt;
            const float fa = float(*a);
            const float fb = float(*b);
            float r = 0;
            switch (c.unicode()) {
            case '/':
                // Tested after narrowing to float, so a divisor too small for single precision is
                // refused as well.
                if (fb == 0.0f)
                    return std::nullopt;
                r = fa / fb;
                break;
            case '*': r = fa * fb; break;
            case '+': r = fa + fb; break;
            default: r = fa - fb; break;
            }
            value = asFixed(r);
            if (value.isEmpty())
                return std::nullopt;
            // Steps over the operator alone; the operand's digits are then passed one at a time by
            // the last branch.
            p += 1;
        } else if (c == QLatin1Char('h')) {
            // A garbled answer must not pass as the word 0 (it would read as -30.00 degrees).
            const QString hex = value.trimmed();
            if (!isHexText(hex))
                return std::nullopt;
            value = asFixed(QLocale::c().toDouble(HexToUnsigned(hex)));
            // Seven is the length of "hex2dec".
            p += 7;
        } else if (c == QLatin1Char('l') || c == QLatin1Char('r')) {
            const qsizetype from = p + 1;
            const qsizetype comma = operands.comma(from);
            // The comma must belong to this operand, not to a later step. The second test also
            // guarantees that a character follows the comma, so the read below stays in range.
            if (comma < 0 || comma + 1 >= operands.end(from))
                return std::nullopt;
            const ushort d = formula.at(comma + 1).unicode();
            if (d < '0' || d > '9')
                return std::nullopt;
            // One digit means a count of 0 to 9: "left,3" turns "12.34" into "12.". A count beyond
            // the length keeps the whole value.
            value = c == QLatin1Char('l') ? value.left(d - '0') : value.right(d - '0');
            p += 5;
        } else {
            p += 1;
        }
    }
    return value;
}

} // namespace kv
