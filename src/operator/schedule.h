#pragma once
// The daily on and off times of the unit as the Schedule window edits them. Only the two times of
// ProgramState change; the polling cycle carries them out.
#include "link/scheduletimes.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

class ScheduleEditor {
public:
    static constexpr int Items = 48; // half-hour steps from midnight
    static constexpr int DefaultOnItem = 16;  // 08:00
    static constexpr int DefaultOffItem = 35; // 17:30
    static constexpr double NotSet = ScheduleTimes::NotSet;

    explicit ScheduleEditor(ScheduleTimes schedule) : m_schedule(schedule) {}

    // The list items, each time of day as the system writes one.
    static QStringList TimeItems();
    // A time of day as a fraction of a day; nullopt when the text reads as none.
    static std::optional<double> ParseTimeOfDay(const QString &text);
    static QString TimeText(double dayFraction);

    // What a list and its check box show when the window opens.
    struct Row {
        bool checked = false; // the time is set; the list is enabled exactly then
        int item = 0;         // the default item
        QString text;         // the list's text
    };
    Row openingRow(bool onTime) const;

    // The check box was ticked or cleared; listText is the list's text at that moment.
    void setChecked(bool onTime, bool checked, const QString &listText);
    // The list's text changed (an item chosen or typed) while its box is ticked.
    void listChanged(bool onTime, const QString &text);

private:
    ScheduleTimes m_schedule;
};

} // namespace kv
