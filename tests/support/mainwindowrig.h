#pragma once
// A fresh program state and fake services for each main-window test.
#include "fakeservices.h"
#include "nullmainwindowpeers.h"
#include "recordingaudit.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "windows/formregistry.h"
#include "link/linkinterfaces.h"
#include "mainwindow/mainwindowpeers.h"
#include "link/logfilefacts.h"
#include "windows/mainwindowstate.h"
#include "mainwindow/menuitemtarget.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"

#include <QHash>
#include <QStringList>
#include <functional>

namespace kv::test {

// The graph's samples as the main window reads them: only the first live time.
struct FirstLiveSample : LiveSampleSource {
    // The time to report, set by the test. It is independent of liveCount, which stays 0, so code
    // that loops over the samples finds none even when a first time is given.
    double time = 0;
    int liveCount(int) const override { return 0; }
    double liveValue(int, int) const override { return 0; }
    double liveTime(int, int) const override { return 0; }
    double firstLiveTime() const override { return time; }
};

struct Rig : FakeServices {
    // This and the next member are second names for objects of the base, not objects of their own:
    // a change through either name shows in both.
    FakeSampleTimer &timer1 = timer;
    Services &sv = services;
    ProgramState st;
    MainWindowState ms;
    LogFileFacts files; // what the log files would hold
    FirstLiveSample samples;
    FormRegistry forms;
};

// Menu items kept in a table, for the logic classes that set them.
class FakeItems : public MenuItemTarget {
public:
    struct State {
        // An item that was never set reads as enabled, visible and unchecked.
        bool enabled = true, visible = true, checked = false;
        QString caption;
    };
    // Setters create the entry, but the getters use value(), which adds nothing, so the table
    // holds just the items that were set. Checking a new item leaves it enabled and visible.
    QHash<MenuItem, State> items;
    void setItemEnabled(MenuItem n, bool on) override { items[n].enabled = on; }
    void setItemVisible(MenuItem n, bool on) override { items[n].visible = on; }
    void setItemChecked(MenuItem n, bool on) override { items[n].checked = on; }
    void setItemCaption(MenuItem n, const QString &c) override { items[n].caption = c; }
    bool isItemEnabled(MenuItem n) const override { return items.value(n).enabled; }
    bool isItemVisible(MenuItem n) const override { return items.value(n).visible; }
    bool isItemChecked(MenuItem n) const override { return items.value(n).checked; }
    QString itemCaption(MenuItem n) const override { return items.value(n).caption; }
};

// Records what the window asked of the parts around it.
class RecordingPeers : public NullMainWindowPeers {
public:
    // One list for these requests, in the order they came, so a test can check the sequence across
    // different methods.
    QStringList calls;
    std::function<void()> onPollSetPoints;
    // Returned as they stand by saving and loading; both are empty until a test fills them.
    QString saveError, loadError;
    bool refuseClose = false;
    QList<int> unloadModes;

    void MainTimer() override { calls << QStringLiteral("MainTimer"); }
    void askOneCycle() override { calls << QStringLiteral("askOneCycle"); }
    void PollSetPointTable() override
    {
        // Noted before the hook, so calls the hook causes appear after it.
        calls << QStringLiteral("PollSetPointTable");
        if (onPollSetPoints)
            onPollSetPoints();
    }
    void ReadControlMode() override { calls << QStringLiteral("ReadControlMode"); }
    void ScrollFileView() override { calls << QStringLiteral("ScrollFileView"); }
    void ScrollLiveView() override { calls << QStringLiteral("ScrollLiveView"); }
    void DrawLiveGraph() override { calls << QStringLiteral("DrawLiveGraph"); }
    void RedrawForNewScale() override { calls << QStringLiteral("RedrawForNewScale"); }
    void DrawGrid() override { calls << QStringLiteral("DrawGrid"); }
    QString SaveSettings(const QString &f) override
    {
        // The file name follows after one space, so saving to "a.ini" is listed as "SaveSettings
        // a.ini".
        calls << QStringLiteral("SaveSettings ") + f;
        return saveError;
    }
    QString LoadSettings(const QString &f) override
    {
        calls << QStringLiteral("LoadSettings ") + f;
        return loadError;
    }
    bool QueryUnload(int mode) override
    {
        // Kept as a number in its own list; this request does not appear in calls. Returning true
        // refuses the close.
        unloadModes << mode;
        return refuseClose;
    }
};

} // namespace kv::test
