#pragma once
// The "Sensor Calibration" page: the operator's reference goes into panel word 0014, a
// calibration command into SWITCH16, and the command's strobe bit is pulsed on a fixed sequence
// of timer ticks; the panel does the calibration itself.
#include "platform/hookset.h"
#include "advanced/backdoorparts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {

class Dialogs;
class PollListKeeper;
struct BackdoorSession;
enum class Door;

enum class CalSensor { Water = 0, Aux, Air, RH };

// What the page needs of the main window and the log files.
struct CalibrationHost {
    std::function<bool()> filelog;            // a log file is being written
    std::function<void()> CloseFileOrLog;     // the main window's Close File
    std::function<void(bool)> setTimerEnabled; // LongTimer1
    PollListKeeper *polls = nullptr;           // the auxiliary temperature joins the poll list

    QStringList missing() const
    {
        return hooks::unset<CalibrationHost>({
            {"filelog", bool(filelog)}, {"CloseFileOrLog", bool(CloseFileOrLog)}, {"polls", polls != nullptr},
            {"setTimerEnabled", bool(setTimerEnabled), hooks::Optional}
        });
    }
};

// How the page looks for a sensor.
struct CalSensorLayout {
    const char *pvCaption;
    bool zeroShown;
    const char *zeroCaption;
    bool zeroBoxShown, spanBoxShown;
    const char *spanCaption;
};
const CalSensorLayout &calSensorLayout(CalSensor s);

inline const QString CalBusyText = QStringLiteral("The last calibration event is still processing. Please wait.");
inline const QString CalStepFailedText =
    QStringLiteral("The Tavik did not confirm a step of the calibration. The calibration was not completed.");

class SensorCalibration {
public:
    SensorCalibration(const BackdoorParts &parts, BackdoorSession &session, CalibrationHost host)
        : m_p(parts), m_s(session), m_host(std::move(host)) {}

    CalSensor sensor() const { return m_sensor; }
    CalibrationHost &host() { return m_host; }
    const BackdoorParts &parts() const { return m_p; }
    const QStringList &status() const { return m_status; } // lstCalStatus

    // Choosing a sensor (the option's click): Water also clears the sensor code the panel and the
    // board hold.
    void ChooseSensor(CalSensor s);
    // What the choice changes here, without the unit.
    void choose(CalSensor s);
    // Water's clearing through the door given; the operator is told when it did not go out whole.
    static QCoro::Task<> clearSensor(BackdoorParts p, Door door);
    // A reference box committed: its text as the "00.0" pattern gives it.
    static QString CommitReference(const QString &text);
    // The reference as the panel takes it (four hex digits), or "" when it cannot be sent.
    static QString ReferenceHex(const QString &text);

    void CalibrateZero(const QString &zeroText);
    void CalibrateSpan(const QString &spanText);
    void WipeCalibration();

    enum ReadKind { ViaQuery, ViaMemory };
    enum WriteKind { SendOnce, Verified };
    // A change of bits in SWITCH16: read, changed, written back.
    struct WordChange {
        ReadKind read;
        quint16 clear, set;
        WriteKind write;
    };
    // A calibration event as the person gave it: the sensor and reference of that moment, the
    // words it writes and the entry it is recorded by, under whom.
    enum class EventKind { Zero, Span, Wipe };
    struct Event {
        EventKind kind;
        CalSensor sensor;
        QString reference; // "" for a wipe, which writes none
        WordChange word;
        QString entry;
        std::optional<QString> actor;
        int choice; // the sensor choices made before it
    };
    // The person's click up to the first word sent: the reference checked, the event not refused as
    // busy, the question answered; nothing when nothing is to go out.
    std::optional<Event> zeroEvent(const QString &zeroText);
    std::optional<Event> spanEvent(const QString &spanText);
    std::optional<Event> wipeEvent();
    // The reference (when given) and the command word written, each confirmed before the next;
    // false when they were not, which the operator has been told. By value: awaited, the page may
    // be gone by its end.
    static QCoro::Task<bool> startEvent(BackdoorParts p, Door door, Event e);
    // The event went out: the strobe sequence begins, and the list shows it unless a sensor was
    // chosen since.
    void eventStarted(const Event &e);
    // An event is on its way to the unit: another is refused as busy meanwhile, and polling waits
    // (no cycle between its read and its writes, as none came between them on the bridge).
    void setStarting(bool on);

    // The live value of the selected sensor, taken once per tick from the polling cycle.
    struct LiveValue {
        bool shown = false; // false when the tick ended before the value
        QString text;
        quint32 colour = 0;
    };
    // CalibrationTick: the live value (empty text when the tick ended early), then the strobe
    // sequence, then the count.
    LiveValue CalibrationTick();
    // The tick's first part: the live value, the auxiliary poll offered.
    LiveValue liveValue();
    // The strobe step the count stands at, with the entry recorded once it strobed.
    struct StrobeStep {
        int at;
        QString entry;
        std::optional<QString> actor;
    };
    // Nothing when no event runs or this tick has no step: the tick only counts.
    std::optional<StrobeStep> dueStep() const;
    // The step through the door given: whether it was carried out.
    static QCoro::Task<bool> strobe(BackdoorParts p, Door door, StrobeStep step);
    // After the step: whether the tick counts (false: the same step again at the next tick).
    bool stepEnded(const StrobeStep &step, bool done);
    void countTick();

    // Command-word operations. Each reads SWITCH16, changes only its bits and writes the word
    // back; a read that does not bring four hex digits writes nothing (the word would be built
    // from nothing and clear the unit's other bits).
    bool SetCalStrobe();
    bool ClearCalStrobe();
    bool ClearCalWipe();
    bool SendZeroCommand();
    bool SendSpanCommand();
    bool ClearCalSensor();

    bool RHAdjusted = false;
    bool AuxDeclined = false;
    bool AuxPolled = false;

private:
    static QCoro::Task<bool> changeWord(BackdoorParts p, Door door, WordChange c);
    static QCoro::Task<std::optional<quint16>> readWord(BackdoorParts p, Door door, ReadKind read);
    static QCoro::Task<bool> writeWord(BackdoorParts p, Door door, quint16 value, WriteKind write);
    bool changeWordNow(WordChange c);
    bool busy();
    bool confirm(const QString &prompt, const QString &title);
    bool refuseReference(const QString &text);
    void auxPollCheck(bool &endTick);
    static quint16 sensorCode(CalSensor s);
    static QString sensorWord(CalSensor s); // "Water " or "Auxiliary "
    void carryOut(const std::optional<Event> &e);

    BackdoorParts m_p;
    BackdoorSession &m_s;
    CalibrationHost m_host;
    CalSensor m_sensor = CalSensor::Water;
    int m_choices = 0;
    bool m_starting = false;
    bool m_talkingSet = false; // the window was not talking already when the event set it so
    QStringList m_status;
    QString m_pendingEntry;
    std::optional<QString> m_pendingActor;
    int m_failedSteps = 0;
    static constexpr int MaxFailedSteps = 3;
};

} // namespace kv
