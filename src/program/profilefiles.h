#pragma once
// Open Profile and Save Profile: the panel's program into a profile file, and a profile file's
// program onto the panel with its PC-side holds. The file's format is in programfile.h.
#include "program/programfile.h"
#include "platform/pollingoff.h"
#include "program/programtransfer.h"
#include "link/door.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace kv {

class ProgramSession;
class ProgramPlot;
class ProgramEditor;
class ProgramMonitor;
class ProgramTransfer;

class ProfileFiles {
public:
    ProfileFiles(ProgramSession &session, ProgramPlot &plot, ProgramEditor &editor, ProgramMonitor &monitor,
                 ProgramTransfer &transfer);

    void SaveProfile() { completedNow(save(Door::Bridge)); }
    void OpenProfile() { completedNow(open(Door::Bridge)); }
    // The panel's program into a file, and a file's program onto the panel, through the door given.
    QCoro::Task<> save(Door door);
    QCoro::Task<> open(Door door);

private:
    // The place to save to, a file that exists only when the operator agrees; empty: cancelled.
    QString askSavePath();
    // The walk's segment lines, or the reason there are none.
    QCoro::Task<QString> readProgramLines(Door door, QStringList *lines);
    // The file read and checked whole before the panel is touched.
    std::optional<ProfileFileContents> readFile(const QString &path);
    // What carries over from segment to segment while the file is written.
    struct Writing {
        int mode = 0;          // the segment mode in force
        int next = 0;          // the segment after the last one written, for pgbFile
        ProgramTransfer::ModeSwitch modes; // the panel's mode before the first switch
        std::optional<PollingOff> polling; // from the halt until the opening ends
    };
    // Halts a running program and takes the file's loop; false when the opening ends here.
    QCoro::Task<bool> prepareForFile(Door door, const ProfileFileContents *file, QString path, Writing *w);
    // One of the file's segments onto the panel; false when the opening ends here.
    [[nodiscard]] QCoro::Task<bool> writeFileSegment(Door door, ProfileFileSegment s, Writing *w);
    void takeHolds(const ProfileFileContents &file);
    void clearHold(int k);
    void openCleanup(Writing &w);

    ProgramSession &m_s;
    ProgramModel &m_m;
    ProgramPlot &m_plot;
    ProgramEditor &m_editor;
    ProgramMonitor &m_monitor;
    ProgramTransfer &m_transfer;
};

} // namespace kv
