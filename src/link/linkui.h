#pragma once
// What the link needs of the main window and its companions. The link only forwards; the main
// window implements every member; tests run the link on NullLinkUi (tests/support).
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
    virtual void setLedBackColor(quint32 color) = 0;
    virtual void setLedBorderColor(quint32 color) = 0;
    // Hides the run and standby icons `imgON` and `imgOFF`.
    virtual void hideRunIcons() = 0;
    // The hourglass pointer while the link opens a port or writes the audit trail.
    virtual void setBusyCursor(bool busy) = 0;

    // The port-selection window `frmPort`.
    virtual bool isPortWindowLoaded() const = 0;
    // The main window's `tmrPortKill` runs: the port-selection window is about to be discarded.
    virtual bool isPortKillPending() const = 0;
    // Shows `frmPort` modeless with the main window as owner.
    virtual void showPortWindow() = 0;

    // The menu item `cmdFahrenheit` is checked.
    virtual bool fahrenheitChecked() const = 0;

    // The command-line window `frmCommandLine`: whether it is open, and one line for its list.
    virtual bool isCommandLineOpen() const = 0;
    virtual void addCommandLineLine(const QString &line) = 0;
    // Text for the command-line log file (open while LinkState::CommTrace); each line already
    // ends with CR LF.
    virtual void writeCommandLineLog(const QString &text) = 0;

    // One polling cycle at once (`MainTimer`).
    virtual void runPollingCycle() = 0;
    // Caption of the menu item `cmdConnect`.
    virtual void setConnectCaption(const QString &caption) = 0;
    // Polling stopped or started, or the link was lost: the LED, the Connect item and the large
    // values show it now, not at the next cycle.
    virtual void linkStateChanged() = 0;
};

} // namespace kv
