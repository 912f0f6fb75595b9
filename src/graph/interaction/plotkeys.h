#pragma once
// The plot's keyboard map: variables on and off, zoom, read-only mode, the command-line window,
// the information panel and a few service keys, plus the toy animation of "*".
#include <QString>
#include <functional>
#include <memory>

namespace kv {

struct UserState;
class Dialogs;
class EventPump;
class LiveGraph;
class VariableSelection;

// What the keys reach in the main window; the program implements it all.
class PlotKeyHost {
public:
    virtual ~PlotKeyHost() = default;
    virtual void DrawLiveGraph() = 0;
    virtual void ToggleCommandLineWindow() = 0;
    virtual bool commandLineVisible() const = 0;
    virtual void moveMainWindowTopLeft() = 0; // refused while maximised
    virtual void mnuPV_Click(int /*index*/) = 0;
    virtual void SelectAllVariables() = 0;
    virtual void StartZoom() = 0;
    virtual void ZoomOut() = 0;
    virtual void ToggleReadOnlyMode() = 0;
    virtual void setBusy(bool) = 0;
    virtual void ShowAdvancedSettings() = 0;
    // Empty when done, else what kept the settings from being erased.
    virtual QString DeleteAllSettings() = 0;
    virtual void endProgramNow() = 0; // no questions, nothing saved
    virtual void ToggleQuickView() = 0; // the status-area press at the top of lblconnect
    virtual void setDefaultCursor() = 0;
    virtual void showLoginWindow() = 0; // F6, modeless, owned by the main window
    virtual void redrawTimeLabelChanged() = 0;
};

// The key code the key-down handlers take for a Qt key, found by the key's name: letters and
// digits are their upper-case character, the function, arrow and control keys their platform
// codes (17 Ctrl, 32 Space, 35 End, 117 F6); 0 for a key that has no code here. A Qt key is never
// cut to a code: the End key would read as Ctrl, a media key as F6.
int KeyDownCode(int qtKey);

class PlotKeyMap {
public:
    PlotKeyMap(const UserState &user, Dialogs &dialogs, EventPump &pump, LiveGraph &graph, VariableSelection &selection,
               PlotKeyHost &host);
    ~PlotKeyMap();
    PlotKeyMap(const PlotKeyMap &) = delete;
    PlotKeyMap &operator=(const PlotKeyMap &) = delete;

    // The character of a key press (letters as typed; 127 Ctrl+Backspace, 18 Ctrl+R, 27 Esc).
    void HandlePlotKey(int KeyAscii);
    // Key codes: 117 F6, 17 Ctrl.
    void PlotKeyDown(int KeyCode, int Shift);
    // Starts or stops the dot. It moves one step per frame of the animation clock and returns at
    // once: nothing of it is on the stack between frames, so every other action runs when given.
    void BounceDot();

    bool CtrlPressed = false; // raised by Ctrl on the plot; the sample-set pick reads and clears it
    bool BounceRunning = false;

private:
    void deleteAllSettings();
    void bounceStep();

    const UserState &m_user;
    Dialogs &m_dialogs;
    EventPump &m_pump;
    LiveGraph &m_graph;
    VariableSelection &m_selection;
    PlotKeyHost &m_host;
    struct Bounce;
    std::unique_ptr<Bounce> m_bounce;
};

} // namespace kv
