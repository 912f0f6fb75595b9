/*
 * Checks that the keystream stays the same for a given seed and that text XORed with it comes back
 * unchanged. The text tests lean on what the keystream tests fix: key byte 1 is at least 128, and
 * positions past 20000 start the stream again. That first byte lifts a printable first character
 * to 128 or more, and each routine looks at the first character to decide whether to touch the
 * text at all.
 */
#include "link/cipher.h"
#include "platform/settingsstore.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Keystream, IsFixedAndInRange)
{
    const Keystream k;
    ASSERT_EQ(k.size(), 20000);
    EXPECT_GE(k.at(1), 128);
    int highest = 0;
    quint64 sum = 0;
    for (int i = 1; i <= k.size(); ++i) {
        highest = std::max<int>(highest, k.at(i));
        sum += k.at(i);
    }
    EXPECT_LE(highest, 254);
    EXPECT_EQ(k.at(0), 0);
    EXPECT_EQ(k.at(20001), 0);
    // at() gives 0 outside 1..20000, while forPosition() wraps: 20001 becomes 1, and 40000 becomes
    // 20000 rather than 0.
    EXPECT_EQ(k.forPosition(20001), k.at(1));
    EXPECT_EQ(k.forPosition(40000), k.at(20000));

    // Files enciphered by one build must open in every later one: pin the stream.
    const int head[] = {207, 34, 230, 212, 32};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(k.at(i + 1), head[i]) << i + 1;
    // The sum over all 20000 bytes catches a changed value beyond the five pinned above.
    EXPECT_EQ(sum, 2532518u);

    Keystream other(3);
    EXPECT_NE(other.at(2), k.at(2));
    other.InitKeystream();
    for (int i = 1; i <= k.size(); ++i)
        ASSERT_EQ(other.at(i), k.at(i)) << i;
}

TEST(Keystream, SeedFromSettings)
{
    test::TestEnv env;
    SettingsStore s(env.path(QStringLiteral("s.ini")));
    struct Case { const char *value; quint32 seed; };
    // A stored seed is taken only if it parses as a positive number, fits in 32 bits and gives a
    // high enough first key byte. 4294967296 is 2^32, one more than quint32 can hold.
    const Case cases[] = {
        {nullptr, Keystream::DefaultSeed},
        {"3", 3},                          // first key byte 140
        {"1", Keystream::DefaultSeed},     // first key byte 106: round trips would fail
        {"-5", Keystream::DefaultSeed},
        {"4294967296", Keystream::DefaultSeed},
        {"abc", Keystream::DefaultSeed},
    };
    for (const auto &c : cases) {
        if (c.value)
            s.save(QStringLiteral("KeystreamSeed"), QString::fromLatin1(c.value));
        else
            s.remove(QStringLiteral("KeystreamSeed"));
        EXPECT_EQ(Keystream::seedFromSettings(s), c.seed) << (c.value ? c.value : "(missing)");
    }
}

TEST(TextCipher, RoundTripsEveryPrintableFirstCharacter)
{
    const Keystream k;
    QString tail;
    for (int c = 0; c < 256; ++c)
        tail += QChar(ushort(c)); // control characters and NUL after the first survive too
    // For example 'A' (65) XOR the first key byte 207 gives 142, which is outside the printable
    // range, so a second EncryptText leaves the text alone.
    for (int first = 32; first <= 126; ++first) {
        const QString plain = QChar(ushort(first)) + tail;
        const QString enc = EncryptText(k, plain);
        ASSERT_EQ(enc.size(), plain.size());
        EXPECT_NE(enc, plain) << first;
        EXPECT_EQ(DecryptText(k, enc), plain) << first;
        // Enciphering twice changes nothing: the first character marks it as done.
        EXPECT_EQ(EncryptText(k, enc), enc) << first;
    }
}

TEST(TextCipher, LongTextsReuseTheStream)
{
    const Keystream k;
    QString plain;
    for (int i = 0; i < 45000; ++i)
        plain += QChar(ushort('A' + i % 26));
    const QString enc = EncryptText(k, plain);
    // Text indices start at 0 and key positions at 1, so index 20000 is position 20001 and uses
    // key byte 1 again.
    EXPECT_EQ(enc.at(20000).unicode(), ushort(plain.at(20000).unicode() ^ k.at(1)));
    EXPECT_EQ(enc.at(40000).unicode(), ushort(plain.at(40000).unicode() ^ k.at(1)));
    EXPECT_EQ(DecryptText(k, enc), plain);
}

TEST(TextCipher, WhichTextsEachRoutineTakesAsItsOwn)
{
    const Keystream k;
    const QString ctrl = QString(QChar(7)) + QStringLiteral("abc");
    EXPECT_EQ(EncryptText(k, QString()), QString());
    EXPECT_EQ(DecryptText(k, QString()), QString());
    EXPECT_EQ(EncryptText(k, ctrl), ctrl);                       // taken as enciphered
    EXPECT_EQ(EncryptText(k, QString(QChar(200))), QString(QChar(200)));
    EXPECT_EQ(DecryptText(k, QStringLiteral("Secret1")), QStringLiteral("Secret1")); // typed in plain
    EXPECT_EQ(DecryptText(k, QStringLiteral("9lives")), QStringLiteral("9lives"));
    // A blank or "~" first is enciphered by one and deciphered by the other.
    for (const QString &t : {QStringLiteral(" x"), QStringLiteral("~x")}) {
        EXPECT_NE(EncryptText(k, t), t);
        EXPECT_NE(DecryptText(k, t), t);
        EXPECT_EQ(DecryptText(k, EncryptText(k, t)), t);
    }
}
