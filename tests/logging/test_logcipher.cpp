// The log cipher: key positions, whole-file and appended forms, EnCrypt's rules.
#include "logrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Gives n bytes of the repeating digits 0 to 9, so n = 12 gives "012345678901". The caller needs a
// text of an exact length; what it says does not matter.
QByteArray textOfLength(qsizetype n)
{
    QByteArray b;
    b.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        b.append(char('0' + i % 10));
    return b;
}

} // namespace

TEST(LogCipher, DataByteJUsesKeyByteOfItsPlace)
{
    // The same key object is handed to the cipher and read directly below, so each expected byte
    // comes from the key itself and not from a stored sample.
    Keystream key;
    LogCipher cipher(key);
    // 20001 data bytes use key indexes 1..20000 and then 1 again; 20002 use 2 for the last.
    for (qsizetype n : {qsizetype(20000), qsizetype(20001), qsizetype(20002)}) {
        // Zero data bytes come out as the bare key bytes, which lets the checks below read the key
        // index straight from the output.
        const QByteArray plain(n, '\0');
        const QByteArray whole = cipher.encipherWhole(plain);
        // One marker byte, 'x', stands in front of the data. Data byte j therefore lies at offset
        // j of the file, counted from 1, and the key is indexed from 1 in the same way.
        ASSERT_EQ(whole.size(), n + 1);
        EXPECT_EQ(whole.at(0), 'x');
        EXPECT_EQ(quint8(whole.at(1)), key.at(1));
        EXPECT_EQ(quint8(whole.at(20000)), key.at(20000));
        // Offset 20001 exists from n = 20001 on; the guard keeps at() inside the array for the
        // shorter length.
        if (n >= 20001) {
            EXPECT_EQ(quint8(whole.at(20001)), key.at(1));
        }
        if (n >= 20002) {
            EXPECT_EQ(quint8(whole.at(20002)), key.at(2));
        }
        EXPECT_EQ(cipher.decipherWhole(whole), plain);
    }
    // The byte after the 'x' is key byte 1 when the data starts with a zero. At 128 or above it
    // lies outside seven-bit text, which a leading 'x' alone would not show.
    EXPECT_GE(key.at(1), 128) << "an enciphered file must never start like plain text";
}

TEST(LogCipher, LineByLineAppendsReadLikeAWholeFile)
{
    LogRig rig;
    rig.files.FileEncryption = true;
    // Lines of every length around the key's wrap, so appends start at indexes 20000 and 1 too.
    const QString p = rig.path(QStringLiteral("pieces.log"));
    QByteArray plain;
    // Lengths run from 0 to 96 and then start over, so empty appends are covered too. 97 lines add
    // 4656 bytes, and stopping at 45000 carries the file past the key's wrap twice.
    for (int i = 0; plain.size() < 45000; ++i) {
        const QString line = QString(i % 97, QLatin1Char('a' + i % 26));
        // LPrint adds no line end of its own: plain collects just the lines, and the file must
        // still match it byte for byte.
        ASSERT_EQ(rig.logs.LPrint(p, line), AppendResult::Written);
        plain += line.toLatin1();
    }
    const QByteArray onDisk = readAll(p);
    // Equality with the whole-file form also proves that the marker is written once at the front
    // and not again with each append.
    EXPECT_EQ(onDisk, rig.cipher.encipherWhole(plain));
    EXPECT_EQ(rig.cipher.decipherWhole(onDisk), plain);
}

TEST(LogCipher, AppendStartsAtTheKeyIndexTheFileLengthGives)
{
    // Because the marker takes offset 0, the length of the file is also the place of the next data
    // byte. An append can find its key index from the length without reading what is already
    // there.
    LogRig rig;
    rig.files.FileEncryption = true;
    for (qsizetype length : {qsizetype(20000), qsizetype(20001)}) {
        const QString p = rig.path(QStringLiteral("len%1.log").arg(length));
        // One byte less of text, since the marker brings the file up to the wanted length.
        ASSERT_TRUE(writeAll(p, rig.cipher.encipherWhole(textOfLength(length - 1))));
        // A zero character is enciphered to the key byte itself, so the last byte on disk names
        // the index that was used.
        ASSERT_EQ(rig.logs.LPrint(p, QString(QChar(0))), AppendResult::Written);
        const QByteArray after = readAll(p);
        ASSERT_EQ(after.size(), length + 1);
        // There is no key index 0, so a remainder of 0 means 20000. Length 20000 gives index
        // 20000, and length 20001 gives index 1.
        const int expectedIndex = length % 20000 == 0 ? 20000 : int(length % 20000);
        EXPECT_EQ(quint8(after.back()), rig.keystream.at(expectedIndex)) << "file length " << length;
    }
}

