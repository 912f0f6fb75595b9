#pragma once
// The program graph as a list of things to draw: set-point ramps, segment ends, labels, icons,
// scale numbers and grid, in the picture's own units (x -4..104, y -2..104, the graph area the
// square 0..100). Painting the list is separate, so the layout can be checked without pixels and
// the printout can scan the painted picture.
#include "program/programmodel.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <Qt>
#include <functional>
#include <vector>

class QPainter;

namespace kv {

inline constexpr quint32 AirLineColour = 0x0000FF;  // BGR red
inline constexpr quint32 WaterLineColour = 0xFF0000; // BGR blue
inline constexpr quint32 FrameColour = 0x6E6E6E;
inline constexpr quint32 LoopLabelColour = 0xFFDDE3;
inline constexpr quint32 StartLabelColour = 0x97CBFF;

struct ProfileScales {
    float LeftUpper = 100, LeftLower = -10, RightUpper = 100, RightLower = -10;
    bool gridLeft = true, gridRight = false;
    float ToLeftScale(float v) const { return (v - LeftLower) / (LeftUpper - LeftLower) * 100.0f; }
    float ToRightScale(float v) const { return (v - RightLower) / (RightUpper - RightLower) * 100.0f; }
};

struct ProfileLine {
    QPointF a, b;
    quint32 bgr = 0;
    Qt::PenStyle style = Qt::SolidLine;
};
struct ProfileText {
    QPointF at;          // left or right end (alignRight), top
    QString text;
    quint32 bgr = 0;
    bool alignRight = false;
};
struct ProfileLabel {
    int segment = 0;
    double left = 0, width = 0;
    QString caption;
    bool opaque = false;
    quint32 back = 0xFFFFFF;
};
struct ProfileIcon {
    int segment = 0;
    double left = 0;
    QString toolTip;
};

struct ProfileDrawing {
    bool drawn = false; // false: axes only (the re-read gave up)
    std::vector<int> visited;
    std::vector<ProfileLine> axisLines, lines;
    std::vector<ProfileText> axisTexts;
    std::vector<ProfileLabel> segLabels, durLabels;
    std::vector<ProfileIcon> holdIcons, pcbIcons;
    std::array<float, MaxProgramSegments> SegEndX{};
    quint32 Ch2Colour = 0;
};

// Scale numbers, grid lines, zero lines and frame.
void LayoutProfileAxes(ProfileDrawing &d, const ProfileScales &sc);
// The whole drawing of a program whose visited segments total totalSeconds; ch2SlotColour is
// the trace colour of poll slot 1 (used for channel 2 outside Two Temperature segments).
ProfileDrawing LayoutProfile(const ProgramModel &m, float totalSeconds, quint32 ch2SlotColour,
                             const ProfileScales &sc);

// Paints the drawing into a rectangle of the painter without antialiasing. The monitor's
// position line is drawn when scrollX is given. Extra texts (the print legend) are painted last.
void PaintProfile(QPainter &p, const QRectF &target, const ProfileDrawing &d, double scrollX = -1000,
                  const std::vector<ProfileText> &extra = {}, const std::vector<ProfileLine> &extraLines = {});
QImage RenderProfile(const QSize &size, const ProfileDrawing &d, double scrollX = -1000,
                     const std::vector<ProfileText> &extra = {}, const std::vector<ProfileLine> &extraLines = {});
// Picture units to pixels and back for a target rectangle.
QPointF ProfileToPixel(const QRectF &target, double x, double y);
double ProfileXOfPixel(const QRectF &target, double px);

// The print legend: scan column x = 100 - width of (channel-2 name + three blanks) from y 100 to
// -10 in steps of 0.1 over the painted picture; a label and a black leader at every crossing
// with a red or Ch2Colour line.
struct ProfileLegend {
    std::vector<ProfileText> texts;
    std::vector<ProfileLine> leaders;
};
ProfileLegend LayoutPrintLegend(const QImage &painted, const ProfileDrawing &d, bool twoTemperature,
                                const std::function<bool()> &stop = {});

} // namespace kv
