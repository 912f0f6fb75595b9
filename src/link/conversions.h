#pragma once
// Value encodings of the link: hex words, fixed-point hundredths, text as hex pairs, plain
// decimal. Pure functions; none throws, bad input gives the documented fallback.
#include <QString>
#include <optional>

namespace kv {

// Numeric text: trimmed, [+-]?(digits[.digits] | .digits), C locale. The one test of the whole
// program for "is this reply (or typed text) a number".
bool IsNumericText(const QString &text);
std::optional<double> NumericValue(const QString &text);

// Hex text read as a number: the hex digits up to the first other character (none gives 0).
// Up to four digits are a 16-bit word (signed readings: 8000..FFFF are negative); longer texts
// read as an unsigned 32-bit value of their first eight digits.

// Unsigned value as decimal text, zero-filled to at least four digits ("FFFF" -> "65535").
QString HexToUnsigned(const QString &hex);
// Signed hundredths with two decimals and at least two integer digits ("FFFF" -> "-00.01").
QString HexToFixed2(const QString &hex);
// Unsigned word / 65536 x 100, "0.00" ("8000" -> "50.00").
QString HexToPercent(const QString &hex);
// Two upper-case hex digits per character (Latin-1; a character above 255 becomes "?").
QString TextToHex(const QString &text);
// Each pair of hex digits becomes one character (00 gives NUL); a last single digit is one character.
QString HexToText(const QString &hex);
// Place-value sum, one digit per character, a non-hex character counts 0; never negative.
double HexToNumber(const QString &hex);
// Place-value sum of the "1" characters ("1010" -> 10).
double BinaryToNumber(const QString &bits);

// Text followed by blanks up to width (never more than 20 blanks).
QString PadRight(const QString &text, int width);
// Zeros in front up to width; a leading "-" is not counted and the zeros go after it.
QString ZeroPad(const QString &text, int width);

// |value| rounded to two decimals, at least two integer digits, "-" for a negative value
// ("12.50", "03.00", "-05.00"). Empty text for a value that is not finite.
QString FormatFixed2(double value);
// value rounded half away from zero to `decimals`, at least `minIntDigits` integer digits:
// the number patterns "0.00" (1, 2), "00.00" (2, 2), "0.00000" (1, 5). A result that rounds
// to zero carries no minus. Empty text for a value that is not finite.
QString FormatDecimal(double value, int minIntDigits, int decimals);
// A number typed or read as text in that pattern; text that is no number stays as it is.
QString FormatDecimalText(const QString &text, int minIntDigits, int decimals);
// Shortest plain decimal text at single precision (7 significant digits): 77, 12.5, 0.25.
// Empty text for a value that is not finite at single precision.
QString PlainNumberText(double value);

// Numeric text within -50 .. 99.9 (both included, compared in single precision).
bool IsValidLimit(const QString &text);
// Comparable number of a firmware version: "N..." 2049, "2050" 2050, "503m" 503.13, "12#" 12;
// 0 when it cannot be read.
double VersionToNumber(const QString &version);

// "00.00"-form text to the four upper-case hex digits of its signed hundredths ("23.45" ->
// "0929", "-05.00" -> "FE0C"); the argument loses its point ("2345"). Empty result, argument
// unchanged, when the text is not of that form (digits, a point, exactly two digits, optional
// leading "-") or lies outside -327.68 .. 327.67: a caller must never send an empty value.
QString FormatStr(QString &tranString);
QString FormatStr(const QString &text); // the same on a copy

// The hex digits of text, in order ("1A-2b:x" -> "1A2b").
QString KeepHexDigits(const QString &text);
// Value of one hex digit (either case); -1 when the character is none.
int HexDigitValue(QChar c);
// Replaces every occurrence of find with with, left to right, searching on after each
// replacement. An empty find changes nothing.
void ReplaceAll(QString &text, const QString &find, const QString &with);

} // namespace kv
