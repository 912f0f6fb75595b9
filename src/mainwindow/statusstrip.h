#pragma once
// The status strip under the plot: the graph scale, the port and the start date, printed as
// alternating bold labels and plain values. Pure arithmetic on text widths, so it can be checked
// without a window.
#include "windows/datetext.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

struct ScaleNumbers {
    int sampleMin = 0, sampleSec = 0;    // a, b
    int divHours = 0, divMin = 0;        // c, d
    int lineDays = 0, lineHours = 0, lineMin = 0; // e, f, g
};

ScaleNumbers scaleNumbers(double sampleTime, double timeDivision, double timeLine);
QString scaleText(const ScaleNumbers &n);

struct StripPiece {
    QString text;
    bool bold = false;
    double x = 0;
};

struct StripInput {
    double x0 = 0;         // right of the last icon place
    double rightEdge = 0;  // plot left + plot width
    ScaleNumbers numbers;
    QString commPort;
    QString startText;
};

struct StripResult {
    QString scaleText;
    std::vector<StripPiece> pieces; // scale and port, then the start date and its label when they fit
    double end = 0;                 // right end of the scale and port pieces
    bool trailingRedraw = false;    // there was room for the date: the routine ran to its end
};

// measure(text, bold) gives a text's width in the same unit as x0 and rightEdge.
using TextMeasure = std::function<double(const QString &, bool)>;
StripResult composeStatusStrip(const StripInput &in, const TextMeasure &measure);

} // namespace kv
