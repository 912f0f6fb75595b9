/*
 * Turns the text entered for a set point limit into a write to its panel word and returns the text
 * to show afterwards. The direct call and the awaited one share one coroutine, which formats,
 * checks and writes, then reads the word back unless the write was confirmed. The box index picks
 * the table row that supplies both word and audit entry.
 */
#include "advanced/setpointlimits.h"

#include "link/programstate.h"
#include "link/services.h"
#include "link/unitwrite.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/door.h"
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
    PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
    return completedNow(commit(m_p, Door::Bridge, box, text, [] { return true; }));
}

QCoro::Task<QString> SetPointLimits::commit(BackdoorParts p, Door door, int box, QString text,
                                            std::function<bool()> stands)
{
    // An index outside the table hands the text back unformatted, with nothing sent or read.
    if (box < 0 || box >= int(SetPointLimitBoxes.size()))
        co_return text;
    const SetPointLimitBox &b = SetPointLimitBoxes[box];
    const QString word = QLatin1String(b.word);
    QString shown = FormatPattern00_00(text);
    // Check and encoding both use the formatted text, so 5 is judged and sent as 05.00, just as
    // shown; an empty hex means nothing is sent.
    const QString hex = IsValidLimit(shown) ? FormatStr(std::as_const(shown)) : QString();
    bool confirmed = false;
    if (!hex.isEmpty()) {
        UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link);
        const QString command = cmd::WriteMemory(cmd::Memory::Panel, word, hex);
        const QString entry = QLatin1String(b.audit);
        const WriteCheck check = WriteCheck::echo(hex);
        // Any other outcome leads to the read below, unless stands() says no by then; the
        // formatted entry is returned in that case.
        confirmed = co_await unit.write(door, command, entry, check) == WriteOutcome::Confirmed;
    }
    // Not a limit, or not taken by the unit: the box shows what the unit holds.
    if (!confirmed && stands())
        shown = HexToFixed2(co_await p.queryPanel(door, word));
    co_return shown;
}

} // namespace kv
