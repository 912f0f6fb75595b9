#include "program/programcontroller.h"
#include "platform/wholefile.h"

#include "platform/clock.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/linkmath.h"
#include "link/memorymap.h"
#include "program/programfile.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "link/unitwrite.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace kv {

namespace {

constexpr int MonitorIntervalMs = 2000; // the long timer's own period
constexpr int SaveTriesPerSegment = 5;
constexpr int StandbyTries = 10;
constexpr int ModeReportTries = 20;
constexpr double WriteRetrySeconds = 2.0;
constexpr int WriteRetryMax = 40;

} // namespace

ProgramController::ProgramController(ProgramState &state, Services &services, CommandChannel &channel,
                                     AuditLogger &audit, ProgramHooks hooks, QObject *parent)
    : QObject(parent), m_st(state), m_sv(services), m_ch(channel), m_audit(audit), m_hooks(std::move(hooks))
{
    hooks::report("ProgramController", m_hooks.missing());
    m_longTimer.setObjectName(QStringLiteral("LongTimer1"));
    m_longTimer.setParent(this);
    m_longTimer.setInterval(MonitorIntervalMs);
    connect(&m_longTimer, &QTimer::timeout, this, [this] {
        // A tick that arrives inside another tick's exchange waits for the next period.
        if (m_ticking || m_st.link.CommandBusy)
            return;
        m_ticking = true;
        MonitorProgram();
        m_ticking = false;
    });
}

QString ProgramController::reply() const { return m_st.link.Reply; }

Dialogs &ProgramController::dialogs() { return m_sv.dialogs; }

int ProgramController::ask(const QString &prompt, int style, const QString &title)
{
    const Nested nest(*this);
    return MsgBox(m_sv.dialogs, prompt, style, title);
}

QString ProgramController::askSaveName(const QString &caption, const QString &dir, const QString &filter)
{
    const Nested nest(*this);
    return m_sv.dialogs.saveFileName(caption, dir, filter);
}

QString ProgramController::askOpenName(const QString &caption, const QString &dir, const QString &filter)
{
    const Nested nest(*this);
    return m_sv.dialogs.openFileName(caption, dir, filter);
}

void ProgramController::waitPumping(double seconds)
{
    const Nested nest(*this);
    m_sv.pump.Wait(seconds);
}

void ProgramController::shortPause()
{
    const Nested nest(*this);
    m_sv.pump.ShortPause();
}

void ProgramController::pumpOnce()
{
    const Nested nest(*this);
    m_sv.pump.pumpOnce();
}

bool ProgramController::send(const QString &cmd)
{
    if (cmd.isEmpty()) {
        m_st.link.Reply.clear();
        return false;
    }
    QString c = cmd;
    if (!c.endsWith(QLatin1Char('\r')))
        c += QLatin1Char('\r');
    const Nested nest(*this);
    return m_ch.SendCommand(c);
}

bool ProgramController::closing() const { return m_hooks.ProgramClosing(); }

void ProgramController::setBusy(bool on)
{
    m_busy = on;
    m_view->setBusy(on);
}

void ProgramController::progress(int i)
{
    const int last = std::max(1, m_m.SegmentCount - 1);
    m_view->setProgress(std::clamp(i * 100 / last, 0, 100));
}

void ProgramController::pollOff() { m_sv.timer1.setEnabled(false); }
void ProgramController::pollOn() { m_sv.timer1.setEnabled(true); }

void ProgramController::setCaption(const QString &c)
{
    m_caption = c;
    m_view->captionChanged();
}

// ---- Opening ------------------------------------------------------------------------------------

bool ProgramController::Open()
{
    if (closing())
        return false;
    setBusy(true);
    const QString session = m_hooks.SessionName();
    setCaption(session.isEmpty() ? ProgramCaption : session + QLatin1Char(' ') + ProgramCaption);

    // How many segments the panel holds: the first that does not answer.
    send(cmd::QuerySegment(39));
    int count = 39;
    for (int nn = 39; nn < MaxProgramSegments; ++nn) {
        if (closing())
            break;
        send(cmd::QuerySegment(nn));
        if (reply().isEmpty())
            break;
        count = nn + 1;
    }
    m_m.SegmentCount = count;
    EditSegment = 0;
    m_ed.lblSegment = TwoDigits(0);
    m_m.HoldTolerance.fill(1.0f);
    m_ed.txtTolerance = QStringLiteral("1.00");

    m_st.link.LongOperation = true;
    pollOff();
    LoadSegment();
    send(cmd::QueryProgramLoop());
    const QString loop = reply();
    pollOn();
    m_st.link.LongOperation = false;

    if (loop.isEmpty()) {
        ask(NotProgrammableNotice, Msg::OkOnly);
        setBusy(false);
        return false;
    }
    const auto l = cmd::ParseProgramLoop(loop);
    if (!l || l->start >= count || l->from >= count || l->to >= count || closing()) {
        setBusy(false);
        return false;
    }
    m_m.Start = l->start;
    m_m.From = l->from;
    m_m.To = l->to;
    m_view->editorChanged();

    SYS();
    DrawProfile(0);
    ComputeSegmentModes();
    DrawProfile(-1);
    setBusy(false);
    if (m_st.unit.CMSupport && !closing())
        m_longTimer.start();
    return true;
}

