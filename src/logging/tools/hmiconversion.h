#pragma once
// Conversion of an HMI's comma-separated export into a log file: one chosen HMI column per output
// column, scaled by the column's position, written next to the CSV file and then opened.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kv {

class SettingsStore;

inline constexpr int HmiOutputSlots = 22;
using HmiSelection = std::array<int, HmiOutputSlots>; // HMI column position per output column; -1 none

// The choices used while none are saved.
HmiSelection DefaultHmiSelection();
// "HMIPVSelect0".."HMIPVSelect11" when the first is a number other than 0, else the defaults.
HmiSelection LoadHmiSelection(const SettingsStore &settings);
void SaveHmiSelection(SettingsStore &settings, const HmiSelection &select);

// The log file's name: the CSV path up to the dot of its first ".csv", then "txt".
QString HmiOutputPath(const QString &csvPath);

// A value of HMI column `position` as it is logged: "True"/"False" read as 100 and 0, numbers are
// scaled by the column's position, anything else is missing ("--.--").
QString HmiLogValue(const QString &field, int position);

// The whole log text for `columns` output columns, or nullopt with `error` set when a choice is
// missing, a row is too short, a time stamp is no date or the file has no data row.
std::optional<QString> ConvertHmiText(QByteArrayView csv, const HmiSelection &select, int columns, QString &error);

// A row's time stamp (fields 0 and 1, quotes removed) as a date serial.
std::optional<double> HmiTimeStamp(const QString &field0, const QString &field1);

} // namespace kv
