#pragma once
// What the operator windows share: the program's state and services they work on, the few
// main-window facts they read and the self-closing question.
#include <QString>
#include <functional>

class QWidget;

namespace kv {

struct ProgramState;
struct LinkState;
struct AcquisitionState;
struct Services;
class CommandChannel;
class AuditLogger;
class Dialogs;
class EventPump;

struct OperatorParts {
    ProgramState &state;
    AcquisitionState &acq;
    Services &services;
    CommandChannel &channel;
    AuditLogger &audit;
    std::function<bool()> fahrenheit;   // the main window's cmdFahrenheit is checked
    std::function<QString()> sessionName; // "" or "[name]"
    // Enables a main-window menu item by name (cmdsetpoints, cmdtune).
    std::function<void(const QString &, bool)> setMenuItemEnabled;
    // Whether another window of the program is open (frmSetpoints, frmtune).
    std::function<bool(const QString &)> isFormLoaded;

    bool isFahrenheit() const { return fahrenheit && fahrenheit(); }
    QString session() const { return sessionName ? sessionName() : QString(); }
    bool formLoaded(const QString &name) const { return isFormLoaded && isFormLoaded(name); }
    void enableMenuItem(const QString &name, bool on) const
    {
        if (setMenuItemEnabled)
            setMenuItemEnabled(name, on);
    }
};

// Sends one command (already ending in CR); false for an empty command, which is never sent.
bool SendOperatorCommand(CommandChannel &channel, const QString &command);

// The ten-second question of a window that closes itself every 300 s; true when the operator
// answered Cancel (the window stays).
bool AskKeepWindowOpen(Dialogs &dialogs, const QString &windowName);
inline constexpr int SelfCloseSeconds = 300;

} // namespace kv