// ---- Segments -----------------------------------------------------------------------------------

void ProgramController::loadBoxesOf(const SegmentBoxes &b)
{
    m_ed.txth = b.hours;
    m_ed.txtm = b.minutes;
    m_ed.txts = b.seconds;
    m_ed.txtRhSp = b.ch2;
    m_ed.txtAIRsp = b.air;
}

void ProgramController::LoadSegment()
{
    m_ed.lblSegment = TwoDigits(EditSegment);
    send(cmd::QuerySegment(EditSegment));
    const auto b = SegmentBoxesOf(reply());
    if (!b || !m_m.validSegment(EditSegment)) {
        // Never another segment's values under this number: Set would write them here.
        loadBoxesOf(SegmentBoxes{});
        m_view->editorChanged();
        return;
    }
    loadBoxesOf(*b);
    if (b->programChange) {
        m_m.ProgramChange[size_t(EditSegment)] = *b->programChange;
        m_ed.lblPCB = ProgramChangeCaption(*b->programChange);
        ShowProgramChange();
        m_ed.chkHold = m_m.HoldForControl[size_t(EditSegment)];
        m_ed.lblCh2 = Ch2Caption(m_m.SegmentMode[size_t(EditSegment)]);
    }
    m_view->editorChanged();
}

void ProgramController::WriteSegment()
{
    if (m_ed.txtAIRsp.isEmpty() || m_ed.txtRhSp.isEmpty()) {
        ask(SetPointsRequired, Msg::Exclamation, QStringLiteral("Set"));
        return;
    }
    bool pcOk = false;
    const quint8 pc = quint8(m_ed.lblPCB.toUInt(&pcOk, 16));
    const QString command = SegmentWriteCommand(EditSegment, m_ed.txtAIRsp, m_ed.txtRhSp, m_ed.txth, m_ed.txtm,
                                                m_ed.txts, pcOk ? pc : quint8(0));
    if (command.isEmpty() || !m_m.validSegment(EditSegment)) {
        ask(SetPointsRequired, Msg::Exclamation, QStringLiteral("Set"));
        return;
    }
    pollOff();
    const QString mode = m_st.unit.ControlMode;
    const int segMode = m_m.SegmentMode[size_t(EditSegment)];
    QString remembered;
    bool remember = false;
    if (mode != TwoTempName && segMode == 5) {
        remembered = mode;
        remember = true;
    } else if (mode == TwoTempName && segMode != 5) {
        remembered = mode;
        remember = true;
    }
    if (remember) {
        const WriteOutcome switched = sendStep(segMode == 5 ? QStringLiteral("=TT") : cmd::ClearSegmentMode());
        m_hooks.ReadControlMode();
        if (switched != WriteOutcome::Confirmed) {
            // The segment would be written under the wrong mode.
            unitWrite().tell(switched);
            pollOn();
            return;
        }
    }
    // A segment line in the reply is the panel's acceptance; an empty one its refusal.
    const WriteOutcome written =
        sendStep(command, WriteCheck::reply([](const QString &r) { return !r.isEmpty(); }));
    const QString n = QString::number(EditSegment);
    if (written == WriteOutcome::Confirmed)
        m_audit.AuditLog(QStringLiteral("Profile segment ") + n + QStringLiteral(" updated."));
    else if (written == WriteOutcome::NotConfirmed)
        ask(QStringLiteral("The program command for segment ") + n +
                QStringLiteral(" has not been accepted.  The set points could be beyond") + QLatin1Char('\r') +
                QStringLiteral("the acceptable range."),
            Msg::Exclamation, QStringLiteral("Set"));
    else
        unitWrite().tell(written);
    if (remember)
        restoreMode(remembered);
    pollOn();
    DrawProfile(0);
    ComputeSegmentModes();
    DrawProfile(-1);
}

bool ProgramController::SendLoop()
{
    // Whether a halt must follow depends on the run state: nothing goes out without it.
    send(cmd::QueryProgramStatus());
    const QString status = reply();
    if (status.isEmpty()) {
        unitWrite().readIncomplete();
        readLoopBack();
        return false;
    }
    const bool running = status.contains(QLatin1String("RUN"));
    WriteOutcome out = sendStep(cmd::WriteProgramLoop(cmd::ProgramLoop{m_m.Start, m_m.From, m_m.To}));
    if (out == WriteOutcome::Confirmed && !running) {
        waitPumping(0.8);
        out = sendStep(cmd::ProgramStop());
    }
    if (out != WriteOutcome::Confirmed) {
        unitWrite().tell(out);
        readLoopBack();
        return false;
    }
    return true;
}

