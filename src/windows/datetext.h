#pragma once
// Dates as windows show them.
#include <QString>

namespace kv {

// "" for 0; otherwise the date, the time, or both, as the system's general date format shows them.
QString generalDateText(double serial);

} // namespace kv
