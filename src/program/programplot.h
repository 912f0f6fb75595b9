#pragma once
// The program's graph: the segments of the program's walk read from the panel, their time line
// laid out on the scales, and the scale panel's boxes taken.
#include "program/programgraph.h"
#include "program/programmodel.h"
#include "link/door.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <optional>

namespace kv {

class ProgramSession;
class PollingOff;

class ProgramPlot {
public:
    explicit ProgramPlot(ProgramSession &session);

    const ProfileDrawing &drawing() const { return m_drawing; }
    ProfileScales &scales() { return m_scales; }

    float TotalSeconds = 0;
    std::array<float, MaxProgramSegments> SegEndX{};
    bool SkipPanelRead = false;
    // Pass 0 reads the walk's segments from the panel first; -1 lays out what the model holds.
    void DrawProfile(int pass);
    QCoro::Task<> drawProfile(Door door, int pass);
    // Takes the four boxes' whole numbers, then draws; false when a box was refused ("Invalid
    // Entry" shown) and nothing is drawn.
    bool ApplyDisplayScale(const std::array<QString, 4> &texts);
    bool TakeDisplayScale(const std::array<QString, 4> &texts);
    // The segment drawn at x, none beyond the last.
    std::optional<int> segmentAt(double x) const;

private:
    // False when the unit stopped answering.
    QCoro::Task<bool> readWalk(Door door);
    void showAxesOnly(PollingOff &polling);

    ProgramSession &m_s;
    ProgramModel &m_m;
    ProfileDrawing m_drawing;
    ProfileScales m_scales;
};

} // namespace kv