// The loop boxes show the panel's loop line again after a write it did not take.
void ProgramController::readLoopBack()
{
    send(cmd::QueryProgramLoop());
    const auto loop = cmd::ParseProgramLoop(reply());
    if (loop && m_m.validSegment(loop->start) && m_m.validSegment(loop->from) && m_m.validSegment(loop->to)) {
        m_m.Start = loop->start;
        m_m.From = loop->from;
        m_m.To = loop->to;
    }
    m_view->editorChanged();
}

void ProgramController::restoreMode(const QString &remembered)
{
    // Temp Only Mode has no command of its own: the panel stays where it was switched to.
    const QString command = RestoreModeCommand(remembered);
    const WriteOutcome restored = command.isEmpty() ? WriteOutcome::Confirmed : sendStep(command);
    m_hooks.ReadControlMode();
    unitWrite().tell(restored);
}

void ProgramController::ComputeSegmentModes()
{
    m_ed.lblCh2 = kv::ComputeSegmentModes(m_m, m_st.unit.ControlMode);
    m_view->editorChanged();
}

void ProgramController::WriteDefaultProfile()
{
    pollOff();
    if (!InitializeProfile()) {
        pollOn();
        return;
    }
    m_view->setProgress(0);
    // Each segment line in the reply is the panel's acceptance; the first refusal ends the run.
    WriteOutcome out = WriteOutcome::Confirmed;
    for (int i = 0; i < m_m.SegmentCount && out == WriteOutcome::Confirmed; ++i) {
        if (closing()) {
            m_view->setProgress(-1);
            pollOn();
            return;
        }
        out = sendStep(SegmentWriteCommand(i, 25.0, 15.0, i % 2 == 0 ? 0 : 1, 0, i % 2 == 0 ? 5 : 0, 0),
                       WriteCheck::reply([](const QString &r) { return !r.isEmpty(); }));
        progress(i);
        pollOff();
    }
    if (out == WriteOutcome::Confirmed) {
        m_m.From = std::min(7, m_m.SegmentCount - 1);
        m_m.To = 0;
        m_m.Start = 0;
        m_view->editorChanged();
        if (!SendLoop())
            out = WriteOutcome::NotConfirmed; // already told
    } else {
        unitWrite().tell(out);
    }
    DrawProfile(0);
    ComputeSegmentModes();
    DrawProfile(-1);
    if (out == WriteOutcome::Confirmed)
        m_audit.AuditLog(QStringLiteral("Default profile written to Tavik."));
    m_view->setProgress(-1);
    pollOn();
}

void ProgramController::ReadSetPointLimits()
{
    pollOff();
    bool complete = true;
    auto readLimit = [this, &complete](const char *addr) -> float {
        send(cmd::QueryPanelWord(QString::fromLatin1(addr)));
        const auto v = mem::decodeFixed100(reply());
        complete = complete && v.has_value();
        return float(v.value_or(0.0));
    };
    m_m.M_WSP = readLimit("B69E");
    m_m.N_WSP = readLimit("B6A0");
    m_m.M_RHSP = readLimit("B6A2");
    m_m.N_RHSP = readLimit("B6A4");
    m_m.LimitsRead = complete;
    pollOn();
}

bool ProgramController::WriteSetPointLimits()
{
    pollOff();
    // The four words go back as they were read; the first the panel does not take ends it.
    WriteOutcome out = WriteOutcome::Confirmed;
    auto writeLimit = [this, &out](const char *addr, float v) {
        const QString hex = FormatStr(FormatFixed2(v));
        if (out == WriteOutcome::Confirmed && !hex.isEmpty()) // a value the word cannot hold is not sent
            out = sendStep(cmd::WritePanelWord(QString::fromLatin1(addr), hex));
    };
    writeLimit("B69E", m_m.M_WSP);
    writeLimit("B6A0", m_m.N_WSP);
    writeLimit("B6A2", m_m.M_RHSP);
    writeLimit("B6A4", m_m.N_RHSP);
    if (out != WriteOutcome::Confirmed)
        unitWrite().tell(out);
    pollOn();
    return out == WriteOutcome::Confirmed;
}

// ---- Program files ------------------------------------------------------------------------------

