/*
 * Gives LogFiles a complete surrounding that a test can script and read back. LogRig owns the
 * program state, the log state and the fakes, and passes them together to one LogFiles, which the
 * test then drives. A command ends in FakeChannel, which puts its answer into the same
 * ProgramState the rest of the rig uses. The window, graph and panel fakes keep what they were
 * told in public fields, and hooks such as onSend and onPollingCycle let a test step in halfway
 * through a call. Files are real ones below the rig's own temporary folder.
 */
#pragma once
// Fakes of the windows, the unit and the audit trail around LogFiles, and one rig that wires
// them to the platform's test doubles on a private temporary folder.
#include "answeredatonce.h"
#include "stateaccess.h"
#include "nulllogwindow.h"
#include "recordingaudit.h"
#include "link/cipher.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "logging/logfiles.h"
#include "logging/logstate.h"
#include "logging/logwindow.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kv::test {

// The values the crash test's writer puts in line i, column v.
inline QString childValue(long i, int v) { return QString::number((i * 7 + v) % 10000 / 100.0, 'f', 2); }
inline double childTime(long i) { return 45123.5 + double(i) / 86400.0; }

inline QString fixturePath(const QString &name)
{
    // KV_LOGGING_FIXTURES has to be a string literal, because it is joined to the slash at compile
    // time.
    return QStringLiteral(KV_LOGGING_FIXTURES "/") + name;
}

// Answers commands from a table; a command without an entry stays unanswered.
class FakeChannel : public CommandChannel {
public:
    void betweenCycles() override {} // no polling cycle runs here
    QCoro::Task<Sent> send(QString cmd) override { return answeredAtOnce(*this, m_state.link, std::move(cmd)); }
    explicit FakeChannel(ProgramState &state) : m_state(state) {}
    // Notes the command, runs the hook, then looks for an answer. The hook comes before the
    // lookup, so it can still add or change the reply to the very command being sent. The result
    // goes into the link's Reply; the return value only tells whether the table had an entry.
    bool SendCommand(QString &cmd, CallSite = CallSite::current()) override
    {
        sent << cmd;
        if (onSend)
            onSend(cmd);
        // Trimming removes the CR, so "?AP\r" is found under the key "?AP". An entry whose key
        // itself ends in a CR would not match.
        const auto it = replies.find(cmd.trimmed());
        if (it == replies.end()) {
            // Without this an unanswered command would leave the previous command's reply
            // standing, and a caller could take it for its own.
            test::writableLink(m_state).Reply.clear();
            return false;
        }
        test::writableLink(m_state).Reply = it.value();
        return true;
    }
    QMap<QString, QString> replies; // command without its CR -> value
    // Commands as they were passed in, CR included, unlike the keys of the reply table; unanswered
    // ones are listed too.
    QStringList sent;
    std::function<void(const QString &)> onSend;

private:
    // Held by reference, so the state must outlive the channel; LogRig declares it earlier for
    // that reason.
    ProgramState &m_state;
};

using FakeAudit = RecordingAudit;

class FakePanel : public NullPanelAccess {
public:
    void IdentifyUnit() override { ++identified; }
    QString ReadPanelMemory(const QString &startAddr, int chars) override
    {
        // One entry per read, address and length joined by a slash: address "0100" with 8
        // characters gives "0100/8".
        reads << startAddr + QLatin1Char('/') + QString::number(chars);
        // The length is not applied: the stored text comes back whole, so a test must store just
        // as much as the caller expects. An address without an entry gives an empty string.
        return memory.value(startAddr);
    }
    QMap<QString, QString> memory; // start address -> hex text returned
    QStringList reads;
    int identified = 0;
};

// Most setters overwrite a field, so a test sees the last value; the icons are kept as a full
// sequence and other calls are only counted.
class FakeWindow : public NullLogWindow {
public:
    struct Menu {
        // These values hold until the first setFileMenu call, which replaces all three together.
        bool open = true, save = true, close = false;
    };
    void setFileMenu(bool o, bool s, bool c) override { menu = {o, s, c}; }
    void setCaption(const QString &c) override { caption = c; }
    QString sessionName() const override { return session; }
    void setBusy(bool b) override { busy = b; }
    void setLogIcon(LogIcon i) override { icons.push_back(i); }
    bool fahrenheitChecked() const override { return fahrenheit; }
    void runPollingCycle() override
    {
        // Counted before the hook runs, so the hook already sees its own cycle in the total.
        ++pollingCycles;
        if (onPollingCycle)
            onPollingCycle();
    }
    void LayoutMainWindow() override { ++layouts; }
    void setLiveScrollBarVisible(bool v) override { liveScrollVisible = v; }
    // Only the range is noted. The scroll value stays as it was and is not held within the new
    // maximum, so a test sets a value that fits.
    void setFileScrollBar(bool v, int max, int large, int small) override
    {
        scrollVisible = v;
        scrollMax = max;
        scrollLarge = large;
        scrollSmall = small;
    }
    int fileScrollValue() const override { return scrollValue; }
    void setFileScrollValue(int v) override { scrollValue = v; }
    // Answered at once, as by a person who was quick.
    void chooseFileColumns(std::function<void()> chosen) override
    {
        ++columnChoices;
        // The hook runs before the callback, so a test can change the column selection while the
        // choice is still open.
        if (onChooseColumns)
            onChooseColumns();
        // Called before this method returns, so whatever follows the choice has already run when
        // the caller goes on. The callback must not be empty: calling an empty std::function
        // throws.
        chosen();
    }
    void showHmiConversion() override { ++hmiShown; }
    void setAllVariablesCaption(const QString &c) override { allCaption = c; }
    void setVariableChecked(int slot, bool checked) override { checks[slot] = checked; }
    void LoadPollList() override { ++pollListLoads; }

