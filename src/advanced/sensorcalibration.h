#pragma once
// The "Sensor Calibration" page: the operator's reference goes into panel word 0014, a
// calibration command into SWITCH16, and the command's strobe bit is pulsed on a fixed sequence
// of timer ticks; the panel does the calibration itself.
#include "platform/hookset.h"
#include "advanced/backdoorparts.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {

class Dialogs;
class PollListKeeper;
class UnitWrite;
struct BackdoorSession;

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
    const QStringList &status() const { return m_status; } // lstCalStatus

    // Choosing a sensor (the option's click).
    void ChooseSensor(CalSensor s);
    // A reference box committed: its text as the "00.0" pattern gives it.
    static QString CommitReference(const QString &text);
    // The reference as the panel takes it (four hex digits), or "" when it cannot be sent.
    static QString ReferenceHex(const QString &text);

    void CalibrateZero(const QString &zeroText);
    void CalibrateSpan(const QString &spanText);
    void WipeCalibration();

    // The live value of the selected sensor, taken once per tick from the polling cycle.
    struct LiveValue {
        bool shown = false; // false when the tick ended before the value
        QString text;
        quint32 colour = 0;
    };
    // CalibrationTick: the live value (empty text when the tick ended early), then the strobe
    // sequence, then the count.
    LiveValue CalibrationTick();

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
    enum ReadKind { ViaQuery, ViaMemory };
    enum WriteKind { SendOnce, Verified };
    bool changeWord(ReadKind read, quint16 clear, quint16 set, WriteKind write);
    std::optional<quint16> readWord(ReadKind read);
    [[nodiscard]] bool writeWord(quint16 value, WriteKind write);
    // Reads SWITCH16, writes the reference (when given) and the command word, each confirmed
    // before the next; then the strobe sequence runs and `entry` is recorded once it strobed.
    bool startEvent(const QString &reference, ReadKind read, quint16 clear, quint16 set, WriteKind write,
                    const QString &entry);
    // One step of the strobe sequence at this tick; false when it must be tried again.
    bool strobeStep();
    UnitWrite unitWrite() const;
    bool busy();
    bool confirm(const QString &prompt, const QString &title);
    bool refuseReference(const QString &text);
    void auxPollCheck(bool &endTick);
    quint16 sensorCode() const;
    QString sensorWord() const; // "Water " or "Auxiliary "

    BackdoorParts m_p;
    BackdoorSession &m_s;
    CalibrationHost m_host;
    CalSensor m_sensor = CalSensor::Water;
    QStringList m_status;
    QString m_pendingEntry;
    int m_failedSteps = 0;
    static constexpr int MaxFailedSteps = 3;
};

} // namespace kv
