#pragma once
// Font sizes that follow the main window's height: the plot texts (base size iFontSize) and the
// large values (58 points), both against the window's inner height at its first layout.
#include <algorithm>
#include <optional>

namespace kv {

struct PlotFonts {
    static constexpr double LargeBaseSize = 58.0;
    // Plot texts smaller than this (axis labels, times) are not read at a glance.
    static constexpr double LeastLegibleSize = 9.0;

    double FormHeight = 0; // reference height; a stored "iFormHeight" may preset it
    double FormWidth = 0;
    double iFontSize = 6.5; // "DefaultFontSize"
    bool firstLayoutDone = false;
    double currentHeight = 0; // inner height at the latest layout with any height

    // Every layout reports the window's inner size. The reference is taken at the first layout
    // that has a height: a window first laid out while minimised would otherwise keep 0 as its
    // reference, and no font could be scaled for the rest of the session.
    void noteLayout(double innerHeight, double innerWidth)
    {
        if (innerHeight > 0)
            currentHeight = innerHeight;
        if (firstLayoutDone || innerHeight <= 0)
            return;
        if (FormHeight <= 0)
            FormHeight = innerHeight;
        if (FormWidth <= 0)
            FormWidth = innerWidth;
        firstLayoutDone = true;
    }

    // Size of the plot texts at this height, never below the legible size; nullopt when there
    // is nothing to scale against.
    std::optional<double> plotFontSize(double innerHeight) const
    {
        if (innerHeight <= 0 || FormHeight <= 0)
            return std::nullopt;
        return std::max(innerHeight * iFontSize / FormHeight, LeastLegibleSize);
    }

    // 58 points at the reference height, scaled with the window.
    double largeFontSize() const
    {
        if (currentHeight <= 0 || FormHeight <= 0)
            return LargeBaseSize;
        return currentHeight * LargeBaseSize / FormHeight;
    }
};

} // namespace kv
