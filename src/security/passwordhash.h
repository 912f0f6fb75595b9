#pragma once
// Account passwords are kept only as salted PBKDF2-SHA256 digests: a copy of the user database
// gives nobody a password back.
#include <QString>

namespace kv {

inline constexpr int PasswordHashIterations = 600000;

// "$pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>" with a fresh random salt;
// iterations 0 or less: PasswordHashIterations.
QString HashPassword(const QString &password, int iterations = PasswordHashIterations);
// True when `password` is the one `stored` was made from. A stored text that is no digest (a row
// written by hand) matches nothing: its text is no password, whoever can write the file knows it.
bool VerifyPassword(const QString &password, const QString &stored);
bool IsPasswordHash(const QString &stored);
// A digest made with fewer rounds than `iterations` (0: PasswordHashIterations): to be made
// again from the password at its next successful check.
bool NeedsRehash(const QString &stored, int iterations = PasswordHashIterations);

} // namespace kv
