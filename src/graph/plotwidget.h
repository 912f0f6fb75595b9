#pragma once
// The plot `pctplot`. It shows the picture the graph drew (see PainterCanvas) and paints over it
// what moves without a redraw: note markers, the floating large-value labels, the redraw-time
// label and whatever the mouse handlers add through the overlay hook (read-out, zoom band,
// cross lines), so a mouse move never redraws the traces. Mouse and key events leave as
// signals in graph units with the button and shift codes the handlers expect.
#include "graph/graphnotes.h"
#include "graph/livescrollbar.h"
#include "graph/paintercanvas.h"

#include <QWidget>

class QScrollBar;
#include <functional>

namespace kv {

class LiveGraph;

// Brings the live scroll bar widget in step with the model without emitting its signals, so a
// redraw that sets the bar's steps does not start another redraw.
void syncLiveScrollBar(QScrollBar &widget, const LiveScrollBar &model);

class PlotWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int MarkerSize = 12; // pixels

    explicit PlotWidget(QWidget *parent = nullptr);

    PainterCanvas &canvas() { return m_canvas; }
    // The graph whose markers and labels are painted; the widget keeps its marker width in step.
    void setGraph(LiveGraph *graph);

    using OverlayPainter = std::function<void(QPainter &, const PlotWidget &)>;
    void setOverlayPainter(OverlayPainter painter);

    QPointF toGraph(const QPointF &pixel) const;
    QPointF toPixels(double x, double y) const;

    // The scroll bars hand the keyboard straight back, so the plot's keys keep working.
    void FocusPlot();

    // Button 1 left, 2 right, 4 middle; shift bits 1 Shift, 2 Ctrl, 4 Alt.
    static int buttonCode(Qt::MouseButtons buttons);
    static int shiftCode(Qt::KeyboardModifiers modifiers);

signals:
    void plotPressed(int button, int shift, double x, double y);
    void plotMoved(int button, int shift, double x, double y);
    void plotReleased(int button, int shift, double x, double y);
    void plotDoubleClicked();
    void markerHovered(int index);
    void markerClicked(int index);
    void fileDropped(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Where marker `m` is painted and hit: at its place, or moved sideways just clear of the texts
    // of the picture (an axis label at the plot's edge), towards the plot's middle.
    QRectF markerRect(const NoteMarker &m) const;
    int markerAt(const QPoint &pixel) const;
    void updateMarkerWidth();

    PainterCanvas m_canvas;
    LiveGraph *m_graph = nullptr;
    OverlayPainter m_overlay;
    int m_hoveredMarker = 0;
};

} // namespace kv
