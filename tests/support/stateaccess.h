#pragma once
// The writable link state that the program hands only to the link's parts, for a rig that
// builds those parts on a fresh ProgramState or sets up a case (a port chosen, a link lost);
// the same for the user state that only the login's UserSession writes (a level, a name) and
// the daily schedule that only ScheduleTimes writes.
#include "link/linkcontrol.h"
#include "link/scheduletimes.h"
#include "link/usersession.h"

namespace kv::test {

struct StateAccess {
    static LinkState &link(ProgramState &state) { return state.m_link; }
    static GraphScale &scale(ProgramState &state) { return state.m_scale; }
    static UserState &user(ProgramState &state) { return state.m_user; }
    static Schedule &schedule(ProgramState &state) { return state.m_schedule; }
};

inline LinkState &writableLink(ProgramState &state) { return StateAccess::link(state); }
inline LinkControl linkControl(ProgramState &state) { return LinkControl(StateAccess::link(state)); }
// The graph's scale, for a rig that builds the graph or its parts, or a case set up on it.
inline GraphScale &writableScale(ProgramState &state) { return StateAccess::scale(state); }
inline UserState &writableUser(ProgramState &state) { return StateAccess::user(state); }
inline UserSession userSession(ProgramState &state) { return UserSession(StateAccess::user(state)); }
inline ScheduleTimes scheduleTimes(ProgramState &state) { return ScheduleTimes(StateAccess::schedule(state)); }

} // namespace kv::test
