#pragma once
// What the polling cycle and the unit start and stop need of the main window and of the windows
// and services built around it. The program implements every member; tests run the cycle on
// the Null* classes in tests/support.
#include "link/formnames.h"

#include <QString>
#include <QtGlobal>

namespace kv {

class AcquisitionView {
public:
    virtual ~AcquisitionView() = default;

    // Other windows, by name (form::Backdoor, form::ConfTK, form::Program); looks only.
    virtual bool IsFormLoaded(Form f) const = 0;
    virtual bool BackDoorIsTalking() const = 0; // frmBackdoor
    virtual void Get_Mode() = 0; // frmConfTK
    virtual int Cur_Seg() const = 0; // frmProgram

    // Status row. imgON: the unit runs; imgOFF: it stands by.
    virtual bool imgONVisible() const = 0;
    virtual bool imgOFFVisible() const = 0;
    virtual void setRunIcons(bool running, bool standby) = 0;
    virtual void setLogIconVisible(bool on) = 0; // imgLOG
    virtual void setStopwatchVisible(bool on) = 0; // imgStopwatch
    virtual void setAlarmIconVisible(bool on) = 0; // imgAlarm
    virtual void setLowTempVisible(bool on) = 0; // shpLT
    // imgRO, placed just right of the stopwatch icon when shown.
    virtual void setReadOnlyIconVisible(bool on) = 0;
    // tmrAlarm: the alarm icon blinks while it runs.
    virtual bool alarmTimerOn() const = 0;
    virtual void setAlarmTimer(bool on) = 0;

    // hsbLive is shown or hidden (the graph's model already says which); LayoutMainWindow follows.
    virtual void setLiveScrollBarVisible(bool visible) = 0;
    virtual void LayoutMainWindow() = 0;
    // The command-line window's trace list is emptied at the start of a cycle.
    virtual void clearCommandLineList() = 0;
    virtual void UpdateAutoReadOnly() = 0;
    // The file graph is being drawn.
    virtual bool FileDrawing() const = 0;
    // Zoom In waits for its release on the graph; the cycle puts the crosshair back.
    virtual bool ZoomPending() const = 0;
    virtual void setCrosshairCursor() = 0;

    // Notes on the live graph: a marker placed by the plot's own press handler (right button
    // with Shift), the note box's text, and the note saved with the marker.
    virtual void ClickPlot(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, float x, float y) = 0;
    virtual void setNoteText(const QString &text) = 0; // rtbNote, made visible
    virtual void SaveNoteText() = 0;
    virtual void Add_Note(const QString &text) = 0;

    // The windows behind the schedule and alarm icons.
    virtual void showScheduleWindow() = 0;
    virtual void showAlarmWindow() = 0;
};

// The alarm condition and the alarm mail.
class AlarmReporter {
public:
    virtual ~AlarmReporter() = default;
    // Reads the panel's alarm state (refreshing AcquisitionState::InStat) and returns the alarm
    // text; empty when nothing is raised. Switches Timer1 on at its end.
    virtual QString GetAlarmCondition() = 0;
    virtual void AlarmEmail(const QString &alarmCondition) = 0;
};

// What an automatic roll-over does with the log file it closed.
class LogExporter {
public:
    virtual ~LogExporter() = default;
    // Writes the filtered copy when the settings ask for it; may point fileName at the copy.
    virtual void ExportLogFile(QString &fileName) = 0;
    virtual void EmailLogFile(const QString &fileName) = 0;
};

} // namespace kv
