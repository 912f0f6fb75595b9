#pragma once
// frmProgram: the program window. It shows the controller's editor, monitor and graph, and
// forwards its controls' events to it; the logic lives in ProgramController.
#include "program/programcontroller.h"
#include "windows/windowlife.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kv {

class ProgramPrint;
class LeaveCommitEdit;

// pctProgram: paints the drawing, picks a segment on a press, opens the scale panel on a double
// click, toggles the monitor on Ctrl+B, names the icons in tool tips.
class ProfilePicture : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePicture(ProgramController &ctl, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(592, 328); }

signals:
    void pressedAt(double x);
    void doubleClicked();
    void ctrlB();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    ProgramController &m_ctl;
};

class ProgramWindow : public QMainWindow, public ProgramView {
    Q_OBJECT
public:
    struct Parts {
        ProgramController *controller; // owned by the window from here on
        std::function<std::unique_ptr<ProgramPrint>(ProgramController &, ProgramWindow &)> makePrint;
    };
    ProgramWindow(Parts parts, QWidget *owner);
    ~ProgramWindow() override;

    ProgramController &controller() { return *m_ctl; }
    int curSeg() const { return m_ctl->Cur_Seg; }
    ProfilePicture *pctProgram() const { return m_picture; }
    // The window's loading; runs once, after it is first shown.
    void Load();
    bool loaded() const { return m_loaded; }

    // ProgramView
    void editorChanged() override;
    void graphChanged() override;
    void monitorChanged() override;
    void captionChanged() override;
    void setBusy(bool busy) override;
    void setProgress(int percent) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildMenus();
    QWidget *buildEditor();
    QWidget *buildScalePanel();
    void boxLeft(LeaveCommitEdit *box);
    void readPcSide();
    void setLayoutMode(bool graph, bool expanded);
    void unloadSelf();
    // The opening read, awaited: the window is the person's meanwhile.
    static QCoro::Task<> load(QPointer<ProgramWindow> w);
    // Save Profile (the panel's program into a file) or Open Profile (a file's onto the panel),
    // as the person's action to its end.
    enum class Transfer { Download, Upload };
    // The set-point limits back to the panel as the window closes.
    static QCoro::Task<> writeLimitsBack(QPointer<ProgramWindow> w);
    // A turn of the monitor's timer: the program's place and set points read, awaited.
    static QCoro::Task<> monitorTick(QPointer<ProgramWindow> w);
    static QCoro::Task<> transfer(QPointer<ProgramWindow> w, QAction *item, Transfer kind);

    std::unique_ptr<ProgramController> m_ctl;
    std::unique_ptr<WindowHandler> m_exchanges; // the controller's exchanges run as a handler of this window
    std::unique_ptr<ProgramPrint> m_print;
    ProfilePicture *m_picture = nullptr;
    QFrame *m_scalePanel = nullptr;
    std::array<LeaveCommitEdit *, 4> m_scaleBoxes{};
    QCheckBox *m_chkLeft = nullptr, *m_chkRight = nullptr;
    QWidget *m_strip = nullptr, *m_lower = nullptr;
    QLabel *m_lblSegment = nullptr, *m_lblCh2 = nullptr, *m_lblPCB = nullptr, *m_lblCTunit = nullptr;
    LeaveCommitEdit *m_txth = nullptr, *m_txtm = nullptr, *m_txts = nullptr, *m_txtAIRsp = nullptr, *m_txtRhSp = nullptr;
    LeaveCommitEdit *m_txtTolerance = nullptr;
    QCheckBox *m_chkHold = nullptr, *m_chkStandby = nullptr;
    std::array<QCheckBox *, 3> m_chkOut{};
    std::array<QRadioButton *, 2> m_optChannel{};
    std::array<QRadioButton *, 6> m_optModeChange{};
    QComboBox *m_cmbStart = nullptr, *m_cmbFrom = nullptr, *m_cmbTo = nullptr;
    QPushButton *m_cmdgo = nullptr, *m_cmdinit = nullptr;
    QToolButton *m_cmdUp = nullptr, *m_cmdDown = nullptr, *m_cmdUp2 = nullptr, *m_cmdDown2 = nullptr;
    QLabel *m_shpON = nullptr;
    QLabel *m_lblCurSeg = nullptr, *m_lblCurTime = nullptr, *m_lblCurASP = nullptr, *m_lblCurCH2SP = nullptr,
           *m_lblCurMode = nullptr, *m_lblCh2lbl = nullptr;
    QProgressBar *m_pgbFile = nullptr;
    QList<QAction *> m_layoutMenus; // File, Profile, Graph
    bool m_loaded = false, m_loadStarted = false;
    bool m_unloaded = false;
    bool m_refreshing = false;
    bool m_monitoring = false;
    bool m_graphLayout = true, m_expanded = false;
};

} // namespace kv
