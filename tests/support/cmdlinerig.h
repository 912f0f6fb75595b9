#pragma once
// The poll-list editor on fake services, with a recording audit trail and a host that stands in
// for the log file.
#include "fakeservices.h"
#include "stateaccess.h"
#include "recordingaudit.h"
#include "link/linkinterfaces.h"
#include "link/polllist.h"
#include "mainwindow/commandline/polllisteditor.h"
#include "link/programstate.h"
#include "platform/settingsstore.h"
#include "testenv.h"

#include <QStringList>
#include <set>

namespace kv::test {

using AuditList = RecordingAudit;

class EditorHost : public PollEditorHost {
public:
    bool isLogging() const override { return logging; }
    void closeLogFile() override
    {
        ++closeCalls;
        logging = keepLogging;
    }
    void copyFirstLiveCount(int slot) override { copied.insert(slot); }
    bool logging = false;
    bool keepLogging = false; // the operator keeps the log when asked
    int closeCalls = 0;
    std::set<int> copied;
};

struct CmdLineRig : FakeServices {
    ProgramState state;
    AuditList audit;
    EditorHost host;
    PollListKeeper keeper{test::writablePoll(state), settings, dialogs};
    PollListEditor editor{keeper, settings, dialogs, audit, host};

    CmdLineRig() { keeper.SetDefaultPollList(); }
};

} // namespace kv::test
