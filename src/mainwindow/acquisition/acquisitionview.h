#pragma once
// What the polling cycle and the unit start and stop need of the main window and of the windows
// and services built around it. Every member has a harmless default, so the cycle runs (and is
// tested) without any window; the program plugs in the real ones.
#include <QString>
#include <QtGlobal>

namespace kv {

class AcquisitionView {
public:
    virtual ~AcquisitionView() = default;

    // Other windows, by name (form::Backdoor, form::ConfTK, form::Program); looks only.
    virtual bool IsFormLoaded(const QString &name) const
    {
        Q_UNUSED(name)
        return false;
    }
    virtual bool BackDoorIsTalking() const { return false; } // frmBackdoor
    virtual void Get_Mode() {}                                // frmConfTK
    virtual int Cur_Seg() const { return 0; }                 // frmProgram

    // Status row. imgON: the unit runs; imgOFF: it stands by.
    virtual bool imgONVisible() const { return false; }
    virtual bool imgOFFVisible() const { return false; }
    virtual void setRunIcons(bool running, bool standby)
    {
        Q_UNUSED(running)
        Q_UNUSED(standby)
    }
    virtual void setLogIconVisible(bool on) { Q_UNUSED(on) }       // imgLOG
    virtual void setStopwatchVisible(bool on) { Q_UNUSED(on) }     // imgStopwatch
    virtual void setAlarmIconVisible(bool on) { Q_UNUSED(on) }     // imgAlarm
    virtual void setLowTempVisible(bool on) { Q_UNUSED(on) }       // shpLT
    // imgRO, placed just right of the stopwatch icon when shown.
    virtual void setReadOnlyIconVisible(bool on) { Q_UNUSED(on) }
    // tmrAlarm: the alarm icon blinks while it runs.
    virtual bool alarmTimerOn() const { return false; }
    virtual void setAlarmTimer(bool on) { Q_UNUSED(on) }

    // hsbLive is shown or hidden (the graph's model already says which); LayoutMainWindow follows.
    virtual void setLiveScrollBarVisible(bool visible) { Q_UNUSED(visible) }
    virtual void LayoutMainWindow() {}
    // The command-line window's trace list is emptied at the start of a cycle.
    virtual void clearCommandLineList() {}
    virtual void UpdateAutoReadOnly() {}
    // The file graph is being drawn.
    virtual bool FileDrawing() const { return false; }
    // Zoom In waits for its release on the graph; the cycle puts the crosshair back.
    virtual bool ZoomPending() const { return false; }
    virtual void setCrosshairCursor() {}

    // Notes on the live graph: a marker placed by the plot's own press handler (right button
    // with Shift), the note box's text, and the note saved with the marker.
    virtual void ClickPlot(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, float x, float y)
    {
        Q_UNUSED(button)
        Q_UNUSED(modifiers)
        Q_UNUSED(x)
        Q_UNUSED(y)
    }
    virtual void setNoteText(const QString &text) { Q_UNUSED(text) } // rtbNote, made visible
    virtual void SaveNoteText() {}
    virtual void Add_Note(const QString &text) { Q_UNUSED(text) }

    // The windows behind the schedule and alarm icons.
    virtual void showScheduleWindow() {}
    virtual void showAlarmWindow() {}
};

// The alarm condition and the alarm mail.
class AlarmReporter {
public:
    virtual ~AlarmReporter() = default;
    // Reads the panel's alarm state (refreshing AcquisitionState::InStat) and returns the alarm
    // text; empty when nothing is raised. Switches Timer1 on at its end.
    virtual QString GetAlarmCondition() { return {}; }
    virtual void AlarmEmail(const QString &alarmCondition) { Q_UNUSED(alarmCondition) }
};

// What an automatic roll-over does with the log file it closed.
class LogExporter {
public:
    virtual ~LogExporter() = default;
    // Writes the filtered copy when the settings ask for it; may point fileName at the copy.
    virtual void ExportLogFile(QString &fileName) { Q_UNUSED(fileName) }
    virtual void EmailLogFile(const QString &fileName) { Q_UNUSED(fileName) }
};

} // namespace kv
