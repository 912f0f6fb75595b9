#pragma once
// Fuzz inputs carry several texts at once, split at the byte 0xFF (no part needs it), each read
// as Latin-1 as the wire and the files are.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kv::fuzz {

inline constexpr char PartSeparator = '\xff';

// Exactly `count` parts: missing ones are empty, the last takes the rest with its separators.
inline std::vector<QString> textParts(const uint8_t *data, size_t size, size_t count)
{
    std::vector<QString> parts;
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    while (parts.size() + 1 < count) {
        const char *cut = p;
        while (cut < end && *cut != PartSeparator)
            ++cut;
        parts.push_back(QString::fromLatin1(p, cut - p));
        p = cut < end ? cut + 1 : end;
    }
    parts.push_back(QString::fromLatin1(p, end - p));
    return parts;
}

// Stops the run with a report where a stated property does not hold.
#define KV_FUZZ_CHECK(cond)                                                                        \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);          \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

} // namespace kv::fuzz
