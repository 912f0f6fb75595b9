#pragma once
// The program between the window and the panel: opening (segment count, first segment, loop),
// writing a segment, the default program and the loop, the set-point limits, and the control
// mode a segment needs switched and restored around its write.
#include "program/programmodel.h"
#include "link/door.h"
#include "link/unitwrite.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <optional>

namespace kv {

inline const QString NotProgrammableNotice =
    QStringLiteral("Tavik must be configured for programmable mode to access this screen.");
inline const QString SetPointsRequired = QStringLiteral("Air and Rh setpoints are required to set segment");
// Set on a segment whose read was not answered.
inline QString ProgramChangeUnknownNotice(int segment)
{
    return QStringLiteral("Segment %1 was not read from the Tavik, so its program change is not known. Nothing was "
                          "written; choose the program change, or move to the segment again to read it.")
        .arg(segment);
}

class ProgramSession;
class ProgramPlot;
class ProgramEditor;
class ProgramMonitor;

class ProgramTransfer {
public:
    ProgramTransfer(ProgramSession &session, ProgramPlot &plot, ProgramEditor &editor, ProgramMonitor &monitor);

    // The window's loading; false when the window must close again.
    bool Open() { return completedNow(open(Door::Bridge)); }
    QCoro::Task<bool> open(Door door);
    void WriteSegment() { completedNow(writeSegment(Door::Bridge)); }
    QCoro::Task<> writeSegment(Door door);
    void WriteDefaultProfile() { completedNow(writeDefaultProfile(Door::Bridge)); }
    QCoro::Task<> writeDefaultProfile(Door door);
    // False when the panel did not take the loop line (the operator has been told).
    bool SendLoop() { return completedNow(sendLoop(Door::Bridge)); }
    QCoro::Task<bool> sendLoop(Door door);
    void readLoopBack() { completedNow(readLoopBack(Door::Bridge)); }
    QCoro::Task<> readLoopBack(Door door);
    void loopBoxLeft() { completedNow(loopBoxLeft(Door::Bridge)); } // LostFocus of a loop box
    QCoro::Task<> loopBoxLeft(Door door);
    void restoreMode(const QString &remembered) { completedNow(restoreMode(Door::Bridge, remembered)); }
    QCoro::Task<> restoreMode(Door door, QString remembered);
    void ReadSetPointLimits() { completedNow(readSetPointLimits(Door::Bridge)); }
    QCoro::Task<> readSetPointLimits(Door door);
    bool WriteSetPointLimits() { return completedNow(writeSetPointLimits(Door::Bridge)); }
    QCoro::Task<bool> writeSetPointLimits(Door door);
    // Switches the panel between Two Temperature and Rh Cascade as segment mode `code` needs and
    // waits until it reports the mode; false when it never does. The first switch remembers the
    // mode to restore (in `w`, the caller's, which outlives the call).
    struct ModeSwitch {
        QString remembered;
        bool switched = false;
    };
    QCoro::Task<bool> switchModeFor(Door door, int code, ModeSwitch *w);
    // A segment line written again while the panel refuses it, for a short while.
    QCoro::Task<WriteOutcome> writeSegmentRetrying(Door door, QString command);
    // Segment i's line as the panel answers it, a few tries; empty when it never does.
    QCoro::Task<QString> readSegmentLine(Door door, int i);

private:
    // How many segments the panel holds: the first that does not answer.
    QCoro::Task<int> probeSegmentCount(Door door);
    // The first segment into the editor and the panel's loop line, with polling off.
    QCoro::Task<QString> readFirstSegmentAndLoop(Door door);
    // Takes the loop line the panel answered; false when it holds none for `count` segments or
    // the window is closing.
    bool takeLoop(const QString &loop, int count);
    // Switches the panel to the mode segment mode `segMode` needs for a write and remembers the
    // mode to restore; false when the switch failed (the operator has been told).
    QCoro::Task<bool> switchForWrite(Door door, int segMode, std::optional<QString> *remembered);
    QCoro::Task<> redraw(Door door);

    ProgramSession &m_s;
    ProgramModel &m_m;
    ProgramPlot &m_plot;
    ProgramEditor &m_editor;
    ProgramMonitor &m_monitor;
};

} // namespace kv
