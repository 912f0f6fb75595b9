/*
 * Enciphers and deciphers log bytes with a repeating XOR key, in memory or by replacing a file.
 * Both directions run through apply(), since the same XOR a second time gives the plain bytes
 * back. The marker byte is outside the key's count, so data position 1 is the byte right behind
 * it.
 */
#include "logging/logcipher.h"
#include "platform/boundedfile.h"
#include "platform/wholefile.h"
#include "logging/packagefile.h"
#include "link/cipher.h"

#include <QFile>
#include <algorithm>

namespace kv {

LogCipher::LogCipher(const Keystream &keystream)
{
    for (int k = 1; k <= KeyLength; ++k)
        m_key[size_t(k - 1)] = keystream.at(k);
}

LogCipher::LogCipher(const QByteArray &key)
{
    for (int i = 0; i < KeyLength && i < key.size(); ++i)
        m_key[size_t(i)] = quint8(key.at(i));
}

void LogCipher::apply(char *data, qsizetype size, qint64 firstPos) const
{
    if (size <= 0)
        return;
    // Position 1 gives key index 0, 20000 gives 19999 and 20001 gives 0 again; a position below 1
    // counts as 1.
    qint64 k = ((std::max<qint64>(firstPos, 1) - 1) % KeyLength);
    qsizetype done = 0;
    // Run over whole stretches of the key so the inner loop is a plain XOR of two arrays.
    while (done < size) {
        const qsizetype run = std::min<qsizetype>(size - done, KeyLength - qsizetype(k));
        unsigned char *d = reinterpret_cast<unsigned char *>(data) + done;
        const quint8 *key = m_key.data() + k;
        for (qsizetype i = 0; i < run; ++i)
            d[i] ^= key[i];
        done += run;
        // Only the first run can start inside the key.
        k = 0;
    }
}

QByteArray LogCipher::encipherWhole(const QByteArray &plain) const
{
    QByteArray out;
    out.reserve(plain.size() + 1);
    out.append(Marker);
    out.append(plain);
    apply(out.data() + 1, plain.size(), 1);
    return out;
}

QByteArray LogCipher::decipherWhole(const QByteArray &fileBytes) const
{
    if (!isEnciphered(fileBytes))
        return fileBytes;
    QByteArray plain = fileBytes.mid(1);
    apply(plain, 1);
    return plain;
}

bool LogCipher::EnCrypt(const QString &fileName) const
{
    if (!fileName.right(3).toLower().endsWith(QLatin1String("log")))
        return false;
    // A file no reader would take is not read whole into memory to encipher it either.
    const std::optional<QByteArray> bytes = ReadWholeFile(fileName, MaxDataFileBytes);
    // A second pass would put another marker in front and XOR the first one as data, so one
    // decipherWhole() would no longer give the plain text.
    if (!bytes || bytes->isEmpty() || isEnciphered(*bytes))
        return false;
    return ReplaceFileContent(fileName, encipherWhole(*bytes));
}

bool ReplaceFileContent(const QString &path, const QByteArray &bytes, QString *error)
{
    return WriteWholeFile(path, bytes, error);
}

} // namespace kv
