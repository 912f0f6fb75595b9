/*
 * Refreshes the set-point table by building a list of queries for the unit's current control mode
 * and asking them one after another. Each query carries its own closure, which puts the reply into
 * its table cell, so the loop needs to know nothing about the cells. An index handed back by
 * pollFrom is a position in that list, and the list is built anew on the next call, so the index
 * means the same query only while the control mode stays the same.
 */
#include "acquisition/setpointpoll.h"

#include "acquisition/acquisitionstate.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/door.h"
#include "link/linkinterfaces.h"
#include "link/memorymap.h"
#include "link/programstate.h"

#include <algorithm>

namespace kv {

using cmd::Loop;
using cmd::Term;

SetPointPoll::SetPointPoll(CommandChannel &channel, SetPointTable &table, const UnitIdentity &unit,
                           const LinkState &link, const AcquisitionState &acq)
    : m_channel(channel), m_table(table), m_unit(unit), m_ls(link), m_acq(acq)
{
}

std::vector<SetPointPoll::Query> SetPointPoll::queries()
{
    std::vector<Query> out;
    auto &rows = m_table.loops;
    // The closure keeps a plain pointer into the table, so the rows must stay where they are until
    // the last reply is stored, across the waits in pollFrom too.
    const auto cell = [&out](QString command, QString *target) {
        out.push_back({std::move(command), [target](const QString &reply) { *target = reply; }});
    };
    const auto loopTerms = [&](Loop loop, bool derivative) {
        SetPointEntry &row = rows[size_t(cmd::SetPointSlot(loop))];
        cell(cmd::QueryLoop(loop, Term::SetPoint), &row.SetPoint);
        cell(cmd::QueryLoop(loop, Term::Band), &row.ControlBand);
        cell(cmd::QueryLoop(loop, Term::Rate), &row.IntegrationRate);
        if (derivative)
            cell(cmd::QueryLoop(loop, Term::Derivative), &row.Derivative);
    };
    const QString &mode = m_unit.ControlMode;

    loopTerms(Loop::Water, true);
    loopTerms(Loop::Air, true);
    // These three queries shift all that follow: the auxiliary loop starts at index 8 without them
    // and at 11 with them.
    if (mode == cmd::ControlModeName(cmd::ControlModeId::SlowDamper)) {
        const QString version = m_unit.PanelVersion;
        QString *adjust = &rows[size_t(cmd::SetPointSlot(Loop::Air))].ManualAdjust;
        out.push_back({cmd::QueryManualAdjust(version), [adjust, version](const QString &reply) {
                           if (cmd::ManualAdjustInPanelWord(version))
                               // An unanswered or garbled word is no value, not 00.00.
                               *adjust = mem::isHexDigits(reply, 4) ? HexToFixed2(reply) : QString();
                           else
                               *adjust = reply;
                       }});
        SetPointEntry &damper = rows[size_t(cmd::SetPointSlot(Loop::Damper))];
        cell(cmd::QueryLoop(Loop::Damper, Term::Band), &damper.ControlBand);
        cell(cmd::QueryLoop(Loop::Damper, Term::Rate), &damper.IntegrationRate);
    }
    loopTerms(Loop::Aux, true);
    loopTerms(Loop::Rh, false);
    if (mode == cmd::ControlModeName(cmd::ControlModeId::Dryer))
        cell(cmd::QueryRhDerivativeDryer(), &rows[size_t(cmd::SetPointSlot(Loop::Rh))].Derivative);
    return out;
}

void SetPointPoll::PollSetPointTable() { (void)completedNow(pollFrom(Door::Bridge, 0, {})); }

QCoro::Task<int> SetPointPoll::pollFrom(Door door, int first, Boundary boundary)
{
    if (m_acq.SetPointEditing)
        co_return -1;
    const std::vector<Query> list = queries();
    for (int i = std::max(first, 0); i < int(list.size()); ++i) {
        // With first = 3 the boundary first runs before query 4. If it says false, 4 is returned,
        // and a call with first = 4 asks that query at once, with no second boundary before it.
        if (i > first && boundary) {
            // A statement of its own: GCC 12 mishandles a co_await inside a condition.
            const bool stayed = co_await boundary(i);
            if (!stayed)
                co_return i;
        }
        // Unanswered: the empty value is stored as no value.
        const Sent got = co_await through(m_channel, m_ls, door, list[size_t(i)].command);
        list[size_t(i)].store(got.value);
    }
    co_return -1;
}

} // namespace kv
