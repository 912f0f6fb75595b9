#pragma once
// The writable link state that the program hands only to the link's parts, for a rig that
// builds those parts on a fresh ProgramState or sets up a case (a port chosen, a link lost);
// the same for the user state that only the login's UserSession writes (a level, a name),
// the daily schedule that only ScheduleTimes writes, the unit's identity that only UnitRecord
// writes (a serial, a control mode, a panel version a case stands on), and the poll list, the
// sample values and the traces shown, which only their owners write.
#include "link/linkcontrol.h"
#include "link/scheduletimes.h"
#include "link/unitrecord.h"
#include "link/usersession.h"

namespace kv::test {

struct StateAccess {
    static LinkState &link(ProgramState &state) { return state.m_link; }
    static GraphScale &scale(ProgramState &state) { return state.m_scale; }
    static UserState &user(ProgramState &state) { return state.m_user; }
    static Schedule &schedule(ProgramState &state) { return state.m_schedule; }
    static UnitIdentity &unit(ProgramState &state) { return state.m_unit; }
    static PollList &poll(ProgramState &state) { return state.m_poll; }
    static SampleValues &values(ProgramState &state) { return state.m_values; }
    static ShownTraces &shown(ProgramState &state) { return state.m_shown; }
};

inline LinkState &writableLink(ProgramState &state) { return StateAccess::link(state); }
inline LinkControl linkControl(ProgramState &state) { return LinkControl(StateAccess::link(state)); }
// The graph's scale, for a rig that builds the graph or its parts, or a case set up on it.
inline GraphScale &writableScale(ProgramState &state) { return StateAccess::scale(state); }
inline UserState &writableUser(ProgramState &state) { return StateAccess::user(state); }
inline UserSession userSession(ProgramState &state) { return UserSession(StateAccess::user(state)); }
// The poll list, for a rig that builds its keeper or a case set up on a list.
inline PollList &writablePoll(ProgramState &state) { return StateAccess::poll(state); }
// A sample's values, for a rig that builds the polling path or a case set up on them.
inline SampleValues &writableValues(ProgramState &state) { return StateAccess::values(state); }
// The traces shown, for a rig that builds the graph or a case set up on them.
inline ShownTraces &writableShown(ProgramState &state) { return StateAccess::shown(state); }
inline ScheduleTimes scheduleTimes(ProgramState &state) { return ScheduleTimes(StateAccess::schedule(state)); }
inline UnitIdentity &writableUnit(ProgramState &state) { return StateAccess::unit(state); }
inline UnitRecord unitRecord(ProgramState &state) { return UnitRecord(StateAccess::unit(state)); }

} // namespace kv::test
