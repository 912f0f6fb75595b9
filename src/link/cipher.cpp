/*
 * Builds a repeatable key stream from a seed and XORs stored text with it. The seed comes from the
 * settings or falls back to the default. A text's first character decides whether it is converted
 * or returned as is.
 */
#include "link/cipher.h"

#include "platform/settingsstore.h"

#include <cmath>
#include <random>

namespace kv {

namespace {

quint8 keyByte(std::mt19937 &gen)
{
    const double r = double(gen()) / 4294967296.0; // 0 <= r < 1
    // r = 0.5 gives 127 and r just under 1 gives 254, so 255 never occurs.
    return quint8(std::floor(r * 255.0));
}

QString xorWithKey(const Keystream &key, const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(ushort(out[i].unicode() ^ key.forPosition(i + 1)));
    return out;
}

} // namespace

void Keystream::InitKeystream(quint32 seed)
{
    m_seed = seed;
    std::mt19937 gen(seed);
    for (auto &b : m_bytes)
        b = keyByte(gen);
}

quint8 Keystream::firstByteOf(quint32 seed)
{
    std::mt19937 gen(seed);
    // The first draw of a fresh generator equals at(1) after InitKeystream(seed), without filling
    // the array.
    return keyByte(gen);
}

quint32 Keystream::seedFromSettings(const SettingsStore &settings)
{
    const auto w = settings.getWhole(QStringLiteral("KeystreamSeed"));
    if (!w || *w < 0 || *w > 0xFFFFFFFFLL)
        return DefaultSeed;
    // A seed with a low first key byte would make some enciphered texts look plain, and they
    // could never be deciphered again.
    if (firstByteOf(quint32(*w)) < 128)
        return DefaultSeed;
    return quint32(*w);
}

QString EncryptText(const Keystream &key, const QString &text)
{
    if (text.isEmpty())
        return text;
    const ushort c = text.front().unicode();
    if (c < ' ' || c > '~')
        return text;
    // With first key byte 200, "A" (65) becomes 137, so a second call leaves it unchanged.
    return xorWithKey(key, text);
}

QString DecryptText(const Keystream &key, const QString &text)
{
    if (!text.isEmpty()) {
        const ushort c = text.front().unicode();
        if (c > ' ' && c < '~')
            return text;
    }
    // Empty text also gets here and comes back empty.
    return xorWithKey(key, text);
}

} // namespace kv
