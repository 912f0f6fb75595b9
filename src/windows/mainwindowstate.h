#pragma once
// State the main window keeps for the rest of the program: its own public members and the
// program-wide flags that its menus, dialogs and timers set. Owned by the program, handed in.
#include <QString>

namespace kv {

struct MainWindowState {
    // Program-wide.
    QString SessionName;          // "" or "[" + name + "]"
    bool PrintCancelled = false;  // last printer choice was cancelled
    bool PrintDuplex = false;     // print on both sides
    QString CurrentPrinter;       // chosen printer's name; "" = the system's default
    bool CmdLineShown = false;    // the command-line window is shown ("frmCLState")
    bool PromptOn = false;        // offer to start logging at start-up
    bool ProgramClosing = false;  // the program window is closing
    bool GraphPropsCancelled = false;
    bool AutoReadOnly = false;    // set by the advanced settings window only

    // Main window members. What is logged or viewed is the log files' (LogFileFacts), the first
    // live time the graph's.
    bool UsersLoading = false;    // open the advanced settings window on its user pages
    double DataStartTime = 0;     // start of the opened file
    double SavedTimeLine = 20.0 / 60.0; // hours; the span Zoom Out returns to
    QString ScaleText;            // the status strip, also the graph print's second title line
    QString StartText;
};

} // namespace kv
