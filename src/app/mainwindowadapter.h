#pragma once
// How the parts built without a window (graph, log files, polling loop, identification,
// start-up) reach the main window: one adapter that implements each of their interfaces once,
// against the window or the part that does the work. A member two interfaces share is one
// function here.
#include "acquisition/acquisitionview.h"
#include "graph/graphhost.h"
#include "graph/variableselection.h"
#include "link/unitidentifier.h"
#include "logging/logwindow.h"
#include "mainwindow/mainwindowpeers.h"
#include "app/startup.h"
#include "platform/hookset.h"

#include <functional>

namespace kv {

class Program;

class MainWindowAdapter : public GraphHost,
                          public LogWindow,
                          public FileGraph,
                          public VariableMenuHost,
                          public AcquisitionView,
                          public UnitIdentityView,
                          public MainWindowPeers,
                          public StartUpWindow,
                          public AlarmReporter,
                          public LogExporter {
public:
    explicit MainWindowAdapter(Program &p) : m_p(p) {}

    // Plugged in with the graph's dialogs (wiregraphdialogs.cpp).
    struct Hooks {
        // The file view's drawing; the grid alone until it is plugged in.
        std::function<void()> drawFile;
        // Whether that drawing is under way (FileDrawing); false until it is plugged in.
        std::function<bool()> drawing;

        QStringList missing() const
        {
            return hooks::unset<Hooks>({{"drawFile", bool(drawFile)}, {"drawing", bool(drawing)}});
        }
    };
    Hooks hooks;
    // The alarm condition and its mail, and the export of a rolled-over log (wirelogmail.cpp);
    // nothing happens until they are plugged in.
    AlarmReporter *alarms = nullptr;
    LogExporter *exporter = nullptr;

    // The log file's state and the windows around it.
    bool fileOpen() const override;
    bool fileLogging() const override;
    int filePVCount() const override;
    double fileSpanHours() const override;
    void setFileBarVisible(bool visible) override;
    void closeLogFile() override;
    void setFileMenu(bool openEnabled, bool saveEnabled, bool closeEnabled) override;
    QString sessionName() const override;
    void setLogIcon(LogIcon icon) override;
    void setFileScrollBar(bool visible, int max, int largeChange, int smallChange) override;
    int fileScrollValue() const override;
    void setFileScrollValue(int value) override;
    void LoadPollList() override;
    void chooseFileColumns(std::function<void()> chosen) override;
    void showHmiConversion() override;
    void fileViewOpened(const FileViewInfo &info) override;
    void fileViewChanged(bool open) override;
    void endFileView() override;
    void hideVariables(int last) override;
    void clearNotes() override;
    void hideNoteBox() override;
    void clearFileEndFlag() override;
    void setFileVariable(int slot, bool shown) override;
    void reopenFile() override;

    // The main window.
    QString caption() const override;
    void setCaption(const QString &caption) override;
    void layoutMainWindow() override;
    void LayoutMainWindow() override;
    void doForm1Strings() override;
    void setBusy(bool busy) override;
    bool fahrenheitChecked() const override;
    void setLiveScrollBarVisible(bool visible) override;
    void liveBarChanged() override;
    void moveLiveBarToMax() override;
    double savedTimeLine() const override;
    void allVariablesHidden() override;
    bool variableChecked(int slot) const override;
    void setVariableChecked(int slot, bool checked) override;
    void setAllVariablesCaption(const QString &caption) override;
    bool samplesChecked() const override;
    void setSamplesChecked(bool checked) override;
    bool propertiesEnabled() const override;
    void setProgramMenuEnabled(bool on) override;
    void ApplyUserRights() override;
    void applyLoadedSettings() override;
    void DisableMenuItems() override;
    void sizeNoteBox() override;
    void hideCoordinates() override;
    void showMainWindow() override;
    void setPlotEnabled(bool on) override;
    void focusPlot() override;
    void unloadLoginWindow() override;

    // The status row.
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
    void UpdateAutoReadOnly() override;

    // Other windows.
    bool IsFormLoaded(Form f) const override;
    bool BackDoorIsTalking() const override;
    void Get_Mode() override;
    int Cur_Seg() const override;
    void showScheduleWindow() override;
    void showAlarmWindow() override;
    void clearCommandLineList() override;

    // The plot, its notes and its drawing.
    void plotChanged() override;
    void hideSampleSetMarks() override;
    void showNoteBox(int index) override;
    void setCrosshairCursor(bool on) override;
    void setCrosshairCursor() override;
    bool ZoomPending() const override;
    bool FileDrawing() const override;
    void ClickPlot(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, float x, float y) override;
    void setNoteText(const QString &text) override;
    void SaveNoteText() override;
    void Add_Note(const QString &text) override;
    void ScrollFileView() override;
    void ScrollLiveView() override;
    void DrawLiveGraph() override;
    void RedrawForNewScale() override;
    void DrawGrid() override;
    void PlotFontChanged(double points) override;

    // The polling cycle, the unit, the settings and the program's end.
    void queuePollingCycle() override;
    void runPollingCycle() override;
    void MainTimer() override;
    void askOneCycle() override;
    void PollSetPointTable() override;
    void ReadControlMode() override;
    bool AutoDryPoll() const override;
    QString SaveSettings(const QString &fileName) override;
    QString LoadSettings(const QString &fileName) override;
    bool QueryUnload(int unloadMode) override;
    void Unload() override;
    QString GetAlarmCondition() override;
    void AlarmEmail(const QString &alarmCondition) override;
    void ExportLogFile(QString &fileName) override;
    void EmailLogFile(const QString &fileName) override;

private:
    Program &m_p;
};

} // namespace kv
