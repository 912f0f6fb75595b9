#include "acquisition/setpointpoll.h"

#include "acquisition/acquisitionstate.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/linkinterfaces.h"
#include "link/memorymap.h"
#include "link/programstate.h"

namespace kv {

using cmd::Loop;
using cmd::Term;

SetPointPoll::SetPointPoll(CommandChannel &channel, SetPointTable &table, const UnitIdentity &unit,
                           const LinkState &link, const AcquisitionState &acq)
    : m_channel(channel), m_table(table), m_unit(unit), m_ls(link), m_acq(acq)
{
}

QString SetPointPoll::ask(const QString &cmd)
{
    QString c = cmd;
    m_channel.SendCommand(c);
    return m_ls.Reply;
}

void SetPointPoll::PollSetPointTable()
{
    if (m_acq.SetPointEditing)
        return;
    auto &rows = m_table.loops;
    const auto loopTerms = [this, &rows](Loop loop, bool derivative) {
        SetPointEntry &row = rows[size_t(cmd::SetPointSlot(loop))];
        row.SetPoint = ask(cmd::QueryLoop(loop, Term::SetPoint));
        row.ControlBand = ask(cmd::QueryLoop(loop, Term::Band));
        row.IntegrationRate = ask(cmd::QueryLoop(loop, Term::Rate));
        if (derivative)
            row.Derivative = ask(cmd::QueryLoop(loop, Term::Derivative));
    };
    const QString &mode = m_unit.ControlMode;

    loopTerms(Loop::Water, true);
    loopTerms(Loop::Air, true);
    if (mode == cmd::ControlModeName(cmd::ControlModeId::SlowDamper)) {
        const QString &version = m_unit.PanelVersion;
        const QString reply = ask(cmd::QueryManualAdjust(version));
        QString &adjust = rows[size_t(cmd::SetPointSlot(Loop::Air))].ManualAdjust;
        if (cmd::ManualAdjustInPanelWord(version))
            // An unanswered or garbled word is no value, not 00.00.
            adjust = mem::isHexDigits(reply, 4) ? HexToFixed2(reply) : QString();
        else
            adjust = reply;
        SetPointEntry &damper = rows[size_t(cmd::SetPointSlot(Loop::Damper))];
        damper.ControlBand = ask(cmd::QueryLoop(Loop::Damper, Term::Band));
        damper.IntegrationRate = ask(cmd::QueryLoop(Loop::Damper, Term::Rate));
    }
    loopTerms(Loop::Aux, true);
    loopTerms(Loop::Rh, false);
    if (mode == cmd::ControlModeName(cmd::ControlModeId::Dryer))
        rows[size_t(cmd::SetPointSlot(Loop::Rh))].Derivative = ask(cmd::QueryRhDerivativeDryer());
}

} // namespace kv
