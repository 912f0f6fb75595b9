#pragma once

namespace kv {

// The busy pointer the screen shows: one override cursor for every holder (a person's action that
// takes a while, actions that wait for the link, a window's own long work). Each holder sets and
// clears only its own hold; the pointer goes when the last hold ends. Nothing else touches the
// override cursor: a window that pushed or popped its own would stand over a box or take away
// another's.
class BusyPointer {
public:
    // A hold for the scope it lives in, its own among any others.
    class Hold {
    public:
        explicit Hold(bool busy = true) { show(busy); }
        ~Hold() { show(false); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        void show(bool busy) { BusyPointer::set(this, busy); }
    };
    static void set(const void *holder, bool busy);
    static bool shown();
    // Shows or takes away the pointer as the holds and the boxes that stand say.
    static void refresh();
    // Drops every hold (a test's end).
    static void clear();
};

} // namespace kv
