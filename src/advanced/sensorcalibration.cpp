/*
 * Runs sensor calibrations on the panel as timed events. A click is first turned into an Event by
 * zeroEvent, spanEvent or wipeEvent, which check and ask; startEvent then writes the reference and
 * the command bits in SWITCH16, and eventStarted resets the tick count. From there CalibrationTick
 * drives the strobe: down at count 0, up at 2, down again at 15. The tick count and the active
 * flag live in the session state m_s, and busy() uses that count to hold off a second event.
 */
#include "advanced/sensorcalibration.h"

#include "platform/appinfo.h"
#include "advanced/backdoorsession.h"
#include "link/commands.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/memorymap.h"
#include "link/polllist.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "advanced/setpointlimits.h"
#include "link/unitwrite.h"
#include "platform/pollingoff.h"
#include "link/door.h"
#include "platform/eventpump.h"

#include <utility>

namespace kv {

namespace {

// Indexed by the numeric value of CalSensor in calSensorLayout, so the rows must stand in the
// order of the enumerators.
constexpr CalSensorLayout CalLayouts[] = {
    {"Measured (\u00B0C)", true, "Zero", true, true, "Span"},
    {"Measured (\u00B0C)", true, "Zero", true, true, "Span"},
    {"Measured (\u00B0C)", false, "Zero", false, true, "Adjust"},
    {"Measured (%)", true, "Add", true, false, "Adjust"},
};
// Serves both as the count of the last strobe step and as the count from which busy() accepts a
// new event; the two must stay equal.
constexpr int CalEventTicks = 15;
constexpr int AuxSlot = 8;
const QString OverwriteWarning = QStringLiteral("Warning:  This button will overwrite current calibration!  Continue?");
// Also the mark by which spanEvent recognises added points in the status list, so entries for
// points must begin with exactly this text.
const QString RhPointPrefix = QStringLiteral("RH Cal Point Added: ");

} // namespace

const CalSensorLayout &calSensorLayout(CalSensor s) { return CalLayouts[static_cast<int>(s)]; }

// Gives the bits for the sensor field of SWITCH16. Callers clear the whole field with
// mem::SwCalSensor in the same change, as otherwise the bits of the former sensor would mix with
// the new ones.
quint16 SensorCalibration::sensorCode(CalSensor s)
{
    switch (s) {
    case CalSensor::Water:
        return mem::SwCalSensorWater;
    case CalSensor::Aux:
        return mem::SwCalSensorAux;
    case CalSensor::Air:
        return mem::SwCalSensorAir;
    case CalSensor::RH:
        return mem::SwCalSensorRH;
    }
    return 0;
}

QString SensorCalibration::sensorWord(CalSensor s)
{
    switch (s) {
    case CalSensor::Water:
        return QStringLiteral("Water ");
    case CalSensor::Aux:
        return QStringLiteral("Auxiliary ");
    case CalSensor::Air:
        return QStringLiteral("Air ");
    case CalSensor::RH:
        return QStringLiteral("RH ");
    }
    return {};
}

QString SensorCalibration::CommitReference(const QString &text)
{
    return FormatDecimalText(text, 2, 1);
}

QString SensorCalibration::ReferenceHex(const QString &text) { return FormatStr(FormatPattern00_00(text)); }

// Uses the same conversion as the later write, so a text that passes here is one startEvent can
// send. An empty result is the sign of a reference that cannot be sent.
bool SensorCalibration::refuseReference(const QString &text)
{
    if (!ReferenceHex(text).isEmpty())
        return false;
    MsgBox(m_p.services.dialogs,
           QStringLiteral("The reference value \"") + text +
               QStringLiteral("\" is not a number from -327.68 to 327.67. Nothing was sent."),
           Msg::Exclamation, QStringLiteral("Calibration"));
    return true;
}

// A count of 14 refuses and 15 lets the click through, unless m_starting says that another event
// is just being started: its count is not reset until eventStarted.
bool SensorCalibration::busy()
{
    if (m_s.CalTickCount >= CalEventTicks && !m_starting)
        return false;
    TimedMsgBox(m_p.services.dialogs, CalBusyText, 2, Msg::OkCancel, QStringLiteral("Calibration"));
    return true;
}

bool SensorCalibration::confirm(const QString &prompt, const QString &title)
{
    return MsgBoxDestructive(m_p.services.dialogs, prompt, int(Msg::YesNo) | Msg::Critical, title) == Msg::Yes;
}

// The new number in m_choices lets eventStarted see that the list was emptied after a click, even
// when the same sensor was chosen again.
void SensorCalibration::choose(CalSensor s)
{
    m_sensor = s;
    ++m_choices;
    m_status.clear();
}

// Choosing water clears the sensor field on the panel at once. The other choices write nothing
// until an event starts.
void SensorCalibration::ChooseSensor(CalSensor s)
{
    choose(s);
    if (s == CalSensor::Water)
        completedNow(clearSensor(m_p, Door::Bridge));
}

// Takes the parts by value, as the other coroutines here do, so that they live in the coroutine's
// own frame across each co_await. The board register is tried only after the panel word was
// confirmed, and a failure of either is told once, at the end.
QCoro::Task<> SensorCalibration::clearSensor(BackdoorParts p, Door door)
{
    UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QStringLiteral("Calibration"));
    bool cleared = co_await changeWord(p, door, {ViaQuery, mem::SwCalSensor, 0, SendOnce});
    // Without a board there is no board register to clear: the status word is all there is.
    if (cleared && p.memory.BoardWritable()) {
        const QString none = QStringLiteral("0000");
        const QString back = co_await p.memory.writeBoard(door, QStringLiteral("10EE"), none);
        cleared = back.compare(none, Qt::CaseInsensitive) == 0;
    }
    if (cleared)
        co_return;
    // Told in a turn of the windows' own work: an awaited answer may come inside another
    // exchange's wait, where no box may stand.
    if (door == Door::Awaited)
        co_await EventPump::OwnTurn{};
    unit.tell(unit.judge(false));
}

