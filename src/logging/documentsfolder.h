#pragma once
#include <QString>

namespace kv {

inline constexpr int CSIDL_PERSONAL = 5; // the user's documents folder, the only one asked for

// The path of a shell folder by its number, without a separator at its end; empty when the
// folder cannot be got (or for any other number).
QString GetFilePath(int lngCSIDL);

} // namespace kv
