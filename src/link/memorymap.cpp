/*
 * Converts between the hex text exchanged with the devices and words, bytes, hundredths and
 * characters. The numeric decoders go through decodeHexWord, which insists on four digits, so its
 * refusal passes up as nullopt.
 */
#include "link/memorymap.h"
#include "link/conversions.h"

#include <cmath>

namespace kv::mem {

namespace {

QString upperHex(uint v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }

} // namespace

bool isHexDigits(const QString &text, int length)
{
    // Empty text is refused even when no length is asked for.
    if (text.isEmpty() || (length >= 0 && text.size() != length))
        return false;
    for (QChar c : text)
        if (HexDigitValue(c) < 0)
            return false;
    return true;
}

std::optional<quint16> decodeHexWord(const QString &hex)
{
    if (!isHexDigits(hex, 4))
        return std::nullopt;
    quint16 w = 0;
    for (QChar c : hex)
        w = static_cast<quint16>((w << 4) | HexDigitValue(c));
    return w;
}

QString encodeHexWord(quint16 w)
{
    return upperHex(w, 4);
}

std::optional<quint8> decodeHexByte(const QString &panelReply)
{
    // The addressed byte is the high one: "1234" gives 0x12.
    if (const auto w = decodeHexWord(panelReply))
        return static_cast<quint8>(*w >> 8);
    return std::nullopt;
}

QString encodeHexByte(quint8 b)
{
    return upperHex(b, 2);
}

std::optional<double> decodeFixed100(const QString &hex)
{
    // The cast through qint16 restores the sign: "FF9C" is -100, hence -1.00.
    if (const auto w = decodeHexWord(hex))
        return static_cast<double>(static_cast<qint16>(*w)) / 100.0;
    return std::nullopt;
}

std::optional<QString> encodeFixed100(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Round the decimal meant (0.285 -> 29 hundredths), not its binary neighbour.
    const double h = std::round(QString::number(value * 100.0, 'g', 15).toDouble());
    // Checked before the cast, since converting an out-of-range double to an integer is undefined.
    // Values from -327.68 to 327.67 fit.
    if (h < -32768.0 || h > 32767.0)
        return std::nullopt;
    return encodeHexWord(static_cast<quint16>(static_cast<qint16>(h)));
}

std::optional<QString> decodeAsciiHex(const QString &hex)
{
    // Answered here because isHexDigits would refuse empty text.
    if (hex.isEmpty())
        return QString();
    if (hex.size() % 2 != 0 || !isHexDigits(hex))
        return std::nullopt;
    QString out;
    out.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2)
        out.append(QChar(static_cast<ushort>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1]))));
    return out;
}

QString encodeAsciiHex(const QString &text, int width)
{
    QString t = text;
    // Pads but does not cut: text longer than width is encoded whole.
    if (width >= 0 && t.size() < width)
        t += QString(width - t.size(), QLatin1Char(' '));
    QString out;
    out.reserve(t.size() * 2);
    for (QChar c : t) {
        const ushort u = c.unicode() > 0xFF ? ushort('?') : c.unicode();
        out += encodeHexByte(static_cast<quint8>(u));
    }
    return out;
}

std::optional<quint32> tuneMaskFromWords(const QString &highWord, const QString &lowWord)
{
    const auto hi = decodeHexWord(highWord);
    const auto lo = decodeHexWord(lowWord);
    if (!hi || !lo)
        return std::nullopt;
    return (static_cast<quint32>(*hi) << 16) | *lo;
}

bool isPanelByteAddress(const QString &addr)
{
    // The leading zero is judged on the text, so "0014" is a byte address although its value is
    // below B600.
    if (addr.startsWith(QLatin1Char('0')))
        return true;
    bool ok = false;
    const uint v = addr.toUInt(&ok, 16);
    return ok && (v & 0xFFFFu) >= 0xB600u;
}

} // namespace kv::mem
