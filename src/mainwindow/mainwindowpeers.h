#pragma once
// What the main window's commands and layout call in the parts built around it (polling cycle,
// graph, settings, shutdown). The program implements every member; tests start from
// NullMainWindowPeers (tests/support).
#include <QString>

namespace kv {

class MainWindowPeers {
public:
    virtual ~MainWindowPeers() = default;
    virtual void MainTimer() = 0;
    // A fresh polling cycle that awaits the link's owner: now, or once the one under way has ended.
    virtual void askOneCycle() = 0;
    virtual void PollSetPointTable() = 0;
    virtual void ReadControlMode() = 0;
    virtual void ScrollFileView() = 0;
    virtual void ScrollLiveView() = 0;
    virtual void DrawLiveGraph() = 0;
    virtual void RedrawForNewScale() = 0;
    virtual void DrawGrid() = 0;
    // The plot's font size for everything drawn from now on (grid labels, notes).
    virtual void PlotFontChanged(double points) = 0;
    // The graph-settings file; an error text, "" on success.
    virtual QString SaveSettings(const QString &) = 0;
    virtual QString LoadSettings(const QString &) = 0;
    // The close request: true refuses the close. unloadMode 0 close box, 1 the program's code,
    // 2 the desktop session ends.
    virtual bool QueryUnload(int) = 0;
    // Runs once the close was accepted.
    virtual void Unload() = 0;
};

// The window before the program hands in its peers and after it has taken them back (while it
// comes down): its commands reach nothing.
class DetachedPeers final : public MainWindowPeers {
public:
    void MainTimer() override {}
    void askOneCycle() override {}
    void PollSetPointTable() override {}
    void ReadControlMode() override {}
    void ScrollFileView() override {}
    void ScrollLiveView() override {}
    void DrawLiveGraph() override {}
    void RedrawForNewScale() override {}
    void DrawGrid() override {}
    void PlotFontChanged(double) override {}
    QString SaveSettings(const QString &) override { return {}; }
    QString LoadSettings(const QString &) override { return {}; }
    bool QueryUnload(int) override { return false; }
    void Unload() override {}
};

} // namespace kv
