// Values typed by the operator, read from the settings store or sent by the unit, through the
// conversions every part of the program shares. Input: text, 0xFF, second text, 0xFF, third
// text; the first eight bytes also serve as a double and the first byte as a width.
#include "link/conversions.h"
#include "fuzzinput.h"
#include "platform/settingsstore.h"

#include <cmath>
#include <cstring>

namespace {

bool isUpperHexWord(const QString &s)
{
    if (s.size() != 4)
        return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    const auto parts = fuzz::textParts(data, size, 3);
    const QString &text = parts[0];

    const auto number = SettingsStore::parseNumber(text);
    const auto flag = SettingsStore::parseFlag(text);
    if (number)
        KV_FUZZ_CHECK(std::isfinite(*number) && flag && *flag == (*number != 0));
    if (const auto v = NumericValue(text)) {
        KV_FUZZ_CHECK(IsNumericText(text));
        KV_FUZZ_CHECK(number && *number == *v);
    }

    HexToUnsigned(text);
    HexToFixed2(text);
    HexToPercent(text);
    HexToNumber(text);
    BinaryToNumber(text);
    IsValidLimit(text);
    VersionToNumber(text);
    const QString hexDigits = KeepHexDigits(text);
    KV_FUZZ_CHECK(hexDigits.size() <= text.size());

    const QString hex = TextToHex(text);
    KV_FUZZ_CHECK(hex.size() == 2 * text.size());
    KV_FUZZ_CHECK(HexToText(hex) == text);

    QString tran = text;
    const QString word = FormatStr(tran);
    if (word.isEmpty()) {
        KV_FUZZ_CHECK(tran == text);
    } else {
        // The word sent must read back as the value typed.
        KV_FUZZ_CHECK(isUpperHexWord(word));
        const auto typed = NumericValue(text);
        const auto back = NumericValue(HexToFixed2(word));
        KV_FUZZ_CHECK(typed && back && std::lround(*typed * 100) == std::lround(*back * 100));
    }

    const int width = size > 0 ? int(data[0]) - 64 : 0;
    const QString padded = PadRight(text, width);
    KV_FUZZ_CHECK(padded.startsWith(text) && padded.size() - text.size() <= 20);
    const QString zeros = ZeroPad(text, width);
    KV_FUZZ_CHECK(zeros.size() >= text.size());

    QString replaced = text;
    ReplaceAll(replaced, parts[1], parts[2]);

    if (size >= sizeof(double)) {
        double v = 0;
        std::memcpy(&v, data, sizeof v);
        const int intDigits = data[0] % 8;
        const int decimals = size > 8 ? data[8] % 8 : 2;
        for (const QString &s : {FormatDecimal(v, intDigits, decimals), FormatFixed2(v)})
            KV_FUZZ_CHECK(s.isEmpty() == !std::isfinite(v) && (s.isEmpty() || IsNumericText(s)));
        const QString plain = PlainNumberText(v);
        KV_FUZZ_CHECK(plain.isEmpty() == !std::isfinite(float(v)) && (plain.isEmpty() || IsNumericText(plain)));
        if (std::isfinite(v))
            KV_FUZZ_CHECK(SettingsStore::parseNumber(SettingsStore::numberText(v)).has_value());
    }
    return 0;
}
