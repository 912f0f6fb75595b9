#pragma once
// Running the panel's program and following it: run and halt, initialise, step the running
// program, and the monitor tick (LongTimer1) with hold-for-control and go-to-standby.
#include "link/unitrecord.h"
#include "program/programmodel.h"
#include "link/door.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTimer>
#include <optional>
#include <utility>

namespace kv {

class ProgramSession;
class ProgramPlot;
class ProgramEditor;

struct MonitorState {
    QString lblCurSeg, lblCurTime, lblCurASP, lblCurCH2SP, lblCurMode;
    QString lblCh2lbl = QStringLiteral(" Rh sp");
    QString lblCTunit = QStringLiteral("C");
    QString cmdgo = QStringLiteral("Run");
    bool lampSolid = false;     // fill shows (running)
    quint32 lampBack = 0xC0;
    bool scrollVisible = false;
    double scrollX = 0;
};

class ProgramMonitor {
public:
    // unit: the control mode a new segment brings is recorded there.
    ProgramMonitor(ProgramSession &session, UnitRecord unit, ProgramPlot &plot, ProgramEditor &editor);

    const MonitorState &monitor() const { return m_mon; }
    int Cur_Seg = 0;
    int Last_seg = 0;
    bool RunState = false;
    bool Holding = false;
    // "?SY": RunState from the unit's answer; false when it told nothing.
    bool SYS() { return completedNow(sys(Door::Bridge)); }
    QCoro::Task<bool> sys(Door door);
    void ToggleRun() { completedNow(toggleRun(Door::Bridge)); }
    QCoro::Task<> toggleRun(Door door);
    void ClickGo() { completedNow(clickGo(Door::Bridge)); }
    QCoro::Task<> clickGo(Door door);
    bool InitializeProfile() { return completedNow(initializeProfile(Door::Bridge)); }
    QCoro::Task<bool> initializeProfile(Door door);
    // Shift with the arrows: the running program to its next or previous segment, when the
    // operator agrees.
    void stepRunningProgram(bool next) { completedNow(stepRunningProgram(Door::Bridge, next)); }
    QCoro::Task<> stepRunningProgram(Door door, bool next);
    void MonitorProgram() { completedNow(monitorProgram(Door::Bridge)); }
    QCoro::Task<> monitorProgram(Door door);
    void toggleMonitor(); // Ctrl+B
    void setScrollLineVisible(bool on);
    QTimer &LongTimer1() { return m_longTimer; }

private:
    // The air and channel 2 set points the panel runs at.
    QCoro::Task<std::pair<QString, QString>> readSetPoints(Door door);
    // The segment, its time left and the set points in the monitor; false when the answer
    // places no scroll line.
    bool showPosition(const QString &sy, const QString &airText, const QString &ch2Text);
    // The editor follows the program into its new segment, and a hold-for-control segment halts it.
    QCoro::Task<> followNewSegment(Door door);
    QCoro::Task<> goToStandby(Door door);
    // A hold whose watched value came within tolerance runs on; false when the value is unknown.
    QCoro::Task<bool> releaseHoldWithinTolerance(Door door);
    std::optional<std::pair<float, float>> watchedValue(int seg) const;
    void placeNote(bool release);

    ProgramSession &m_s;
    UnitRecord m_unit;
    ProgramModel &m_m;
    ProgramPlot &m_plot;
    ProgramEditor &m_editor;
    MonitorState m_mon;
    QString m_status; // the unit's last answer to "?SY"
    QTimer m_longTimer;
};

} // namespace kv
