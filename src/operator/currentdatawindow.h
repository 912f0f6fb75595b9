#pragma once
// frmSetpoints: the Current Data window. Shows CurrentDataView and forwards to CurrentData.
#include "operator/currentdata.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace kv {

class LeaveCommitEdit;

class CurrentDataWindow : public QWidget {
    Q_OBJECT
public:
    CurrentDataWindow(OperatorParts parts, QWidget *owner);

    CurrentData &logic() { return m_logic; }
    void render();
    // The three pane heights: 0 short (air, RH), 1 design (air, RH, water), 2 tall (and dew point).
    void showPanes(int height);

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void selfCloseTick();
    // A set point entered: judged as the screen shows it now, then written with the event loop at
    // its top. The window and its session are looked at again after each wait.
    void commit(SetPointBox box, const QString &text);
    static QCoro::Task<> writeSetPoint(QPointer<CurrentDataWindow> w, OperatorParts p, SetPointWrite entry);

    OperatorParts m_p;
    CurrentData m_logic;
    bool m_rendering = false;
    std::array<LeaveCommitEdit *, 3> m_setPoint{};
    std::array<QFrame *, 4> m_panes{}; // air, RH, water, dew point
    QLabel *m_air = nullptr, *m_rh = nullptr, *m_water = nullptr;
    QLabel *m_airOut = nullptr, *m_rhOut = nullptr, *m_waterOut = nullptr;
    QLabel *m_auxLabel = nullptr, *m_aux = nullptr, *m_dp = nullptr;
    std::array<QLabel *, 3> m_units{};
    QPushButton *m_down = nullptr, *m_up = nullptr, *m_up2 = nullptr, *m_down2 = nullptr;
    QTimer *m_timerSP = nullptr;
    QTimer *m_killMe = nullptr;
};

} // namespace kv
