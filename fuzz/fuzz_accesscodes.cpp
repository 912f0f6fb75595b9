// The masking rule against a reference that reads a memory command with every separator stripped:
// whatever stands between "?MM" (or "=MM") and the address, and between the address and the
// value, a command reaches an access code exactly when the reference says so, and a written code
// never shows. Input: one byte of choices, two of address, four of value, then the separators
// as UTF-8 (any whitespace, control or non-ASCII character), split at 0xFF.
#include "fuzzinput.h"
#include "link/accesscodes.h"

#include <array>

namespace {

using namespace kv;

// Addresses around the codes, so that most inputs land where the spans matter.
constexpr std::array<int, 16> NearCodes{0x2064, 0x2065, 0x2066, 0x2067, 0x2068, 0x2069, 0x206A, 0x206B,
                                        0xB60B, 0xB60C, 0xB60D, 0xB60E, 0xB611, 0xB612, 0x0FFF, 0x1000};

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// Nothing but separators: hex digits would be part of the address, and a CR or LF ends the command.
QString separatorOf(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (!isHex(c) && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            out += c;
    return out;
}

bool isCode(int a) { return (a >= 0x2066 && a <= 0x2069) || (a >= 0xB60E && a <= 0xB611); }

// What the panel reaches, from the address and the number of value digits alone.
bool referenceReaches(bool write, int address, int digits)
{
    const bool bytes = address < 0x1000 || address >= 0xB600;
    int span = bytes ? 2 : 1;
    if (write)
        span = std::max(1, bytes ? (digits + 1) / 2 : (digits + 3) / 4);
    for (int a = address; a < address + span; ++a)
        if (isCode(a))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 7)
        return 0;
    const uint8_t choice = data[0];
    const bool write = choice & 1;
    const int address = (choice & 2) ? NearCodes[data[1] % NearCodes.size()] : (data[1] << 8 | data[2]);
    static constexpr int ValueDigits[] = {0, 2, 4, 8};
    const int digits = write ? ValueDigits[(choice >> 2) & 3] : 0;
    const bool lower = choice & 16;
    const bool mixedMnemonic = choice & 32;

    const QByteArray rest(reinterpret_cast<const char *>(data + 7), qsizetype(size - 7));
    const qsizetype cut = rest.indexOf(fuzz::PartSeparator);
    const QString beforeAddress = separatorOf(QString::fromUtf8(cut < 0 ? rest : rest.left(cut)));
    QString beforeValue = separatorOf(QString::fromUtf8(cut < 0 ? QByteArray() : rest.mid(cut + 1)));
    if (beforeValue.isEmpty())
        beforeValue = QStringLiteral(" "); // with none, the address would run on into the value

    QString addressText = QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0'));
    QString value;
    for (int i = 0; i < digits; ++i)
        value += QStringLiteral("%1").arg((data[3 + i / 2] >> (i % 2 ? 0 : 4)) & 15, 1, 16);
    addressText = lower ? addressText.toLower() : addressText.toUpper();
    value = lower ? value.toLower() : value.toUpper();

    const QString mnemonic = QString(write ? QLatin1Char('=') : QLatin1Char('?'))
                             + (mixedMnemonic ? QStringLiteral("Mm") : QStringLiteral("MM"));
    const QString head = mnemonic + beforeAddress + addressText;
    const QString cmd = digits ? head + beforeValue + value : head;
    const bool secret = referenceReaches(write, address, digits);

    // The reference's own reading: the same command with one blank for each separator.
    const QString plain = mnemonic + QLatin1Char(' ') + addressText + (digits ? QLatin1Char(' ') + value : QString());
    KV_FUZZ_CHECK(TouchesAccessCodes(plain) == secret);

    KV_FUZZ_CHECK(TouchesAccessCodes(cmd) == secret);
    KV_FUZZ_CHECK(TouchesAccessCodes(cmd + QLatin1Char('\r')) == secret);
    // As the unit echoes it, byte for byte.
    KV_FUZZ_CHECK(ShowsAccessCode(cmd.toUtf8()) == secret);
    KV_FUZZ_CHECK(ShowsAccessCode(cmd.toUtf8() + "\r\n 1234\r\n\x11") == secret);
    const QString masked = MaskedCommandText(cmd);
    if (secret && digits)
        KV_FUZZ_CHECK(masked == head + beforeValue + MaskedValue);
    else
        KV_FUZZ_CHECK(masked == cmd);
    return 0;
}
