/*
 * Shows the plot's picture and reports mouse events on it in graph units. The graph draws into
 * m_canvas, which asks this widget for its size at the start of a drawing and calls update() at
 * the end; paintEvent then copies the image and lays note markers, large values, the redraw time
 * and the overlay over it. Markers are painted and hit-tested through the same markerRect, so a
 * click lands where the marker is seen. Without a graph only the image and overlay appear.
 */
#include "graph/plotwidget.h"
#include "platform/uistyle.h"

#include "graph/livegraph.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

namespace kv {

namespace {
QColor colorOf(quint32 bgr)
{
    return QColor::fromRgb(PainterCanvas::argbOf(bgr));
}
} // namespace

// Signals are blocked so that copying the model into the widget is not taken for a scroll by the
// user.
void syncLiveScrollBar(QScrollBar &widget, const LiveScrollBar &model)
{
    const QSignalBlocker block(&widget);
    // The range comes first because setValue() clamps to the range in force.
    widget.setRange(model.Min, model.Max);
    widget.setValue(model.Value);
    widget.setSingleStep(model.SmallChange);
    widget.setPageStep(model.LargeChange);
    widget.setVisible(model.visible);
}

PlotWidget::PlotWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pctplot"));
    // Qt no longer erases the background, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button held, or hovering over a marker would go unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    m_canvas.setSizeSource([this] { return size(); });
    m_canvas.setChangedCallback([this] { update(); });
}

void PlotWidget::setGraph(LiveGraph *graph)
{
    m_graph = graph;
    if (m_graph)
        m_graph->setCanvas(&m_canvas);
    updateMarkerWidth();
    update();
}

void PlotWidget::setOverlayPainter(OverlayPainter painter)
{
    m_overlay = std::move(painter);
    update();
}

// The plot spans 100 units across and 105 down, from 101 to -4. At 800 by 420 pixels, pixel (400,
// 210) gives x 50 and y 101 - 52.5 = 48.5. An empty widget counts as one pixel, which avoids
// dividing by zero.
QPointF PlotWidget::toGraph(const QPointF &pixel) const
{
    const double w = width() > 0 ? width() : 1, h = height() > 0 ? height() : 1;
    return {pixel.x() * 100.0 / w, 101.0 - pixel.y() * 105.0 / h};
}

QPointF PlotWidget::toPixels(double x, double y) const
{
    return {x * width() / 100.0, (101.0 - y) * height() / 105.0};
}

