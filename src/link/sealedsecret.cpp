/*
 * Seals text by encrypting it with an HMAC-SHA256 key stream and then authenticating the result,
 * using a key file kept in the given folder. The sealed form is a prefix followed by the base64 of
 * nonce, encrypted bytes and tag, in that order. SealSecret makes the key file when there is none;
 * OpenSecret only reads it and checks the tag before it decrypts. Failures come back as an empty
 * key inside and as nullopt to the caller.
 */
#include "link/sealedsecret.h"
#include "platform/constanttime.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

const QString SealTag = QStringLiteral("sealed1:");
constexpr int KeyBytes = 32;
constexpr int NonceBytes = 16;
// The length of an HMAC-SHA256 result; OpenSecret cuts the tag off by it.
constexpr int TagBytes = 32;

QByteArray sealRandomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    // Fills whole 32-bit words, so n must be a multiple of 4: 32 bytes are 8 words. Leftover bytes
    // would stay uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    return b;
}

QByteArray readSealKey(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    // One byte of room beyond the key makes an overlong file show: it reads as 33 bytes and is
    // refused, as a short one is.
    QByteArray key(KeyBytes + 1, Qt::Uninitialized);
    struct stat st {};
    ssize_t n = -1;
    // A key others could read or replace keeps nothing secret.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        n = ::read(fd, key.data(), size_t(key.size()));
    ::close(fd);
    return n == KeyBytes ? key.left(KeyBytes) : QByteArray();
}

// The key of the folder; made (owner-only, never over an existing file) when there is none.
QByteArray sealKeyOf(const QString &folder, bool create)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(SecretKeyFileName));
    QByteArray key = readSealKey(path);
    if (!key.isEmpty() || !create)
        return key;
    // O_EXCL also fails on a key file that exists but was refused above; the second read then
    // gives empty again, and the file is left as it is.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return readSealKey(path); // another copy made it meanwhile
    key = sealRandomBytes(KeyBytes);
    const bool ok = ::write(fd, key.constData(), size_t(key.size())) == KeyBytes;
    ::close(fd);
    // A partly written file would be refused by each later read and block a new one, so it is
    // removed.
    if (!ok) {
        ::unlink(path.constData());
        return {};
    }
    return key;
}

QByteArray sealHmac(const QByteArray &key, const QByteArray &data)
{
    // Qt takes the message first and the key second.
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// Separate keys for the stream and the tag, both from the one stored key.
QByteArray sealSubKey(const QByteArray &key, const char *purpose) { return sealHmac(key, QByteArray(purpose)); }

// HMAC-SHA256 in counter mode: a key stream of any length for one nonce.
QByteArray sealStream(const QByteArray &key, const QByteArray &nonce, const QByteArray &data)
{
    // XOR undoes itself, so the same call with the same key and nonce both encrypts and decrypts.
    const QByteArray k = sealSubKey(key, "stream");
    QByteArray out = data;
    QByteArray block;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A new block is needed every 32 bytes: byte 40 uses block 1 at position 8. The counter
        // goes in low byte first, so block 1 is 01 00 00 00.
        if (i % 32 == 0) {
            QByteArray counter(4, 0);
            const quint32 c = quint32(i / 32);
            for (int b = 0; b < 4; ++b)
                counter[b] = char((c >> (8 * b)) & 0xFF);
            block = sealHmac(k, nonce + counter);
        }
        out[i] = char(out[i] ^ block[i % 32]);
    }
    return out;
}

} // namespace

bool IsSealedSecret(const QString &stored) { return stored.startsWith(SealTag); }

std::optional<QString> SealSecret(const QString &plain, const QString &keyFolder)
{
    // Returns before the key is looked up, so an empty text makes no key file.
    if (plain.isEmpty())
        return QString();
    const QByteArray key = sealKeyOf(keyFolder, true);
    if (key.isEmpty())
        return std::nullopt;
    // A fresh nonce for each call keeps two texts from sharing a key stream, which would reveal
    // their XOR.
    const QByteArray nonce = sealRandomBytes(NonceBytes);
    const QByteArray sealed = sealStream(key, nonce, plain.toUtf8());
    // The tag covers the nonce as well, so a change to either part is noticed.
    const QByteArray tag = sealHmac(sealSubKey(key, "tag"), nonce + sealed);
    return SealTag + QString::fromLatin1((nonce + sealed + tag).toBase64());
}

std::optional<QString> OpenSecret(const QString &stored, const QString &keyFolder)
{
    if (!IsSealedSecret(stored))
        return std::nullopt;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(SealTag.size()).toLatin1());
    // 48 bytes is the least that holds a nonce and a tag; 53 bytes leave 5 encrypted ones.
    if (raw.size() < NonceBytes + TagBytes)
        return std::nullopt;
    // No key is made here, since a new one could not open what an older one sealed.
    const QByteArray key = sealKeyOf(keyFolder, false);
    if (key.isEmpty())
        return std::nullopt;
    const QByteArray nonce = raw.left(NonceBytes);
    const QByteArray sealed = raw.mid(NonceBytes, raw.size() - NonceBytes - TagBytes);
    const QByteArray tag = raw.right(TagBytes);
    if (!SameBytesConstantTime(sealHmac(sealSubKey(key, "tag"), nonce + sealed), tag))
        return std::nullopt;
    return QString::fromUtf8(sealStream(key, nonce, sealed));
}

} // namespace kv