void ProgramController::SaveProfile()
{
    m_longTimer.stop();
    QString path;
    for (;;) {
        path = askSaveName(QStringLiteral("Save Profile"), ProfileDefaultName, ProfileFileFilter);
        if (path.isEmpty() || !QFileInfo::exists(path))
            break;
        const int a = ask(path + QStringLiteral(" already exists.") + QLatin1Char('\r') +
                              QStringLiteral("Would you like to replace it?"),
                          int(Msg::Exclamation) | Msg::YesNo, QStringLiteral("Save Settings"));
        if (a == Msg::Yes)
            break;
    }
    if (path.isEmpty()) {
        m_longTimer.start();
        return;
    }
    setBusy(true);
    setCaption(ProgramCaption + path);

    pollOff();
    m_view->setProgress(0);
    QStringList lines;
    QString failure;
    for (int i = 0; i < m_m.SegmentCount && failure.isEmpty(); ++i) {
        if (closing()) {
            failure = QStringLiteral("The program window closed before the program was read.");
            break;
        }
        pumpOnce();
        progress(i);
        bool got = false;
        for (int t = 0; t < SaveTriesPerSegment && !got && !closing(); ++t) {
            shortPause();
            send(cmd::QuerySegment(i));
            const QString v = reply();
            if (!v.isEmpty() && !v.contains(QLatin1Char('?')) && SegmentBoxesOf(v)) {
                lines << v;
                got = true;
            }
        }
        if (!got && failure.isEmpty())
            failure = QStringLiteral("Segment ") + QString::number(i) +
                      QStringLiteral(" could not be read from the Tavik.  The program was not saved.");
    }
    if (failure.isEmpty()) {
        // The whole file or nothing: an old file stays as it was when the write fails.
        if (!WriteWholeFile(path, BuildProfileFile(m_m, lines)))
            failure = QStringLiteral("The file ") + path + QStringLiteral(" could not be written.");
    }
    // Recorded only for a file that now holds the program.
    if (failure.isEmpty())
        m_audit.AuditLog(PathEntry(QStringLiteral("Profile saved: "), path, 85));
    m_view->setProgress(-1);
    pollOn();
    m_longTimer.start();
    setBusy(false);
    if (!failure.isEmpty())
        ask(failure, Msg::Exclamation, QStringLiteral("Save"));
}

void ProgramController::openCleanup()
{
    m_view->setProgress(-1);
    pollOn();
    m_longTimer.start();
    setBusy(false);
}

// Switches the panel between Two Temperature and Rh Cascade as segment mode `code` needs and
// waits until it reports the mode; false when it never does.
bool ProgramController::switchModeFor(int code, QString &remembered, bool &switched)
{
    const QString mode = m_st.unit.ControlMode;
    QString target, command;
    if (mode != TwoTempName && code == 5) {
        target = TwoTempName;
        command = QStringLiteral("=TT");
    } else if (mode == TwoTempName && code != 5) {
        target = RhCascadeName;
        command = QStringLiteral("=RC");
    } else {
        return true;
    }
    if (!switched) {
        remembered = mode;
        switched = true;
    }
    const WriteOutcome out = sendStep(command);
    if (out != WriteOutcome::Confirmed) {
        unitWrite().tell(out);
        return false;
    }
    waitPumping(3.5);
    for (int t = 0; t < ModeReportTries && !closing(); ++t) {
        if (m_st.unit.ControlMode == target)
            return true;
        shortPause();
        m_hooks.ReadControlMode();
    }
    return m_st.unit.ControlMode == target;
}

