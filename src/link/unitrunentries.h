#pragma once
// The audit entries of starting and stopping the unit, written alike by the status row, the
// daily schedule and the configuration window.
#include <QString>

namespace kv {

inline const QString UnitStartedEntry = QStringLiteral("Unit started from Vantrel.");
inline const QString UnitStoppedEntry = QStringLiteral("Unit stopped from Vantrel.");
inline const QString UnitStartUnconfirmedEntry = QStringLiteral("Unit start from Vantrel not confirmed.");
inline const QString UnitStopUnconfirmedEntry = QStringLiteral("Unit stop from Vantrel not confirmed.");

} // namespace kv
