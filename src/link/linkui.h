#pragma once
// What the link needs of the main window and its companions. The link only forwards; the main
// window implements these. The defaults do nothing, so the link runs (and is tested) without
// any window.
#include <QString>
#include <QtGlobal>

namespace kv {

// Colours of the link LED `shpled` (BGR, red in the low byte).
namespace Led {
inline constexpr quint32 Red = 0xFF;          // trying to connect
inline constexpr quint32 DarkRed = 0x80;      // stopped; the border while trying
inline constexpr quint32 Green = 0xFF00;      // answering
inline constexpr quint32 DarkGreen = 0x8000;  // border while answering
} // namespace Led

class LinkUi {
public:
    virtual ~LinkUi() = default;

    // The link LED `shpled`: its back colour and its border colour.
    virtual void setLedBackColor(quint32 color) { Q_UNUSED(color) }
    virtual void setLedBorderColor(quint32 color) { Q_UNUSED(color) }
    // Hides the run and standby icons `imgON` and `imgOFF`.
    virtual void hideRunIcons() {}
    // The hourglass pointer while the link opens a port or writes the audit trail.
    virtual void setBusyCursor(bool busy) { Q_UNUSED(busy) }

    // The port-selection window `frmPort`.
    virtual bool isPortWindowLoaded() const { return false; }
    // The main window's `tmrPortKill` runs: the port-selection window is about to be discarded.
    virtual bool isPortKillPending() const { return false; }
    // Shows `frmPort` modeless with the main window as owner.
    virtual void showPortWindow() {}

    // The menu item `cmdFahrenheit` is checked.
    virtual bool fahrenheitChecked() const { return false; }

    // The command-line window `frmCommandLine`: whether it is open, and one line for its list.
    virtual bool isCommandLineOpen() const { return false; }
    virtual void addCommandLineLine(const QString &line) { Q_UNUSED(line) }
    // Text for the command-line log file (open while LinkState::CommTrace); each line already
    // ends with CR LF.
    virtual void writeCommandLineLog(const QString &text) { Q_UNUSED(text) }

    // One polling cycle at once (`MainTimer`).
    virtual void runPollingCycle() {}
    // Caption of the menu item `cmdConnect`.
    virtual void setConnectCaption(const QString &caption) { Q_UNUSED(caption) }
};

} // namespace kv
