#pragma once
// Account passwords are kept only as salted PBKDF2-SHA256 digests: a copy of the user database
// gives nobody a password back.
#include <QString>

namespace kv {

inline constexpr int PasswordHashIterations = 60000;

// "$pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>" with a fresh random salt.
QString HashPassword(const QString &password, int iterations = PasswordHashIterations);
// True when `password` is the one `stored` was made from. A stored text that is no digest (a row
// written by hand) matches only its exact text; an empty stored text matches nothing.
bool VerifyPassword(const QString &password, const QString &stored);
bool IsPasswordHash(const QString &stored);

} // namespace kv
