#pragma once
// For tests: the log files' window, graph and panel access, each member doing nothing and answering
// the empty value, so a test overrides only what it watches. The program implements them all.
#include "logging/logwindow.h"

namespace kv::test {

class NullLogWindow : public LogWindow {
public:
    void setFileMenu(bool /*openEnabled*/, bool /*saveEnabled*/, bool /*closeEnabled*/) override {}
    void setCaption(const QString & /*caption*/) override {}
    QString sessionName() const override { return {}; }
    void setBusy(bool /*busy*/) override {}
    void setLogIcon(LogIcon /*icon*/) override {}
    bool fahrenheitChecked() const override { return false; }
    void runPollingCycle() override {}
    void LayoutMainWindow() override {}
    void setLiveScrollBarVisible(bool /*visible*/) override {}
    void setFileScrollBar(bool /*visible*/, int /*max*/, int /*largeChange*/, int /*smallChange*/) override {}
    int fileScrollValue() const override { return 0; }
    void setFileScrollValue(int /*value*/) override {}
    void chooseFileColumns(std::function<void()> chosen) override { chosen(); }
    void showHmiConversion() override {}
    void setAllVariablesCaption(const QString & /*caption*/) override {}
    void setVariableChecked(int /*slot*/, bool /*checked*/) override {}
    void LoadPollList() override {}
};

class NullFileGraph : public FileGraph {
public:
    void fileViewOpened(const FileViewInfo & /*info*/) override {}
    void fileViewChanged(bool /*open*/) override {}
    void ScrollFileView() override {}
    void DrawGrid() override {}
    void endFileView() override {}
    void hideVariables(int) override {}
    void clearNotes() override {}
    void hideNoteBox() override {}
    void clearFileEndFlag() override {}
};

class NullPanelAccess : public PanelAccess {
public:
    void IdentifyUnit() override {}
    QString ReadPanelMemory(const QString & /*startAddr*/, int /*chars*/) override { return {}; }
    // Answered at once, through the same members whatever the door.
    QCoro::Task<> identifyUnit(Door) override { return identifiedAtOnce(this); }
    QCoro::Task<QString> readPanel(Door, QString startAddr, int chars) override
    {
        return readAtOnce(this, std::move(startAddr), chars);
    }

private:
    static QCoro::Task<> identifiedAtOnce(NullPanelAccess *self)
    {
        self->IdentifyUnit();
        co_return;
    }
    static QCoro::Task<QString> readAtOnce(NullPanelAccess *self, QString startAddr, int chars)
    {
        co_return self->ReadPanelMemory(startAddr, chars);
    }
};

} // namespace kv::test
