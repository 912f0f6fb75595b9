#include "windows/readablecolor.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// Aimed a little above the rule: a style draws panes and tab pages a shade off the palette's window
// colour that the caller passes.
constexpr double InkTarget = ReadableContrast + 0.5;

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableInk(const QColor &ink, const QColor &back)
{
    if (ContrastRatio(ink, back) >= InkTarget)
        return ink;
    const QColor end = ContrastRatio(Qt::black, back) >= ContrastRatio(Qt::white, back) ? QColor(Qt::black)
                                                                                          : QColor(Qt::white);
    // Small steps: the first one that reads is the one nearest the design's colour.
    for (int step = 1; step <= 100; ++step) {
        const QColor c = mix(ink, end, step / 100.0).toRgb();
        if (ContrastRatio(c, back) >= InkTarget)
            return c;
    }
    return end;
}

QString ReadableColorRule(const QColor &ink, const QColor &back)
{
    return QStringLiteral("color: %1;").arg(ReadableInk(ink, back).name());
}

} // namespace kv
