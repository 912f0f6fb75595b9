#pragma once
// frmtune: the Tune window. Shows TuneView and forwards each action to TuneController.
#include "operator/tune.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

namespace kv {

class LeaveCommitEdit;

class TuneWindow : public QWidget {
    Q_OBJECT
public:
    // Without `reads` the window shows what the set-point table holds and reads nothing itself.
    TuneWindow(OperatorParts parts, const LiveSampleSource *samples, TunePickHooks hooks, QWidget *owner,
               TuneReads reads = {});

    TuneController &logic() { return m_logic; }
    void render();
    // For the graph's pick: empties the six statistics labels; the sample time in minutes (negative).
    void Clear_Labels();
    int vsbNtime() const;

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void selfCloseTick();
    // The control mode, then the table's queries, each shown as it comes. Static: nothing of the
    // window is held across a read but the guard that says whether it still stands.
    static QCoro::Task<> readUnit(QPointer<TuneWindow> w, TuneReads reads);
    void pick();
    // A term entered: judged as the screen shows it now, then written with the event loop at its
    // top. The window and its session are looked at again after each wait.
    void commit(TuneBox box, const QString &text);
    static QCoro::Task<> writeTerm(QPointer<TuneWindow> w, OperatorParts p, TuneWrite entry);

    OperatorParts m_p;
    TuneController m_logic;
    TuneReads m_reads;
    bool m_rendering = false;
    bool m_closed = false; // closed, and gone once its deletion comes

    std::array<QRadioButton *, 5> m_loops{};
    std::array<LeaveCommitEdit *, TuneBoxCount> m_boxes{};
    QLabel *m_maCaption = nullptr;
    QLabel *m_actual = nullptr;
    std::array<QLabel *, 3> m_units{};
    QLabel *m_mean = nullptr, *m_deviation = nullptr, *m_max = nullptr, *m_min = nullptr, *m_sd = nullptr,
           *m_sigma = nullptr, *m_ntime = nullptr, *m_sampStart = nullptr, *m_sampStartCaption = nullptr;
    QComboBox *m_tolerance = nullptr;
    QScrollBar *m_ntimeBar = nullptr, *m_hoursBar = nullptr;
    QCheckBox *m_pick = nullptr;
    QPushButton *m_pickButton = nullptr;
    QTimer *m_killMe = nullptr, *m_timerTune = nullptr;
    QSize m_loadSize;
};

} // namespace kv
