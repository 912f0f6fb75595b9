#pragma once
#include <exception>

namespace kv {

// Start-up and shutdown steps go on with the next step when one fails.
template <class F>
void skipOnFailure(F &&f)
{
    try {
        f();
    } catch (const std::exception &) {
    }
}

} // namespace kv
