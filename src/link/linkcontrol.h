#pragma once
// The link's switches that the rest of the program turns: every write of LinkState outside an
// exchange is one of these. A handle onto the link's state, copied freely; only the core (and a
// test rig) can make one, since only they reach the writable state.
#include "link/programstate.h"

namespace kv {

class LinkControl {
public:
    explicit LinkControl(LinkState &state) : m_ls(&state) {}

    const LinkState &state() const { return *m_ls; }

    // No write command leaves the program while on.
    void setReadOnly(bool on) { m_ls->ReadOnlyMode = on; }
    // No command is sent while stopped.
    void setStopped(bool stopped) { m_ls->CommStopped = stopped; }
    // The port opened next: a COM number or an IPv4 address, "0" for none.
    void setPort(const QString &port) { m_ls->CommPort = port; }
    // A new link is tried: the lost link is forgotten until an exchange loses it again.
    void forgetLost() { m_ls->LinkLost = false; }
    // The restored link has been told.
    void forgetRestored() { m_ls->LinkRestored = false; }
    // The last reply forgotten, so that a wait sees only a new one.
    void forgetReply() { m_ls->Reply.clear(); }
    // The exchanges copied to the command-line log file.
    void setTrace(bool on) { m_ls->CommTrace = on; }
    // The base of the reply time-out, in seconds.
    void setTermDelay(double seconds) { m_ls->TermDelay = seconds; }
    void setReEnable(bool on) { m_ls->DisReEnable = on; }
    // Set for good; a sequence of exchanges holds it with a LongOperationScope instead.
    void setLongOperation(bool on) { m_ls->LongOperation = on; }

private:
    LinkState *m_ls;
};

} // namespace kv
