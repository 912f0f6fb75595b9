#pragma once
// For tests: the variable menu, each member doing nothing and answering what the selection
// expects of an idle window, so a test overrides only what it watches. The program implements
// them all.
#include "graph/variableselection.h"

namespace kv::test {

class NullVariableMenuHost : public VariableMenuHost {
public:
    bool variableChecked(int /*slot*/) const override { return false; }
    void setVariableChecked(int /*slot*/, bool /*checked*/) override {}
    void setAllVariablesCaption(const QString & /*caption*/) override {}
    bool samplesChecked() const override { return false; }
    void setSamplesChecked(bool /*checked*/) override {}
    bool propertiesEnabled() const override { return true; }
    void setCrosshairCursor(bool /*on*/) override {}
    void setFileVariable(int /*slot*/, bool /*shown*/) override {}
    void reopenFile() override {}
    void moveLiveBarToMax() override {}
    double savedTimeLine() const override { return 20.0 / 60.0; }
};

} // namespace kv::test
