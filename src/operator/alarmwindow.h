#pragma once
// frmAlarm: the alarm block's options, limits, deviations and delay, and the alarm indicator with
// its list of conditions. Shows AlarmView and forwards each action to AlarmSettings.
#include "operator/alarmblock.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QRadioButton;
class QTimer;

namespace kv {

class LeaveCommitEdit;

class AlarmWindow : public QWidget {
    Q_OBJECT
public:
    AlarmWindow(OperatorParts parts, std::function<QString()> alarmCondition, QWidget *owner);

    AlarmSettings &settings() { return m_settings; }
    // Reads the block, shows the indicator and starts the flash timer; once.
    void open();
    void render();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    // The block read once the window is on screen; static, as the window may be gone by a reply.
    static QCoro::Task<> readOnOpen(QPointer<AlarmWindow> w, CommandChannel *channel, const LinkState *ls);
    // An entry left in a box, or an option or the enable box clicked: judged as the screen shows
    // it now, then carried out with the event loop at its top. The window and its session are
    // looked at again after each wait.
    void commitBox(AlarmBox box, const QString &text);
    void commitDelay(DelayBox which);
    void give(const AlarmEntry &e);
    static QCoro::Task<> carryOut(QPointer<AlarmWindow> w, OperatorParts p, AlarmEntry e);
    void selfCloseTick();

    OperatorParts m_p;
    AlarmSettings m_settings;
    bool m_opened = false;
    bool m_closed = false;
    bool m_rendering = false;
    std::array<QRadioButton *, 3> m_limitsOpt{}, m_deviationOpt{};
    std::array<QFrame *, 3> m_limitsFrame{}, m_deviationFrame{};
    std::array<LeaveCommitEdit *, AlarmBoxCount> m_boxes{};
    std::array<LeaveCommitEdit *, 3> m_delay{};
    QCheckBox *m_enable = nullptr;
    QLabel *m_ch2Label = nullptr;
    QFrame *m_alarmShape = nullptr;
    QListWidget *m_conditions = nullptr;
    QTimer *m_flash = nullptr;
    QTimer *m_killMe = nullptr;
};

} // namespace kv