// Only the memory read refreshes StatusWord, and only with four complete digits, so a broken
// answer leaves the last good word in place. Callers must stop on an empty result instead of
// building a word from it.
QCoro::Task<std::optional<quint16>> SensorCalibration::readWord(BackdoorParts p, Door door, ReadKind read)
{
    const QString sw = QLatin1String(mem::SWITCH16);
    QString word;
    if (read == ViaQuery) {
        word = co_await p.queryPanel(door, sw);
    } else {
        word = co_await p.memory.readPanel(door, sw, 2);
        if (mem::isHexDigits(word, 4))
            p.state.StatusWord = word.toUpper();
    }
    co_return mem::decodeHexWord(word);
}

// Returns true only for a confirmed value: Verified compares what writePanel hands back, SendOnce
// relies on the echo check of a single send.
QCoro::Task<bool> SensorCalibration::writeWord(BackdoorParts p, Door door, quint16 value, WriteKind write)
{
    const QString sw = QLatin1String(mem::SWITCH16);
    const QString out = mem::encodeHexWord(value);
    if (write == Verified) {
        const QString back = co_await p.memory.writePanel(door, sw, out);
        co_return back.compare(out, Qt::CaseInsensitive) == 0;
    }
    UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QStringLiteral("Calibration"));
    const QString command = cmd::WriteMemory(cmd::Memory::Panel, sw, out);
    const WriteCheck check = WriteCheck::echo(out);
    const WriteOutcome sent = co_await unit.send(door, command, check);
    co_return sent == WriteOutcome::Confirmed;
}

QCoro::Task<bool> SensorCalibration::changeWord(BackdoorParts p, Door door, WordChange c)
{
    // Polling is paused here only for Door::Bridge. The optional sits outside the if so that the
    // pause covers both the read and the write, with no poll between them.
    std::optional<PollingOff> pause;
    if (door == Door::Bridge)
        pause.emplace(p.timer1(), PollingOff::StartAtEnd);
    const std::optional<quint16> w = co_await readWord(p, door, c.read);
    if (!w)
        co_return false;
    // Clearing comes before setting, so a field can be replaced in one write and a bit named in
    // both ends up set. With clear 0x0F00 and set 0x0200, 0x1534 becomes 0x1034 and then 0x1234;
    // the other bits stay as read.
    const bool written = co_await writeWord(p, door, static_cast<quint16>((*w & ~c.clear) | c.set), c.write);
    co_return written;
}

// The way in for callers that need the answer in the same call; completedNow is used here with
// Door::Bridge throughout.
bool SensorCalibration::changeWordNow(WordChange c) { return completedNow(changeWord(m_p, Door::Bridge, c)); }

