#pragma once
// The names windows are registered, looked up and closed by; compared without letter case.
// Constants, so that a name spelled wrong fails to build instead of finding no window.
#include <QLatin1String>

namespace kv::form {

inline constexpr QLatin1String Setpoints{"frmSetpoints"};
inline constexpr QLatin1String Tune{"frmtune"};
inline constexpr QLatin1String Alarm{"frmAlarm"};
inline constexpr QLatin1String Schedule{"frmSchedule"};
inline constexpr QLatin1String Login{"frmLogin"};
inline constexpr QLatin1String AuditLog{"frmATLog"};
inline constexpr QLatin1String AutoGen{"frmAutoGen"};
inline constexpr QLatin1String Backdoor{"frmBackdoor"};
inline constexpr QLatin1String OpenLog{"frmopen"};
inline constexpr QLatin1String OpenHmiFile{"frmOpenHMIFile"};
inline constexpr QLatin1String LogView{"frmLogView"};
inline constexpr QLatin1String FilterPoints{"frmFilterPoints"};
inline constexpr QLatin1String ConfTK{"frmConfTK"};
inline constexpr QLatin1String GraphProperties{"frmgraph"};
inline constexpr QLatin1String Colors{"frmColors"};
inline constexpr QLatin1String Axes{"frmAxes"};
inline constexpr QLatin1String Legend{"frmLegend"};
inline constexpr QLatin1String Program{"frmProgram"};
inline constexpr QLatin1String Port{"frmPort"};
inline constexpr QLatin1String CommandLine{"frmCommandLine"};
inline constexpr QLatin1String AuxCmd{"frmAuxCmd"};
inline constexpr QLatin1String About{"frmAbout"};
inline constexpr QLatin1String Name{"frmName"};
inline constexpr QLatin1String Print{"frmPrint"};

} // namespace kv::form
