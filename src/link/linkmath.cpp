#include "linkmath.h"
#include "conversions.h"

#include <QLocale>
#include <cmath>

namespace kv {

bool IsFormulaToken(const QString &text)
{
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
    const double x = std::log(rh / 100.0) + 17.27 * tempC / (237.7 + tempC);
    const double dp = 237.7 * x / (17.27 - x);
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
    const double s = std::sqrt(squares / double(lastN.size() - 1));
    if (!std::isfinite(s))
        return std::nullopt;
    return s;
}

double SigmaRatio(double stddev, double tolerance)
{
    if (stddev <= 9e-6)
        return 100;
    return tolerance / stddev;
}

namespace {

struct Operand {
    QString text;   // up to and including the character that made it a token
    bool ended = false; // a token was found before the formula ran out
};

// Grows the operand one character at a time from `from` until it holds a token.
Operand growOperand(const QString &formula, qsizetype from)
{
    for (qsizetype len = 1; from + len <= formula.size(); ++len) {
        const QString t = formula.mid(from, len);
        if (IsFormulaToken(t))
            return {t, true};
    }
    return {formula.mid(from), false};
}

bool isHexText(const QString &t)
{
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

std::optional<QString> ApplyReplyFormula(const QString &reply, const QString &formula)
{
    QString value = reply;
    qsizetype p = 0;
    while (p < formula.size()) {
        const QChar c = formula.at(p);
        if (c == QLatin1Char('\r'))
            break;
        if (c == QLatin1Char('/') || c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('-')) {
            const Operand op = growOperand(formula, p + 1);
            const QString operandText = op.ended ? op.text.chopped(1) : op.text;
            const auto a = NumericValue(value);
            const auto b = NumericValue(operandText);
            if (!a || !b)
                return std::nullopt;
            const float fa = float(*a);
            const float fb = float(*b);
            float r = 0;
            switch (c.unicode()) {
            case '/':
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
            p += 1;
        } else if (c == QLatin1Char('h')) {
            // A garbled answer must not pass as the word 0 (it would read as -30.00 degrees).
            const QString hex = value.trimmed();
            if (!isHexText(hex))
                return std::nullopt;
            value = asFixed(QLocale::c().toDouble(HexToUnsigned(hex)));
            p += 7;
        } else if (c == QLatin1Char('l') || c == QLatin1Char('r')) {
            const QString op = growOperand(formula, p + 1).text;
            const qsizetype comma = op.indexOf(QLatin1Char(','));
            if (comma < 0 || comma + 1 >= op.size())
                return std::nullopt;
            const ushort d = op.at(comma + 1).unicode();
            if (d < '0' || d > '9')
                return std::nullopt;
            value = c == QLatin1Char('l') ? value.left(d - '0') : value.right(d - '0');
            p += 5;
        } else {
            p += 1;
        }
    }
    return value;
}

} // namespace kv
