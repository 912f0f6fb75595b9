/*
 * Draws the overlay's visible parts over the plot, converting graph units to pixels through the
 * plot widget. Lines come first, then the zoom band, then the label, so the label covers what it
 * crosses.
 */
#include "graph/interaction/plotoverlay.h"
#include "platform/uistyle.h"

#include "graph/plotwidget.h"

#include <QPainter>

namespace kv {

QFont coordinatesFont() { return sansFont(CoordinatesFontSize, true); }

void paintPlotOverlay(QPainter &p, const PlotWidget &plot, const PlotOverlay &overlay)
{
    p.save();
    // Without smoothing, the one-pixel dotted lines stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    for (size_t i = 1; i < overlay.lnX.size(); ++i) {
        const OverlayLine &l = overlay.lnX[i];
        if (l.visible)
            p.drawLine(plot.toPixels(l.x1, l.y1), plot.toPixels(l.x2, l.y2));
    }
    const ZoomBand &band = overlay.shpSelect;
    if (band.visible) {
        p.setPen(QPen(QColor(0, 0x80, 0), 1, Qt::DotLine));
        // Graph y grows upward, so the lower edge is Top - Height: a band with Top 80 and Height
        // 30 ends at 50.
        p.drawRect(QRectF(plot.toPixels(band.Left, band.Top), plot.toPixels(band.Left + band.Width, band.Top - band.Height)));
    }
    const CoordinatesLabel &label = overlay.lblcoordinates;
    if (label.visible) {
        const QRectF box(plot.toPixels(label.Left, label.Top), plot.toPixels(label.Left + label.Width, label.Top - label.Height));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0xFF, 0xFF, 0xC0));
        p.drawRect(box);
        p.setFont(coordinatesFont());
        // TextDontClip lets a caption larger than its box be drawn whole.
        const int align = (label.centred ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop) | Qt::TextDontClip;
        p.drawText(box, align, label.caption);
    }
    p.restore();
}

} // namespace kv