TEST(LogCipher, EnCryptActsOnlyOnPlainLogNames)
{
    LogRig rig;
    const QByteArray plain("45123.500000 22.50\r\n");
    struct Case {
        const char *name;
        QString file;
        QByteArray content;
        QByteArray expected;
    };
    const QByteArray enciphered = rig.cipher.encipherWhole(plain);
    // The extension is matched without regard to case. An enciphered file is not enciphered a
    // second time, and an empty one stays empty without even gaining the marker.
    const Case cases[] = {
        {"plain .log", QStringLiteral("a.log"), plain, enciphered},
        {"upper-case .LOG", QStringLiteral("b.LOG"), plain, enciphered},
        {".txt stays plain", QStringLiteral("c.txt"), plain, plain},
        {"already enciphered", QStringLiteral("d.log"), enciphered, enciphered},
        {"empty file", QStringLiteral("e.log"), QByteArray(), QByteArray()},
    };
    for (const Case &c : cases) {
        const QString p = rig.path(c.file);
        ASSERT_TRUE(writeAll(p, c.content));
        rig.logs.EnCrypt(p);
        EXPECT_EQ(readAll(p), c.expected) << c.name;
    }
    EXPECT_FALSE(rig.logs.EnCrypt(rig.path(QStringLiteral("missing.log"))));
}

TEST(LogCipher, DeCryptLeavesAnEncipheredLogPlainUntilEnCryptRestoresIt)
{
    LogRig rig;
    const QByteArray plain("45123.500000 22.50\r\n45123.500116 22.60\r\n");
    const QString p = rig.path(QStringLiteral("round.log"));
    ASSERT_TRUE(writeAll(p, rig.cipher.encipherWhole(plain)));
    // Narrowed to the owner before any rewriting, so that a file recreated with wider default
    // rights would show up in the permission check below.
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);

    QString name = p;
    QByteArray text;
    bool changed = false;
    ASSERT_TRUE(rig.logs.DeCrypt(name, text, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(text, plain);
    EXPECT_EQ(readAll(p), plain);
    // The name ends in .log and the content is plain again, so EnCrypt accepts it and restores the
    // very bytes the test began with.
    rig.logs.EnCrypt(p);
    EXPECT_EQ(readAll(p), rig.cipher.encipherWhole(plain));
    EXPECT_EQ(QFile::permissions(p) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions())
        << "rewriting keeps the file's permissions";

    // A plain file is read and left alone.
    const QString plainPath = rig.path(QStringLiteral("plain.log"));
    ASSERT_TRUE(writeAll(plainPath, plain));
    name = plainPath;
    ASSERT_TRUE(rig.logs.DeCrypt(name, text, changed));
    // The flag still holds true from the first call, so this also checks that DeCrypt sets it to
    // false and does not merely leave it untouched.
    EXPECT_FALSE(changed);
    EXPECT_EQ(readAll(plainPath), plain);

    // An enciphered file that EnCrypt would not take back stays enciphered on disk.
    const QString txt = rig.path(QStringLiteral("sealed.txt"));
    ASSERT_TRUE(writeAll(txt, rig.cipher.encipherWhole(plain)));
    name = txt;
    ASSERT_TRUE(rig.logs.DeCrypt(name, text, changed));
    // Here the flag is true although the disk is unchanged: it reports that the text had to be
    // deciphered, not that the file was rewritten.
    EXPECT_TRUE(changed);
    EXPECT_EQ(text, plain);
    EXPECT_EQ(readAll(txt), rig.cipher.encipherWhole(plain));
}

TEST(LogCipher, ReadAndReplaceLogTextKeepTheFilesForm)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("note.log"));
    ASSERT_TRUE(writeAll(p, rig.cipher.encipherWhole("45123.5 1\r\n")));
    const auto t = rig.logs.ReadLogText(p);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->enciphered);
    EXPECT_EQ(t->text, QStringLiteral("45123.5 1\r\n"));
    EXPECT_EQ(readAll(p), rig.cipher.encipherWhole("45123.5 1\r\n")) << "reading changes nothing on disk";

    // The form found while reading is handed back with the new text. ReplaceLogText writes the
    // form it is told, so dropping the flag would risk turning the log plain.
    ASSERT_TRUE(rig.logs.ReplaceLogText(p, t->text + QStringLiteral("45123.6 *n*\r\n"), t->enciphered));
    EXPECT_EQ(rig.plainText(p), QStringLiteral("45123.5 1\r\n45123.6 *n*\r\n"));
    EXPECT_TRUE(LogCipher::isEnciphered(readAll(p)));

    QString error;
    // The parent folders do not exist, so the write fails; the caller gets false and a reason in
    // error.
    EXPECT_FALSE(rig.logs.ReplaceLogText(rig.path(QStringLiteral("no/such/dir/x.log")), QStringLiteral("a"), false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(rig.logs.ReadLogText(rig.path(QStringLiteral("missing.log")), &error));
}
