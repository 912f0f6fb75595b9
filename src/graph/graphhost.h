#pragma once
// What the graph asks of the main window and of the log-file view around it. The program
// implements every member; tests start from NullGraphHost (tests/support).
namespace kv {

class GraphHost {
public:
    virtual ~GraphHost() = default;

    // Log-file view and writer.
    virtual bool fileOpen() const = 0; // a log file is viewed instead of live data
    virtual bool fileLogging() const = 0; // a log file is being written
    virtual int filePVCount() const = 0;
    virtual double fileSpanHours() const = 0;
    virtual void setFileBarVisible(bool) = 0;
    virtual void closeLogFile() = 0;

    // Main window.
    virtual void layoutMainWindow() = 0;
    virtual void doForm1Strings() = 0;
    // One polling cycle (MainTimer), queued: the graph asks from inside widget handlers.
    virtual void queuePollingCycle() = 0;
    virtual void setBusy(bool) = 0; // hourglass pointer
    virtual void liveBarChanged() = 0; // the hsbLive model changed: bring the widget in step
    virtual void allVariablesHidden() = 0; // every mnupv unchecked, cmdall back to "All &Variables"
    virtual void hideSampleSetMarks() = 0; // lnX(5) and lnX(6)
    virtual void showNoteBox(int) = 0; // the note box re-placed beside marker `index`
    virtual void plotChanged() = 0; // markers, note box or large-value labels moved
};

} // namespace kv
