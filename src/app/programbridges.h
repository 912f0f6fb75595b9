/*
 * Declares the objects that stand between the windowless parts and Program, gathered in
 * ProgramBridges. A call enters through an interface, reaches a bridge and goes on to the part of
 * Program that answers it. The bridges keep a reference to Program, so it must outlive them. Some
 * ends are plugged in later: the callbacks of FileGraphBridge and the impl pointers of the two
 * slots, which may stay empty without harm to their callers.
 */
#pragma once
// How the parts built without a window (graph, log files, polling loop, identification,
// start-up) reach the main window: one small adapter per interface, each forwarding to the
// window or to the part that now does the work.
#include "acquisition/acquisitionview.h"
#include "graph/graphhost.h"
#include "logging/logwindow.h"
#include "mainwindow/mainwindowpeers.h"
#include "app/startup.h"
#include "link/unitidentifier.h"
#include "logging/unitpanelaccess.h"
#include "graph/variableselection.h"

#include <functional>
#include <memory>

namespace kv {

// A forward declaration is enough, since the bridges hold only a reference; it also spares users
// of this header the whole of program.h.
class Program;

// Gives the graph the log-file state it draws by, and passes its wishes for redraws and menu
// changes to the window.
class GraphHostBridge : public GraphHost {
public:
    explicit GraphHostBridge(Program &p) : m_p(p) {}
    bool fileOpen() const override;
    bool fileLogging() const override;
    int filePVCount() const override;
    double fileSpanHours() const override;
    void setFileBarVisible(bool visible) override;
    void closeLogFile() override;
    void layoutMainWindow() override;
    void doForm1Strings() override;
    // Only queues the cycle, so the caller cannot count on fresh readings when it returns.
    void runPollingCycle() override;
    void setBusy(bool busy) override;
    void liveBarChanged() override;
    void allVariablesHidden() override;
    void plotChanged() override;
    void hideSampleSetMarks() override;
    void showNoteBox(int index) override;

private:
    Program &m_p;
};

// What the log-file code may do to the window. Two calls can take long: runPollingCycle runs a
// cycle in place, and chooseFileColumns waits for the operator while events run, so other state
// may have changed by the time it returns.
class LogWindowBridge : public LogWindow {
public:
    explicit LogWindowBridge(Program &p) : m_p(p) {}
    void setFileMenu(bool openEnabled, bool saveEnabled, bool closeEnabled) override;
    void setCaption(const QString &caption) override;
    QString sessionName() const override;
    void setBusy(bool busy) override;
    void setLogIcon(LogIcon icon) override;
    bool fahrenheitChecked() const override;
    void runPollingCycle() override;
    void LayoutMainWindow() override;
    void setLiveScrollBarVisible(bool visible) override;
    void setFileScrollBar(bool visible, int max, int largeChange, int smallChange) override;
    int fileScrollValue() const override;
    void setFileScrollValue(int value) override;
    void setAllVariablesCaption(const QString &caption) override;
    void setVariableChecked(int slot, bool checked) override;
    void LoadPollList() override;
    void chooseFileColumns() override;
    void showHmiConversion() override;

private:
    Program &m_p;
};

// The single place for drawing a file's data. The window's scrolling and the polling loop's
// FileDrawing question both end at this object, so drawFile and drawing must describe the same
// drawing and belong together when they are set.
class FileGraphBridge : public FileGraph {
public:
    explicit FileGraphBridge(Program &p) : m_p(p) {}
    void fileViewOpened(const FileViewInfo &info) override;
    void fileViewChanged(bool open) override;
    void ScrollFileView() override;
    void DrawGrid() override;
    void clearNotes() override;
    void hideNoteBox() override;
    void clearFileEndFlag() override;
    // The file view's drawing (wiregraphdialogs.cpp); the grid alone until it is plugged in.
    std::function<void()> drawFile;
    // Whether that drawing is under way (FileDrawing); false until it is plugged in.
    std::function<bool()> drawing;

private:
    Program &m_p;
};

// A variable's tick in the menu and its flag in FileVar are separate records: setVariableChecked
// changes only the first, setFileVariable only the second. Neither reads the file again; that
// takes reopenFile.
class VariableMenuBridge : public VariableMenuHost {
public:
    explicit VariableMenuBridge(Program &p) : m_p(p) {}
    bool variableChecked(int slot) const override;
    void setVariableChecked(int slot, bool checked) override;
    void setAllVariablesCaption(const QString &caption) override;
    bool samplesChecked() const override;
    void setSamplesChecked(bool checked) override;
    bool propertiesEnabled() const override;
    void setCrosshairCursor(bool on) override;
    void setFileVariable(int slot, bool shown) override;
    void reopenFile() override;
    void moveLiveBarToMax() override;
    double savedTimeLine() const override;

private:
    Program &m_p;
};

// The polling loop's access to icons, timers, forms and notes. It can be used whether or not the
// optional forms are open, because an unloaded form reads as 0 or false.
class AcquisitionViewBridge : public AcquisitionView {
public:
    explicit AcquisitionViewBridge(Program &p) : m_p(p) {}
    bool IsFormLoaded(const QString &name) const override;
    bool BackDoorIsTalking() const override;
    void Get_Mode() override;
    int Cur_Seg() const override;
    bool imgONVisible() const override;
    bool imgOFFVisible() const override;
    void setRunIcons(bool running, bool standby) override;
    void setLogIconVisible(bool on) override;
    void setStopwatchVisible(bool on) override;
    void setAlarmIconVisible(bool on) override;
    void setLowTempVisible(bool on) override;
    void setReadOnlyIconVisible(bool on) override;
    bool alarmTimerOn() const override;
    void setAlarmTimer(bool on) override;
    void setLiveScrollBarVisible(bool visible) override;
    void LayoutMainWindow() override;
    void UpdateAutoReadOnly() override;
    void showScheduleWindow() override;
    void showAlarmWindow() override;
    bool ZoomPending() const override;
    bool FileDrawing() const override;
    void setCrosshairCursor() override;
    void clearCommandLineList() override;
    void ClickPlot(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, float x, float y) override;
    void setNoteText(const QString &text) override;
    void SaveNoteText() override;
    void Add_Note(const QString &text) override;

private:
    Program &m_p;
};

// AutoDryPoll is read from the start-up object, which must therefore exist before identification
// asks for it.
class IdentityViewBridge : public UnitIdentityView {
public:
    explicit IdentityViewBridge(Program &p) : m_p(p) {}
    bool AutoDryPoll() const override;
    void setProgramMenuEnabled(bool on) override;
    void ApplyUserRights() override;

private:
    Program &m_p;
};

// Leads outward from the main window, to polling, identification, graph, settings and shutdown, so
// that the window needs no knowledge of those classes.
class PeersBridge : public MainWindowPeers {
public:
    explicit PeersBridge(Program &p) : m_p(p) {}
    void MainTimer() override;
    void PollSetPointTable() override;
    void ReadControlMode() override;
    void ScrollFileView() override;
    void ScrollLiveView() override;
    void DrawLiveGraph() override;
    void RedrawForNewScale() override;
    void DrawGrid() override;
    void PlotFontChanged(double points) override;
    QString SaveSettings(const QString &fileName) override;
    QString LoadSettings(const QString &fileName) override;
    bool QueryUnload(int unloadMode) override;
    void Unload() override;

private:
    Program &m_p;
};

// The steps start-up carries out on the window. The caption is the main window's title, which
// LogWindowBridge::setCaption also writes, so the later call decides what is shown.
class StartUpWindowBridge : public StartUpWindow {
public:
    explicit StartUpWindowBridge(Program &p) : m_p(p) {}
    void applyLoadedSettings() override;
    void DisableMenuItems() override;
    void sizeNoteBox() override;
    QString caption() const override;
    void setCaption(const QString &caption) override;
    void hideCoordinates() override;
    void showMainWindow() override;
    void setPlotEnabled(bool on) override;
    void unloadLoginWindow() override;

private:
    Program &m_p;
};

// Hand the polling loop's calls on to the code that registerLogMailForms plugs in.
class AlarmReporterSlot : public AlarmReporter {
public:
    // Without a reporter the condition is an empty string.
    QString GetAlarmCondition() override { return impl ? impl->GetAlarmCondition() : QString(); }
    void AlarmEmail(const QString &alarmCondition) override
    {
        if (impl)
            impl->AlarmEmail(alarmCondition);
    }
    // Not owned: the slot never deletes it, so whoever plugs in a reporter must keep it alive or
    // set this back to null before it goes.
    AlarmReporter *impl = nullptr;
};
class LogExporterSlot : public LogExporter {
public:
    // The name is passed by reference, so an exporter can change it for the caller; with none
    // plugged in it stays as it was.
    void ExportLogFile(QString &fileName) override
    {
        if (impl)
            impl->ExportLogFile(fileName);
    }
    // With no exporter the request is dropped, not kept for later.
    void EmailLogFile(const QString &fileName) override
    {
        if (impl)
            impl->EmailLogFile(fileName);
    }
    // Not owned, under the same rule as the alarm reporter's pointer.
    LogExporter *impl = nullptr;
};

// Everything the program hands out in the window's place.
struct ProgramBridges {
    // The bridges' constructors only store the reference, so this can be built before the window
    // and the other parts exist, as long as no bridge is called yet.
    explicit ProgramBridges(Program &p)
        : graphHost(p), logWindow(p), fileGraph(p), variableMenu(p), view(p), identity(p), peers(p), startUpWindow(p)
    {
    }
    GraphHostBridge graphHost;
    LogWindowBridge logWindow;
    FileGraphBridge fileGraph;
    VariableMenuBridge variableMenu;
    AcquisitionViewBridge view;
    IdentityViewBridge identity;
    PeersBridge peers;
    StartUpWindowBridge startUpWindow;
    // The alarm condition and its mail, and the export of a rolled-over log (wirelogmail.cpp).
    AlarmReporterSlot alarms;
    LogExporterSlot exporter;
    // Owned here but not filled by the constructor, so it is null until somebody assigns it.
    std::unique_ptr<UnitPanelAccess> panel;
};

} // namespace kv
