#pragma once
// What the graph asks of the main window and of the log-file view around it. Every member has a
// harmless default, so a test overrides only what it watches.
namespace kv {

class GraphHost {
public:
    virtual ~GraphHost() = default;

    // Log-file view and writer.
    virtual bool fileOpen() const { return false; }    // a log file is viewed instead of live data
    virtual bool fileLogging() const { return false; } // a log file is being written
    virtual int filePVCount() const { return 0; }
    virtual double fileSpanHours() const { return 0; }
    virtual void setFileBarVisible(bool) {}
    virtual void closeLogFile() {}

    // Main window.
    virtual void layoutMainWindow() {}
    virtual void doForm1Strings() {}
    // One polling cycle (MainTimer). A widget handler should queue it rather than run it inside Qt.
    virtual void runPollingCycle() {}
    virtual void setBusy(bool) {}          // hourglass pointer
    virtual void liveBarChanged() {}       // the hsbLive model changed: bring the widget in step
    virtual void allVariablesHidden() {}   // every mnupv unchecked, cmdall back to "All &Variables"
    virtual void hideSampleSetMarks() {}   // lnX(5) and lnX(6)
    virtual void showNoteBox(int) {}       // the note box re-placed beside marker `index`
    virtual void plotChanged() {}          // markers, note box or large-value labels moved
};

} // namespace kv
