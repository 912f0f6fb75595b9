/*
 * Keeps the panel's fault labels, sent and read as hex at the addresses in FaultLabelBoxes.
 * CommitFaultLabel and HeldText run the static coroutines through the bridge door and need them
 * finished on return; awaited callers use the coroutines directly. A commit that fails is told to
 * the operator, and the label is then read back, with lastKnown as the fallback.
 */
#include "advanced/faultlabels.h"
#include "link/unitwrite.h"

#include "platform/appinfo.h"
#include "link/conversions.h"
#include "link/controllermemory.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "advanced/unitvalues.h"
#include "link/door.h"
#include "platform/eventpump.h"

namespace kv {

// The default base message gives " FAULT ", blanks included; a text under seven characters comes
// back whole.
QString FaultAppendText(const QString &baseMessage) { return baseMessage.right(7); }

QString FaultLabels::CommitFaultLabel(int box, const QString &text, const QString &lastKnown)
{
    return completedNow(commit(m_p, Door::Bridge, box, text, lastKnown, [] { return true; }));
}

QCoro::Task<QString> FaultLabels::commit(BackdoorParts p, Door door, int box, QString text, QString lastKnown,
                                         std::function<bool()> stands)
{
    if (box < 0 || box >= int(FaultLabelBoxes.size()))
        co_return lastKnown;
    const FaultLabelBox &b = FaultLabelBoxes[box];
    // The full text is checked before it is cut, so a bad character past the label's length also
    // refuses it.
    if (!UnitValues::isPanelText(text)) {
        MsgBox(p.services.dialogs,
               QStringLiteral("A fault label may hold only letters, digits, blanks and the usual signs of the "
                              "keyboard. The label was not changed."),
               Msg::Exclamation, QString::fromLatin1(AppTitle));
        co_return lastKnown;
    }
    // Blanks overwrite the rest of the old label: "LOW" in a 13-character label gets ten of them
    // and goes out as 26 hex digits.
    const QString padded = PadRight(text.left(b.length), b.length);
    UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link);
    const WriteOutcome out =
        co_await UnitValues::writeMemoryBytes(p, door, QLatin1String(b.address), TextToHex(padded));
    if (out == WriteOutcome::Confirmed) {
        (void)unit.finish(out, QLatin1String(b.audit) + padded + QStringLiteral("'."));
        co_return padded;
    }
    // Told in a turn of the windows' own work: an awaited answer may come inside another
    // exchange's wait, where no box may stand.
    if (door == Door::Awaited)
        co_await EventPump::OwnTurn{};
    unit.tell(out);
    // Asked after the message, since the window may have gone while it stood.
    if (!stands())
        co_return lastKnown;
    co_return co_await heldText(p, door, box, lastKnown);
}

int FaultLabels::RestoreFaultLabels()
{
    UnitWrite unit(m_p.channel, m_p.audit, m_dialogs, m_p.state.link);
    int taken = 0;
    for (const FaultLabelBox &b : FaultLabelBoxes) {
        // Defaults are neither cut nor padded here, so each must be exactly its label's length.
        const WriteOutcome out =
            unit.judge(m_values.WriteMemoryBytes(QLatin1String(b.address), TextToHex(QLatin1String(b.defaultText))));
        if (out != WriteOutcome::Confirmed) {
            unit.tell(out);
            break;
        }
        ++taken;
    }
    return taken;
}

QString FaultLabels::HeldText(int box, const QString &lastKnown)
{
    return completedNow(heldText(m_p, Door::Bridge, box, lastKnown));
}

QCoro::Task<QString> FaultLabels::heldText(BackdoorParts p, Door door, int box, QString lastKnown)
{
    if (box < 0 || box >= int(FaultLabelBoxes.size()))
        co_return lastKnown;
    const FaultLabelBox &b = FaultLabelBoxes[box];
    const QString address = QLatin1String(b.address);
    const QString hex = co_await p.memory.readPanel(door, address, b.length);
    QString shown = lastKnown;
    // A 13-character label needs 26 digits; any other size is passed on as empty, so a partial
    // reply is not shown as the label.
    ShowUnitValueAgain(shown, [&] { return hex.size() == 2 * b.length ? hex : QString(); }, HexToText);
    co_return shown;
}

} // namespace kv
