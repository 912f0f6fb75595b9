#pragma once
// The object names of the main window's menus and menu items: the menu table builds them by these,
// and the rights, read-only mode, start-up and the commands find them by these. Constants, so that
// a name spelled wrong fails to build instead of finding no item. A Graph-menu item of a poll slot
// is named by `pvMenuItemName` (userrights.h).
#include <QLatin1String>

namespace kv::menu {

inline constexpr QLatin1String mnuFile{"mnuFile"};
inline constexpr QLatin1String cmdsave{"cmdsave"};
inline constexpr QLatin1String cmdOpen{"cmdOpen"};
inline constexpr QLatin1String cmdRetroLog{"cmdRetroLog"};
inline constexpr QLatin1String cmdAutoGen{"cmdAutoGen"};
inline constexpr QLatin1String cmdclose{"cmdclose"};
inline constexpr QLatin1String mnudash2{"mnudash2"};
inline constexpr QLatin1String cmdsset{"cmdsset"};
inline constexpr QLatin1String cmdoset{"cmdoset"};
inline constexpr QLatin1String dashing{"dashing"};
inline constexpr QLatin1String cmdName{"cmdName"};
inline constexpr QLatin1String cmdNewSession{"cmdNewSession"};
inline constexpr QLatin1String cmdprompt{"cmdprompt"};
inline constexpr QLatin1String cmdprint{"cmdprint"};
inline constexpr QLatin1String mnudash1{"mnudash1"};
inline constexpr QLatin1String cmdexit{"cmdexit"};
inline constexpr QLatin1String mnuConfigure{"mnuConfigure"};
inline constexpr QLatin1String cmdPort{"cmdPort"};
inline constexpr QLatin1String cmdConnect{"cmdConnect"};
inline constexpr QLatin1String cmdPollx{"cmdPollx"};
inline constexpr QLatin1String cmdPoll{"cmdPoll"};
inline constexpr QLatin1String cmdPollDry{"cmdPollDry"};
inline constexpr QLatin1String mnudash4{"mnudash4"};
inline constexpr QLatin1String cmdUnits{"cmdUnits"};
inline constexpr QLatin1String cmdCelsius{"cmdCelsius"};
inline constexpr QLatin1String cmdFahrenheit{"cmdFahrenheit"};
inline constexpr QLatin1String mnudash5{"mnudash5"};
inline constexpr QLatin1String cmdCmdLine{"cmdCmdLine"};
inline constexpr QLatin1String cmdTavik{"cmdTavik"};
inline constexpr QLatin1String cmdAlarm{"cmdAlarm"};
inline constexpr QLatin1String mnudash6{"mnudash6"};
inline constexpr QLatin1String cmdAdvancedConfig{"cmdAdvancedConfig"};
inline constexpr QLatin1String cmdUsers{"cmdUsers"};
inline constexpr QLatin1String cmdLogin{"cmdLogin"};
inline constexpr QLatin1String mnuView{"mnuView"};
inline constexpr QLatin1String cmdsetpoints{"cmdsetpoints"};
inline constexpr QLatin1String cmdLogView{"cmdLogView"};
inline constexpr QLatin1String cmdATLog{"cmdATLog"};
inline constexpr QLatin1String cmdtune{"cmdtune"};
inline constexpr QLatin1String cmdAutoTune{"cmdAutoTune"};
inline constexpr QLatin1String cmdProgram{"cmdProgram"};
inline constexpr QLatin1String mnudash3{"mnudash3"};
inline constexpr QLatin1String cmdCommandLine{"cmdCommandLine"};
inline constexpr QLatin1String cmdlinedash{"cmdlinedash"};
inline constexpr QLatin1String mnuLarge{"mnuLarge"};
inline constexpr QLatin1String cmdThick{"cmdThick"};
inline constexpr QLatin1String cmdLargeAR{"cmdLargeAR"};
inline constexpr QLatin1String cmdSamples{"cmdSamples"};
inline constexpr QLatin1String cmdQuickView{"cmdQuickView"};
inline constexpr QLatin1String mnudash7{"mnudash7"};
inline constexpr QLatin1String cmdlegend{"cmdlegend"};
inline constexpr QLatin1String mnuGraph{"mnuGraph"};
inline constexpr QLatin1String cmdall{"cmdall"};
inline constexpr QLatin1String line{"line"};
inline constexpr QLatin1String Bar{"Bar"};
inline constexpr QLatin1String cmdclear{"cmdclear"};
inline constexpr QLatin1String mnudash8{"mnudash8"};
inline constexpr QLatin1String cmdAddNote{"cmdAddNote"};
inline constexpr QLatin1String mnuZoom{"mnuZoom"};
inline constexpr QLatin1String cmdZoomIn{"cmdZoomIn"};
inline constexpr QLatin1String cmdZoomOut{"cmdZoomOut"};
inline constexpr QLatin1String cmdproperties{"cmdproperties"};
inline constexpr QLatin1String mnuHelp{"mnuHelp"};
inline constexpr QLatin1String cmdHelp{"cmdHelp"};
inline constexpr QLatin1String cmdabout{"cmdabout"};
inline constexpr QLatin1String mnuNote{"mnuNote"};
inline constexpr QLatin1String cmdDelNote{"cmdDelNote"};
inline constexpr QLatin1String cmdDelAll{"cmdDelAll"};

} // namespace kv::menu
