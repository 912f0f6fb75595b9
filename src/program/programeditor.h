#pragma once
// The segment editor: the boxes of the segment being edited, loaded from the panel, and the
// PC-side hold, standby and program-change settings the operator changes in them.
#include "program/programmodel.h"
#include "link/door.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>

namespace kv {

class ProgramSession;
class ProgramPlot;

// The editor's controls as texts and states.
struct EditorState {
    QString lblSegment = QStringLiteral("00");
    QString txth = QStringLiteral("17"), txtm = QStringLiteral("59"), txts = QStringLiteral("59");
    QString txtAIRsp = QStringLiteral("100.00"), txtRhSp = QStringLiteral("100.00");
    QString lblPCB = QStringLiteral("XX");
    // The program change of the segment shown is known: read with the segment, or chosen by the
    // operator. Set writes nothing without it.
    bool programChangeKnown = false;
    std::array<bool, 3> chkOut{};
    int optModeChange = 0;
    bool chkHold = false;
    bool holdCh2 = false; // optChannel(1)
    QString txtTolerance = QStringLiteral("1.00");
    bool chkStandby = false;
    QString lblCh2 = QStringLiteral("Ch2 sp");
};

class ProgramEditor {
public:
    ProgramEditor(ProgramSession &session, ProgramPlot &plot);

    EditorState &editor() { return m_ed; }
    int EditSegment = 0;
    bool EditingSegment = false;

    // The boxes of EditSegment from the panel.
    void LoadSegment() { completedNow(loadSegment(Door::Bridge)); }
    QCoro::Task<> loadSegment(Door door);
    void ComputeSegmentModes();
    void clickOutput();       // after any chkOut changed
    // No segment's program change is shown: the controls cleared, "XX".
    void programChangeUnknown();
    void clickModeOption(int option);
    void ShowProgramChange();
    void clickHold(bool ticked);
    void clickStandby(bool ticked);
    void clickChannel(bool ch2);
    void toleranceLeft();     // txtTolerance's LostFocus
    void ShowHoldSettings();  // the PC-side boxes of EditSegment
    // The next or previous segment, round the ends, into the boxes.
    void moveBy(bool next) { completedNow(moveBy(Door::Bridge, next)); }
    QCoro::Task<> moveBy(Door door, bool next);
    void SelectSegmentAt(double x) { completedNow(selectSegmentAt(Door::Bridge, x)); }
    QCoro::Task<> selectSegmentAt(Door door, double x);

private:
    void loadBoxesOf(const SegmentBoxes &b);

    ProgramSession &m_s;
    ProgramModel &m_m;
    ProgramPlot &m_plot;
    EditorState m_ed;
};

} // namespace kv
