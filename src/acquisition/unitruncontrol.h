#pragma once
// Starting and stopping the chamber from the status row (a double click on the run or standby
// icon) and from the daily schedule. "=OO" toggles the unit between run and standby and answers
// the new state; only a confirmed change swaps the icons and is written as done.
#include "link/linkcontrol.h"
#include "link/unitrunentries.h"

#include <QString>

namespace kv {

class CommandChannel;
class AuditLogger;
class AcquisitionView;
class AlarmReporter;
struct LinkState;
struct Services;
struct AcquisitionState;

inline const QString StandbyDisabledNotice = QStringLiteral("Standby mode is currently disabled.");
inline const QString FaultConditionNotice = QStringLiteral("The unit is in fault condition and may not be turned on.");

class UnitRunControl {
public:
    UnitRunControl(CommandChannel &channel, LinkControl link, AcquisitionState &acq, Services &services,
                   AuditLogger &audit, AcquisitionView &view, AlarmReporter &alarms);

    // imgON double-clicked: standby, when the panel allows it (byte B628 bit 0).
    void TurnUnitOff();
    // imgOFF double-clicked: run, unless the blinking alarm shows a fault condition.
    void TurnUnitOn();
    // imgStopwatch double-clicked.
    void StopwatchDoubleClick();
    // imgAlarm clicked: the alarm window, and the blink again (pointing at the icon stopped it).
    void AlarmIconClick();

private:
    [[nodiscard]] bool send(const QString &cmd);

    CommandChannel &m_channel;
    LinkControl m_link;
    const LinkState &m_ls;
    AcquisitionState &m_acq;
    Services &m_services;
    AuditLogger &m_audit;
    AcquisitionView &m_view;
    AlarmReporter &m_alarms;
};

} // namespace kv
