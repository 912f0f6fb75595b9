#include "advanced/setpointlimits.h"

#include "link/programstate.h"
#include "link/services.h"
#include "link/unitwrite.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "platform/pollingoff.h"

#include <utility>

namespace kv {

QString FormatPattern00_00(const QString &text)
{
    const auto v = NumericValue(text);
    return v ? FormatDecimal(*v, 2, 2) : text;
}

QString SetPointLimits::CommitSetPointLimit(int box, const QString &text)
{
    if (box < 0 || box >= int(SetPointLimitBoxes.size()))
        return text;
    const SetPointLimitBox &b = SetPointLimitBoxes[box];
    const QString word = QLatin1String(b.word);
    QString shown = FormatPattern00_00(text);
    PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
    const QString hex = IsValidLimit(shown) ? FormatStr(std::as_const(shown)) : QString();
    UnitWrite unit(m_p.channel, m_p.audit, m_p.services.dialogs, m_p.state.link);
    // Not a limit, or not taken by the unit: the box shows what the unit holds.
    if (hex.isEmpty() || unit.write(cmd::WriteMemory(cmd::Memory::Panel, word, hex),
                                    QLatin1String(b.audit), WriteCheck::echo(hex)) != WriteOutcome::Confirmed)
        shown = HexToFixed2(m_p.queryPanel(word));
    return shown;
}

} // namespace kv
