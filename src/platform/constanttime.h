#pragma once
#include <QByteArray>

namespace kv {

// Compares without stopping at the first difference, so timing tells nothing of a secret.
inline bool SameBytesConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace kv