// The codes add up: left and middle held together give 1 + 4 = 5. Other buttons count as nothing.
int PlotWidget::buttonCode(Qt::MouseButtons buttons)
{
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

int PlotWidget::shiftCode(Qt::KeyboardModifiers modifiers)
{
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

void PlotWidget::FocusPlot()
{
    // A disabled widget cannot take the focus, so enabling comes first.
    setEnabled(true);
    setFocus(Qt::OtherFocusReason);
}

// Markers keep their size in pixels, so their width in graph units changes with the plot's width
// and is worked out again at each resize.
void PlotWidget::updateMarkerWidth()
{
    if (m_graph && width() > 0)
        m_graph->notes().markerWidth = MarkerSize * 100.0 / width();
}

void PlotWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateMarkerWidth();
}

// Shifts a marker sideways off the texts it covers, towards the middle of the plot. A marker
// starting at pixel 10 over a text ending at 30 moves to 31.
QRectF PlotWidget::markerRect(const NoteMarker &m) const
{
    QRectF r(toPixels(m.Left, m.Top), QSizeF(MarkerSize, MarkerSize));
    const QList<QRectF> &texts = m_canvas.textRects();
    // Decided once from the starting place; deciding again after a move could send the marker back
    // and forth between two texts.
    const bool rightward = r.center().x() < width() / 2.0;
    // Each move passes one text for good, so this ends.
    for (qsizetype pass = 0; pass <= texts.size(); ++pass) {
        bool moved = false;
        for (const QRectF &t : texts) {
            if (!r.intersects(t))
                continue;
            if (rightward)
                r.moveLeft(t.right() + 1);
            else
                r.moveRight(t.left() - 1);
            moved = true;
        }
        if (!moved)
            break;
    }
    return r;
}

int PlotWidget::markerAt(const QPoint &pixel) const
{
    if (!m_graph)
        return 0;
    const GraphNotes &n = m_graph->notes();
    // Searched from the highest slot down, against the painting order, so of overlapping markers
    // the one on top is found. Slots count from 1, which leaves 0 to mean no marker.
    for (int i = std::min(n.ndc, GraphNotes::MaxSlots); i >= 1; --i) {
        const NoteMarker &m = n.shpMessage[static_cast<size_t>(i)];
        if (!m.loaded || !m.visible)
            continue;
        if (markerRect(m).contains(pixel))
            return i;
    }
    return 0;
}

void PlotWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QImage &img = m_canvas.image();
    // Until the next drawing after a resize the picture may not fill the plot.
    if (img.width() < width() || img.height() < height())
        p.fillRect(rect(), Qt::white);
    if (!img.isNull())
        p.drawImage(0, 0, img);

    if (m_graph) {
        const GraphNotes &n = m_graph->notes();
        for (int i = 1; i <= n.ndc && i <= GraphNotes::MaxSlots; ++i) {
            const NoteMarker &m = n.shpMessage[static_cast<size_t>(i)];
            if (!m.loaded || !m.visible)
                continue;
            // The one-pixel outline reaches past the right and bottom edges, so the rectangle is a
            // pixel smaller to stay within the marker's square.
            const QRectF r = markerRect(m).adjusted(0, 0, -1, -1);
            p.setPen(QColor(0x80, 0x60, 0x00));
            p.setBrush(QColor(0xFF, 0xF0, 0x80));
            p.drawRect(r);
            p.drawLine(r.topLeft() + QPointF(3, 4), r.topRight() + QPointF(-3, 4));
            p.drawLine(r.topLeft() + QPointF(3, 7), r.topRight() + QPointF(-3, 7));
        }
        for (const LargeValueLabel *l : {&m_graph->lblLair(), &m_graph->lblLrh()}) {
            if (!l->visible || l->caption.isEmpty())
                continue;
            QFont f(l->fontName);
            // Qt accepts only point sizes above zero, hence the lower bound.
            f.setPointSizeF(std::clamp(l->fontSize, 1.0, 1000.0));
            p.setFont(f);
            p.setPen(colorOf(l->color));
            const QPointF topLeft = toPixels(l->left, l->top);
            // Graph y grows upwards, so the bottom edge is the top minus the height.
            const QPointF bottomRight = toPixels(l->left + l->width, l->top - l->height);
            // Never clipped to the label's box: it was sized from the caption shown before.
            const int across = l->centred ? Qt::AlignHCenter : l->rightAligned ? Qt::AlignRight : Qt::AlignLeft;
            const int flags = across | Qt::AlignTop | Qt::TextDontClip;
            p.drawText(QRectF(topLeft, bottomRight), flags, l->caption);
        }
        if (m_graph->options().RedrawTimeShown) {
            p.setFont(sansFont(8));
            p.setPen(Qt::black);
            p.drawText(QPointF(4, 14), m_graph->Label1Caption);
        }
    }
    if (m_overlay)
        m_overlay(p, *this);
}

// A left press on a marker is reported as a marker click only; any other press goes out as a plot
// press.
void PlotWidget::mousePressEvent(QMouseEvent *event)
{
    const int marker = markerAt(event->position().toPoint());
    if (marker > 0 && event->button() == Qt::LeftButton) {
        emit markerClicked(marker);
        return;
    }
    const QPointF g = toGraph(event->position());
    emit plotPressed(buttonCode(event->button()), shiftCode(event->modifiers()), g.x(), g.y());
}

void PlotWidget::mouseMoveEvent(QMouseEvent *event)
{
    const int marker = markerAt(event->position().toPoint());
    // Reported once on entering a marker. Leaving stores 0, so coming back to the same marker
    // reports it again.
    if (marker != m_hoveredMarker) {
        m_hoveredMarker = marker;
        if (marker > 0)
            emit markerHovered(marker);
    }
    const QPointF g = toGraph(event->position());
    // A move event has no button of its own, so the held buttons are sent.
    emit plotMoved(buttonCode(event->buttons()), shiftCode(event->modifiers()), g.x(), g.y());
}

void PlotWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF g = toGraph(event->position());
    emit plotReleased(buttonCode(event->button()), shiftCode(event->modifiers()), g.x(), g.y());
}

void PlotWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    emit plotDoubleClicked();
}

// The plot's keys are acted on by the event filter that watches this widget; here they only end,
// so that none reaches the main window as well.
void PlotWidget::keyPressEvent(QKeyEvent *event) { event->accept(); }

} // namespace kv

namespace kv {

// Without acceptance here Qt would not deliver the drop. Whether a URL is a local file is looked
// at only in dropEvent.
void PlotWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PlotWidget::dropEvent(QDropEvent *event)
{
    // Of several files dropped at once only the last is opened.
    QString last;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            last = url.toLocalFile();
    if (last.isEmpty())
        return;
    emit fileDropped(last);
    // The file is opened, not moved or copied: the drop has no effect on its source.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

} // namespace kv
