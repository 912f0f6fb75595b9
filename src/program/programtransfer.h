#pragma once
// The program between the window and the panel: opening (segment count, first segment, loop),
// writing a segment, the default program and the loop, the set-point limits, and the control
// mode a segment needs switched and restored around its write.
#include "program/programmodel.h"
#include "link/unitwrite.h"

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
    bool Open();
    void WriteSegment();
    void WriteDefaultProfile();
    // False when the panel did not take the loop line (the operator has been told).
    bool SendLoop();
    void readLoopBack();
    void loopBoxLeft();       // LostFocus of a loop box
    void restoreMode(const QString &remembered);
    void ReadSetPointLimits();
    bool WriteSetPointLimits();
    // Switches the panel between Two Temperature and Rh Cascade as segment mode `code` needs and
    // waits until it reports the mode; false when it never does. The first switch remembers the
    // mode to restore.
    bool switchModeFor(int code, QString &remembered, bool &switched);
    // A segment line written again while the panel refuses it, for a short while.
    WriteOutcome writeSegmentRetrying(const QString &command);
    // Segment i's line as the panel answers it, a few tries; empty when it never does.
    QString readSegmentLine(int i);

private:
    // How many segments the panel holds: the first that does not answer.
    int probeSegmentCount();
    // The first segment into the editor and the panel's loop line, with polling off.
    QString readFirstSegmentAndLoop();
    // Takes the loop line the panel answered; false when it holds none for `count` segments or
    // the window is closing.
    bool takeLoop(const QString &loop, int count);
    // Switches the panel to the mode segment mode `segMode` needs for a write and remembers the
    // mode to restore; false when the switch failed (the operator has been told).
    bool switchForWrite(int segMode, std::optional<QString> &remembered);
    void redraw();

    ProgramSession &m_s;
    ProgramModel &m_m;
    ProgramPlot &m_plot;
    ProgramEditor &m_editor;
    ProgramMonitor &m_monitor;
};

} // namespace kv
