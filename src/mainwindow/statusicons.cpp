/*
 * Paints small pictures with QPainter, mostly from shapes given as fractions of the side length,
 * so one set of numbers serves different sizes. statusPicture prepares a transparent pixmap and an
 * antialiased painter, then picks one drawing function; chamberPicture does the same setup itself.
 * Later shapes cover earlier ones, so the order of the calls is part of the picture.
 */
#include "mainwindow/statusicons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace kv {

namespace {

void drawRunning(QPainter &p, double s)
{
    p.setPen(QPen(QColor(0, 90, 0), s / 16));
    p.setBrush(QColor(40, 180, 60));
    // The circle is inset by 1 to leave room for its outline: at size 16 the pen is 1 wide and
    // covers 0.5 to 15.5.
    p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(s * 0.38, s * 0.27), QPointF(s * 0.38, s * 0.73), QPointF(s * 0.75, s * 0.5)}));
}

void drawStandby(QPainter &p, double s)
{
    p.setPen(QPen(QColor(110, 80, 0), s / 16));
    p.setBrush(QColor(235, 180, 40));
    p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    QPen pen(Qt::white, s / 8, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(s * 0.28, s * 0.3, s * 0.44, s * 0.44);
    // Angles are in sixteenths of a degree, counterclockwise from three o'clock: starting at 120
    // and sweeping 300 ends at 420, that is 60, which leaves a gap from 60 to 120 at the top for
    // the upright line.
    p.drawArc(ring, 120 * 16, 300 * 16);
    p.drawLine(QPointF(s * 0.5, s * 0.22), QPointF(s * 0.5, s * 0.5));
}

void drawPage(QPainter &p, double s)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.18, s * 0.06, s * 0.6, s * 0.86));
    p.setPen(QPen(QColor(70, 110, 200), 1));
    for (int i = 0; i < 4; ++i) {
        const double y = s * (0.28 + 0.16 * i);
        p.drawLine(QPointF(s * 0.28, y), QPointF(s * 0.68, y));
    }
}

void drawLogging(QPainter &p, double s)
{
    drawPage(p, s);
    p.setPen(QPen(QColor(200, 40, 40), s / 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.52, s * 0.88), QPointF(s * 0.92, s * 0.34));
}

void drawBrokenLog(QPainter &p, double s)
{
    drawPage(p, s);
    p.setPen(QPen(QColor(210, 0, 0), s / 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.2, s * 0.2), QPointF(s * 0.85, s * 0.85));
    p.drawLine(QPointF(s * 0.85, s * 0.2), QPointF(s * 0.2, s * 0.85));
}

void drawLowTemp(QPainter &p, double s)
{
    p.setPen(QPen(QColor(20, 90, 220), s / 10, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(s / 2, s / 2);
    const double r = s * 0.44;
    for (int i = 0; i < 3; ++i) {
        // Each line runs through the centre, so three of them, at 90, 150 and 210 degrees, give
        // six arms.
        const double a = qDegreesToRadians(90.0 + 60.0 * i);
        const QPointF d(r * std::cos(a), r * std::sin(a));
        p.drawLine(c - d, c + d);
        for (int sign : {-1, 1}) {
            const QPointF mid = c + d * (0.6 * sign);
            const double b1 = a + qDegreesToRadians(45.0);
            const double b2 = a - qDegreesToRadians(45.0);
            // The sign turns the barbs round with their arm, so they point outwards at both ends.
            // At size 16 they start 4.2 from the centre, are 2.56 long, and reach about 6.0 along
            // an arm of 7.04.
            const double k = s * 0.16 * sign;
            p.drawLine(mid, mid + QPointF(k * std::cos(b1), k * std::sin(b1)));
            p.drawLine(mid, mid + QPointF(k * std::cos(b2), k * std::sin(b2)));
        }
    }
}

void drawAlarm(QPainter &p, double s)
{
    p.setPen(QPen(QColor(120, 0, 0), s / 16));
    p.setBrush(QColor(230, 30, 30));
    p.drawPolygon(QPolygonF({QPointF(s / 2, s * 0.06), QPointF(s * 0.96, s * 0.92), QPointF(s * 0.04, s * 0.92)}));
    p.setPen(QPen(Qt::white, s / 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s / 2, s * 0.36), QPointF(s / 2, s * 0.6));
    // A point takes the pen's width and round cap, so this is a dot s / 8 across.
    p.drawPoint(QPointF(s / 2, s * 0.78));
}

void drawStopwatch(QPainter &p, double s)
{
    p.setPen(QPen(QColor(40, 40, 40), s / 14));
    p.setBrush(QColor(230, 230, 230));
    p.drawEllipse(QRectF(s * 0.12, s * 0.2, s * 0.76, s * 0.76));
    p.drawLine(QPointF(s / 2, s * 0.2), QPointF(s / 2, s * 0.06));
    p.drawLine(QPointF(s * 0.38, s * 0.06), QPointF(s * 0.62, s * 0.06));
    p.setPen(QPen(QColor(200, 0, 0), s / 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s / 2, s * 0.58), QPointF(s * 0.68, s * 0.4));
}

void drawReadOnly(QPainter &p, double s)
{
    p.setPen(QPen(QColor(90, 90, 90), s / 10));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.6), 0, 180 * 16);
    // The half circle ends at 0.38, the middle of its box; these legs carry it down to 0.46, past
    // the body's top edge at 0.44, and the body drawn next hides the overlap.
    p.drawLine(QPointF(s * 0.28, s * 0.38), QPointF(s * 0.28, s * 0.46));
    p.drawLine(QPointF(s * 0.72, s * 0.38), QPointF(s * 0.72, s * 0.46));
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(QColor(230, 180, 40));
    p.drawRoundedRect(QRectF(s * 0.16, s * 0.44, s * 0.68, s * 0.5), s * 0.08, s * 0.08);
    p.setBrush(QColor(90, 60, 0));
    p.drawEllipse(QRectF(s * 0.44, s * 0.58, s * 0.12, s * 0.14));
}

} // namespace

