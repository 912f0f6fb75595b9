/*
 * Holds the logic behind the grid colour, axis and legend windows as plain models that need no
 * widget. The colour and axis models fill working values from the shared GraphScale in load(),
 * change them through their other methods and write them back only in set() or ok(). Font size is
 * the exception: setFontBar() writes through its reference straight away and runs the relayout
 * callback. The legend is a plain copy of labels and colours taken from the poll list.
 */
#include "graph/views/graphappearance.h"

#include "link/settingkeys.h"
#include "platform/dialogs.h"
#include "link/polllist.h"
#include "platform/settingsstore.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// PVCount serves as the index of the last slot in use, so callers loop with <= and a value of 5
// gives six rows. The clamp turns -1 into slot 0, so at least one row comes out.
int lastPollSlot(const PollList &poll) { return std::clamp(poll.PVCount, 0, PollSlots - 1); }
} // namespace

// The default poll list holds the colour table.
void HueInit(std::array<quint32, PollSlots> &InHue)
{
    for (size_t i = 0; i < DefaultPollList.size(); ++i)
        InHue[i] = DefaultPollList[i].color;
}

// ---- frmColors ----

void GridColorsModel::load()
{
    workingMajor = m_scale.DarkColor;
    workingMinor = m_scale.LightColor;
}

void GridColorsModel::major() { workingMajor = m_dialogs.chooseColor(m_scale.DarkColor).value_or(m_scale.DarkColor); }
void GridColorsModel::minor() { workingMinor = m_dialogs.chooseColor(m_scale.LightColor).value_or(m_scale.LightColor); }

void GridColorsModel::defaults()
{
    workingMajor = DefaultDarkColor;
    workingMinor = DefaultLightColor;
}

void GridColorsModel::set()
{
    m_scale.DarkColor = workingMajor;
    m_scale.LightColor = workingMinor;
}

std::vector<GridColorsModel::Line> GridColorsModel::previewLines() const
{
    std::vector<Line> out;
    for (int y = 0; y <= 100; y += 5)
        out.push_back({0, double(y), 100, double(y), workingMinor});
    for (int x = 0; x <= 90; x += 10)
        out.push_back({double(x), 0, double(x), 100, workingMinor});
    // The major lines come last so that they cover the minor ones at shared places such as x 0 or
    // y 50.
    for (const Line &l : {Line{0, 0, 0, 100, 0}, Line{100, 0, 100, 100, 0}, Line{0, 0, 100, 0, 0},
                          Line{0, 100, 100, 100, 0}, Line{50, 0, 50, 100, 0}, Line{0, 50, 100, 50, 0}})
        out.push_back({l.x1, l.y1, l.x2, l.y2, workingMajor});
    return out;
}

// ---- frmAxes ----

AxesModel::AxesModel(const PollList &poll, GraphScale &scale, double &iFontSize, SettingsStore &settings,
                     std::function<void()> relayout)
    : m_poll(poll), m_scale(scale), m_fontSize(iFontSize), m_settings(settings), m_relayout(std::move(relayout))
{
}

void AxesModel::load()
{
    // The bar counts half units of font size: 6.5 gives 13, while 7.3 gives 14.6, rounds to 15 and
    // is written back by setFontBar() as 7.5. A size that is not finite falls back to 13, and
    // clamping before the cast keeps the int conversion in range.
    const double bar = std::isfinite(m_fontSize) ? std::round(m_fontSize * 2) : 13;
    setFontBar(static_cast<int>(std::clamp(bar, double(FontBarMin), double(FontBarMax))));
    labels.clear();
    left.clear();
    right.clear();
    for (int i = 0; i <= lastPollSlot(m_poll); ++i) {
        const size_t k = static_cast<size_t>(i);
        labels << m_poll.entries[k].label;
        left.push_back(m_scale.PVAxis[k] == -1);
        right.push_back(m_scale.PVAxis[k] != -1);
    }
}

void AxesModel::tickLeft(int row, bool on)
{
    if (row < 0 || row >= rowCount())
        return;
    left[static_cast<size_t>(row)] = on;
    if (on)
        right[static_cast<size_t>(row)] = false;
}

void AxesModel::tickRight(int row, bool on)
{
    if (row < 0 || row >= rowCount())
        return;
    right[static_cast<size_t>(row)] = on;
    if (on)
        left[static_cast<size_t>(row)] = false;
}

void AxesModel::setFontBar(int value)
{
    m_fontBar = std::clamp(value, FontBarMin, FontBarMax);
    m_fontSize = m_fontBar / 2.0;
    lblFontSize = QStringLiteral("Base Font Size = ") + QString::number(m_fontSize);
    if (m_relayout)
        m_relayout();
}

void AxesModel::defaults()
{
    for (int row : {0, 2, 4})
        if (row < rowCount())
            tickLeft(row, true);
    for (int row : {1, 3, 5})
        if (row < rowCount())
            tickRight(row, true);
    setFontBar(13);
}

void AxesModel::ok()
{
    // Right is stored as 0 and left as -1. A row ticked in neither list is stored as -1 too, so it
    // loads as left the next time.
    for (int i = 0; i < rowCount() && i < PollSlots; ++i)
        m_scale.PVAxis[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] ? 0 : -1;
    m_settings.save(settingkey::DefaultFontSize, SettingsStore::numberText(m_fontSize));
}

std::vector<LegendRow> legendRows(const PollList &poll)
{
    std::vector<LegendRow> rows;
    for (int i = 0; i <= lastPollSlot(poll); ++i)
        rows.push_back({poll.entries[static_cast<size_t>(i)].label, poll.entries[static_cast<size_t>(i)].color});
    return rows;
}

} // namespace kv