// Returns true only when the reference, if there is one, and the command word were both confirmed.
// It leaves the tick count and the status list alone; the caller must follow a true result with
// eventStarted, or no strobe will come.
QCoro::Task<bool> SensorCalibration::startEvent(BackdoorParts p, Door door, Event e)
{
    UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QStringLiteral("Calibration"));
    WriteOutcome out = WriteOutcome::Confirmed;
    {
        // The inner block ends the pause, so polling is no longer held off by it when the failure
        // message at the end is shown.
        std::optional<PollingOff> pause;
        if (door == Door::Bridge)
            pause.emplace(p.timer1(), PollingOff::StartAtEnd);
        // The command word is read before anything goes out: the reference alone would make the
        // panel's next calibration use it, a word built from nothing would clear its other bits.
        const std::optional<quint16> w = co_await readWord(p, door, e.word.read);
        if (!w) {
            if (door == Door::Awaited)
                co_await EventPump::OwnTurn{};
            (void)unit.readIncomplete(); // the operator is told there; nothing went out
            co_return false;
        }
        // A wipe carries no reference and goes straight to the command word. For zero and span the
        // reference must be confirmed first, as the command word would otherwise start a
        // calibration with an old value.
        if (!e.reference.isEmpty()) {
            const QString hex = ReferenceHex(e.reference);
            const QString command = cmd::WriteMemory(cmd::Memory::Panel, QStringLiteral("0014"), hex);
            const WriteCheck check = WriteCheck::echo(hex);
            out = co_await unit.send(door, command, check);
        }
        if (out == WriteOutcome::Confirmed) {
            // Built from the word read before the reference went out, so nothing is read between
            // the two writes.
            const quint16 word = static_cast<quint16>((*w & ~e.word.clear) | e.word.set);
            const bool written = co_await writeWord(p, door, word, e.word.write);
            if (!written)
                out = unit.judge(false);
        }
    }
    if (out == WriteOutcome::Confirmed)
        co_return true;
    if (door == Door::Awaited)
        co_await EventPump::OwnTurn{};
    unit.tell(out);
    co_return false;
}

// Remembers whether this object raised BackDoorIsTalking, so that it lowers only its own flag: if
// the flag was already up, switching off leaves it up. Calls must alternate, because a second call
// with true would find the flag raised and forget who raised it. A second call with false changes
// nothing.
void SensorCalibration::setStarting(bool on)
{
    m_starting = on;
    if (on) {
        m_talkingSet = !m_s.BackDoorIsTalking;
        m_s.BackDoorIsTalking = true;
    } else if (std::exchange(m_talkingSet, false)) {
        m_s.BackDoorIsTalking = false;
    }
}

// Arms the strobe sequence and must run only after startEvent succeeded. The audit entry is merely
// kept here; it is written when the strobe goes up at count 2, under the actor taken at the click.
void SensorCalibration::eventStarted(const Event &e)
{
    m_s.CalTickCount = 0;
    m_s.CalEventActive = true;
    m_failedSteps = 0;
    m_pendingEntry = e.entry;
    m_pendingActor = e.actor;
    // A sensor chosen since the click cleared the list after it.
    const bool listed = e.choice == m_choices;
    const bool rh = e.sensor == CalSensor::RH;
    switch (e.kind) {
    case EventKind::Zero:
        // The first point after an adjustment begins a new RH calibration, so the points of the
        // finished one leave the list. Further points are added below it until the next
        // adjustment.
        if (rh && RHAdjusted) {
            RHAdjusted = false;
            if (listed)
                m_status.clear();
        }
        if (listed)
            m_status << (rh ? RhPointPrefix : e.sensor == CalSensor::Water ? QStringLiteral("Water RTD Zero: ")
                                                                             : QStringLiteral("Aux RTD Zero: ")) +
                            e.reference;
        break;
    case EventKind::Span:
        if (rh) {
            // Makes the next RH point start a fresh list. The adjustment has no reference in its
            // line because it works on the points already added.
            RHAdjusted = true;
            if (listed)
                m_status << QStringLiteral("Calibration adjusted ");
        } else if (listed) {
            const char *prefix = e.sensor == CalSensor::Water ? "Water RTD Span: "
                                 : e.sensor == CalSensor::Aux ? "Aux RTD Span: "
                                                              : "Air Adjust: ";
            m_status << QLatin1String(prefix) + e.reference;
        }
        break;
    case EventKind::Wipe:
        if (listed) {
            m_status.clear();
            m_status << QStringLiteral("Calibration wiped.");
        }
        break;
    }
}

