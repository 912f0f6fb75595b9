#pragma once
// frmSchedule: two check boxes with their lists of half-hour times; every change goes straight
// into the program's schedule through ScheduleEditor.
#include "operator/schedule.h"

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace kv {

class ScheduleWindow : public QWidget {
    Q_OBJECT
public:
    ScheduleWindow(ScheduleTimes schedule, QWidget *owner);

private:
    void setUpRow(bool onTime, QCheckBox *box, QComboBox *list);

    ScheduleEditor m_editor;
};

} // namespace kv
