#pragma once
// Every window the program opens by its form name, in one table: what its title bar says, where
// it opens, whether it talks to the unit and what Esc does in it. The program places its windows
// by this table and the tests walk it, so a window is added here once; a form registered without
// a row fails the wiring test.
#include "link/formnames.h"
#include "windows/toolwindow.h"

#include <QString>

namespace kv {

enum class EscKey {
    Closes,  // presses the window's Cancel or Close button, or closes it: the window goes
    Cancels, // presses its Cancel button, which keeps the window open (the login while nobody is logged in)
};

struct WindowRow {
    Form form;
    QLatin1String caption; // what its title bar holds when it opens (a session or file name may be added)
    Placement placement;
    bool talksToUnit;
    EscKey esc;
};

// clang-format off
inline constexpr WindowRow WindowCatalogue[] = {
    // form name            caption                                 placement        talks to unit, Esc
    {form::Setpoints,       QLatin1String("Current Data"),           Placement::OnOwner,  true,  EscKey::Closes},
    {form::Tune,            QLatin1String("Tune"),                   Placement::OnOwner,  true,  EscKey::Closes},
    {form::Alarm,           QLatin1String("Alarms"),                 Placement::OnOwner,  true,  EscKey::Closes},
    // Over the window that opens it: the main window or the controller configuration.
    {form::Schedule,        QLatin1String("Schedule"),               Placement::OnOwner,  false, EscKey::Closes},
    // Its test alarm mail reads the unit's settings for the mail's text.
    {form::AutoGen,         QLatin1String("Auto-Generate Log Files"), Placement::OnOwner, true,  EscKey::Closes},
    {form::GraphProperties, QLatin1String("Graphing Display Properties"), Placement::OnOwner, false, EscKey::Closes},
    {form::Colors,          QLatin1String("Grid Colors"),            Placement::OnScreen, false, EscKey::Closes},
    {form::Axes,            QLatin1String("Assign Variable to Axis"), Placement::OnOwner, false, EscKey::Closes},
    // At the plot's top right, where the Legend command puts it.
    {form::Legend,          QLatin1String("Legend"),                 Placement::AsBuilt,  false, EscKey::Closes},
    {form::Port,            QLatin1String("Select Port"),            Placement::OnScreen, true,  EscKey::Closes},
    // At the plot's top right, or where the operator left it at the last exit.
    {form::CommandLine,     QLatin1String("CommandLine"),            Placement::AsBuilt,  false, EscKey::Closes},
    {form::AuxCmd,          QLatin1String("Configure Command Line"), Placement::OnScreen, false, EscKey::Closes},
    // Centred as it opens; a page of another size then grows or shrinks from where it stands.
    {form::Backdoor,        QLatin1String("Advanced Settings"),      Placement::OnScreen, true,  EscKey::Closes},
    // Its full view is centred over the main window by the window itself.
    {form::ConfTK,          QLatin1String("Configure Tavik"),        Placement::OnScreen, true,  EscKey::Closes},
    {form::Program,         QLatin1String("Tavik Program"),          Placement::OnOwner,  true,  EscKey::Closes},
    {form::AuditLog,        QLatin1String("Audit Trail Log"),        Placement::OnScreen, false, EscKey::Closes},
    {form::Login,           QLatin1String("Login"),                  Placement::OnScreen, false, EscKey::Cancels},
    {form::OpenLog,         QLatin1String("Open File"),              Placement::OnOwner,  false, EscKey::Closes},
    {form::OpenHmiFile,     QLatin1String("HMI to Vantrel Conversion"), Placement::OnOwner, false, EscKey::Closes},
    {form::LogView,         QLatin1String("Source Data"),            Placement::OnScreen, false, EscKey::Closes},
    {form::FilterPoints,    QLatin1String("Filter Points"),          Placement::OnOwner,  false, EscKey::Closes},
    {form::About,           QLatin1String("About"),                  Placement::OnScreen, false, EscKey::Closes},
    {form::Name,            QLatin1String("Name Session"),           Placement::OnScreen, false, EscKey::Closes},
    {form::Print,           QLatin1String("Print"),                  Placement::OnScreen, false, EscKey::Closes},
};
// clang-format on

// The row of a form, or nullptr (the main window has none).
inline const WindowRow *windowRow(Form f)
{
    for (const WindowRow &row : WindowCatalogue)
        if (row.form == f)
            return &row;
    return nullptr;
}

} // namespace kv