bool SensorCalibration::SetCalStrobe() { return changeWordNow({ViaQuery, 0, mem::SwCalStrobe, SendOnce}); }
bool SensorCalibration::ClearCalStrobe() { return changeWordNow({ViaMemory, mem::SwCalStrobe, 0, Verified}); }
bool SensorCalibration::ClearCalWipe() { return changeWordNow({ViaMemory, mem::SwCalWipe, 0, Verified}); }
bool SensorCalibration::SendZeroCommand()
{
    // Zero and span differ in the SwCalSpan bit: it is cleared here and set in SendSpanCommand.
    // Both clear the wipe bit and replace the sensor field.
    return changeWordNow({ViaMemory, mem::SwCalWipe | mem::SwCalSpan | mem::SwCalSensor, sensorCode(m_sensor), SendOnce});
}
bool SensorCalibration::SendSpanCommand()
{
    return changeWordNow({ViaQuery, mem::SwCalWipe | mem::SwCalSensor, quint16(mem::SwCalSpan | sensorCode(m_sensor)),
                          SendOnce});
}
bool SensorCalibration::ClearCalSensor() { return changeWordNow({ViaQuery, mem::SwCalSensor, 0, SendOnce}); }

// An empty result means that nothing may be sent: the reference was refused, another event is
// running or the operator said no. The reference is checked first, so no question is asked about a
// value that could not go out.
std::optional<SensorCalibration::Event> SensorCalibration::zeroEvent(const QString &zeroText)
{
    // What was selected when the person clicked, and who they are: a choice may run below the
    // question, and the words go out after it.
    const CalSensor sensor = m_sensor;
    const int choice = m_choices;
    const std::optional<QString> actor = m_p.audit.actor();
    if (refuseReference(zeroText))
        return std::nullopt;
    m_s.CalStarted = true;
    if (busy())
        return std::nullopt;
    const bool rh = sensor == CalSensor::RH;
    const bool yes = rh ? confirm(QStringLiteral("This step will add a calibration point. The calibration will not be "
                                                 "overwritten until all points have been added and adjust is clicked. "
                                                 "Continue?"),
                                  QStringLiteral("RH Calibration"))
                        : confirm(OverwriteWarning, QStringLiteral("Zero Calibration"));
    if (!yes)
        return std::nullopt;
    // The word change is fixed here from the sensor at the click, not from m_sensor, which may
    // have changed while the question stood.
    return Event{EventKind::Zero,
                 sensor,
                 zeroText,
                 {ViaMemory, quint16(mem::SwCalWipe | mem::SwCalSpan | mem::SwCalSensor), sensorCode(sensor), SendOnce},
                 sensorWord(sensor) + QStringLiteral("calibration zeroed."),
                 actor,
                 choice};
}

// Follows the steps of zeroEvent, with one more condition for RH: at least one point in the status
// list. Since choose() empties that list, points added before another sensor choice no longer
// count and must be added again.
std::optional<SensorCalibration::Event> SensorCalibration::spanEvent(const QString &spanText)
{
    const CalSensor sensor = m_sensor;
    const int choice = m_choices;
    const std::optional<QString> actor = m_p.audit.actor();
    if (refuseReference(spanText))
        return std::nullopt;
    if (busy())
        return std::nullopt;
    m_s.CalStarted = true;
    const bool rh = sensor == CalSensor::RH;
    // Only added points count: a list that holds nothing but "Calibration wiped." has none.
    if (rh && m_status.filter(RhPointPrefix).isEmpty()) {
        MsgBox(m_p.services.dialogs, QStringLiteral("At least one point must be added to adjust the RH calibration."),
               int(Msg::OkCancel) | Msg::Critical, QStringLiteral("RH Calibration"));
        return std::nullopt;
    }
    const bool yes = rh ? confirm(QStringLiteral("Warning:  No more points may be added once the HC2 calibration has "
                                                 "been adjusted.  Continue?"),
                                  QStringLiteral("RH Calibration"))
                        : confirm(OverwriteWarning, QStringLiteral("Span Calibration"));
    if (!yes)
        return std::nullopt;
    return Event{EventKind::Span,
                 sensor,
                 spanText,
                 {ViaQuery, quint16(mem::SwCalWipe | mem::SwCalSensor), quint16(mem::SwCalSpan | sensorCode(sensor)),
                  SendOnce},
                 sensorWord(sensor) + QStringLiteral("calibration spanned."),
                 actor,
                 choice};
}

