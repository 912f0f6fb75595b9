#pragma once
// What the operator windows share: the program's state and services they work on, the few
// main-window facts they read and the self-closing question.
#include "link/formnames.h"
#include "link/linkcontrol.h"
#include "link/menuitems.h"
#include "platform/hookset.h"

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
class LinkSigns;

// The few main-window facts and switches the operator windows use.
struct OperatorHooks {
    std::function<bool()> fahrenheit;   // the main window's cmdFahrenheit is checked
    std::function<QString()> sessionName; // "" or "[name]"
    // Enables a main-window menu item (cmdsetpoints, cmdtune).
    std::function<void(MenuItem, bool)> setMenuItemEnabled;
    // Whether another window of the program is open (frmSetpoints, frmtune).
    std::function<bool(Form)> isFormLoaded;

    QStringList missing() const
    {
        return hooks::unset<OperatorHooks>({{"fahrenheit", bool(fahrenheit)},
                                            {"sessionName", bool(sessionName)},
                                            {"setMenuItemEnabled", bool(setMenuItemEnabled)},
                                            {"isFormLoaded", bool(isFormLoaded)}});
    }
};

struct OperatorParts {
    ProgramState &state;
    LinkControl link;
    AcquisitionState &acq;
    Services &services;
    CommandChannel &channel;
    AuditLogger &audit;
    LinkSigns &signs; // the windows grey the unit's values while they are not current
    OperatorHooks hooks;

    bool isFahrenheit() const { return hooks.fahrenheit(); }
    QString session() const { return hooks.sessionName(); }
    bool formLoaded(Form f) const { return hooks.isFormLoaded(f); }
    void enableMenuItem(MenuItem name, bool on) const { hooks.setMenuItemEnabled(name, on); }
};

// The unit and the person a write was given for: a write that ends after either changed touches
// nothing that now belongs to another.
struct WriteSession {
    QString port, unit, user;
    int level = 0;
    static WriteSession of(const ProgramState &state);
    bool operator==(const WriteSession &) const = default;
};

// Sends one command (already ending in CR); false for an empty command, which is never sent.
[[nodiscard]] bool SendOperatorCommand(CommandChannel &channel, const QString &command);

// The ten-second question of a window that closes itself every 300 s; true when the operator
// answered Cancel (the window stays).
bool AskKeepWindowOpen(Dialogs &dialogs, const QString &windowName);
inline constexpr int SelfCloseSeconds = 300;

} // namespace kv
