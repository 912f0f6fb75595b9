#pragma once
// The names of the panel's and the board's memory as the configuration window lists them. Only
// the four hex digits at the start of a row mean anything to the program; the rest is display text.
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::conf {

inline constexpr int PanelLabelRows = 176;
inline constexpr int BoardLabelSlots = 501; // slots 0..500; 0..255 filled
inline constexpr int BoardLabelRows = 256;
inline constexpr int QvxManualRow2 = 254; // "10FE - QVX 2 Manual sp"
inline constexpr int QvxManualRow6 = 255; // "10FF - QVX 6 Manual sp"

// The panel rows in list order (EEPROM from B600, then RAM words 2000..207A). The access-code
// rows carry "**" where the panel's default code digits would stand: codes are never shown.
const QStringList &PanelRegisterLabels();
// All 501 slots; the empty ones are empty strings.
const QStringList &BoardRegLabels();
// The filled board rows, slot 0 first, as every board list shows them.
QStringList BoardRegisterRows();

// The address of a row: its first four characters as hex; nullopt when they are not hex digits.
std::optional<int> RowAddress(const QString &row);
// The first row of `rows` whose address equals `address`; -1 when none does.
int FirstRowOfAddress(const QStringList &rows, int address);

} // namespace kv::conf
