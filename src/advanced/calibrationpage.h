#pragma once
// The "Sensor Calibration" page: the sensor chosen, the references, the strobe's buttons, the live
// value, and the timer that runs the calibration's ticks.
#include "advanced/sensorcalibration.h"
#include "advanced/settingspage.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>

class QLabel;
class QListWidget;
class QPushButton;

namespace kv {

class CalibrationPage : public SettingsPage {
    Q_OBJECT
public:
    CalibrationPage(QWidget *window, SensorCalibration &cal, QWidget *parent);

    QTimer &LongTimer1() { return m_longTimer1; }
    void CalibrationTick();
    // The reference boxes ("LowRef" and "HighRef").
    QString zeroReference() const;
    QString spanReference() const;
    void showReferences(const QString &zero, const QString &span);

private:
    void chooseSensor(CalSensor s);
    void showCalStatus();
    // An event's words written with the event loop at its top; the strobe sequence begins if the
    // page, and the unit and person it was given for, are still there.
    static QCoro::Task<> startEvent(QPointer<CalibrationPage> page, BackdoorParts p, SensorCalibration::Event e,
                                    const QObject *button);
    // One strobe step, awaited; the tick is counted once it is over.
    static QCoro::Task<> strobe(QPointer<CalibrationPage> page, BackdoorParts p, SensorCalibration::StrobeStep step);

    SensorCalibration &m_cal;
    QTimer m_longTimer1;
    LeaveCommitEdit *m_txtZero = nullptr, *m_txtSpan = nullptr;
    QPushButton *m_cmdZero = nullptr, *m_cmdSpan = nullptr;
    QListWidget *m_lstCalStatus = nullptr;
    QLabel *m_lblPv = nullptr, *m_lblActual = nullptr;
    // The button whose event is on its way to the unit: a second press of it is ignored.
    const QObject *m_starting = nullptr;
    // A strobe step waits on the unit: the ticks that come meanwhile make one turn with it.
    bool m_stepping = false;
};

} // namespace kv
