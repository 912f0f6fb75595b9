/*
 * Lets the polling cycle run with no window, alarm handling or export behind it. The three classes
 * share nothing, so a test can replace one and keep the others as they are. No setter stores its
 * value, so the queries do not follow the setters: after setAlarmTimer(true), alarmTimerOn() still
 * answers false.
 */
#pragma once
// For tests: the polling cycle's view, alarm reporter and log exporter, each member doing nothing and answering
// the empty value, so a test overrides only what it watches. The program implements them all.
#include "acquisition/acquisitionview.h"

namespace kv::test {

class NullAcquisitionView : public AcquisitionView {
public:
    bool IsFormLoaded(Form) const override { return false; }
    bool BackDoorIsTalking() const override { return false; }
    void Get_Mode() override {}
    int Cur_Seg() const override { return 0; }
    // Both icon queries answer false, also after setRunIcons, so neither icon counts as showing. A
    // test that needs a run state must override them.
    bool imgONVisible() const override { return false; }
    bool imgOFFVisible() const override { return false; }
    void setRunIcons(bool, bool) override {}
    void setLogIconVisible(bool) override {}
    void setStopwatchVisible(bool) override {}
    void setAlarmIconVisible(bool) override {}
    void setLowTempVisible(bool) override {}
    void setReadOnlyIconVisible(bool) override {}
    bool alarmTimerOn() const override { return false; }
    void setAlarmTimer(bool) override {}
    void setLiveScrollBarVisible(bool) override {}
    void LayoutMainWindow() override {}
    void clearCommandLineList() override {}
    void UpdateAutoReadOnly() override {}
    bool FileDrawing() const override { return false; }
    bool ZoomPending() const override { return false; }
    void setCrosshairCursor() override {}
    void ClickPlot(Qt::MouseButton, Qt::KeyboardModifiers, float, float) override {}
    void setNoteText(const QString &) override {}
    void SaveNoteText() override {}
    void Add_Note(const QString &) override {}
    void showScheduleWindow() override {}
    void showAlarmWindow() override {}
};

class NullAlarmReporter : public AlarmReporter {
public:
    QString GetAlarmCondition() override { return {}; }
    void AlarmEmail(const QString &) override {}
};

class NullLogExporter : public LogExporter {
public:
    // The argument is a reference the exporter could change; here it is left alone, so the caller
    // keeps the text it passed.
    void ExportLogFile(QString &) override {}
    void EmailLogFile(const QString &) override {}
};

} // namespace kv::test
