/*
 * Draws the status row's widgets and reports presses on them as signals. MainSurface takes and
 * gives positions and widths in twips while painting and Qt's events use pixels, so it converts in
 * both directions. The strip is measured and painted with the same stripFont(), so pieces placed
 * by their measured widths line up when drawn.
 */
#include "mainwindow/statuswidgets.h"
#include "platform/uistyle.h"

#include "mainwindow/mainlayout.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

StatusIcon::StatusIcon(const QString &name, const QPixmap &picture, QWidget *parent) : QLabel(parent)
{
    setObjectName(name);
    setPixmap(picture);
    setFixedSize(picture.size());
    setAttribute(Qt::WA_TranslucentBackground);
}

// A press on an icon is the icon's own: it must not reach the status row underneath.
void StatusIcon::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    e->accept();
}

// Qt delivers the second press of a double click here and not to mousePressEvent(), so a double
// click gives one clicked() and then one doubleClicked().
void StatusIcon::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
    e->accept();
}

void StatusIcon::enterEvent(QEnterEvent *e)
{
    emit entered();
    QLabel::enterEvent(e);
}

LedShape::LedShape(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shpled"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // presses belong to lblconnect above it
}

void LedShape::setColors(quint32 fillBgr, quint32 borderBgr)
{
    if (fillBgr == m_fill && borderBgr == m_border)
        return;
    m_fill = fillBgr;
    m_border = borderBgr;
    update();
}

void LedShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(colorFromBgr(m_border), 1));
    p.setBrush(colorFromBgr(m_fill));
    // One pixel less each way: the outline of a 1-pixel pen reaches one pixel beyond the
    // rectangle's width and height and would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

ConnectLabel::ConnectLabel(std::function<QString()> tooltipFor, QWidget *parent)
    : QLabel(parent), m_tooltipFor(std::move(tooltipFor))
{
    setObjectName(QStringLiteral("lblconnect"));
    setToolTip(QStringLiteral("Communication Status"));
    setAttribute(Qt::WA_TranslucentBackground);
}

bool ConnectLabel::event(QEvent *e)
{
    // The text is renewed just before QLabel shows it, so the tooltip follows the LED without
    // being told of colour changes.
    if (e->type() == QEvent::ToolTip && m_tooltipFor) {
        const QString t = m_tooltipFor();
        if (!t.isEmpty())
            setToolTip(t);
    }
    return QLabel::event(e);
}

void ConnectLabel::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    e->accept();
}

MainSurface::MainSurface(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1Surface"));
}

QFont MainSurface::stripFont(bool bold) const
{
    QFont f = font();
    f.setBold(bold);
    return f;
}

double MainSurface::textWidthTwips(const QString &text, bool bold) const
{
    return QFontMetricsF(stripFont(bold)).horizontalAdvance(text) * TwipsPerPixel;
}

void MainSurface::setStrip(std::vector<StripPiece> pieces, double topTwips)
{
    m_pieces = std::move(pieces);
    m_topTwips = topTwips;
    update();
}

void MainSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Qt::black);
    for (const StripPiece &piece : m_pieces) {
        const QFont f = stripFont(piece.bold);
        p.setFont(f);
        const double x = piece.x / TwipsPerPixel;
        // drawText() takes the baseline, so the font's ascent is added to put the top of the text
        // at m_topTwips.
        const double y = m_topTwips / TwipsPerPixel + QFontMetricsF(f).ascent();
        p.drawText(QPointF(x, y), piece.text);
    }
}

void MainSurface::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    emit resized();
}

void MainSurface::mousePressEvent(QMouseEvent *e)
{
    const QPointF pos = e->position();
    // The signal goes out before the base class handles the press; that one ignores the event,
    // which lets it go on to the parent.
    emit pressed(e->button(), e->modifiers(), pos.x() * TwipsPerPixel, pos.y() * TwipsPerPixel);
    QWidget::mousePressEvent(e);
}

} // namespace kv
