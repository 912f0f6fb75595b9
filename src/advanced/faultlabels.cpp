#include "advanced/faultlabels.h"
#include "link/unitwrite.h"

#include "platform/appinfo.h"
#include "link/conversions.h"
#include "link/controllermemory.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "advanced/unitvalues.h"

namespace kv {

QString FaultAppendText(const QString &baseMessage) { return baseMessage.right(7); }

QString FaultLabels::CommitFaultLabel(int box, const QString &text, const QString &lastKnown)
{
    if (box < 0 || box >= int(FaultLabelBoxes.size()))
        return lastKnown;
    const FaultLabelBox &b = FaultLabelBoxes[box];
    if (!UnitValues::isPanelText(text)) {
        MsgBox(m_dialogs,
               QStringLiteral("A fault label may hold only letters, digits, blanks and the usual signs of the "
                              "keyboard. The label was not changed."),
               Msg::Exclamation, QString::fromLatin1(AppTitle));
        return lastKnown;
    }
    const QString padded = PadRight(text.left(b.length), b.length);
    UnitWrite unit(m_p.channel, m_p.audit, m_dialogs, m_p.state.link);
    if (unit.finish(unit.judge(m_values.WriteMemoryBytes(QLatin1String(b.address), TextToHex(padded))),
                    QLatin1String(b.audit) + padded + QStringLiteral("'.")) == WriteOutcome::Confirmed)
        return padded;
    return HeldText(box, lastKnown);
}

int FaultLabels::RestoreFaultLabels()
{
    UnitWrite unit(m_p.channel, m_p.audit, m_dialogs, m_p.state.link);
    int taken = 0;
    for (const FaultLabelBox &b : FaultLabelBoxes) {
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
    if (box < 0 || box >= int(FaultLabelBoxes.size()))
        return lastKnown;
    const FaultLabelBox &b = FaultLabelBoxes[box];
    QString shown = lastKnown;
    ShowUnitValueAgain(
        shown,
        [&] {
            const QString hex = m_p.memory.ReadPanelMemory(QLatin1String(b.address), b.length);
            return hex.size() == 2 * b.length ? hex : QString();
        },
        HexToText);
    return shown;
}

} // namespace kv
