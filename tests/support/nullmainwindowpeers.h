#pragma once
// For tests: the main window's peers, each member doing nothing and answering
// the empty value, so a test overrides only what it watches. The program implements them all.
#include "mainwindow/mainwindowpeers.h"

namespace kv::test {

class NullMainWindowPeers : public MainWindowPeers {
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

} // namespace kv::test
