/*
 * Turns the graph scale into whole days, hours, minutes and seconds and lays the strip's texts out
 * from left to right. scaleNumbers() splits the times, scalePieces() words them, and
 * composeStatusStrip() places them with widths from the caller's measure function. The start date
 * and its label are placed last, from the right edge backwards, and are left out where they would
 * run into the port.
 */
#include "mainwindow/statusstrip.h"

#include "platform/datetime.h"

#include <QDateTime>
#include <cmath>

namespace kv {

namespace {

int wholePart(double v) { return static_cast<int>(std::floor(v)); }
// Halves go to the even neighbour, as the strip has always shown them.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

ScaleNumbers scaleNumbers(double sampleTime, double timeDivision, double timeLine)
{
    // sampleTime counts seconds, the other two hours: 90 gives 1 min 30 s, a division of 1.5 gives
    // 1 h 30 min, a timeline of 49.5 gives 2 d 1 h 30 min.
    ScaleNumbers n;
    n.sampleMin = wholePart(sampleTime / 60.0);
    n.sampleSec = roundEven(sampleTime) % 60;
    n.divHours = wholePart(timeDivision);
    n.divMin = roundEven(timeDivision * 60.0 - n.divHours * 60.0);
    n.lineDays = wholePart(timeLine / 24.0);
    n.lineHours = wholePart(timeLine) - n.lineDays * 24;
    n.lineMin = roundEven(timeLine * 60.0 - wholePart(timeLine) * 60.0);
    return n;
}

static QStringList scalePieces(const ScaleNumbers &n)
{
    const auto num = [](int v) { return QString::number(v); };
    // Labels and values must alternate, label first: composeStatusStrip() prints the even places
    // bold.
    return {
        QStringLiteral("Sample Rate:  "),
        num(n.sampleMin) + QStringLiteral(" min ") + num(n.sampleSec) + QStringLiteral(" s    "),
        QStringLiteral("Time/Division:  "),
        num(n.divHours) + QStringLiteral(" h ") + num(n.divMin) + QStringLiteral(" min    "),
        QStringLiteral("Timeline:  "),
        num(n.lineDays) + QStringLiteral(" d ") + num(n.lineHours) + QStringLiteral(" h ") + num(n.lineMin)
            + QStringLiteral(" min    "),
    };
}

QString scaleText(const ScaleNumbers &n)
{
    return scalePieces(n).join(QString());
}

StripResult composeStatusStrip(const StripInput &in, const TextMeasure &measure)
{
    StripResult r;
    QStringList texts = scalePieces(in.numbers);
    r.scaleText = texts.join(QString());
    texts << QStringLiteral("Port: ") << in.commPort;

    double x = in.x0;
    for (int i = 0; i < texts.size(); ++i) {
        const bool bold = i % 2 == 0;
        r.pieces.push_back({texts[i], bold, x});
        x += measure(texts[i], bold);
    }
    r.end = x;

    // No room for the date: leave it (and the redraw that follows it) out.
    if (in.x0 + measure(r.scaleText, false) > in.rightEdge - measure(in.startText, false))
        return r;

    // The two spaces are measured but not printed, which leaves a gap between the date and the
    // right edge.
    double xs = in.rightEdge - measure(QStringLiteral("  ") + in.startText, false);
    if (xs > r.end && !in.startText.isEmpty())
        r.pieces.push_back({in.startText, false, xs});
    if (!in.startText.isEmpty()) {
        const QString label = QStringLiteral("Start:  ");
        xs -= measure(label, true);
        if (xs > r.end)
            r.pieces.push_back({label, true, xs});
    }
    // Also set when startText is empty or a piece was left out above; only the early return leaves
    // it false.
    r.trailingRedraw = true;
    return r;
}

} // namespace kv
