#pragma once
// The rules of the grid colour, axis assignment and legend windows, and the default trace
// colours, without any window.
#include "link/programstate.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kv {

class Dialogs;
class SettingsStore;

inline constexpr quint32 DefaultDarkColor = 0xBFBFBC;
inline constexpr quint32 DefaultLightColor = 0xEFEFF2;

// The 21 default trace colours into slots 0..20; slot 21 keeps its colour.
void HueInit(std::array<quint32, PollSlots> &InHue);

// frmColors
class GridColorsModel {
public:
    struct Line {
        double x1, y1, x2, y2;
        quint32 color;
    };
    GridColorsModel(GraphScale &scale, Dialogs &dialogs) : m_scale(scale), m_dialogs(dialogs) { load(); }

    void load();
    // The colour dialog starts at the committed colour; cancelling it gives that colour back.
    void major();
    void minor();
    void defaults();
    void set();
    // The preview's lines in its own coordinates (x -4..104, y -3..102), drawn in this order.
    std::vector<Line> previewLines() const;

    quint32 workingMajor = 0, workingMinor = 0;

private:
    GraphScale &m_scale;
    Dialogs &m_dialogs;
};

// frmAxes
class AxesModel {
public:
    static constexpr int FontBarMin = 1, FontBarMax = 40;
    // relayout: the main window laid out again for a new font size.
    AxesModel(const PollList &poll, GraphScale &scale, double &iFontSize, SettingsStore &settings, std::function<void()> relayout);

    void load();
    int rowCount() const { return static_cast<int>(labels.size()); }
    // A tick in one list unticks the same row in the other.
    void tickLeft(int row, bool on);
    void tickRight(int row, bool on);
    void setFontBar(int value);
    int fontBar() const { return m_fontBar; }
    void defaults();
    void ok();

    QStringList labels;
    std::vector<bool> left, right;
    QString lblFontSize;

private:
    const PollList &m_poll;
    GraphScale &m_scale;
    double &m_fontSize;
    SettingsStore &m_settings;
    std::function<void()> m_relayout;
    int m_fontBar = 13;
};

// frmLegend's rows: label and trace colour per polled variable.
struct LegendRow {
    QString label;
    quint32 color;
};
std::vector<LegendRow> legendRows(const PollList &poll);

} // namespace kv
