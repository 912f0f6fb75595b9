#pragma once
// The plot's keyboard map: variables on and off, zoom, read-only mode, the command-line window,
// the information panel and a few service keys, plus the toy animation of "*".
#include <QString>
#include <functional>

namespace kv {

struct ProgramState;
class Dialogs;
class EventPump;
class LiveGraph;
class VariableSelection;

// What the keys reach in the main window. Harmless defaults throughout.
class PlotKeyHost {
public:
    virtual ~PlotKeyHost() = default;
    virtual void DrawLiveGraph() {}
    virtual void ToggleCommandLineWindow() {}
    virtual bool commandLineVisible() const { return false; }
    virtual void moveMainWindowTopLeft() {} // refused while maximised
    virtual void mnuPV_Click(int /*index*/) {}
    virtual void SelectAllVariables() {}
    virtual void StartZoom() {}
    virtual void ZoomOut() {}
    virtual void ToggleReadOnlyMode() {}
    virtual void setBusy(bool) {}
    virtual void ShowAdvancedSettings() {}
    // Empty when done, else what kept the settings from being erased.
    virtual QString DeleteAllSettings() { return {}; }
    virtual void endProgramNow() {}     // no questions, nothing saved
    virtual void ToggleQuickView() {}   // the status-area press at the top of lblconnect
    virtual void setDefaultCursor() {}
    virtual void showLoginWindow() {}   // F6, modeless, owned by the main window
    virtual void redrawTimeLabelChanged() {}
};

class PlotKeyMap {
public:
    PlotKeyMap(ProgramState &state, Dialogs &dialogs, EventPump &pump, LiveGraph &graph, VariableSelection &selection,
               PlotKeyHost &host);

    // The character of a key press (letters as typed; 127 Ctrl+Backspace, 18 Ctrl+R, 27 Esc).
    void HandlePlotKey(int KeyAscii);
    // Key codes: 117 F6, 17 Ctrl.
    void PlotKeyDown(int KeyCode, int Shift);
    void BounceDot();

    bool CtrlPressed = false; // raised by Ctrl on the plot; the sample-set pick reads and clears it
    bool BounceRunning = false;

private:
    void deleteAllSettings();

    ProgramState &m_state;
    Dialogs &m_dialogs;
    EventPump &m_pump;
    LiveGraph &m_graph;
    VariableSelection &m_selection;
    PlotKeyHost &m_host;
    int m_bounceDepth = 0;
};

} // namespace kv
