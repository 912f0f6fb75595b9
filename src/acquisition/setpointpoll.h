#pragma once
// The set-point table: set point and tuning terms of each control loop as the unit reports them,
// refreshed by the polling cycle while an operator window shows them.
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

namespace kv {

class CommandChannel;
struct LinkState;
struct SetPointTable;
struct UnitIdentity;
struct AcquisitionState;
enum class Door;

class SetPointPoll {
public:
    SetPointPoll(CommandChannel &channel, SetPointTable &table, const UnitIdentity &unit, const LinkState &link,
                 const AcquisitionState &acq);

    // One refresh, in the fixed order water, air, (damper), auxiliary, humidity. Each cell takes
    // the reply of its query as received ("" when unanswered). The air loop's manual adjust goes
    // to SetPointTable row 0. Nothing is sent while the operator types in a set-point box.
    void PollSetPointTable();
    // The same from query `first` on, through the door given (link/door.h); `boundary` runs
    // between two queries and ends the refresh when it says false (the rest is then someone
    // else's). Gives the index of the next query not asked, or -1 when the refresh is complete.
    using Boundary = std::function<QCoro::Task<bool>(int next)>;
    QCoro::Task<int> pollFrom(Door door, int first, Boundary boundary);

private:
    struct Query {
        QString command;
        std::function<void(const QString &reply)> store;
    };
    std::vector<Query> queries();

    CommandChannel &m_channel;
    SetPointTable &m_table;
    const UnitIdentity &m_unit;
    const LinkState &m_ls;
    const AcquisitionState &m_acq;
};

} // namespace kv