QPixmap statusPicture(StatusPicture which, int size)
{
    QPixmap pm(size, size);
    // A new pixmap's content is undefined, so it must be cleared before drawing shapes that leave
    // parts uncovered.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // There is no default: a picture added to the enum needs a case here, or it comes out fully
    // transparent.
    switch (which) {
    case StatusPicture::Running: drawRunning(p, s); break;
    case StatusPicture::Standby: drawStandby(p, s); break;
    case StatusPicture::Logging: drawLogging(p, s); break;
    case StatusPicture::BrokenLog: drawBrokenLog(p, s); break;
    case StatusPicture::LowTemp: drawLowTemp(p, s); break;
    case StatusPicture::Alarm: drawAlarm(p, s); break;
    case StatusPicture::Stopwatch: drawStopwatch(p, s); break;
    case StatusPicture::ReadOnly: drawReadOnly(p, s); break;
    }
    return pm;
}

QPixmap chamberPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // Cabinet with a door window and a control panel.
    QLinearGradient body(0, 0, s, 0);
    body.setColorAt(0, QColor(205, 210, 218));
    body.setColorAt(1, QColor(150, 158, 170));
    // Without the floor of 1.0 the outline would get thinner than a pixel below size 48: 16 / 48
    // is 0.33.
    p.setPen(QPen(QColor(60, 64, 72), qMax(1.0, s / 48)));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(s * 0.12, s * 0.04, s * 0.76, s * 0.86), s * 0.04, s * 0.04);
    p.setBrush(QColor(70, 110, 160));
    p.drawRoundedRect(QRectF(s * 0.2, s * 0.3, s * 0.42, s * 0.42), s * 0.03, s * 0.03);
    p.setBrush(QColor(40, 40, 48));
    p.drawRect(QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 220, 90));
    p.drawEllipse(QRectF(s * 0.24, s * 0.13, s * 0.06, s * 0.06));
    p.setBrush(QColor(255, 170, 40));
    p.drawRect(QRectF(s * 0.36, s * 0.135, s * 0.3, s * 0.05));
    p.setPen(QPen(QColor(60, 64, 72), qMax(1.0, s / 32)));
    p.drawLine(QPointF(s * 0.7, s * 0.42), QPointF(s * 0.7, s * 0.6));
    p.setBrush(QColor(60, 64, 72));
    p.drawRect(QRectF(s * 0.16, s * 0.9, s * 0.1, s * 0.06));
    p.drawRect(QRectF(s * 0.74, s * 0.9, s * 0.1, s * 0.06));
    return pm;
}

QPixmap nameSessionBackground(const QSize &size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(236, 240, 248));
    g.setColorAt(1, QColor(196, 206, 226));
    // Covers the whole pixmap, which is why no clearing comes first.
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128), 2));
    p.setBrush(Qt::NoBrush);
    // The inset and the corner radius are in pixels and do not scale: 200 by 100 gets a frame of
    // 188 by 88.
    p.drawRoundedRect(QRectF(pm.rect()).adjusted(6, 6, -6, -6), 10, 10);
    return pm;
}

} // namespace kv
