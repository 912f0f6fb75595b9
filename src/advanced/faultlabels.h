#pragma once
// The "Fault Labels" page: the panel's five fault texts, one byte per character, each written as
// soon as it is committed; and the defaults restored with one button.
#include "advanced/backdoorparts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kv {

enum class Door;

class Dialogs;
class UnitValues;

struct FaultLabelBox {
    const char *name;
    const char *caption;
    const char *address;
    int length;
    const char *defaultText;
    const char *audit; // entry beginning
};

inline constexpr std::array<FaultLabelBox, 5> FaultLabelBoxes{{
    {"txtOFF", "Off Switch Fault (base message)", "B649", 20, "   OFF SWITCH FAULT ", "Off Switch Fault label changed to '"},
    {"txtLW", "Low Water Fault", "B65E", 13, "    LOW WATER", "Low Water Fault label changed to '"},
    {"txtTemp", "Temperature Fault", "B66C", 13, "  TEMPERATURE", "Temperature Fault label changed to '"},
    {"txtHP", "High Pressure Fault", "B67A", 13, "HIGH PRESSURE", "High Pressure Fault label changed to '"},
    {"txtLP", "Low Pressure Fault", "B688", 13, " LOW PRESSURE", "Low Pressure Fault label changed to '"},
}};

// What each lblAppend label shows: the last seven characters of the base message.
QString FaultAppendText(const QString &baseMessage);

class FaultLabels {
public:
    FaultLabels(const BackdoorParts &parts, Dialogs &dialogs, UnitValues &values)
        : m_p(parts), m_dialogs(dialogs), m_values(values) {}

    // CommitFaultLabel: the text the box shows afterwards (padded to its length): the label
    // written, or after a write the unit did not take, what it holds, read again (`lastKnown` when
    // that read gets no answer). Written and audited on every commit. A text holding characters the panel cannot keep in one byte each
    // (control characters, anything beyond printable ASCII) is refused with a message: written
    // as it stands it would shift the rest of the text.
    QString CommitFaultLabel(int box, const QString &text, const QString &lastKnown);
    // RestoreFaultLabels: the defaults written in order, no audit entry. Stops at the first the
    // unit did not take and says so once; the number of labels it took.
    int RestoreFaultLabels();
    // What the unit holds in a label after a write it did not take (which may have landed in
    // part), read back; `lastKnown` when the read gets no answer.
    QString HeldText(int box, const QString &lastKnown);
    // Both through the door given. `stands` says whether the box's window and session are still
    // there to read the unit's label for. By value: awaited, the caller may be gone by the end.
    static QCoro::Task<QString> commit(BackdoorParts p, Door door, int box, QString text, QString lastKnown,
                                       std::function<bool()> stands);
    static QCoro::Task<QString> heldText(BackdoorParts p, Door door, int box, QString lastKnown);
    const BackdoorParts &parts() const { return m_p; }

private:
    BackdoorParts m_p;
    Dialogs &m_dialogs;
    UnitValues &m_values;
};

} // namespace kv
