#pragma once
// For tests: the program window as its controller sees it, each member doing nothing and answering
// the empty value, so a test overrides only what it watches. The program implements them all.
#include "program/programcontroller.h"

namespace kv::test {

class NullProgramView : public ProgramView {
public:
    void editorChanged() override {}
    void graphChanged() override {}
    void monitorChanged() override {}
    void captionChanged() override {}
    void setBusy(bool) override {}
    void setProgress(int) override {}
};

} // namespace kv::test
