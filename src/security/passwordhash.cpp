/*
 * Turns passwords into salted digests and checks typed ones against them. HashPassword writes tag,
 * rounds, salt and digest into one text; VerifyPassword reads rounds and salt back from it and
 * derives the digest again, so older digests still match after the standard count changes.
 * NeedsRehash tells the caller when a digest has too few rounds.
 */
#include "security/passwordhash.h"
#include "platform/constanttime.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace kv {

namespace {

const QString HashTag = QStringLiteral("pbkdf2-sha256");
constexpr int DigestBytes = 32;
constexpr int SaltBytes = 16;

QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              DigestBytes);
}

} // namespace

QString HashPassword(const QString &password, int iterations)
{
    if (iterations <= 0)
        iterations = PasswordHashIterations;
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SaltBytes / 4);
    const QByteArray digest = pbkdf2(password, salt, iterations);
    return QStringLiteral("$%1$%2$%3$%4")
        .arg(HashTag, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(digest.toBase64()));
}

bool IsPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1Char('$') + HashTag + QLatin1Char('$'));
}

bool VerifyPassword(const QString &password, const QString &stored)
{
    if (stored.isEmpty())
        return false;
    if (!IsPasswordHash(stored))
        return false;
    // The leading $ gives an empty first part, so a full text splits into five: empty, tag,
    // rounds, salt, digest. Base64 has no $ among its characters, so salt and digest stay whole.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 5)
        return false;
    bool ok = false;
    const int iterations = parts[2].toInt(&ok);
    // The rounds come from the stored text, so the upper bound keeps a damaged row from stalling
    // the login; a digest of more than ten million rounds matches nothing.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray digest = QByteArray::fromBase64(parts[4].toLatin1());
    if (salt.isEmpty() || digest.size() != DigestBytes)
        return false;
    return SameBytesConstantTime(pbkdf2(password, salt, iterations), digest);
}

bool NeedsRehash(const QString &stored, int iterations)
{
    if (iterations <= 0)
        iterations = PasswordHashIterations;
    if (!IsPasswordHash(stored))
        return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    // With 600000 asked for, a digest of 100000 rounds gives true and one of 600000 or more gives
    // false.
    return parts.size() == 5 && parts[2].toInt() < iterations;
}

} // namespace kv