    Menu menu;
    QString caption, session, allCaption;
    bool busy = false, fahrenheit = false, liveScrollVisible = true, scrollVisible = false;
    std::vector<LogIcon> icons;
    int pollingCycles = 0, layouts = 0, columnChoices = 0, hmiShown = 0, pollListLoads = 0;
    int scrollMax = 0, scrollLarge = 0, scrollSmall = 0, scrollValue = 0;
    // Holds only slots that were set. Reading a missing slot with value() gives false, so use
    // contains() to tell an untouched slot from an unchecked one.
    QMap<int, bool> checks;
    std::function<void()> onPollingCycle, onChooseColumns;
};

class FakeGraph : public NullFileGraph {
public:
    void fileViewOpened(const FileViewInfo &i) override
    {
        info = i;
        ++opened;
    }
    void ScrollFileView() override { ++draws; }
    void DrawGrid() override { ++grids; }
    void endFileView() override { ++viewsEnded; }
    // As the graph does with the traces it owns.
    void hideVariables(int last) override
    {
        // Recorded as asked, before the limit below is applied, so a test sees the caller's own
        // number.
        hiddenUpTo = last;
        if (shown)
            for (int k = 0; k <= std::min(last, PollSlots - 1); ++k)
                shown->PVShown[size_t(k)] = false;
    }
    void clearNotes() override { ++noteClears; }
    void hideNoteBox() override { ++noteBoxHidden; }
    void clearFileEndFlag() override { ++endFlagClears; }
    FileViewInfo info;
    // Not owned. While it is null, hideVariables only records the request; LogRig points it at the
    // traces in its own state.
    ShownTraces *shown = nullptr;
    std::optional<int> hiddenUpTo; // the last slot hidden, once the graph was asked
    int opened = 0, draws = 0, grids = 0, viewsEnded = 0, noteClears = 0, noteBoxHidden = 0, endFlagClears = 0;
};

// Keeps what the program proposed in the file dialogs.
class RecordingDialogs : public ScriptedDialogs {
public:
    using ScriptedDialogs::ScriptedDialogs;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        // Noted before the scripted answer is fetched. Saving and opening share both lists, so
        // entry n of each belongs to the same dialog.
        proposals << dir;
        filters << filter;
        return ScriptedDialogs::saveFileName(caption, dir, filter);
    }
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        proposals << dir;
        filters << filter;
        return ScriptedDialogs::openFileName(caption, dir, filter);
    }
    QStringList proposals, filters;
};

// 16 July 2023, 09:57:00.
inline constexpr double RigStart = 45123.41458333333;

// The order of the members matters, since they are built from top to bottom: the settings need a
// path from env, the pumps need their clocks, and the services and LogFiles need nearly everything
// above them. Destruction runs the other way, so logs goes first and env last.
struct LogRig {
    TestEnv env;
    FakeClock clock{RigStart};
    FakeEventPump fakePump{clock};
    SystemClock systemClock;
    // Built in every rig, but handed to the services only when realEvents is true. The services
    // keep the fake clock even then.
    QtEventPump realPump{systemClock};
    FakeSampleTimer timer;
    RecordingDialogs dialogs{&clock};
    RecordingDesktop desktop;
    SettingsStore settings{env.path(QStringLiteral("config/settings.ini"))};
    Services services;
    ProgramState state;
    LogFileState files;
    FakeChannel channel{state};
    FakeAudit audit;
    Keystream keystream;
    LogCipher cipher{keystream};
    FakeWindow window;
    FakeGraph graph;
    FakePanel panel;
    LogFiles logs;

    // Waits that must let a real process run (the extractor) use the Qt pump.
    explicit LogRig(bool realEvents = false)
        : services{clock, realEvents ? static_cast<EventPump &>(realPump) : fakePump, timer, dialogs, desktop, settings},
          logs(LogFiles::Parts{state, files, services, channel, test::linkControl(state), audit, cipher, window, graph, panel})
    {
        // LogRig makes the folder itself, so a test can write a log there at once.
        QDir().mkpath(dir());
        graph.shown = &writableShown(state);
        PollList &poll = writablePoll(state);
        // Slots 0 to 2 are filled below while the count is 2, so here it equals the highest slot
        // in use, not the number of commands.
        poll.PVCount = 2;
        poll.entries[0].command = QStringLiteral("?AP\r");
        poll.entries[1].command = QStringLiteral("?RP\r");
        poll.entries[2].command = QStringLiteral("?WP\r");
        SampleValues &values = writableValues(state);
        // Empties every slot first, so only the three values set below are present.
        values.PVValue = {};
        values.PVValue[0] = QStringLiteral("22.50");
        values.PVValue[1] = QStringLiteral("45.10");
        values.PVValue[2] = QStringLiteral("21.00");
        test::writableUnit(state).UnitSN = QStringLiteral("A12345");
        timer.setEnabled(true);
    }

    QString dir() const { return env.path(QStringLiteral("logs")); }
    QString path(const QString &name) const { return dir() + QLatin1Char('/') + name; }
    // The plain text of a log on disk, deciphered when it starts with the marker.
    QString plainText(const QString &p) const { return QString::fromLatin1(cipher.decipherWhole(readAll(p))); }
};

} // namespace kv::test
