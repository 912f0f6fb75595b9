#pragma once
// For tests: the graph's host, each member doing nothing and answering
// the empty value, so a test overrides only what it watches. The program implements them all.
#include "graph/graphhost.h"

namespace kv::test {

class NullGraphHost : public GraphHost {
public:
    bool fileOpen() const override { return false; }
    bool fileLogging() const override { return false; }
    int filePVCount() const override { return 0; }
    double fileSpanHours() const override { return 0; }
    void setFileBarVisible(bool) override {}
    void closeLogFile() override {}
    void layoutMainWindow() override {}
    void doForm1Strings() override {}
    void queuePollingCycle() override {}
    void setBusy(bool) override {}
    void liveBarChanged() override {}
    void allVariablesHidden() override {}
    void hideSampleSetMarks() override {}
    void showNoteBox(int) override {}
    void plotChanged() override {}
};

} // namespace kv::test