void ProgramController::OpenProfile()
{
    const QString path = askOpenName(QStringLiteral("Open Profile"), QString(), ProfileFileFilter);
    if (path.isEmpty()) {
        setBusy(false);
        return;
    }
    m_audit.AuditLog(PathEntry(QStringLiteral("Profile opened: "), path, 84));

    // The file is read and checked whole before the panel is touched.
    std::optional<ProfileFileContents> file;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.size() <= MaxProfileFileBytes)
            file = ParseProfileFile(f.readAll(), m_m.SegmentCount);
    }
    if (!file) {
        ask(ProfileFileError, Msg::Exclamation, QStringLiteral("Open"));
        return;
    }

    int m = ModeCodeOf(m_st.unit.ControlMode, true);
    if (m == 5)
        m_ed.lblCh2 = QStringLiteral("Wat sp");
    RunState = true;
    ToggleRun();
    if (RunState) {
        // A program the panel did not halt is not overwritten under it (the operator has been told).
        setBusy(false);
        return;
    }
    m_longTimer.stop();
    pollOff();
    ReadSetPointLimits();
    pollOff();
    setCaption(ProgramCaption + path);
    setBusy(true);

    m_m.From = file->from;
    m_m.To = file->to;
    m_m.Start = file->start;
    m_view->editorChanged();
    if (!SendLoop() || closing()) {
        openCleanup();
        return;
    }
    m_view->setProgress(0);

    QString remembered;
    bool switched = false;
    auto clearHold = [this](int k) {
        if (k < 0 || k >= MaxProgramSegments)
            return;
        m_m.HoldForControl[size_t(k)] = false;
        m_m.HoldChannel[size_t(k)] = false;
        m_m.HoldTolerance[size_t(k)] = 1.0f;
    };
    int n = 0;
    for (const ProfileFileSegment &s : file->segments) {
        if (closing()) {
            openCleanup();
            return;
        }
        pumpOnce();
        progress(n);
        const int k = s.segment;
        if ((s.programChange & 0x0F) != 0)
            m = s.programChange & 0x0F;
        const bool out = m == 5 ? (s.ch2 > m_m.M_WSP || s.ch2 < m_m.N_WSP)
                                : (s.ch2 > m_m.M_RHSP || s.ch2 < m_m.N_RHSP);
        bool write = true;
        if (out) {
            const int a = ask(QStringLiteral("Segment ") + QString::number(k) +
                                  QStringLiteral(" settings contain set point out of range for selected mode"),
                              int(Msg::Exclamation) | Msg::OkCancel, QStringLiteral("Open"));
            if (a == Msg::Cancel) {
                openCleanup();
                return;
            }
            write = false;
        }
        if (!switchModeFor(m, remembered, switched)) {
            ask(QStringLiteral("The Tavik did not change its control mode for segment ") + QString::number(k) +
                    QLatin1Char('.'),
                Msg::Exclamation, QStringLiteral("Open"));
            openCleanup();
            return;
        }
        if (write) {
            pollOff();
            const QString command = SegmentWriteCommand(k, s.air, s.ch2, s.hours, s.minutes, s.seconds, s.programChange);
            const WriteCheck accepted = WriteCheck::reply([](const QString &r) { return !r.isEmpty(); });
            WriteOutcome out = sendStep(command, accepted);
            const qint64 firstEnded = m_sv.clock.elapsedMs();
            // Also bounded by count: a refusal can come back faster than the clock moves.
            for (int t = 0; t < WriteRetryMax && out != WriteOutcome::Confirmed && !command.isEmpty() && !closing() &&
                            m_sv.clock.elapsedMs() - firstEnded < qint64(WriteRetrySeconds * 1000);
                 ++t) {
                pumpOnce();
                out = sendStep(command, accepted);
            }
            if (out != WriteOutcome::Confirmed) {
                const int a = ask(QStringLiteral("The program command for segment ") + QString::number(k) +
                                      QStringLiteral(" has not been accepted."),
                                  int(Msg::Exclamation) | Msg::OkCancel, QStringLiteral("Open"));
                if (a == Msg::Cancel) {
                    openCleanup();
                    return;
                }
            } else {
                m_m.AirSP[size_t(k)] = float(s.air);
                m_m.Ch2SP[size_t(k)] = float(s.ch2);
                m_m.SegDuration[size_t(k)] = float(s.hours * 3600 + s.minutes * 60 + s.seconds);
                m_m.ProgramChange[size_t(k)] = s.programChange;
            }
        }
        clearHold(k);
        n = k + 1;
    }
    for (int k : file->passed)
        clearHold(k);
    for (const ProfileFileHold &h : file->holds) {
        m_m.HoldForControl[size_t(h.segment)] = true;
        m_m.HoldChannel[size_t(h.segment)] = h.ch2;
        m_m.HoldTolerance[size_t(h.segment)] = h.tolerance;
    }
    if (switched)
        restoreMode(remembered);
    SkipPanelRead = true;
    DrawProfile(0);
    ComputeSegmentModes();
    DrawProfile(-1);
    SkipPanelRead = false;
    m_view->setProgress(-1);
    LoadSegment();
    ShowHoldSettings();
    openCleanup();
}

// ---- Editor -------------------------------------------------------------------------------------

void ProgramController::clickOutput()
{
    bool ok = false;
    const quint8 v = quint8(m_ed.lblPCB.toUInt(&ok, 16));
    m_ed.lblPCB = ProgramChangeCaption(WithOutputs(ok ? v : 0, m_ed.chkOut[0], m_ed.chkOut[1], m_ed.chkOut[2]));
    m_view->editorChanged();
}

void ProgramController::clickModeOption(int option)
{
    bool ok = false;
    const quint8 v = quint8(m_ed.lblPCB.toUInt(&ok, 16));
    m_ed.optModeChange = std::clamp(option, 0, 5);
    m_ed.lblPCB = ProgramChangeCaption(WithModeOption(ok ? v : 0, m_ed.optModeChange));
    m_view->editorChanged();
}

void ProgramController::ShowProgramChange()
{
    const int seg = m_ed.lblSegment.toInt();
    const quint8 b = m_m.ProgramChange[size_t(std::clamp(seg, 0, MaxProgramSegments - 1))];
    m_ed.chkOut = {bool(b & 0x10), bool(b & 0x20), bool(b & 0x40)};
    clickOutput();
    clickModeOption(0);
    clickModeOption(ModeOptionOf(b));
}

void ProgramController::clickHold(bool ticked)
{
    m_ed.chkHold = ticked;
    if (m_m.validSegment(EditSegment))
        m_m.HoldForControl[size_t(EditSegment)] = ticked;
    DrawProfile(-1);
}

void ProgramController::clickStandby(bool ticked)
{
    m_ed.chkStandby = ticked;
    if (m_m.validSegment(EditSegment))
        m_m.GoToStandby[size_t(EditSegment)] = ticked;
    DrawProfile(-1);
}

void ProgramController::clickChannel(bool ch2)
{
    m_ed.holdCh2 = ch2;
    if (m_m.validSegment(EditSegment))
        m_m.HoldChannel[size_t(EditSegment)] = ch2;
}

void ProgramController::toleranceLeft()
{
    // A text that is no tolerance keeps the segment's previous one and shows it again.
    const auto v = NumericValue(m_ed.txtTolerance);
    if (!m_m.validSegment(EditSegment))
        return;
    const size_t i = size_t(EditSegment);
    if (v && *v >= 0)
        m_m.HoldTolerance[i] = float(*v);
    m_ed.txtTolerance = FormatDecimal(m_m.HoldTolerance[i], 1, 2);
    m_m.HoldForControl[i] = m_ed.chkHold;
    m_m.HoldChannel[i] = m_ed.holdCh2;
    m_view->editorChanged();
}

