/*
 * Moves a whole program between the unit and a profile file. Saving reads the segments one by one
 * and writes the file only when all were read; opening parses the file first, halts the running
 * program, sends the loop values and then each segment, and lastly applies the holds and redraws.
 * Both are coroutines, so other code can run at each co_await: a lease taken beforehand is tested
 * afterwards, and when it no longer stands the method returns without touching the window. Writing
 * carries the current mode, the next progress step and the polling hold through the steps of an
 * opening.
 */
#include "program/profilefiles.h"

#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "platform/dialogs.h"
#include "platform/boundedfile.h"
#include "platform/wholefile.h"
#include "program/programeditor.h"
#include "program/programmonitor.h"
#include "program/programplot.h"
#include "program/programsession.h"
#include "program/programtransfer.h"
#include "platform/pollingoff.h"
#include "link/services.h"

#include <QFile>
#include <QFileInfo>

namespace kv {

ProfileFiles::ProfileFiles(ProgramSession &session, ProgramPlot &plot, ProgramEditor &editor,
                           ProgramMonitor &monitor, ProgramTransfer &transfer)
    : m_s(session), m_m(session.model), m_plot(plot), m_editor(editor), m_monitor(monitor), m_transfer(transfer)
{
}

// ---- Saving -------------------------------------------------------------------------------------

QCoro::Task<> ProfileFiles::save(Door door)
{
    m_monitor.LongTimer1().stop();
    const QString path = askSavePath();
    if (path.isEmpty()) {
        m_monitor.LongTimer1().start();
        co_return;
    }
    // Taken only once the dialog has closed, so it covers the awaits that follow and not the time
    // spent choosing a name.
    const ProgramSession::Lease lease = m_s.lease();
    m_s.setBusy(true);
    m_s.setCaption(ProgramCaption + path);

    PollingOff polling(m_s.sv.timer1, PollingOff::StartAtEnd);
    m_s.view().setProgress(0);
    QStringList lines;
    QString failure = co_await readProgramLines(door, &lines);
    if (!lease.stands())
        co_return;
    // All lines are in memory by now, so a segment that could not be read leaves an existing file
    // untouched.
    if (failure.isEmpty()) {
        // The whole file or nothing: an old file stays as it was when the write fails.
        if (!WriteWholeFile(path, BuildProfileFile(m_m, lines)))
            failure = QStringLiteral("The file ") + path + QStringLiteral(" could not be written.");
    }
    // Recorded only for a file that now holds the program.
    if (failure.isEmpty())
        m_s.audit.AuditLog(PathEntry(QStringLiteral("Profile saved: "), path, 85));
    // Success and failure both pass here, and the window is put back before the message is shown,
    // so polling does not wait for the operator's answer.
    m_s.view().setProgress(-1);
    polling.startPolling();
    m_monitor.LongTimer1().start();
    m_s.setBusy(false);
    if (!failure.isEmpty())
        m_s.ask(failure, Msg::Exclamation, QStringLiteral("Save"));
}

QString ProfileFiles::askSavePath()
{
    // Refusing to replace a file leads back to the name dialog, not out of the save. An empty path
    // means the operator cancelled there.
    for (;;) {
        const QString path = m_s.askSaveName(QStringLiteral("Save Profile"), ProfileDefaultName, ProfileFileFilter);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return path;
        const int a = m_s.ask(path + QStringLiteral(" already exists.") + QLatin1Char('\r') +
                                  QStringLiteral("Would you like to replace it?"),
                              int(Msg::Exclamation) | Msg::YesNo, QStringLiteral("Save Settings"), GoAhead::DestroysData);
        if (a == Msg::Yes)
            return path;
    }
}

QCoro::Task<QString> ProfileFiles::readProgramLines(Door door, QStringList *lines)
{
    // Returns an empty text on success, otherwise the reason to show, and stops at the first
    // segment that fails. Lines already read stay in the list, so the caller must look at the
    // result before using them.
    const ProgramSession::Lease lease = m_s.lease();
    const QString closed = QStringLiteral("The program window closed before the program was read.");
    for (int i = 0; i < m_m.SegmentCount; ++i) {
        if (!lease.holds())
            co_return closed;
        m_s.progress(i);
        const QString line = co_await m_transfer.readSegmentLine(door, i);
        if (!lease.stands())
            co_return closed;
        // A close given during the read ends it short: that, not the unit, is why it is empty.
        if (line.isEmpty() && !lease.holds())
            co_return closed;
        if (line.isEmpty())
            co_return QStringLiteral("Segment ") + QString::number(i) +
                   QStringLiteral(" could not be read from the Tavik.  The program was not saved.");
        *lines << line;
    }
    co_return QString();
}

// ---- Opening ------------------------------------------------------------------------------------

QCoro::Task<> ProfileFiles::open(Door door)
{
    const QString path = m_s.askOpenName(QStringLiteral("Open Profile"), QString(), ProfileFileFilter);
    if (path.isEmpty()) {
        m_s.setBusy(false);
        co_return;
    }
    // Logged before the file is read, so the entry records the choice even when the file proves
    // unusable; a save is logged only after it succeeded.
    m_s.audit.AuditLog(PathEntry(QStringLiteral("Profile opened: "), path, 84));
    // Parsed in full before anything is sent, so an unusable file changes nothing in the unit.
    const auto file = readFile(path);
    if (!file) {
        m_s.ask(ProfileFileError, Msg::Exclamation, QStringLiteral("Open"));
        co_return;
    }
    const ProgramSession::Lease lease = m_s.lease();
    Writing w;
    // No cleanup is needed on false: prepareForFile() has released what it had taken, or the lease
    // is gone.
    const bool prepared = co_await prepareForFile(door, &*file, path, &w);
    if (!prepared || !lease.stands())
        co_return;
    // Strictly one after another, because a segment may take over the mode of the one before it.
    // Segments already confirmed stay written when a later one stops the opening.
    for (const ProfileFileSegment &s : file->segments) {
        const bool written = co_await writeFileSegment(door, s, &w);
        if (!lease.stands())
            co_return;
        if (!written) {
            openCleanup(w);
            co_return;
        }
    }
    // Must follow the loop: writeFileSegment() clears the hold of each segment it finishes and
    // would wipe holds set earlier.
    takeHolds(*file);
    if (w.modes.switched) {
        co_await m_transfer.restoreMode(door, w.modes.remembered);
        if (!lease.stands())
            co_return;
    }
    // No co_await lies between setting and clearing this flag, so it is down again before
    // loadSegment() can let other code run.
    m_plot.SkipPanelRead = true;
    m_plot.DrawProfile(0);
    m_editor.ComputeSegmentModes();
    m_plot.DrawProfile(-1);
    m_plot.SkipPanelRead = false;
    m_s.view().setProgress(-1);
    co_await m_editor.loadSegment(door);
    if (!lease.stands())
        co_return;
    m_editor.ShowHoldSettings();
    openCleanup(w);
}

std::optional<ProfileFileContents> ProfileFiles::readFile(const QString &path)
{
    // A file that cannot be read and one that cannot be parsed both end as nullopt, and the caller
    // shows the same message for either.
    if (const std::optional<QByteArray> bytes = ReadWholeFile(path, MaxProfileFileBytes))
        return ParseProfileFile(*bytes, m_m.SegmentCount);
    return std::nullopt;
}

QCoro::Task<bool> ProfileFiles::prepareForFile(Door door, const ProfileFileContents *file, QString path, Writing *w)
{
    const ProgramSession::Lease lease = m_s.lease();
    w->mode = ModeCodeOf(m_s.st.unit.ControlMode, true);
    if (w->mode == 5)
        m_editor.editor().lblCh2 = QStringLiteral("Wat sp");
    // Set to running first so that the toggle acts as a stop; a state still true afterwards means
    // the halt did not happen.
    m_monitor.RunState = true;
    co_await m_monitor.toggleRun(door);
    if (!lease.stands())
        co_return false;
    if (m_monitor.RunState) {
        // A program the panel did not halt is not overwritten under it (the operator has been told).
        m_s.setBusy(false);
        co_return false;
    }
    m_monitor.LongTimer1().stop();
    // openCleanup() uses this hold, so it may be called only from here on; the returns above must
    // do without it.
    w->polling.emplace(m_s.sv.timer1, PollingOff::StartAtEnd);
    co_await m_transfer.readSetPointLimits(door);
    if (!lease.stands())
        co_return false;
    w->polling->holdAgain();
    m_s.setCaption(ProgramCaption + path);
    m_s.setBusy(true);

    // The loop values enter the model before they are sent, and nothing here puts the old ones
    // back if sending fails.
    m_m.From = file->from;
    m_m.To = file->to;
    m_m.Start = file->start;
    m_s.view().editorChanged();
    const bool looped = co_await m_transfer.sendLoop(door);
    if (!lease.stands())
        co_return false;
    if (!looped || m_s.closing()) {
        openCleanup(*w);
        co_return false;
    }
    m_s.view().setProgress(0);
    co_return true;
}

QCoro::Task<bool> ProfileFiles::writeFileSegment(Door door, ProfileFileSegment s, Writing *w)
{
    const ProgramSession::Lease lease = m_s.lease();
    if (!lease.holds())
        co_return false;
    m_s.progress(w->next);
    const int k = s.segment;
    // The low four bits name a mode, and 0 keeps the one in force: 0x25 selects 5, and a following
    // 0x20 stays with 5. The mode is kept in Writing, so it carries over to the next segment.
    if ((s.programChange & 0x0F) != 0)
        w->mode = s.programChange & 0x0F;
    // Which pair of limits applies depends on the mode just worked out, and the limits themselves
    // are allowed values. prepareForFile() has read them from the unit before the first segment.
    const bool outOfRange = w->mode == 5 ? (s.ch2 > m_m.M_WSP || s.ch2 < m_m.N_WSP)
                                         : (s.ch2 > m_m.M_RHSP || s.ch2 < m_m.N_RHSP);
    bool write = true;
    if (outOfRange) {
        const int a = m_s.ask(QStringLiteral("Segment ") + QString::number(k) +
                                  QStringLiteral(" settings contain set point out of range for selected mode"),
                              int(Msg::Exclamation) | Msg::OkCancel, QStringLiteral("Open"));
        // Cancel ends the whole opening, while OK only leaves this segment's command out; its mode
        // switch and the clearing of its hold still take place.
        if (a == Msg::Cancel)
            co_return false;
        write = false;
    }
    // The mode must be in force before the segment is written. What was switched is noted in
    // Writing so that open() can restore the remembered mode at the end.
    const bool switched = co_await m_transfer.switchModeFor(door, w->mode, &w->modes);
    if (!lease.stands())
        co_return false;
    if (!switched) {
        m_s.ask(QStringLiteral("The Tavik did not change its control mode for segment ") + QString::number(k) +
                    QLatin1Char('.'),
                Msg::Exclamation, QStringLiteral("Open"));
        co_return false;
    }
    if (write) {
        w->polling->holdAgain();
        const QString command = SegmentWriteCommand(k, s.air, s.ch2, s.hours, s.minutes, s.seconds, s.programChange);
        const WriteOutcome out = co_await m_transfer.writeSegmentRetrying(door, command);
        if (!lease.stands())
            co_return false;
        if (out != WriteOutcome::Confirmed) {
            const int a = m_s.ask(QStringLiteral("The program command for segment ") + QString::number(k) +
                                      QStringLiteral(" has not been accepted."),
                                  int(Msg::Exclamation) | Msg::OkCancel, QStringLiteral("Open"));
            // After OK the opening goes on with the next segment, and the model keeps its old
            // values for this one because the unit did not confirm the new ones.
            if (a == Msg::Cancel)
                co_return false;
        } else {
            m_m.AirSP[size_t(k)] = float(s.air);
            m_m.Ch2SP[size_t(k)] = float(s.ch2);
            // The model holds the duration in seconds: 1 h 30 min 15 s becomes 3600 + 1800 + 15 =
            // 5415.
            m_m.SegDuration[size_t(k)] = float(s.hours * 3600 + s.minutes * 60 + s.seconds);
            m_m.ProgramChange[size_t(k)] = s.programChange;
        }
    }
    clearHold(k);
    // Progress follows the segment's own number, not a count of those done: after segment 4 the
    // next step shown is 5, even if the file skips some.
    w->next = k + 1;
    co_return true;
}

void ProfileFiles::takeHolds(const ProfileFileContents &file)
{
    // Clearing comes first, so a segment found in both lists ends up with its hold.
    for (int k : file.passed)
        clearHold(k);
    for (const ProfileFileHold &h : file.holds) {
        m_m.HoldForControl[size_t(h.segment)] = true;
        m_m.HoldChannel[size_t(h.segment)] = h.ch2;
        m_m.HoldTolerance[size_t(h.segment)] = h.tolerance;
    }
}

void ProfileFiles::clearHold(int k)
{
    // Numbers outside the model's arrays are ignored, so callers may pass what the file holds
    // without a check of their own.
    if (k < 0 || k >= MaxProgramSegments)
        return;
    m_m.HoldForControl[size_t(k)] = false;
    m_m.HoldChannel[size_t(k)] = false;
    m_m.HoldTolerance[size_t(k)] = 1.0f;
}

void ProfileFiles::openCleanup(Writing &w)
{
    // Undoes what prepareForFile() set up: the progress display, the polling hold, the stopped
    // timer and the busy state. It is meant for a window still there, so callers test the lease
    // first.
    m_s.view().setProgress(-1);
    w.polling->startPolling();
    m_monitor.LongTimer1().start();
    m_s.setBusy(false);
}

} // namespace kv
