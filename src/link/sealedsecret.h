#pragma once
// Secrets the program must give back as typed (the mail server's password) are kept in the
// settings file sealed with a random key of this installation. The key lives in an owner-only
// file of the data folder, made on first use, never in the program and never in the settings
// file: a copy of settings.ini alone gives nothing back.
#include <QString>
#include <optional>

namespace kv {

inline const QString SecretKeyFileName = QStringLiteral("secret.key");

// True when `stored` has the sealed form (whatever key sealed it).
bool IsSealedSecret(const QString &stored);
// The sealed form of `plain` under the key of `keyFolder` (made when missing); empty for an
// empty text, nullopt when no key could be had.
std::optional<QString> SealSecret(const QString &plain, const QString &keyFolder);
// The text `stored` was sealed from; nullopt when it is not sealed, was sealed with another
// key or was altered.
std::optional<QString> OpenSecret(const QString &stored, const QString &keyFolder);

} // namespace kv
