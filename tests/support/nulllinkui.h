#pragma once
// For tests: the link's window side, each member doing nothing and answering
// the empty value, so a test overrides only what it watches. The program implements them all.
#include "link/linkui.h"

namespace kv::test {

class NullLinkUi : public LinkUi {
public:
    void setLedBackColor(quint32) override {}
    void setLedBorderColor(quint32) override {}
    void hideRunIcons() override {}
    void setBusyCursor(bool) override {}
    bool isPortWindowLoaded() const override { return false; }
    bool isPortKillPending() const override { return false; }
    void showPortWindow() override {}
    bool fahrenheitChecked() const override { return false; }
    bool isCommandLineOpen() const override { return false; }
    void addCommandLineLine(const QString &) override {}
    void writeCommandLineLog(const QString &) override {}
    void runPollingCycle() override {}
    void setConnectCaption(const QString &) override {}
    void linkStateChanged() override {}
};

} // namespace kv::test
