#pragma once
// What the program window does, without the window: reading the panel's program into the model,
// writing segments, the default program and the loop, program files, the graph's re-reading
// pass, running and halting, the monitor tick with hold-for-control and go-to-standby, and the
// closing. The window shows the editor, monitor and graph states kept here and forwards its
// controls' events.
#include "platform/hookset.h"
#include "program/programgraph.h"
#include "program/programmodel.h"
#include "link/unitwrite.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace kv {

struct ProgramState;
struct Services;
class CommandChannel;
class AuditLogger;
class Dialogs;

inline const QString NotProgrammableNotice =
    QStringLiteral("Tavik must be configured for programmable mode to access this screen.");
inline const QString SetPointsRequired = QStringLiteral("Air and Rh setpoints are required to set segment");
inline const QString CloseQuestion =
    QStringLiteral("The Hold For Control and Go To Standby Mode features are controlled by Vantrel "
                   "and will be cancelled if the Program Window is closed.  Would you like to close the Program Window?");

// What the window needs of the program around it.
struct ProgramHooks {
    std::function<void()> ReadControlMode;      // "?CM" into UnitIdentity::ControlMode
    std::function<bool()> IsTalking;            // the polling cycle is exchanging
    std::function<bool()> ProgramClosing;       // the window is closing
    std::function<void()> setProgramClosing;    // at unload
    std::function<void()> startProgramKill;     // the main window's tmrProgramKill
    std::function<bool()> Fahrenheit;           // cmdFahrenheit checked
    std::function<void(const QString &)> PlaceNote; // a note at the live graph's right edge
    std::function<QString()> SessionName;
    std::function<quint32()> Ch2SlotColour;     // trace colour of poll slot 1 (BGR)

    QStringList missing() const
    {
        return hooks::unset<ProgramHooks>({
            {"ReadControlMode", bool(ReadControlMode)}, {"IsTalking", bool(IsTalking)},
            {"ProgramClosing", bool(ProgramClosing)}, {"setProgramClosing", bool(setProgramClosing)},
            {"startProgramKill", bool(startProgramKill)}, {"Fahrenheit", bool(Fahrenheit)},
            {"PlaceNote", bool(PlaceNote)}, {"SessionName", bool(SessionName)},
            {"Ch2SlotColour", bool(Ch2SlotColour)}
        });
    }
};

// What the window shows of the controller; every call is a hint to refresh from its state.
class ProgramView {
public:
    virtual ~ProgramView() = default;
    virtual void editorChanged() = 0;
    virtual void graphChanged() = 0;
    virtual void monitorChanged() = 0;
    virtual void captionChanged() = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void setProgress(int percent) = 0; // -1 hides pgbFile
};

// The controller without a window (none given yet, or the window gone): nothing is shown.
class DetachedProgramView final : public ProgramView {
public:
    void editorChanged() override {}
    void graphChanged() override {}
    void monitorChanged() override {}
    void captionChanged() override {}
    void setBusy(bool) override {}
    void setProgress(int) override {}
};

// The editor's controls as texts and states.
struct EditorState {
    QString lblSegment = QStringLiteral("00");
    QString txth = QStringLiteral("17"), txtm = QStringLiteral("59"), txts = QStringLiteral("59");
    QString txtAIRsp = QStringLiteral("100.00"), txtRhSp = QStringLiteral("100.00");
    QString lblPCB = QStringLiteral("XX");
    std::array<bool, 3> chkOut{};
    int optModeChange = 0;
    bool chkHold = false;
    bool holdCh2 = false; // optChannel(1)
    QString txtTolerance = QStringLiteral("1.00");
    bool chkStandby = false;
    QString lblCh2 = QStringLiteral("Ch2 sp");
};

struct MonitorState {
    QString lblCurSeg, lblCurTime, lblCurASP, lblCurCH2SP, lblCurMode;
    QString lblCh2lbl = QStringLiteral(" Rh sp");
    QString lblCTunit = QStringLiteral("C");
    QString cmdgo = QStringLiteral("Run");
    bool lampSolid = false;     // fill shows (running)
    quint32 lampBack = 0xC0;
    bool scrollVisible = false;
    double scrollX = 0;
};

class ProgramController : public QObject {
    Q_OBJECT
public:
    ProgramController(ProgramState &state, Services &services, CommandChannel &channel, AuditLogger &audit,
                      ProgramHooks hooks, QObject *parent = nullptr);
    void setView(ProgramView *view) { m_view = view ? view : &m_nullView; }
    Dialogs &dialogs();

