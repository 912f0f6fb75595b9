// The steps of a polling cycle that act on the unit's state rather than on the polled values:
// the daily schedule, the status word and its guards, the board-link probe, the re-reads after
// a restored link, program-segment notes, alarms and their mail, and the log roll-over.
#include "acquisition/acquisitionloop.h"
#include "link/formnames.h"

#include "acquisition/acquisitionstate.h"
#include "acquisition/acquisitionview.h"
#include "link/settingkeys.h"
#include "platform/clock.h"
#include "link/commands.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "graph/graphcoords.h"
#include "link/linkinterfaces.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "logging/logstate.h"
#include "link/memorymap.h"
#include "platform/msgbox.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "link/unitidentifier.h"
#include "link/unitsettings.h"
#include "platform/pollingoff.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Milliseconds on the monotonic clock between two board probes while the board answers. At exactly
// 15000 ms the probe still waits, and at 15001 it runs.
constexpr qint64 BoardProbeMs = 15 * 1000;

// The status word as text of four hex digits; anything else reads as 0.
quint16 statusBits(const QString &text)
{
    // Both tests are needed: "1A" parses as hex but has two characters, so it gives 0 like
    // unreadable text. Callers therefore see a malformed word as one with no bits set.
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    return ok && text.size() == 4 ? static_cast<quint16>(v) : 0;
}

// A time of day (fraction of a day) in whole seconds; a time that is no number is not set.
qint64 secondOfDay(double t)
{
    // 86400 lies past the last full second of a day, so a time that is no number sorts after the
    // whole day.
    if (!std::isfinite(t))
        return 86400;
    // The clamp keeps the rounded product in a small range however wild the setting is. 07:00 is
    // about 0.2916667 of a day and gives 25200.
    return std::llround(std::clamp(t, -1.0, 2.0) * 86400.0);
}

} // namespace

// ---- Schedule --------------------------------------------------------------------------------

void AcquisitionLoop::runSchedule()
{
    // Each daily action has a done flag, which is cleared while the clock has not passed its time
    // and set once the action is tried. A start at 07:00 tried at second 25200 stays done until
    // midnight brings the clock back below that. If the program first runs at 09:00 with the unit
    // standing by, the flag is still false and the 07:00 start is tried then.
    const Schedule &s = m_state.schedule;
    const double now = m_services.clock.now();
    // Whole seconds: a start at 07:00 fires in the cycle at 07:00:00, whatever the rounding.
    const qint64 time = secondOfDay(now - std::floor(now));
    const qint64 onTime = secondOfDay(s.ScheduleOnTime);
    const qint64 offTime = secondOfDay(s.ScheduleOffTime);
    // A stored time of 1 or more means that no time is set. It must stay a test on the raw value,
    // because the whole seconds no longer tell a number from a missing one.
    const bool onSet = s.ScheduleOnTime < 1;
    const bool offSet = s.ScheduleOffTime < 1;

    if (time <= onTime)
        m_acq.ScheduleOnDone = false;
    if (time <= offTime)
        m_acq.ScheduleOffDone = false;
    if (time >= onTime && m_view.imgOFFVisible() && onSet && !m_acq.ScheduleOnDone) {
        m_run.TurnUnitOn();
        m_acq.ScheduleOnDone = true; // tried, also when refused: once a day
    }
    if (time >= offTime && m_view.imgONVisible() && offSet && !m_acq.ScheduleOffDone) {
        m_run.TurnUnitOff();
        m_acq.ScheduleOffDone = true;
    }
    m_view.setStopwatchVisible(onSet || offSet);
}

// ---- Status word -----------------------------------------------------------------------------

AcquisitionLoop::StatusOutcome AcquisitionLoop::takeStatusWord(const QString &text, QString &statusText)
{
    // No complete answer says nothing about the unit, so both icons go dark and StatusWord keeps
    // the last word read.
    if (text.isEmpty()) {
        m_view.setRunIcons(false, false);
        m_graph.options().UnitRunning = false;
        return StatusOutcome::Empty;
    }
    m_state.StatusWord = text;
    statusText = text;
    // The question comes before the word is acted on: a refused change leaves the run icons, the
    // graph's running flag and the fast water watch as they were.
    if (!confirmControlChange(text))
        return StatusOutcome::Refused;

    const quint16 word = statusBits(text);
    watchFastWaterAndCoil(word);
    const bool running = (word & mem::SwUnitOn) != 0;
    m_view.setRunIcons(running, !running);
    m_graph.options().UnitRunning = running;
    return StatusOutcome::Read;
}

