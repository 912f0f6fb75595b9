#pragma once
// The Current Data window's logic: the live values and set points it shows (CurrentDataView)
// and the set-point commits it sends.
#include "operator/operatorparts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <optional>

namespace kv {

enum class SetPointBox { Air = 0, Rh = 1, Water = 2 };

struct CurrentDataView {
    QString caption;
    std::array<QString, 3> setPoint; // txtair, txtRh, txtWater
    std::array<bool, 3> setPointRead{}; // the table holds the set point: until then the box says it is read
    std::array<bool, 3> setPointEnabled{};
    QString air, rh, water, airOut, waterOut, rhOut; // lblair .. lblRhout
    QString auxLabel, aux;
    QString dewPoint, dewPointUnit; // lblDP, lblUnit(2)
    QString unitAir = QStringLiteral("C"), unitWater = QStringLiteral("C");
    bool rhPaneFilled = false, waterPaneFilled = true; // grey panes are not regulated in this mode
};

enum class Door;
enum class WriteOutcome;

// A set point as the person entered it, judged before anything goes out.
struct SetPointWrite {
    SetPointBox box = SetPointBox::Air;
    QString command;    // empty: nothing goes out (the value the box had, or none the unit takes)
    QString auditEntry;
    QString shown;
};

class CurrentData {
public:
    explicit CurrentData(OperatorParts parts);

    const CurrentDataView &view() const { return m_view; }

    // Opening (before the window shows) and each TimerSP tick.
    void open();
    void refresh();
    // The user's rights changed while the window stands.
    void rightsChanged();

    void boxFocused(SetPointBox box, const QString &text);
    void keyTyped();
    // Esc backed out of an entry: the set-point table is read again.
    void entryDropped();
    // Enter, or the box losing the focus: the entry judged and written, waiting below the caller.
    void commit(SetPointBox box, const QString &text);
    // The entry judged, as the box shows it then: nothing when it is refused, then the box shows
    // the unit's value again. A write it yields holds its box for itself until `written` or
    // `writeDropped`: the table read meanwhile is not shown over it.
    std::optional<SetPointWrite> entry(SetPointBox box, const QString &text);
    // The write's end: confirmed, the table holds the value; otherwise the box shows the unit's
    // value read again (`unitValue`; nothing when no whole answer came).
    void written(const SetPointWrite &w, WriteOutcome outcome, const std::optional<QString> &unitValue);
    // The write ended after its window's session did: only the box is given back.
    void writeDropped(const SetPointWrite &w);
    // The unit's set point of the box's loop, read through `door`; nothing when no number came.
    static QCoro::Task<std::optional<QString>> readUnitSetPoint(CommandChannel &channel, const LinkState &ls, Door door,
                                                                SetPointBox box);
    void close();
    bool closed() const { return m_closed; }

private:
    OperatorParts m_p;
    CurrentDataView m_view;
    std::array<QString, 3> m_focusText;
    std::array<int, 3> m_writing{}; // writes of each box under way
    bool m_closed = false;
};

} // namespace kv
