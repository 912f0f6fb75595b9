#pragma once
// The Current Data window's logic: the live values and set points it shows (CurrentDataView)
// and the set-point commits it sends.
#include "operator/operatorparts.h"

#include <QString>
#include <array>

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
    // Enter, or the box losing the focus.
    void commit(SetPointBox box, const QString &text);
    void close();

private:
    OperatorParts m_p;
    CurrentDataView m_view;
    std::array<QString, 3> m_focusText;
    bool m_closed = false;
};

} // namespace kv