std::optional<SensorCalibration::Event> SensorCalibration::wipeEvent()
{
    const CalSensor sensor = m_sensor;
    const int choice = m_choices;
    const std::optional<QString> actor = m_p.audit.actor();
    if (busy())
        return std::nullopt;
    m_s.CalStarted = true;
    if (!confirm(QStringLiteral("Warning:  This button will erase current calibration!  Continue?"),
                 QStringLiteral("Wipe Calibration")))
        return std::nullopt;
    // The empty reference makes startEvent skip the reference write. The wipe bit set here stays
    // up until the strobe step at count 15 takes it down.
    return Event{EventKind::Wipe,
                 sensor,
                 QString(),
                 {ViaMemory, mem::SwCalSensor, quint16(mem::SwCalWipe | sensorCode(sensor)), Verified},
                 sensorWord(sensor) + QStringLiteral("calibration erased."),
                 actor,
                 choice};
}

// An event that was refused or not confirmed never reaches eventStarted, so the tick count, the
// pending entry and the status list keep their former state.
void SensorCalibration::carryOut(const std::optional<Event> &e)
{
    if (e && completedNow(startEvent(m_p, Door::Bridge, *e)))
        eventStarted(*e);
}

void SensorCalibration::CalibrateZero(const QString &zeroText) { carryOut(zeroEvent(zeroText)); }
void SensorCalibration::CalibrateSpan(const QString &spanText) { carryOut(spanEvent(spanText)); }
void SensorCalibration::WipeCalibration() { carryOut(wipeEvent()); }

// Makes sure the auxiliary temperature is among the polled values, asking the operator at most
// once until another sensor is selected. endTick set to true tells liveValue to show nothing,
// which also keeps CalibrationTick from stepping or counting.
void SensorCalibration::auxPollCheck(bool &endTick)
{
    const PollList &poll = m_p.state.poll;
    AuxPolled = false;
    // PVCount is the index of the last used slot, not a number of slots, hence the <=; the second
    // condition keeps the loop within the entries.
    for (int i = 0; i <= poll.PVCount && i < PollSlots; ++i)
        if (poll.entries[i].command.startsWith(QLatin1String("?XP")))
            AuxPolled = true;
    if (AuxPolled || AuxDeclined)
        return;
    // The timer is stopped while the questions stand, as each further tick would ask again.
    if (m_host.setTimerEnabled)
        m_host.setTimerEnabled(false);
    // The timer comes back on every way out; a refusal counts as declined, so the question
    // does not come again with every tick.
    const auto resume = [this] {
        if (m_host.setTimerEnabled)
            m_host.setTimerEnabled(true);
    };
    Dialogs &dialogs = m_p.services.dialogs;
    if (MsgBox(dialogs, QStringLiteral("Begin polling for auxiliary temperature?"), int(Msg::OkCancel) | Msg::Information,
               QStringLiteral("No Auxiliary Data"))
        == Msg::Cancel) {
        // Declining here leaves endTick false, so the tick goes on and an event already running
        // still gets its strobe steps. The two exits around the log file end the tick instead.
        AuxDeclined = true;
        resume();
        return;
    }
    if (m_host.filelog()) {
        if (MsgBoxDestructive(dialogs, QStringLiteral("The current log file will have to be closed to change the command line."),
                   Msg::OkCancel, QStringLiteral("Command Line"))
            != Msg::Ok) {
            AuxDeclined = true;
            endTick = true;
            resume();
            return;
        }
        m_host.CloseFileOrLog();
        // Asked again because the file may still be open after the close; the poll list must not
        // change under a running log.
        if (m_host.filelog()) {
            AuxDeclined = true;
            endTick = true;
            resume();
            return;
        }
    }
    // Adds a slot only while the last index is below PollSlots - 1, so the list cannot grow past
    // its end.
    if (poll.PVCount < PollSlots - 1)
        m_host.polls->setLastSlot(poll.PVCount + 1);
    m_host.polls->setCommand(AuxSlot, cmd::QueryLoop(cmd::Loop::Aux, cmd::Term::Process));
    AuxPolled = true;
    resume();
}