bool AcquisitionLoop::confirmControlChange(const QString &statusText)
{
    // The first word after start has nothing to be compared with, so it passes unasked.
    if (m_prevStatusText.isEmpty() || m_prevStatusText == statusText)
        return true;
    // The exclusive or leaves exactly the bits that differ. One changed setting passes as ordinary
    // operation, while two or more, such as fast water and coil protection together, raise the
    // question. Run and alarm changing together count as one and pass.
    const quint16 diff = statusBits(m_prevStatusText) ^ statusBits(statusText);
    int count = 0;
    if (diff & mem::SwAlarm)
        ++count;
    // Run and alarm often change together when the panel trips: that counts once.
    if ((diff & mem::SwUnitOn) && !(diff & mem::SwAlarm))
        ++count;
    for (const quint16 bit : {mem::SwFastWSPOff, mem::SwCoilProtOff, mem::SwHC2Fault, mem::SwAuxSPManual})
        if (diff & bit)
            ++count;
    if (count <= 1)
        return true;

    const int answer = TimedMsgBox(m_services.dialogs, ControlChangeQuestion, 6,
                                   int(Msg::YesNoCancel) | int(Msg::Exclamation), ControlChangeTitle,
                                   GoAhead::DestroysData);
    // Any answer but Yes, whatever it was, puts the previous word back into the panel.
    if (answer == Msg::Yes)
        return true;
    const QString restored = m_memory.WritePanelMemory(QString::fromLatin1(mem::SWITCH16), m_prevStatusText);
    // The audit entry is written only when the panel returns the very word that was sent. The
    // reply is compared with the upper-case form, so hex digits held in lower case still match.
    if (!restored.isEmpty() && restored == m_prevStatusText.toUpper())
        m_audit.AuditEvent(ControlWordRestoredEntry + statusText + QStringLiteral("-->") + restored);
    // As after a cycle without an open port, Timer_Busy stays set and the next cycle only clears it.
    startPolling(m_services.timer1);
    return false;
}

void AcquisitionLoop::watchFastWaterAndCoil(quint16 word)
{
    // A change is mailed only after it has differed from the known setting in three cycles
    // running. The known word stays put while the count is 1 or 2, so a single misread word that
    // returns to it resets the count without a mail. With FwspAlm off the count stays 0 and the
    // new setting is adopted silently.
    const quint16 m = word & (mem::SwFastWSPOff | mem::SwCoilProtOff);
    if (m != m_fwspCpWord && m_fwspCpKnown && m_acq.FwspAlm)
        ++m_fwspCpCount;
    else
        m_fwspCpCount = 0;

    if (m_fwspCpCount == 3) {
        const auto state = [](bool off) { return off ? QStringLiteral("disabled") : QStringLiteral("enabled"); };
        m_alarms.AlarmEmail(FwspCpMailText + CRLF + QStringLiteral("fwsp_val: ") + state(m & mem::SwFastWSPOff) + CRLF
                            + QStringLiteral("cp_val: ") + state(m & mem::SwCoilProtOff) + CRLF);
        m_fwspCpWord = m;
        m_fwspCpKnown = true;
        m_fwspCpCount = 0;
    } else if (m_fwspCpCount == 0) {
        m_fwspCpWord = m;
        m_fwspCpKnown = true;
    }
}

// ---- Board link and restored link ------------------------------------------------------------

