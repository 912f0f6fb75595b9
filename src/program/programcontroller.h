#pragma once
// What the program window does, without the window. The work is done by its parts, each of one
// job: the program's transfer to and from the panel (ProgramTransfer), the segment editor
// (ProgramEditor), profile files (ProfileFiles), the graph (ProgramPlot) and running and
// following the program (ProgramMonitor), on what they share (ProgramSession). The window and
// the tests use the parts through this one face.
#include "program/profilefiles.h"
#include "program/programeditor.h"
#include "program/programmonitor.h"
#include "program/programplot.h"
#include "program/programsession.h"
#include "program/programtransfer.h"

#include <QObject>
#include <QString>

namespace kv {

class Dialogs;

inline const QString CloseQuestion =
    QStringLiteral("The Hold For Control and Go To Standby Mode features are controlled by Vantrel "
                   "and will be cancelled if the Program Window is closed.  Would you like to close the Program Window?");

class ProgramController : public QObject {
    Q_OBJECT
    // First, as the public names below refer into them.
    ProgramSession m_session;
    ProgramPlot m_plot;
    ProgramEditor m_editor;
    ProgramMonitor m_monitor;
    ProgramTransfer m_transfer;
    ProfileFiles m_files;

public:
    ProgramController(ProgramState &state, LinkControl link, UnitRecord unit, Services &services, CommandChannel &channel,
                      AuditLogger &audit, ProgramHooks hooks, QObject *parent = nullptr);
    void setView(ProgramView *view) { m_session.setView(view); }
    void onExchanges(std::function<void(bool underWay)> f) { m_session.onExchanges(std::move(f)); }
    Dialogs &dialogs();

    ProgramModel &model() { return m_session.model; }
    const ProgramModel &model() const { return m_session.model; }
    EditorState &editor() { return m_editor.editor(); }
    const MonitorState &monitor() const { return m_monitor.monitor(); }
    const ProfileDrawing &drawing() const { return m_plot.drawing(); }
    ProfileScales &scales() { return m_plot.scales(); }
    QString caption() const { return m_session.caption(); }
    bool busy() const { return m_session.busy(); }

    // ---- Panel transfer ----
    bool Open() { return m_transfer.Open(); }
    QCoro::Task<bool> open(Door door) { return m_transfer.open(door); }
    void LoadSegment() { m_editor.LoadSegment(); }
    void WriteSegment() { m_transfer.WriteSegment(); }
    void WriteDefaultProfile() { m_transfer.WriteDefaultProfile(); }
    bool SendLoop() { return m_transfer.SendLoop(); }
    void readLoopBack() { m_transfer.readLoopBack(); }
    void restoreMode(const QString &remembered) { m_transfer.restoreMode(remembered); }
    void ReadSetPointLimits() { m_transfer.ReadSetPointLimits(); }
    bool WriteSetPointLimits() { return m_transfer.WriteSetPointLimits(); }
    void ComputeSegmentModes() { m_editor.ComputeSegmentModes(); }

    // ---- Program files ----
    void SaveProfile() { m_files.SaveProfile(); }
    void OpenProfile() { m_files.OpenProfile(); }
    QCoro::Task<> saveProfile(Door door) { return m_files.save(door); }
    QCoro::Task<> openProfile(Door door) { return m_files.open(door); }

    // ---- Editor ----
    int &EditSegment;
    bool &EditingSegment;
    void clickOutput() { m_editor.clickOutput(); }
    void clickModeOption(int option) { m_editor.clickModeOption(option); }
    void ShowProgramChange() { m_editor.ShowProgramChange(); }
    void clickHold(bool ticked) { m_editor.clickHold(ticked); }
    void clickStandby(bool ticked) { m_editor.clickStandby(ticked); }
    void clickChannel(bool ch2) { m_editor.clickChannel(ch2); }
    void toleranceLeft() { m_editor.toleranceLeft(); }
    // The arrows: the editor to the next or previous segment; with Shift, the running program.
    void MoveEditor(bool next, bool shift);
    void loopBoxLeft() { m_transfer.loopBoxLeft(); }
    void ShowHoldSettings() { m_editor.ShowHoldSettings(); }

    // ---- Graph ----
    float &TotalSeconds;
    std::array<float, MaxProgramSegments> &SegEndX;
    bool &SkipPanelRead;
    void DrawProfile(int pass) { m_plot.DrawProfile(pass); }
    bool ApplyDisplayScale(const std::array<QString, 4> &texts) { return m_plot.ApplyDisplayScale(texts); }
    bool TakeDisplayScale(const std::array<QString, 4> &texts) { return m_plot.TakeDisplayScale(texts); }
    void SelectSegmentAt(double x) { m_editor.SelectSegmentAt(x); }

    // ---- Execution and monitor ----
    int &Cur_Seg;
    int &Last_seg;
    bool &RunState;
    bool &Holding;
    bool SYS() { return m_monitor.SYS(); }
    UnitWrite unitWrite() const { return m_session.unitWrite(); }
    WriteOutcome sendStep(const QString &command, const WriteCheck &check = WriteCheck::answered())
    {
        return m_session.sendStep(command, check);
    }
    void ToggleRun() { m_monitor.ToggleRun(); }
    void ClickGo() { m_monitor.ClickGo(); }
    bool InitializeProfile() { return m_monitor.InitializeProfile(); }
    void MonitorProgram() { m_monitor.MonitorProgram(); }
    QCoro::Task<> monitorProgram(Door door) { return m_monitor.monitorProgram(door); }
    void toggleMonitor() { m_monitor.toggleMonitor(); } // Ctrl+B
    void setScrollLineVisible(bool on) { m_monitor.setScrollLineVisible(on); }
    QTimer &LongTimer1() { return m_monitor.LongTimer1(); }

    // ---- Closing ----
    // Writes the limits back and asks when PC-side features are set; false cancels the closing.
    bool QueryUnload();
    // The set-point limits read at the opening go back to the panel as the window closes.
    bool limitsToWriteBack() const;
    QCoro::Task<bool> writeSetPointLimits(Door door) { return m_transfer.writeSetPointLimits(door); }
    // Asks when PC-side features are set; false cancels the closing.
    bool askToClose();
    void Unload();

    // The last reply (for tests and the window).
    QString reply() const { return m_session.reply(); }
    // Marks a stretch that pumps events (a dialog, a wait) as one of the window's exchanges.
    struct Nested {
        explicit Nested(ProgramController &c) : m_nest(c.m_session) {}
        ProgramSession::Nested m_nest;
    };
};

} // namespace kv
