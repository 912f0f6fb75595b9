#pragma once
// Text colours that can be read on what lies behind them: a ratio of at least 4.5 between the
// relative luminances of text and background, as the usual accessibility rule asks.
#include <QColor>

namespace kv {

inline constexpr double ReadableContrast = 4.5;

double ContrastRatio(const QColor &a, const QColor &b);

// `ink` itself when it reads well on `back`; otherwise the same hue taken just far enough towards
// black or white (whichever reads better on `back`) to be read. A colour a window's design names
// keeps its hue; only its lightness gives way.
QColor ReadableInk(const QColor &ink, const QColor &back);

// A style-sheet rule "color: #rrggbb;" with ReadableInk.
QString ReadableColorRule(const QColor &ink, const QColor &back);

} // namespace kv