void ProgramController::ShowHoldSettings()
{
    if (!m_m.validSegment(EditSegment))
        return;
    const size_t i = size_t(EditSegment);
    m_ed.txtTolerance = FormatDecimal(m_m.HoldTolerance[i], 1, 2);
    m_ed.chkHold = m_m.HoldForControl[i];
    m_ed.holdCh2 = m_m.HoldChannel[i];
    m_ed.chkStandby = m_m.GoToStandby[i];
    m_view->editorChanged();
}

void ProgramController::MoveEditor(bool next, bool shift)
{
    if (shift) {
        const int a =
            ask(next ? QStringLiteral("This function will increment the program to the next segment.  Proceed? ")
                     : QStringLiteral("This function will increment the program to the previous segment.  Proceed? "),
                Msg::OkCancel, next ? QStringLiteral("Next Segment") : QStringLiteral("Previous Segment"));
        if (a == Msg::Ok)
            unitWrite().tell(sendStep(next ? cmd::NextSegment() : cmd::PreviousSegment()));
        return;
    }
    const int last = m_m.SegmentCount - 1;
    if (next)
        EditSegment = EditSegment >= last ? 0 : EditSegment + 1;
    else
        EditSegment = EditSegment <= 0 ? last : EditSegment - 1;
    pollOff();
    LoadSegment();
    ShowHoldSettings();
    pollOn();
}

void ProgramController::loopBoxLeft()
{
    pollOff();
    SendLoop();
    pollOn();
}

// ---- Graph --------------------------------------------------------------------------------------

void ProgramController::DrawProfile(int pass)
{
    setBusy(true);
    pollOff();
    if (pass == 0) {
        TotalSeconds = 0;
        int empties = 0;
        for (int i : ProfileWalk(m_m.Start, m_m.From, m_m.To, m_m.SegmentCount)) {
            if (!SkipPanelRead) {
                QString v;
                for (;;) {
                    if (closing())
                        break;
                    send(cmd::QuerySegment(i));
                    v = reply();
                    if (!v.isEmpty())
                        break;
                    if (++empties > 5) {
                        // The unit does not answer: axes only, polling on again.
                        m_drawing = ProfileDrawing{};
                        LayoutProfileAxes(m_drawing, m_scales);
                        setBusy(false);
                        pollOn();
                        m_view->graphChanged();
                        return;
                    }
                }
                const SegmentValues sv = SegmentValuesOf(v);
                const size_t k = size_t(i);
                if (sv.air)
                    m_m.AirSP[k] = *sv.air;
                if (sv.ch2)
                    m_m.Ch2SP[k] = *sv.ch2;
                if (sv.duration)
                    m_m.SegDuration[k] = *sv.duration;
                if (sv.programChange)
                    m_m.ProgramChange[k] = *sv.programChange;
            }
            TotalSeconds += m_m.SegDuration[size_t(i)];
        }
    }
    pollOn();
    const quint32 ch2 = m_hooks.Ch2SlotColour();
    m_drawing = LayoutProfile(m_m, TotalSeconds, ch2, m_scales);
    for (int i : m_drawing.visited)
        SegEndX[size_t(i)] = m_drawing.SegEndX[size_t(i)];
    setBusy(false);
    pollOn();
    m_view->graphChanged();
}

bool ProgramController::ApplyDisplayScale(const std::array<QString, 4> &texts)
{
    if (!TakeDisplayScale(texts))
        return false;
    DrawProfile(0);
    return true;
}

bool ProgramController::TakeDisplayScale(const std::array<QString, 4> &texts)
{
    std::array<float *, 4> targets{&m_scales.LeftUpper, &m_scales.LeftLower, &m_scales.RightUpper,
                                   &m_scales.RightLower};
    bool failed = false;
    for (size_t k = 0; k < 4 && !failed; ++k) {
        const auto v = NumericValue(texts[k]);
        if (!v || std::abs(*v) > 1e6) {
            failed = true;
            break;
        }
        const float whole = float(std::round(*v));
        // A scale whose two ends meet would divide by zero: its lower end is not taken.
        if ((k == 1 && whole == m_scales.LeftUpper) || (k == 3 && whole == m_scales.RightUpper)) {
            failed = true;
            break;
        }
        *targets[k] = whole;
    }
    if (failed) {
        ask(QStringLiteral("Invalid Entry"), Msg::Information, QStringLiteral("Graph Display"));
        return false;
    }
    return true;
}

void ProgramController::SelectSegmentAt(double x)
{
    int found = -1;
    for (int i = 0; i < m_m.SegmentCount && found < 0; ++i) {
        double right = 0;
        for (const ProfileLabel &l : m_drawing.segLabels)
            if (l.segment == i)
                right = l.left + l.width;
        if (right >= x)
            found = i;
    }
    if (found < 0)
        return; // beyond the last segment: nothing is selected
    EditSegment = found;
    LoadSegment();
    ShowHoldSettings();
}

