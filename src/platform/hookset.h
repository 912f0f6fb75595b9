#pragma once
// Hook structs name their members, so that a hook nobody connected shows up (a warning in the
// program, a failing test) instead of quietly doing nothing.
//
// Each struct lists every member once in its `missing()`:
//     QStringList missing() const { return hooks::unset<Hooks>({{"a", bool(a)}, {"b", bool(b), Optional}}); }
// A member added without its line there fails to compile. Its consumer calls
// `hooks::report("Owner", m_hooks.missing())` when it is built.
#include <QLoggingCategory>
#include <QStringList>

#include <cstddef>
#include <utility>

namespace kv::hooks {

Q_DECLARE_LOGGING_CATEGORY(lcHooks)

// A member left unset on purpose where nothing needs it.
inline constexpr bool Optional = true;

struct Slot {
    const char *name;
    bool set;
    bool optional = false;
};

namespace detail {
struct AnyMember {
    template <class T>
    operator T() const; // never defined: only asked whether a member could be built from it
};
template <class T, class... A>
constexpr std::size_t memberCount()
{
    if constexpr (requires { T{std::declval<A>()..., AnyMember{}}; })
        return memberCount<T, A..., AnyMember>();
    else
        return sizeof...(A);
}
} // namespace detail

// The required members of `Hooks` left unset, by name.
template <class Hooks, std::size_t N>
QStringList unset(const Slot (&listed)[N])
{
    static_assert(detail::memberCount<Hooks>() == N, "every member of a hook struct is listed in its missing()");
    QStringList names;
    for (const Slot &s : listed)
        if (!s.set && !s.optional)
            names << QLatin1String(s.name);
    return names;
}

// Told by each part built on hooks: a warning names what is missing (category "kv.hooks"); with
// debug output of that category on, every wired struct is named, so a test sees them all.
void report(const char *owner, const QStringList &missing);

} // namespace kv::hooks
