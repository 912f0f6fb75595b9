#pragma once
// Small widgets of the main window's status row and its drawing surface.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

#include "mainwindow/statusstrip.h"

namespace kv {

// An icon of the status row. Reports clicks, double clicks and the pointer entering it.
class StatusIcon : public QLabel {
    Q_OBJECT
public:
    StatusIcon(const QString &name, const QPixmap &picture, QWidget *parent);
signals:
    void clicked();
    void doubleClicked();
    void entered();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
};

// The link LED (shpled): a filled shape in BGR colours as the link code gives them.
class LedShape : public QWidget {
    Q_OBJECT
public:
    explicit LedShape(QWidget *parent);
    void setColors(quint32 fillBgr, quint32 borderBgr);
    quint32 fill() const { return m_fill; }
    quint32 border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    quint32 m_fill = 0x0000FF;
    quint32 m_border = 0x000080;
};

// lblconnect: the transparent click area over the LED.
class ConnectLabel : public QLabel {
    Q_OBJECT
public:
    // tooltipFor gives the tooltip for the LED's present colour; "" keeps the current one.
    ConnectLabel(std::function<QString()> tooltipFor, QWidget *parent);
signals:
    void clicked();

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    std::function<QString()> m_tooltipFor;
};

// The main window's client area: holds the plot and the status row, and prints the strip.
class MainSurface : public QWidget {
    Q_OBJECT
public:
    explicit MainSurface(QWidget *parent);
    void setStrip(std::vector<StripPiece> pieces, double topTwips);
    const std::vector<StripPiece> &strip() const { return m_pieces; }
    QFont stripFont(bool bold) const;
    // Width of a text in twips, in the strip's font.
    double textWidthTwips(const QString &text, bool bold) const;
signals:
    void resized();
    void pressed(Qt::MouseButton button, Qt::KeyboardModifiers mods, double xTwips, double yTwips);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    std::vector<StripPiece> m_pieces;
    double m_topTwips = 0;
};

} // namespace kv
