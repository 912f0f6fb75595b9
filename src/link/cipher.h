#pragma once
// The key stream shared by the stored-text cipher and the log-file cipher, and the stored-text
// cipher itself (a byte-wise XOR, its own inverse).
#include <QString>
#include <QtGlobal>
#include <array>

namespace kv {

class SettingsStore;

// 20000 key bytes, each 0..254, from std::mt19937 with a fixed seed: byte = floor(raw / 2^32 x 255).
// The same seed gives the same bytes in every run and on every machine; texts and files
// enciphered with one seed are readable only with that seed.
class Keystream {
public:
    static constexpr int Length = 20000;
    // Key byte 1 of this seed is >= 128, so every enciphered text starts outside 33..125 and is
    // recognised as enciphered again.
    static constexpr quint32 DefaultSeed = 5489;

    explicit Keystream(quint32 seed = DefaultSeed) { InitKeystream(seed); }
    // Rebuilds the stream; the same seed gives the identical bytes.
    void InitKeystream(quint32 seed = DefaultSeed);

    int size() const { return Length; }
    quint32 seed() const { return m_seed; }
    // Key byte k, 1-based (1..size()); k outside that range gives 0.
    quint8 at(int k) const { return (k >= 1 && k <= Length) ? m_bytes[size_t(k - 1)] : quint8(0); }
    // Key byte for 1-based data position i: position 20001 uses key byte 1 again.
    quint8 forPosition(qint64 i) const { return i < 1 ? quint8(0) : m_bytes[size_t((i - 1) % Length)]; }

    // Key byte 1 that a seed gives (a seed is usable only when it is >= 128).
    static quint8 firstByteOf(quint32 seed);
    // The setting "KeystreamSeed" when it is a whole number 0..4294967295 whose first key byte is
    // >= 128; DefaultSeed otherwise.
    static quint32 seedFromSettings(const SettingsStore &settings);

private:
    quint32 m_seed = DefaultSeed;
    std::array<quint8, Length> m_bytes{};
};

// Enciphers a text whose first character is " " .. "~"; any other text (empty, a control
// character or a code above 126 first) is taken as enciphered already and returned unchanged.
QString EncryptText(const Keystream &key, const QString &text);
// Deciphers a text whose first character lies outside "!" .. "}"; a text starting inside that
// range is taken as plain and returned unchanged (so a plain value typed by hand still works).
QString DecryptText(const Keystream &key, const QString &text);

} // namespace kv
