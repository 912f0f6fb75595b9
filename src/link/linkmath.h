#pragma once
// Pure arithmetic of the command routine: reply formulas, temperature units, dew point and the
// statistics behind the computed commands "?DP", "?SD" and "?SG".
#include <QString>
#include <optional>
#include <span>

namespace kv {

// True when text contains "*", "/", "+", "-", "left", "right", "hex2dec" or a CR (case-sensitive).
bool IsFormulaToken(const QString &text);

double CelsiusToFahrenheit(double c);
double FahrenheitToCelsius(double f);

// Magnus dew point in degrees Celsius from a Celsius temperature and RH in percent, as plain
// decimal text (PlainNumberText). nullopt when rh <= 0 or the result is not finite. Checking that
// poll slots 0 and 1 hold "?AP" and "?RP" (else "--.--") is the caller's.
std::optional<QString> DewPoint(double tempC, double rh);

// Sample standard deviation of exactly the values given (the caller passes the last N samples).
// nullopt for fewer than two values. The caller's rule: when fewer than N samples are held the
// result is 0, without calling this.
std::optional<double> StdDev(std::span<const double> lastN);
// 100 when stddev <= 9e-6, else tolerance / stddev.
double SigmaRatio(double stddev, double tolerance);

// Applies a reply formula (";hex2dec/100-30.0" + CR, as split off a poll command) to an answered
// value, strictly left to right. nullopt when it fails: the value or an operand is no number,
// hex2dec meets a value that is not hex, or left/right lack their digit.
// work, when given, adds up the characters the evaluation examined: tests hold it to a bound
// linear in the formula's length.
struct FormulaWork {
    qsizetype charsExamined = 0;
};
std::optional<QString> ApplyReplyFormula(const QString &reply, const QString &formula, FormulaWork *work = nullptr);

} // namespace kv
