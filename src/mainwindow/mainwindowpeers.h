#pragma once
// What the main window's commands and layout call in the parts built around it (polling cycle,
// graph, settings, shutdown). Every member does nothing by default; the program overrides them.
#include <QString>

namespace kv {

class MainWindowPeers {
public:
    virtual ~MainWindowPeers() = default;
    virtual void MainTimer() {}
    virtual void PollSetPointTable() {}
    virtual void ReadControlMode() {}
    virtual void ScrollFileView() {}
    virtual void ScrollLiveView() {}
    virtual void DrawLiveGraph() {}
    virtual void RedrawForNewScale() {}
    virtual void DrawGrid() {}
    // The plot's font size for everything drawn from now on (grid labels, notes).
    virtual void PlotFontChanged(double points) { Q_UNUSED(points) }
    // The graph-settings file; an error text, "" on success.
    virtual QString SaveSettings(const QString &) { return {}; }
    virtual QString LoadSettings(const QString &) { return {}; }
    // The close request: true refuses the close. unloadMode 0 close box, 1 the program's code,
    // 2 the desktop session ends.
    virtual bool QueryUnload(int) { return false; }
    // Runs once the close was accepted.
    virtual void Unload() {}
};

} // namespace kv
