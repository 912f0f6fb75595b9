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

#include <utility>

namespace kv {

namespace {

constexpr CalSensorLayout CalLayouts[] = {
    {"Measured (\u00B0C)", true, "Zero", true, true, "Span"},
    {"Measured (\u00B0C)", true, "Zero", true, true, "Span"},
    {"Measured (\u00B0C)", false, "Zero", false, true, "Adjust"},
    {"Measured (%)", true, "Add", true, false, "Adjust"},
};
constexpr int CalEventTicks = 15;
constexpr int AuxSlot = 8;
const QString OverwriteWarning = QStringLiteral("Warning:  This button will overwrite current calibration!  Continue?");
const QString RhPointPrefix = QStringLiteral("RH Cal Point Added: ");

} // namespace

const CalSensorLayout &calSensorLayout(CalSensor s) { return CalLayouts[static_cast<int>(s)]; }

quint16 SensorCalibration::sensorCode() const
{
    switch (m_sensor) {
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

QString SensorCalibration::sensorWord() const
{
    switch (m_sensor) {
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

UnitWrite SensorCalibration::unitWrite() const
{
    return UnitWrite(m_p.channel, m_p.audit, m_p.services.dialogs, m_p.state.link, QStringLiteral("Calibration"));
}

QString SensorCalibration::CommitReference(const QString &text)
{
    return FormatDecimalText(text, 2, 1);
}

QString SensorCalibration::ReferenceHex(const QString &text) { return FormatStr(FormatPattern00_00(text)); }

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

bool SensorCalibration::busy()
{
    if (m_s.CalTickCount >= CalEventTicks)
        return false;
    TimedMsgBox(m_p.services.dialogs, CalBusyText, 2, Msg::OkCancel, QStringLiteral("Calibration"));
    return true;
}

bool SensorCalibration::confirm(const QString &prompt, const QString &title)
{
    return MsgBoxDestructive(m_p.services.dialogs, prompt, int(Msg::YesNo) | Msg::Critical, title) == Msg::Yes;
}

void SensorCalibration::ChooseSensor(CalSensor s)
{
    m_sensor = s;
    m_status.clear();
    if (s == CalSensor::Water) {
        UnitWrite unit = unitWrite();
        // Without a board there is no board register to clear: the status word is all there is.
        const QString none = QStringLiteral("0000");
        const bool cleared = ClearCalSensor() &&
                             (!m_p.memory.BoardWritable() ||
                              m_p.memory.WriteBoardMemory(QStringLiteral("10EE"), none).compare(none, Qt::CaseInsensitive) == 0);
        if (!cleared)
            unit.tell(unit.judge(false));
    }
}

std::optional<quint16> SensorCalibration::readWord(ReadKind read)
{
    const QString sw = QLatin1String(mem::SWITCH16);
    QString word;
    if (read == ViaQuery) {
        word = m_p.queryPanel(sw);
    } else {
        word = m_p.memory.ReadPanelMemory(sw, 2);
        if (mem::isHexDigits(word, 4))
            m_p.state.StatusWord = word.toUpper();
    }
    return mem::decodeHexWord(word);
}

bool SensorCalibration::writeWord(quint16 value, WriteKind write)
{
    const QString sw = QLatin1String(mem::SWITCH16);
    const QString out = mem::encodeHexWord(value);
    if (write == Verified)
        return unitWrite().judge(m_p.memory.WritePanelMemory(sw, out).compare(out, Qt::CaseInsensitive) == 0) ==
               WriteOutcome::Confirmed;
    return unitWrite().send(cmd::WriteMemory(cmd::Memory::Panel, sw, out), WriteCheck::echo(out)) ==
           WriteOutcome::Confirmed;
}

bool SensorCalibration::changeWord(ReadKind read, quint16 clear, quint16 set, WriteKind write)
{
    PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
    const auto w = readWord(read);
    return w && writeWord(static_cast<quint16>((*w & ~clear) | set), write);
}

bool SensorCalibration::startEvent(const QString &reference, ReadKind read, quint16 clear, quint16 set,
                                   WriteKind write, const QString &entry)
{
    UnitWrite unit = unitWrite();
    WriteOutcome out = WriteOutcome::Confirmed;
    {
        PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
        // The command word is read before anything goes out: the reference alone would make the
        // panel's next calibration use it, a word built from nothing would clear its other bits.
        const auto w = readWord(read);
        if (!w) {
            (void)unit.readIncomplete(); // the operator is told there; nothing went out
            return false;
        }
        if (!reference.isEmpty()) {
            const QString hex = ReferenceHex(reference);
            out = unit.send(cmd::WriteMemory(cmd::Memory::Panel, QStringLiteral("0014"), hex), WriteCheck::echo(hex));
        }
        if (out == WriteOutcome::Confirmed && !writeWord(static_cast<quint16>((*w & ~clear) | set), write))
            out = unit.judge(false);
    }
    if (out != WriteOutcome::Confirmed) {
        unit.tell(out);
        return false;
    }
    m_s.CalTickCount = 0;
    m_s.CalEventActive = true;
    m_failedSteps = 0;
    m_pendingEntry = entry;
    return true;
}

bool SensorCalibration::SetCalStrobe() { return changeWord(ViaQuery, 0, mem::SwCalStrobe, SendOnce); }
bool SensorCalibration::ClearCalStrobe() { return changeWord(ViaMemory, mem::SwCalStrobe, 0, Verified); }
bool SensorCalibration::ClearCalWipe() { return changeWord(ViaMemory, mem::SwCalWipe, 0, Verified); }
bool SensorCalibration::SendZeroCommand()
{
    return changeWord(ViaMemory, mem::SwCalWipe | mem::SwCalSpan | mem::SwCalSensor, sensorCode(), SendOnce);
}
bool SensorCalibration::SendSpanCommand()
{
    return changeWord(ViaQuery, mem::SwCalWipe | mem::SwCalSensor, mem::SwCalSpan | sensorCode(), SendOnce);
}
bool SensorCalibration::ClearCalSensor() { return changeWord(ViaQuery, mem::SwCalSensor, 0, SendOnce); }

void SensorCalibration::CalibrateZero(const QString &zeroText)
{
    if (refuseReference(zeroText))
        return;
    m_s.CalStarted = true;
    if (busy())
        return;
    const bool rh = m_sensor == CalSensor::RH;
    if (rh ? !confirm(QStringLiteral("This step will add a calibration point. The calibration will not be overwritten "
                                     "until all points have been added and adjust is clicked. Continue?"),
                      QStringLiteral("RH Calibration"))
           : !confirm(OverwriteWarning, QStringLiteral("Zero Calibration")))
        return;
    if (!startEvent(zeroText, ViaMemory, mem::SwCalWipe | mem::SwCalSpan | mem::SwCalSensor, sensorCode(), SendOnce,
                    sensorWord() + QStringLiteral("calibration zeroed.")))
        return;
    if (rh && RHAdjusted) {
        RHAdjusted = false;
        m_status.clear();
    }
    m_status << (rh ? RhPointPrefix : m_sensor == CalSensor::Water ? QStringLiteral("Water RTD Zero: ")
                                                                    : QStringLiteral("Aux RTD Zero: ")) +
                    zeroText;
}

void SensorCalibration::CalibrateSpan(const QString &spanText)
{
    if (refuseReference(spanText))
        return;
    if (busy())
        return;
    m_s.CalStarted = true;
    const bool rh = m_sensor == CalSensor::RH;
    // Only added points count: a list that holds nothing but "Calibration wiped." has none.
    if (rh && m_status.filter(RhPointPrefix).isEmpty()) {
        MsgBox(m_p.services.dialogs, QStringLiteral("At least one point must be added to adjust the RH calibration."),
               int(Msg::OkCancel) | Msg::Critical, QStringLiteral("RH Calibration"));
        return;
    }
    if (rh ? !confirm(QStringLiteral("Warning:  No more points may be added once the HC2 calibration has been "
                                     "adjusted.  Continue?"),
                      QStringLiteral("RH Calibration"))
           : !confirm(OverwriteWarning, QStringLiteral("Span Calibration")))
        return;
    if (!startEvent(spanText, ViaQuery, mem::SwCalWipe | mem::SwCalSensor, mem::SwCalSpan | sensorCode(), SendOnce,
                    sensorWord() + QStringLiteral("calibration spanned.")))
        return;
    if (rh) {
        RHAdjusted = true;
        m_status << QStringLiteral("Calibration adjusted ");
    } else {
        const char *prefix = m_sensor == CalSensor::Water ? "Water RTD Span: "
                             : m_sensor == CalSensor::Aux ? "Aux RTD Span: "
                                                          : "Air Adjust: ";
        m_status << QLatin1String(prefix) + spanText;
    }
}

void SensorCalibration::WipeCalibration()
{
    if (busy())
        return;
    m_s.CalStarted = true;
    if (!confirm(QStringLiteral("Warning:  This button will erase current calibration!  Continue?"),
                 QStringLiteral("Wipe Calibration")))
        return;
    if (!startEvent(QString(), ViaMemory, mem::SwCalSensor, mem::SwCalWipe | sensorCode(), Verified,
                    sensorWord() + QStringLiteral("calibration erased.")))
        return;
    m_status.clear();
    m_status << QStringLiteral("Calibration wiped.");
}

void SensorCalibration::auxPollCheck(bool &endTick)
{
    const PollList &poll = m_p.state.poll;
    AuxPolled = false;
    for (int i = 0; i <= poll.PVCount && i < PollSlots; ++i)
        if (poll.entries[i].command.startsWith(QLatin1String("?XP")))
            AuxPolled = true;
    if (AuxPolled || AuxDeclined)
        return;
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
        if (m_host.filelog()) {
            AuxDeclined = true;
            endTick = true;
            resume();
            return;
        }
    }
    if (poll.PVCount < PollSlots - 1)
        m_host.polls->setLastSlot(poll.PVCount + 1);
    m_host.polls->setCommand(AuxSlot, cmd::QueryLoop(cmd::Loop::Aux, cmd::Term::Process));
    AuxPolled = true;
    resume();
}

SensorCalibration::LiveValue SensorCalibration::CalibrationTick()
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
        AuxDeclined = false;
    }
    live.shown = true;
    live.text = m_p.state.values.PVValue[slot];
    live.colour = poll.entries[slot].color;

    if (m_s.CalEventActive && !strobeStep())
        return live; // the same step again at the next tick
    ++m_s.CalTickCount;
    return live;
}

bool SensorCalibration::strobeStep()
{
    bool done = true;
    if (m_s.CalTickCount == 0) {
        done = ClearCalStrobe();
    } else if (m_s.CalTickCount == 2) {
        done = SetCalStrobe();
        // The raised strobe is what makes the panel calibrate: only now has it happened.
        if (done && !m_pendingEntry.isEmpty())
            m_p.log(std::exchange(m_pendingEntry, QString()));
    } else if (m_s.CalTickCount == CalEventTicks) {
        done = ClearCalStrobe() && ClearCalWipe();
        if (done)
            m_s.CalEventActive = false;
    }
    if (done) {
        m_failedSteps = 0;
        return true;
    }
    if (++m_failedSteps < MaxFailedSteps)
        return false;
    m_s.CalEventActive = false;
    m_s.CalTickCount = CalEventTicks;
    m_pendingEntry.clear();
    MsgBox(m_p.services.dialogs, CalStepFailedText, Msg::Exclamation, QStringLiteral("Calibration"));
    return true;
}

} // namespace kv