// Maps the chosen sensor to its slot in the poll list: air 0, RH 1, water 2, auxiliary 8. A result
// with shown false stands for a tick that must do nothing more.
SensorCalibration::LiveValue SensorCalibration::liveValue()
{
    LiveValue live;
    const PollList &poll = m_p.state.poll;
    int slot = -1;
    switch (m_sensor) {
    case CalSensor::Water:
        slot = 2;
        break;
    case CalSensor::Air:
        slot = 0;
        break;
    case CalSensor::RH:
        slot = 1;
        break;
    case CalSensor::Aux:
        slot = AuxSlot;
        break;
    }
    if (m_sensor == CalSensor::Aux) {
        bool endTick = false;
        auxPollCheck(endTick);
        if (endTick)
            return live;
    } else {
        // Any other sensor forgets the refusal, so the question comes again when the auxiliary
        // sensor is next selected.
        AuxDeclined = false;
    }
    live.shown = true;
    live.text = m_p.state.values.PVValue[slot];
    live.colour = poll.entries[slot].color;
    return live;
}

// Order matters: the due step is carried out and judged before the count moves on. If the strobe
// cannot be raised at count 2, the count stays 2 and the step is due again at the next tick; once
// it succeeds, the count becomes 3.
SensorCalibration::LiveValue SensorCalibration::CalibrationTick()
{
    const LiveValue live = liveValue();
    if (!live.shown)
        return live;
    if (const std::optional<StrobeStep> step = dueStep()) {
        if (!stepEnded(*step, completedNow(strobe(m_p, Door::Bridge, *step))))
            return live; // the same step again at the next tick
    }
    countTick();
    return live;
}

// Gives a step only for an active event at counts 0, 2 and 15; count 1, for instance, gives none.
// The entry and the actor are copied into the step, so strobe() needs nothing from this object
// while it waits.
std::optional<SensorCalibration::StrobeStep> SensorCalibration::dueStep() const
{
    const int at = m_s.CalTickCount;
    if (!m_s.CalEventActive || (at != 0 && at != 2 && at != CalEventTicks))
        return std::nullopt;
    return StrobeStep{at, m_pendingEntry, m_pendingActor};
}

// Must follow stepEnded, and only when that returned true. Counting runs on without an event too,
// which does no harm because busy() asks for 15 or more.
void SensorCalibration::countTick() { ++m_s.CalTickCount; }

QCoro::Task<bool> SensorCalibration::strobe(BackdoorParts p, Door door, StrobeStep step)
{
    bool done = true;
    if (step.at == 0) {
        done = co_await changeWord(p, door, {ViaMemory, mem::SwCalStrobe, 0, Verified});
    } else if (step.at == 2) {
        done = co_await changeWord(p, door, {ViaQuery, 0, mem::SwCalStrobe, SendOnce});
        // The raised strobe is what makes the panel calibrate: only now has it happened, and it
        // is recorded under the person who gave it, whoever is logged in by now.
        if (done && !step.entry.isEmpty()) {
            if (step.actor)
                p.audit.AuditLogBy(step.entry, *step.actor);
            else
                p.log(step.entry);
        }
    } else if (step.at == CalEventTicks) {
        // The strobe goes down before the wipe bit, and the wipe bit is left alone if that failed.
        // A retry runs both again, which is harmless for a bit that is already clear.
        done = co_await changeWord(p, door, {ViaMemory, mem::SwCalStrobe, 0, Verified});
        if (done)
            done = co_await changeWord(p, door, {ViaMemory, mem::SwCalWipe, 0, Verified});
    }
    co_return done;
}

// Returns whether the tick may be counted: true after a success or after giving up, false while
// the step is to be tried again. Only failures in a row add up, since each success sets
// m_failedSteps back to 0.
bool SensorCalibration::stepEnded(const StrobeStep &step, bool done)
{
    if (done) {
        // The entry has been recorded by now, so it is dropped and cannot be attached to a later
        // step.
        if (step.at == 2)
            m_pendingEntry.clear();
        if (step.at == CalEventTicks)
            m_s.CalEventActive = false;
        m_failedSteps = 0;
        return true;
    }
    if (++m_failedSteps < MaxFailedSteps)
        return false;
    // Giving up settles the state before the message appears: no step is due any more, and the
    // count of 15 lets busy() accept a new event. An entry still pending is dropped unrecorded,
    // because the strobe for it was never confirmed.
    m_s.CalEventActive = false;
    m_s.CalTickCount = CalEventTicks;
    m_pendingEntry.clear();
    MsgBox(m_p.services.dialogs, CalStepFailedText, Msg::Exclamation, QStringLiteral("Calibration"));
    return true;
}

} // namespace kv