// ---- Execution ----------------------------------------------------------------------------------

bool ProgramController::SYS()
{
    send(cmd::QueryProgramStatus());
    const QString r = reply();
    bool told = true;
    if (r.left(3) == QLatin1String("RUN"))
        RunState = true;
    else if (r.left(4) == QLatin1String("HALT"))
        RunState = false;
    else
        told = false;
    pollOn();
    m_mon.cmdgo = RunState ? QStringLiteral("Halt") : QStringLiteral("Run");
    m_mon.lampSolid = RunState;
    m_view->monitorChanged();
    return told;
}

UnitWrite ProgramController::unitWrite() const
{
    return UnitWrite(m_ch, m_audit, m_sv.dialogs, m_st.link, QStringLiteral("Program"));
}

WriteOutcome ProgramController::sendStep(const QString &command, const WriteCheck &check)
{
    const Nested nest(*this);
    return unitWrite().send(command.endsWith(QLatin1Char('\r')) ? command : command + QLatin1Char('\r'), check);
}

void ProgramController::ToggleRun()
{
    pollOff();
    const bool stopping = RunState;
    const QString command = stopping ? cmd::ProgramStop() : cmd::ProgramGo();
    const QString entry =
        stopping ? QStringLiteral("Profile execution stopped.") : QStringLiteral("Profile execution started.");
    // The unit's own run state after the command is its confirmation; until then the monitor
    // keeps watching what the unit is doing.
    WriteOutcome out = sendStep(command);
    const bool told = SYS();
    if (out == WriteOutcome::Confirmed && (!told || RunState == stopping))
        out = WriteOutcome::NotConfirmed;
    if (out == WriteOutcome::Confirmed) {
        if (stopping)
            m_longTimer.stop();
        else
            m_longTimer.start();
    }
    unitWrite().finish(out, entry);
    pollOn();
}

void ProgramController::ClickGo()
{
    if (m_busy)
        return;
    Holding = false;
    ToggleRun();
}

void ProgramController::toggleMonitor()
{
    if (m_longTimer.isActive())
        m_longTimer.stop();
    else
        m_longTimer.start();
    if (!m_longTimer.isActive()) {
        m_mon.lampBack = 0xC0;
        m_view->monitorChanged();
    }
}

bool ProgramController::InitializeProfile()
{
    Holding = false;
    pollOff();
    setBusy(true);
    // Nothing of the window changes for an initialisation the unit did not take.
    const WriteOutcome out = sendStep(cmd::ProgramInit());
    if (out != WriteOutcome::Confirmed) {
        unitWrite().tell(out);
        pollOn();
        setBusy(false);
        return false;
    }
    DrawProfile(0);
    ComputeSegmentModes();
    DrawProfile(-1);
    EditSegment = m_m.Start;
    LoadSegment();
    {
        const Nested nest(*this);
        m_sv.pump.waitUntil([this] { return closing(); }, 0.9);
    }
    SYS();
    const bool runningAfterInit = RunState;
    MonitorProgram();
    m_audit.AuditLog(QStringLiteral("Profile initialized."));
    // Initialising leaves the program standing at its Start segment: a program still running
    // after "=IN" is halted, a halted one stays halted.
    if (runningAfterInit && RunState)
        ToggleRun();
    pollOn();
    setBusy(false);
    return true;
}

std::optional<std::pair<float, float>> ProgramController::watchedValue(int seg) const
{
    const size_t i = size_t(seg);
    const bool fahrenheit = m_hooks.Fahrenheit();
    const bool tt = m_st.unit.ControlMode == TwoTempName;
    int slot = 0;
    float w = m_m.AirSP[i];
    bool convert = fahrenheit;
    if (m_m.HoldChannel[i]) {
        slot = tt ? 2 : 1;
        w = m_m.Ch2SP[i];
        convert = fahrenheit && tt;
    }
    const auto v = NumericValue(m_st.poll.PVValue[size_t(slot)]);
    if (!v)
        return std::nullopt;
    if (convert)
        w = w * 9.0f / 5.0f + 32.0f;
    return std::make_pair(float(*v), w);
}

void ProgramController::placeNote(bool release)
{
    const auto vw = watchedValue(Cur_Seg);
    if (!vw)
        return;
    const size_t i = size_t(Cur_Seg);
    m_hooks.PlaceNote(HoldNoteText(release, m_m.HoldChannel[i], vw->first, vw->second, m_m.HoldTolerance[i], Cur_Seg));
}