QCoro::Task<bool> AcquisitionLoop::probeBoardLink(Door door, int frame)
{
    const QString &board = m_state.unit.BoardVersion;
    // Without a known board version there is nothing to probe, and the cycle simply goes on.
    if (board.isEmpty() || board == QLatin1String("0"))
        co_return true;
    const qint64 now = m_services.clock.elapsedMs();
    // While the board is lost the interval is ignored, so each cycle that gets here probes again
    // and recovery shows at once.
    if (m_lastBoardProbeMs && now - *m_lastBoardProbeMs <= BoardProbeMs && !m_acq.BoardLinkLost)
        co_return true;

    const bool watched = m_services.settings.getFlag(settingkey::OTComm).value_or(false);
    const std::weak_ptr<bool> alive = m_alive;
    const QString firmware = co_await m_memory.readBoard(door, mem::BoardFirmware);
    // The loop may be gone after the await, so the weak pointer is tested first: awaitedStillOurs
    // already reads members.
    if (alive.expired() || (door == Door::Awaited && !awaitedStillOurs(frame)))
        co_return false;
    // Silence counts as a lost board only while the link itself is up and the OTComm setting is
    // on. Otherwise it would blame the board for a dead link.
    if (firmware.isEmpty() && m_state.link.LinkOK && watched) {
        m_acq.BoardLinkLost = true;
        m_cycle.progress().alarmText = m_alarms.GetAlarmCondition();
        m_view.setAlarmTimer(true);
    } else {
        m_acq.BoardLinkLost = false;
        m_view.setAlarmTimer(false);
    }
    // Stamped after the answer, so the interval runs from the end of the exchange, not its start.
    m_lastBoardProbeMs = m_services.clock.elapsedMs();
    co_return true;
}

void AcquisitionLoop::rereadAfterRestore()
{
    if (!m_state.link.LinkRestored)
        return;
    m_identifier.ReadControlMode();
    m_identifier.ReadFirmwareVersions();
    m_identifier.IdentifyUnit();
    // Cleared last, so the restored flag stands while the unit is being read anew.
    m_linkControl.forgetRestored();
}

// ---- Segment notes ---------------------------------------------------------------------------

void AcquisitionLoop::followSegments()
{
    const UnitIdentity &unit = m_state.unit;
    if (unit.ProgramMode != QLatin1String(cmd::ProgrammableName))
        return;

    // An open program window already knows the segment, which spares an exchange with the unit.
    if (m_view.IsFormLoaded(form::Program)) {
        m_currentSegment = m_view.Cur_Seg();
    } else {
        QString query = cmd::QueryProgramStatus();
        (void)m_channel.SendCommand(query); // an unanswered query leaves Reply empty, handled below
        const QString reply = m_state.link.Reply;
        if (reply.isEmpty()) {
            // The unit may have left the programmable mode.
            m_identifier.ReadControlMode();
        } else {
            // The segment is the run of digits within the two characters after the first blank: "A
            // 7,20" gives "7," and so 7. Without a blank the first two characters are used, and
            // without a leading digit the last known segment stays.
            const qsizetype blank = reply.indexOf(QLatin1Char(' '));
            const QString field = blank >= 0 ? reply.mid(blank + 1, 2) : reply.left(2);
            static const QRegularExpression digits(QStringLiteral("^\\d+"));
            const QRegularExpressionMatch m = digits.match(field);
            if (m.hasMatch())
                m_currentSegment = m.captured().toInt();
        }
    }

    const GraphScale &scale = m_state.scale;
    // A note needs a graph that has started and no log file open for viewing.
    if (scale.GraphStart != 0 && m_currentSegment != m_lastSegment && m_acq.SegNotes && !m_files.FileOpen) {
        m_identifier.ReadControlMode();
        // The marker must be placed before the text, because the note is saved with it.
        m_view.ClickPlot(Qt::RightButton, Qt::ShiftModifier, XtoGraph(scale, m_services.clock.now()), 100.0f);
        const QString number = ZeroPad(QString::number(m_currentSegment), 2);
        QString note = QStringLiteral("Segment ") + number + CRLF;
        QString stored;
        QString query = cmd::QuerySegment(m_currentSegment);
        if (!query.isEmpty()) {
            (void)m_channel.SendCommand(query); // unanswered: an empty Reply, a note without values
            stored = SafeLabelText(m_state.link.Reply);
        }
        // The values sit at fixed columns of the reply, characters 3 to 8 and 10 to 15. On an
        // empty reply mid gives empty text, not an error.
        note += QStringLiteral("ASP:  ") + stored.mid(3, 6) + CRLF;
        const bool twoTemp = unit.ControlMode == cmd::ControlModeName(cmd::ControlModeId::TwoTemperature);
        note += (twoTemp ? QStringLiteral("WSP:  ") : QStringLiteral("RSP:  ")) + stored.mid(10, 6);
        // Asked again because the exchanges above can let other work run, which may have cleared
        // the graph or opened a file.
        if (scale.GraphStart != 0 && !m_files.FileOpen) {
            m_view.setNoteText(note);
            m_view.SaveNoteText();
        }
    }
    // Taken over even when no note was made, so switching SegNotes on later does not mark an old
    // change.
    m_lastSegment = m_currentSegment;
}

