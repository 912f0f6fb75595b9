#pragma once
// The settings read or written in more than one place, by their names in the store: a misspelt
// key does not build. The settings table (settingsio.cpp) reads and writes them with the rest.
#include <QLatin1StringView>

namespace kv::settingkey {

inline constexpr QLatin1StringView prompt("prompt");                 // ask at start-up whether to log
inline constexpr QLatin1StringView chkClosePrompt("chkClosePrompt"); // "0": no question on closing
inline constexpr QLatin1StringView AutoName("AutoName");
inline constexpr QLatin1StringView AutoDryPoll("AutoDryPoll");
inline constexpr QLatin1StringView DisReEnable("DisReEnable");
inline constexpr QLatin1StringView SegNotes("SegNotes");
inline constexpr QLatin1StringView FindAllTaviks("FindAllTaviks");
inline constexpr QLatin1StringView OTComm("OTComm");
inline constexpr QLatin1StringView FileEncryption("FileEncryption");
inline constexpr QLatin1StringView FilterNumPoints("FilterNumPoints");
inline constexpr QLatin1StringView FwspAlm("FwspAlm");
inline constexpr QLatin1StringView VantrelReadOnly("VantrelReadOnly");
inline constexpr QLatin1StringView DefaultFontSize("DefaultFontSize");
inline constexpr QLatin1StringView PasswordExpiration("PasswordExpiration");
inline constexpr QLatin1StringView ATRegen("ATRegen");
inline constexpr QLatin1StringView NoLogin("NoLogin");
inline constexpr QLatin1StringView CmdLineAltered("CmdLineAltered");

} // namespace kv::settingkey
