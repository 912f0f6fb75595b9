#pragma once
// What the log-file code needs of the windows and of the unit, as small interfaces with
// do-nothing defaults: the main window, the graph and the link plug in their own, tests use fakes.
#include "programstate.h"

#include <QString>
#include <array>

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
    virtual void setFileMenu(bool /*openEnabled*/, bool /*saveEnabled*/, bool /*closeEnabled*/) {}
    virtual void setCaption(const QString & /*caption*/) {}
    virtual QString sessionName() const { return {}; } // "[name]" or empty
    virtual void setBusy(bool /*busy*/) {}                 // hourglass pointer
    virtual void setLogIcon(LogIcon /*icon*/) {}
    virtual bool fahrenheitChecked() const { return false; } // cmdFahrenheit
    virtual void runPollingCycle() {}                  // one MainTimer cycle
    virtual void LayoutMainWindow() {}
    virtual void setLiveScrollBarVisible(bool /*visible*/) {} // hsbLive
    // hsbfile; its range is FileScrollRange.
    virtual void setFileScrollBar(bool /*visible*/, int /*max*/, int /*largeChange*/, int /*smallChange*/) {}
    virtual int fileScrollValue() const { return 0; }
    virtual void setFileScrollValue(int /*value*/) {}
    // frmopen: shows the column choice for the file in CurrentFile and returns once it is closed,
    // with FileVar and FilePVCount set (or no column chosen).
    virtual void chooseFileColumns() {}
    // frmOpenHMIFile, shown modeless for the CSV text in CurrentFile.
    virtual void showHmiConversion() {}
    // The Graph menu: cmdall's caption and the ticks of mnupv(0..count).
    virtual void setAllVariablesCaption(const QString & /*caption*/) {}
    virtual void setVariableChecked(int /*slot*/, bool /*checked*/) {}
    virtual void LoadPollList() {}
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
    virtual void fileViewOpened(const FileViewInfo & /*info*/) {}
    // Positions Filex from the file scroll bar and draws the file from there.
    virtual void ScrollFileView() {}
    virtual void DrawGrid() {}
    // Unloads the note markers of slots 1..ndc, empties their texts and times; ndc := 0.
    virtual void clearNotes() {}
    virtual void hideNoteBox() {} // rtbNote
    virtual void clearFileEndFlag() {}
};

// The unit reads the label block needs beyond SendCommand.
class PanelAccess {
public:
    virtual ~PanelAccess() = default;
    // Refreshes UnitSN and BoardSN.
    virtual void IdentifyUnit() {}
    // Hex text of `chars` characters of panel memory from startAddr (empty when unanswered).
    virtual QString ReadPanelMemory(const QString & /*startAddr*/, int /*chars*/) { return {}; }
};

} // namespace kv