// ---- Alarms ----------------------------------------------------------------------------------

void AcquisitionLoop::handleAlarm(QString &alarmText)
{
    const bool wasRaised = statusBits(m_state.PrevStatusWord) & mem::SwAlarm;
    const bool raised = statusBits(m_state.StatusWord) & mem::SwAlarm;
    // The condition is read only when the alarm bit flips, in either direction, but the graph gets
    // a note only when it rises.
    if (wasRaised != raised) {
        alarmText = m_alarms.GetAlarmCondition();
        if (raised)
            m_view.Add_Note(SafeLabelText(alarmText));
    }

    const EmailSettings &mail = m_state.email;
    const double now = m_services.clock.now();
    if (raised || m_acq.BoardLinkLost) {
        m_view.setAlarmTimer(true);
        m_view.setAlarmIconVisible(true);
        const bool anyRecipient = std::any_of(mail.AlmEmailFlg.begin(), mail.AlmEmailFlg.end(), [](bool f) { return f; });
        if (anyRecipient && !m_alarmMailDone && now > m_acq.AlarmEmailTime) {
            // A repeated mail falls in a cycle that read no condition: it reports the present one.
            if (alarmText.isEmpty())
                alarmText = m_alarms.GetAlarmCondition();
            m_alarms.AlarmEmail(alarmText);
            // With MaxEmailCount 3 the count goes 3, 2, 1 over two mails, each setting the next
            // moment, and the third mail ends the series. A maximum of 1 or less still sends one
            // mail.
            if (m_acq.AlarmEmailCount >= 2) {
                --m_acq.AlarmEmailCount;
                m_acq.AlarmEmailTime = now + mail.AlarmEmailFrequency;
            } else {
                m_acq.AlarmEmailCount = mail.MaxEmailCount;
                // Holds further mail back until the alarm has cleared and the branch below resets
                // it.
                m_alarmMailDone = true;
            }
        }
    } else {
        m_acq.AlarmEmailCount = mail.MaxEmailCount;
        m_acq.AlarmEmailTime = now;
        // One last read while the alarm timer still runs brings InStat up to date, so it has to
        // come before the timer is switched off.
        if (m_view.alarmTimerOn())
            m_alarms.GetAlarmCondition();
        m_view.setAlarmTimer(false);
        m_view.setAlarmIconVisible(false);
        m_alarmMailDone = false;
    }
}

void AcquisitionLoop::showModeIcons()
{
    const bool lowTemp = statusBits(m_state.StatusWord) & mem::SwLowTempMode;
    m_acq.LowTempMode = lowTemp;
    m_view.setLowTempVisible(lowTemp);
    m_view.setReadOnlyIconVisible(m_state.link.ReadOnlyMode);
}

// ---- Automatic roll-over ---------------------------------------------------------------------

void AcquisitionLoop::rollOverLog()
{
    const double now = m_services.clock.now();
    if (!m_files.AutoGenEnable || !(now > m_autoLog.AutoGenRollTime))
        return;
    // A copy, since the export may point it at the filtered file, and the mail must then carry
    // that one.
    QString file = m_files.FileName;
    m_logs.CloseLogFile();
    m_exporter.ExportLogFile(file);
    m_exporter.EmailLogFile(file);
    ++m_autoLog.AutoGenCounter;
    // Counted from midnight of today, so a late roll-over does not shift the schedule: at 45000.6
    // with a day count of 1 and a time of 0.25, the next falls at 45001.25.
    m_autoLog.AutoGenRollTime = std::floor(now) + m_autoLog.AutoGenDay + m_autoLog.AutoGenTime;

    QString folder = m_files.InitDir;
    // An empty folder stays empty, as adding a slash would turn it into the root directory.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator()))
        folder += QLatin1Char('/');
    const QString name = ProposedLogName(m_state.unit.UnitSN, fromDateSerial(now), m_files.FileEncryption);
    m_logs.LogToFile(folder + name, QString());
}

} // namespace kv
