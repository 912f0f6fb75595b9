#pragma once
#include <QColor>
#include <QFont>

namespace kv {

// Colours are kept as BGR numbers (red in the low byte), as the settings store them; only
// drawing turns them into QColor.
inline QColor colorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The program's one sans-serif face.
inline QFont sansFont(double points, bool bold = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace kv