void ProgramController::MonitorProgram()
{
    send(cmd::QueryLoop(cmd::Loop::Air, cmd::Term::SetPoint));
    const QString airText = reply();
    QString ch2Text;
    if (m_st.unit.ControlMode == TwoTempName) {
        send(cmd::QueryLoop(cmd::Loop::Water, cmd::Term::SetPoint));
        m_mon.lblCh2lbl = QStringLiteral("Wat sp");
    } else {
        send(cmd::QueryLoop(cmd::Loop::Rh, cmd::Term::SetPoint));
        m_mon.lblCh2lbl = QStringLiteral(" Rh sp");
    }
    ch2Text = reply();
    if (m_hooks.IsTalking())
        return;
    SYS();
    Last_seg = Cur_Seg;
    if (!m_st.unit.CMSupport) {
        const QString missing = QString::fromLatin1(MissingValue);
        m_mon.lblCurSeg = m_mon.lblCurTime = m_mon.lblCurASP = m_mon.lblCurCH2SP = missing;
        m_view->monitorChanged();
        return;
    }
    const QString sy = reply();
    const qsizetype p = std::max<qsizetype>(sy.indexOf(QLatin1Char(' ')), -1);
    m_mon.lblCurSeg = sy.mid(p + 1, 2);
    bool segOk = m_mon.lblCurSeg.size() == 2 && m_mon.lblCurSeg[0].isDigit() && m_mon.lblCurSeg[1].isDigit();
    const int seg = segOk ? m_mon.lblCurSeg.toInt() : -1;
    if (!segOk || seg >= MaxProgramSegments) {
        m_view->monitorChanged();
        return;
    }
    Cur_Seg = seg;
    const qsizetype q = sy.indexOf(QLatin1Char(','), p + 1);
    m_mon.lblCurTime = q >= 0 ? sy.mid(q + 1, 8) : QString();

    const bool fahrenheit = m_hooks.Fahrenheit();
    const QString unit = fahrenheit ? QStringLiteral(" F") : QStringLiteral(" C");
    auto fmt = [](const QString &t) {
        const auto v = NumericValue(t);
        return v ? FormatDecimal(*v, 2, 2) : QString();
    };
    m_mon.lblCurASP = fmt(airText) + unit;
    m_mon.lblCTunit = fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
    m_mon.lblCurCH2SP = fmt(ch2Text) + (m_st.unit.ControlMode == TwoTempName ? unit : QStringLiteral(" %"));
    m_mon.lblCurMode = m_st.unit.ControlMode;

    const auto left = TimeTextSeconds(m_mon.lblCurTime);
    if (!left) {
        m_view->monitorChanged();
        return;
    }
    const double x = SegEndX[size_t(Cur_Seg)] - (TotalSeconds != 0 ? *left / TotalSeconds * 100.0 : 0.0);
    m_mon.scrollX = x;
    m_mon.scrollVisible = true;
    m_view->monitorChanged();

    const size_t cur = size_t(Cur_Seg);
    if (Cur_Seg != Last_seg && !EditingSegment) {
        EditSegment = Cur_Seg;
        LoadSegment();
        ShowHoldSettings();
        send(cmd::QueryControlMode());
        if (const auto mode = ControlModeFromReply(reply()))
            m_st.unit.ControlMode = *mode;
        if (m_m.HoldForControl[cur] && !Holding) {
            const bool wasRunning = RunState;
            ToggleRun();
            // A halt the panel did not take is no hold: its release would halt the running program.
            Holding = !wasRunning || !RunState;
            m_longTimer.start();
            m_ed.txtTolerance = FormatDecimal(m_m.HoldTolerance[cur], 1, 2);
            m_view->editorChanged();
            if (Holding)
                placeNote(false);
        }
    }
    if (m_m.GoToStandby[cur]) {
        bool off = false;
        for (int t = 0; t < StandbyTries && !off && !closing(); ++t) {
            // The unit's own run state is the confirmation.
            sendStep(cmd::ToggleRunState());
            send(cmd::QueryRunState());
            off = reply() == QLatin1String("OFF");
        }
        if (off)
            ClickGo();
    }
    if (m_m.HoldForControl[cur]) {
        const auto vw = watchedValue(Cur_Seg);
        if (!vw)
            return;
        if (WithinTolerance(vw->first, vw->second, m_m.HoldTolerance[cur]) && Holding) {
            Holding = false;
            ToggleRun();
            m_longTimer.start();
            placeNote(true);
        }
    }
    if (Holding)
        m_mon.lampBack = m_mon.lampBack == 0x80FF ? 0xC0 : 0x80FF;
    else
        m_mon.lampBack = 0xC0;
    m_view->monitorChanged();
}

// ---- Closing ------------------------------------------------------------------------------------

bool ProgramController::QueryUnload()
{
    // Limits of which a read failed would go back as 0.
    if (m_m.M_RHSP != 0 && m_m.LimitsRead)
        WriteSetPointLimits();
    if (m_m.anyHoldOrStandby()) {
        const int a = ask(CloseQuestion, int(Msg::YesNo) | Msg::Information, QStringLiteral("Program"));
        if (a != Msg::Yes)
            return false;
    }
    return true;
}

void ProgramController::Unload()
{
    setBusy(false);
    m_longTimer.stop();
    m_hooks.setProgramClosing();
    m_hooks.startProgramKill();
}

} // namespace kv
