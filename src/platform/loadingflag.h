#pragma once
#include "platform/eventpump.h"

#include <algorithm>
#include <vector>

namespace kv {

// Raised while a window reads what it shows, so that the setters its own filling calls send
// nothing back. It reads true to the work that raised it and to code outside it (a direct event
// handler, a timer), never to a person's action that runs nested below it: one let in between the
// load's exchanges, or below a box the load shows, is what the person gave and acts. Each raise
// is undone only by the work that raised it, so that a load nested in another never ends the
// outer one's.
class LoadingFlag {
public:
    LoadingFlag &operator=(bool on)
    {
        const int me = EventPump::runningAction();
        if (on) {
            m_raisedBy.push_back(me);
        } else if (const auto it = std::find(m_raisedBy.rbegin(), m_raisedBy.rend(), me); it != m_raisedBy.rend()) {
            m_raisedBy.erase(std::next(it).base());
        }
        return *this;
    }
    operator bool() const
    {
        const int me = EventPump::runningAction();
        return std::any_of(m_raisedBy.begin(), m_raisedBy.end(),
                           [me](int by) { return by == me || !EventPump::onStack(by); });
    }
    // A raise held by an awaited load across its suspensions, whose code may run on as another
    // action than the one that raised it: undone by the number it gave.
    int raise()
    {
        const int me = EventPump::runningAction();
        m_raisedBy.push_back(me);
        return me;
    }
    void lower(int raisedBy)
    {
        if (const auto it = std::find(m_raisedBy.rbegin(), m_raisedBy.rend(), raisedBy); it != m_raisedBy.rend())
            m_raisedBy.erase(std::next(it).base());
    }
    // A load stands, whoever asks: for what must not start a second read beside it.
    bool standing() const { return !m_raisedBy.empty(); }

private:
    std::vector<int> m_raisedBy;
};

} // namespace kv
