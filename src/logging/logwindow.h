#pragma once
// What the log-file code needs of the windows and of the unit, as small interfaces: the main
// window, the graph and the link implement every member; tests start from the Null* classes.
#include "link/programstate.h"

#include "link/door.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>

namespace kv {

enum class LogIcon {
    Logging,  // imgLOG
    PathLost, // imgBrokeLog ("File Path Lost") in imgLOG's place
};

// The main window as the log files see it.
class LogWindow {
public:
    virtual ~LogWindow() = default;
    // File menu: "&Open File" (cmdOpen), "&Log to File" (cmdSave), "&Close File" (cmdClose).
    virtual void setFileMenu(bool /*openEnabled*/, bool /*saveEnabled*/, bool /*closeEnabled*/) = 0;
    virtual void setCaption(const QString & /*caption*/) = 0;
    virtual QString sessionName() const = 0; // "[name]" or empty
    virtual void setBusy(bool /*busy*/) = 0; // hourglass pointer
    virtual void setLogIcon(LogIcon /*icon*/) = 0;
    virtual bool fahrenheitChecked() const = 0; // cmdFahrenheit
    virtual void runPollingCycle() = 0; // one MainTimer cycle
    virtual void LayoutMainWindow() = 0;
    virtual void setLiveScrollBarVisible(bool /*visible*/) = 0; // hsbLive
    // hsbfile; its range is FileScrollRange.
    virtual void setFileScrollBar(bool /*visible*/, int /*max*/, int /*largeChange*/, int /*smallChange*/) = 0;
    virtual int fileScrollValue() const = 0;
    virtual void setFileScrollValue(int /*value*/) = 0;
    // frmopen: shows the column choice for the file in CurrentFile and returns; once the person
    // closed it (OK or its close box), with FileVar and FilePVCount set (or no column chosen),
    // `chosen` runs as their action.
    virtual void chooseFileColumns(std::function<void()> /*chosen*/) = 0;
    // frmOpenHMIFile, shown modeless for the CSV text in CurrentFile.
    virtual void showHmiConversion() = 0;
    // The Graph menu: cmdall's caption and the ticks of mnupv(0..count).
    virtual void setAllVariablesCaption(const QString & /*caption*/) = 0;
    virtual void setVariableChecked(int /*slot*/, bool /*checked*/) = 0;
    virtual void LoadPollList() = 0;
};

inline constexpr int FileScrollRange = 20000;

// What an opened file shows until the graph draws it: its time span and the columns chosen.
struct FileViewInfo {
    QString path;
    double start = 0, end = 0; // date serials
    float spanHours = 0;
    std::array<bool, PollSlots> columns{};
    int lastColumn = 0;
};

// The graph as the log files see it.
class FileGraph {
public:
    virtual ~FileGraph() = default;
    virtual void fileViewOpened(const FileViewInfo & /*info*/) = 0;
    // FileOpen changed: a file coming on view counts as every variable switched on, closing it as
    // every one off.
    virtual void fileViewChanged(bool open) = 0;
    // Positions Filex from the file scroll bar and draws the file from there.
    virtual void ScrollFileView() = 0;
    virtual void DrawGrid() = 0;
    // The file view closed: the live window starts afresh.
    virtual void endFileView() = 0;
    // The file view closed: slots 0..last are drawn no more.
    virtual void hideVariables(int /*last*/) = 0;
    // Unloads the note markers of slots 1..ndc, empties their texts and times; ndc := 0.
    virtual void clearNotes() = 0;
    virtual void hideNoteBox() = 0; // rtbNote
    virtual void clearFileEndFlag() = 0;
};

// The unit reads the label block needs beyond SendCommand.
class PanelAccess {
public:
    virtual ~PanelAccess() = default;
    // Refreshes UnitSN and BoardSN.
    virtual void IdentifyUnit() = 0;
    // Hex text of `chars` characters of panel memory from startAddr (empty when unanswered).
    virtual QString ReadPanelMemory(const QString & /*startAddr*/, int /*chars*/) = 0;
    // The same through the door given.
    virtual QCoro::Task<> identifyUnit(Door door) = 0;
    virtual QCoro::Task<QString> readPanel(Door door, QString startAddr, int chars) = 0;
};

} // namespace kv
