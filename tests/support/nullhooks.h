/*
 * Walks a hook struct's members through structured bindings and puts a do-nothing callable into
 * each std::function that is empty. The member count, known at compile time, picks the binding of
 * matching length, and each bound member then passes through fillOne. A test sets the hooks it
 * watches and hands the struct to nullHooks; calling a hook it left unset then gives a value
 * instead of throwing std::bad_function_call.
 */
#pragma once
// Hook structs for tests that watch only some of the hooks: every hook a test leaves unset does
// nothing and answers the empty value of its type, as a part of the program that is not there.
#include "platform/hookset.h"

#include <functional>
#include <type_traits>

namespace kv::test {

namespace detail {

// Matches only an exact, non-const std::function; a const member or a plain function pointer falls
// to the false case and is left alone.
template <class T>
struct HookFunction : std::false_type {};
template <class R, class... A>
struct HookFunction<std::function<R(A...)>> : std::true_type {
    static std::function<R(A...)> nothing()
    {
        // R{} gives 0 for int, false for bool and null for a pointer. A hook returning a
        // reference, or a type that cannot be built from {}, stops compilation, even when the test
        // sets that hook.
        return [](A...) -> R {
            if constexpr (!std::is_void_v<R>)
                return R{};
        };
    }
};

template <class M>
void fillOne(M &m)
{
    // Other members (pointers, hook structs inside) stay as the test gave them.
    if constexpr (HookFunction<M>::value) {
        if (!m)
            m = HookFunction<M>::nothing();
    }
}

template <class H>
void fillUnset(H &h)
{
    constexpr std::size_t count = kv::hooks::detail::memberCount<H>();
    // A binding must name exactly as many members as the struct has, so a longer struct needs its
    // own branch below as well as a higher limit here.
    static_assert(count >= 1 && count <= 12, "a hook struct of 1 to 12 members");
    if constexpr (count == 1) {
        // Bound by reference, so the filling reaches h itself and not a copy.
        auto &[m0] = h;
        fillOne(m0);
    }
    else if constexpr (count == 2) {
        auto &[m0, m1] = h;
        fillOne(m0); fillOne(m1);
    }
    else if constexpr (count == 3) {
        auto &[m0, m1, m2] = h;
        fillOne(m0); fillOne(m1); fillOne(m2);
    }
    else if constexpr (count == 4) {
        auto &[m0, m1, m2, m3] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3);
    }
    else if constexpr (count == 5) {
        auto &[m0, m1, m2, m3, m4] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3); fillOne(m4);
    }
    else if constexpr (count == 6) {
        auto &[m0, m1, m2, m3, m4, m5] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3); fillOne(m4); fillOne(m5);
    }
    else if constexpr (count == 7) {
        auto &[m0, m1, m2, m3, m4, m5, m6] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3); fillOne(m4); fillOne(m5); fillOne(m6);
    }
    else if constexpr (count == 8) {
        auto &[m0, m1, m2, m3, m4, m5, m6, m7] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3); fillOne(m4); fillOne(m5); fillOne(m6); fillOne(m7);
    }
    else if constexpr (count == 9) {
        auto &[m0, m1, m2, m3, m4, m5, m6, m7, m8] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3); fillOne(m4); fillOne(m5); fillOne(m6); fillOne(m7); fillOne(m8);
    }
    else if constexpr (count == 10) {
        auto &[m0, m1, m2, m3, m4, m5, m6, m7, m8, m9] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3); fillOne(m4); fillOne(m5); fillOne(m6); fillOne(m7); fillOne(m8); fillOne(m9);
    }
    else if constexpr (count == 11) {
        auto &[m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3); fillOne(m4); fillOne(m5); fillOne(m6); fillOne(m7); fillOne(m8); fillOne(m9); fillOne(m10);
    }
    else if constexpr (count == 12) {
        auto &[m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11] = h;
        fillOne(m0); fillOne(m1); fillOne(m2); fillOne(m3); fillOne(m4); fillOne(m5); fillOne(m6); fillOne(m7); fillOne(m8); fillOne(m9); fillOne(m10); fillOne(m11);
    }
}

} // namespace detail

// `hooks` with every unset hook doing nothing.
template <class H>
H nullHooks(H hooks = {})
{
    // The parameter is the function's own copy: the caller's struct keeps its empty hooks, and
    // only the returned one is filled.
    detail::fillUnset(hooks);
    return hooks;
}

} // namespace kv::test