    ProgramModel &model() { return m_m; }
    const ProgramModel &model() const { return m_m; }
    EditorState &editor() { return m_ed; }
    const MonitorState &monitor() const { return m_mon; }
    const ProfileDrawing &drawing() const { return m_drawing; }
    ProfileScales &scales() { return m_scales; }
    QString caption() const { return m_caption; }
    bool busy() const { return m_busy; }

    // ---- Panel transfer ----
    // The window's loading; false when the window must close again.
    bool Open();
    void LoadSegment();
    void WriteSegment();
    void WriteDefaultProfile();
    // False when the panel did not take the loop line (the operator has been told).
    bool SendLoop();
    void readLoopBack();
    void restoreMode(const QString &remembered);
    void ReadSetPointLimits();
    bool WriteSetPointLimits();
    void ComputeSegmentModes();

    // ---- Program files ----
    void SaveProfile();
    void OpenProfile();

    // ---- Editor ----
    int EditSegment = 0;
    bool EditingSegment = false;
    void clickOutput();       // after any chkOut changed
    void clickModeOption(int option);
    void ShowProgramChange();
    void clickHold(bool ticked);
    void clickStandby(bool ticked);
    void clickChannel(bool ch2);
    void toleranceLeft();     // txtTolerance's LostFocus
    void MoveEditor(bool next, bool shift);
    void loopBoxLeft();       // LostFocus of a loop box
    void ShowHoldSettings();  // the PC-side boxes of EditSegment

    // ---- Graph ----
    float TotalSeconds = 0;
    std::array<float, MaxProgramSegments> SegEndX{};
    bool SkipPanelRead = false;
    void DrawProfile(int pass);
    // Takes the four boxes' whole numbers, then draws; false when a box was refused ("Invalid
    // Entry" shown) and nothing is drawn.
    bool ApplyDisplayScale(const std::array<QString, 4> &texts);
    bool TakeDisplayScale(const std::array<QString, 4> &texts);
    void SelectSegmentAt(double x);

    // ---- Execution and monitor ----
    int Cur_Seg = 0;
    int Last_seg = 0;
    bool RunState = false;
    bool Holding = false;
    // "?SY": RunState from the unit's answer; false when it told nothing.
    bool SYS();
    UnitWrite unitWrite() const;
    // One command of a sequence, its result judged as the unit confirms it.
    WriteOutcome sendStep(const QString &command, const WriteCheck &check = WriteCheck::answered());
    void ToggleRun();
    void ClickGo();
    bool InitializeProfile();
    void MonitorProgram();
    void toggleMonitor(); // Ctrl+B
    void setScrollLineVisible(bool on)
    {
        m_mon.scrollVisible = on;
        m_view->monitorChanged();
    }
    QTimer &LongTimer1() { return m_longTimer; }

    // ---- Closing ----
    // Writes the limits back and asks when PC-side features are set; false cancels the closing.
    bool QueryUnload();
    void Unload();

    // The last reply (for tests and the window).
    QString reply() const;
    // An exchange or a wait of this window is under way (events are being pumped inside it):
    // the window must not be released now.
    bool inExchange() const { return m_nesting > 0; }
    // Marks a stretch that pumps events (a dialog, a wait) as one of the window's exchanges.
    struct Nested {
        explicit Nested(ProgramController &c) : m_c(c) { ++m_c.m_nesting; }
        ~Nested() { --m_c.m_nesting; }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;
        ProgramController &m_c;
    };

private:
    bool send(const QString &cmd);
    // A message box counted as one of the window's exchanges.
    int ask(const QString &prompt, int style, const QString &title = QString());
    QString askSaveName(const QString &caption, const QString &dir, const QString &filter);
    QString askOpenName(const QString &caption, const QString &dir, const QString &filter);
    void waitPumping(double seconds);
    void shortPause();
    void pumpOnce();
    bool closing() const;
    void setBusy(bool on);
    void progress(int i);
    void pollOff();
    void pollOn();
    void placeNote(bool release);
    std::optional<std::pair<float, float>> watchedValue(int seg) const;
    bool switchModeFor(int code, QString &remembered, bool &aborted);
    void openCleanup();
    void setCaption(const QString &c);
    void loadBoxesOf(const SegmentBoxes &b);

    ProgramState &m_st;
    Services &m_sv;
    CommandChannel &m_ch;
    AuditLogger &m_audit;
    ProgramHooks m_hooks;
    DetachedProgramView m_nullView;
    ProgramView *m_view = &m_nullView;

    ProgramModel m_m;
    EditorState m_ed;
    MonitorState m_mon;
    ProfileDrawing m_drawing;
    ProfileScales m_scales;
    QString m_caption = ProgramCaption;
    bool m_busy = false;
    bool m_ticking = false;
    int m_nesting = 0;
    QTimer m_longTimer;
};

} // namespace kv
