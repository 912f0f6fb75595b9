/*
 * Reads a mode's tune menu from the unit, turns it into 32 boxes and back, and saves it. The menu
 * travels as a mask of eight hex digits, two 16-bit words of which the first covers boxes 0 to 15
 * and the second 16 to 31. ShowTuneMask and GetTuneMask are inverses for a valid mask.
 * SaveTuneMenu writes only for a chosen mode whose m_readWhole flag is set, so boxes that do not
 * come from a whole reading cannot overwrite the unit's menu.
 */
#include "advanced/tunemenu.h"

#include "platform/appinfo.h"
#include "link/conversions.h"
#include "link/door.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/memorymap.h"
#include "link/programstate.h"
#include "link/unitwrite.h"
#include "platform/sampletimer.h"
#include "advanced/unitvalues.h"
#include "platform/pollingoff.h"

namespace kv {

// There are as many entries as mask bits, sixteen for each word, so the order matters. An entry
// can carry two different sets of captions: index 20 reads "Unused", "X" in the first and "Air
// Control (Slow Damper)", "P" in the second.
const std::array<TuneBoxLabel, 32> TuneBoxLabels{{
    {"Air Control", "P", "Air Control (CSC,TT,TO)", "P", "Proportional"},
    {"Air Control", "I", "Air Control (CSC,TT,TO)", "I", "Integral"},
    {"Air Control", "D", "Air Control (CSC,TT,TO)", "D", "Derivative"},
    {"Air Control", "MA", "Air Control (Slow Damper)", "MA", "Proportional Band"},
    {"Air Control (Dryer mode)", "P", "Air Control (Dryer mode)", "P", "Proportional Band"},
    {"Air Control (Dryer mode)", "I", "Air Control (Dryer mode)", "I", "Integral"},
    {"Air Control (Dryer mode)", "D", "Air Control (Dryer mode)", "D", "Derivative"},
    {"", "Pg Ch", "", "Not used", ""},
    {"Damper Control", "P", "Damper Control", "P", "Proportional Band"},
    {"Damper Control", "I", "Damper Control", "I", "Integral"},
    {"Aux Control", "SP", "Aux Control", "SP", "Set Point"},
    {"Aux Control", "ACT.", "Aux Control", "ACT", "Actual"},
    {"Aux Control", "OUT", "Aux Control", "OUT", "Output"},
    {"Aux Control", "P", "Aux Control", "P", "Proportional Band"},
    {"Aux Control", "I", "Aux Control", "I", "Integral"},
    {"Aux Control", "D", "Aux Control", "D", "Derivative"},
    {"Water Control", "P", "Water Control", "P", "Proportional Band"},
    {"Water Control", "I", "Water Control", "I", "Integral"},
    {"Water Control", "D", "Water Control", "D", "Derivative"},
    {"Water Control", "X", "", "Not used", ""},
    {"Unused", "X", "Air Control (Slow Damper)", "P", "Proportional Band"},
    {"Unused", "X", "Air Control (Slow Damper)", "I", "Integral"},
    {"Unused", "X", "Air Control (Slow Damper)", "D", "Derivative"},
    {"Unused", "X", "", "Not used", ""},
    {"Rh Cascade", "P", "Rh Cascade", "P", "Proportional Band"},
    {"Rh Cascade", "I", "Rh Cascade", "I", "Integral"},
    {"Rh Cascade", "WH", "Rh Cascade", "WH", "WSP High Limit"},
    {"Rh Cascade", "WL", "Rh Cascade", "WL", "WSP Low Limit"},
    {"Rh Cascade (Dryer mode)", "P", "Rh Control (Dryer mode)", "P", "Proportional Band"},
    {"Rh Cascade (Dryer mode)", "I", "Rh Control (Dryer mode)", "I", "Integral"},
    {"Rh Cascade (Dryer mode)", "RH", "Rh Control (Dryer mode)", "D", "Derivative"},
    {"Rh Cascade (Dryer mode)", "RL", "", "Not used", ""},
}};

// Runs the coroutine through the bridge and takes its result within the same call; an empty mask
// is passed to noteRead as well.
QString TuneMenu::ReadTuneMenu(TuneMode mode)
{
    const QString mask = completedNow(readMask(m_p, Door::Bridge, mode));
    noteRead(mode, mask);
    return mask;
}

// Gives eight upper-case digits, or an empty string if either word is not exactly four hex digits:
// 00ff and a01c give 00FFA01C. Half a menu is not returned, as its missing boxes would look
// unticked.
QCoro::Task<QString> TuneMenu::readMask(BackdoorParts parts, Door door, TuneMode mode)
{
    const TuneModeOption &o = TuneModeOptions[static_cast<int>(mode)];
    // Through the bridge no cycle starts between the two words; awaited, the owner keeps the
    // exchanges apart.
    std::optional<PollingOff> pause;
    if (door == Door::Bridge)
        pause.emplace(parts.timer1(), PollingOff::StartAtEnd);
    const QString firstWord = QLatin1String(o.firstWord);
    const QString secondWord = QLatin1String(o.secondWord);
    const QString first = co_await parts.queryPanel(door, firstWord);
    const QString second = co_await parts.queryPanel(door, secondWord);
    const bool whole = mem::isHexDigits(first, 4) && mem::isHexDigits(second, 4);
    co_return whole ? (first + second).toUpper() : QString();
}

QString TuneMenu::ReturnCode(const QString &mask) { return mask.left(4) + QLatin1Char(' ') + mask.right(4); }

// The highest bit of each word is its first box, so 80000001 ticks boxes 0 and 31. A mask that is
// not eight hex digits gives the same cleared boxes as 00000000, so the caller must check the mask
// itself to tell a failed read from an empty menu.
TuneBoxes TuneMenu::ShowTuneMask(const QString &mask)
{
    const auto word = [](const QString &digits) {
        bool ok = false;
        const uint v = digits.toUInt(&ok, 16);
        return ok ? v & 0xFFFFu : 0u;
    };
    if (!mem::isHexDigits(mask, 8))
        return {};
    const uint w1 = word(mask.left(4));
    const uint w2 = word(mask.right(4));
    TuneBoxes boxes{};
    for (int i = 0; i < 16; ++i) {
        boxes[i] = (w1 >> (15 - i)) & 1u;
        boxes[16 + i] = (w2 >> (15 - i)) & 1u;
    }
    return boxes;
}

// Box 0 comes first in the bit string and so becomes the highest bit. Padding to four digits keeps
// the halves in place: with only box 31 ticked the words are 0000 and 0001, and the mask is
// 00000001.
QString TuneMenu::GetTuneMask(const TuneBoxes &boxes)
{
    QString bits1, bits2;
    for (int i = 0; i < 16; ++i) {
        bits1 += boxes[i] ? QLatin1Char('1') : QLatin1Char('0');
        bits2 += boxes[16 + i] ? QLatin1Char('1') : QLatin1Char('0');
    }
    const auto hex = [](const QString &bits) {
        return QStringLiteral("%1").arg(static_cast<uint>(BinaryToNumber(bits)), 4, 16, QLatin1Char('0')).toUpper();
    };
    return hex(bits1) + hex(bits2);
}

// Returns the text to display only when the write was confirmed; a missing mode, an incomplete
// reading and a write with any other outcome give nullopt.
std::optional<QString> TuneMenu::SaveTuneMenu(std::optional<TuneMode> mode, const TuneBoxes &boxes)
{
    if (!mode) {
        MsgBox(m_dialogs, QStringLiteral("Choose a control mode before saving the tune menu."), Msg::Exclamation,
               QString::fromLatin1(AppTitle));
        return std::nullopt;
    }
    UnitWrite unit(m_p.channel, m_p.audit, m_dialogs, m_p.state.link, QStringLiteral("Tune Menu"));
    if (!m_readWhole[static_cast<size_t>(*mode)]) {
        (void)unit.readIncomplete(); // the operator is told there; nothing went out
        return std::nullopt;
    }
    const TuneModeOption &o = TuneModeOptions[static_cast<int>(*mode)];
    const QString mask = GetTuneMask(boxes);
    // The words of a mode are consecutive (+2): one four-digit command each.
    const WriteOutcome out = unit.finish(unit.judge(m_values.WriteMemoryBytes(QLatin1String(o.firstWord), mask)),
                                         QStringLiteral("Tune menu contents changed."));
    // Stands before the test of the outcome, so polling also starts after a write that was not
    // confirmed. The two early returns above leave the timer alone.
    startPolling(m_p.timer1()); // a saved tune menu leaves polling on
    if (out != WriteOutcome::Confirmed)
        return std::nullopt;
    return QStringLiteral("Send: ") + ReturnCode(mask);
}

} // namespace kv
