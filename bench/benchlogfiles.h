#pragma once
// The log files on test services, for benchmarks that open, read or write logs: no unit, no
// audit trail, every column chosen.
#include "benchsupport.h"
#include "stateaccess.h"
#include "nulllogwindow.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/sampletimer.h"
#include "platform/settingsstore.h"
#include "link/cipher.h"
#include "link/linkinterfaces.h"
#include "link/services.h"
#include "logging/logfiles.h"

#include <QTemporaryDir>

namespace kv::bench {

class NoChannel : public CommandChannel {
public:
    bool SendCommand(QString &, CallSite = CallSite::current()) override { return false; }
    QCoro::Task<Sent> send(QString) override { co_return Sent{}; }
    void betweenCycles() override {}
};

// Chooses every column, as an operator who wants all of them drawn.
class AllColumnsWindow : public test::NullLogWindow {
public:
    explicit AllColumnsWindow(LogFileState &files) : m_files(files) {}
    void chooseFileColumns(std::function<void()> chosen) override
    {
        m_files.FileVar.fill(true);
        m_files.FilePVCount = PollSlots - 1;
        chosen();
    }

private:
    LogFileState &m_files;
};

struct BenchLogFiles {
    QTemporaryDir dir;
    FakeClock clock{45123.5};
    FakeEventPump pump{clock};
    FakeSampleTimer timer;
    ScriptedDialogs dialogs{&clock};
    RecordingDesktop desktop;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.ini"))};
    Services services{clock, pump, timer, dialogs, desktop, settings};
    ProgramState state;
    LogFileState files;
    NoChannel channel;
    NoAudit audit;
    Keystream keystream;
    LogCipher cipher{keystream};
    AllColumnsWindow window{files};
    test::NullFileGraph graph;
    test::NullPanelAccess panel;
    LogFiles logs{LogFiles::Parts{state, files, services, channel, test::linkControl(state), audit, cipher, window, graph, panel}};
};

} // namespace kv::bench
