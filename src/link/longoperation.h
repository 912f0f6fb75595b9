#pragma once
#include "link/linkcontrol.h"

namespace kv {

// `LongOperation` held for a sequence of exchanges that may outlast the link's patience, so the
// lost-link question stays away; on the way out the flag is what the scope found, so a sequence
// run inside another (the run state read again after a start) does not end the outer one's hold.
class LongOperationScope {
public:
    explicit LongOperationScope(LinkControl link) : m_link(link), m_was(link.state().LongOperation)
    {
        m_link.setLongOperation(true);
    }
    ~LongOperationScope() { m_link.setLongOperation(m_was); }
    LongOperationScope(const LongOperationScope &) = delete;
    LongOperationScope &operator=(const LongOperationScope &) = delete;

private:
    LinkControl m_link;
    bool m_was;
};

} // namespace kv
