#pragma once
// The "Sensor Calibration" page: the sensor chosen, the references, the strobe's buttons, the live
// value, and the timer that runs the calibration's ticks.
#include "advanced/sensorcalibration.h"
#include "advanced/settingspage.h"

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

    SensorCalibration &m_cal;
    QTimer m_longTimer1;
    LeaveCommitEdit *m_txtZero = nullptr, *m_txtSpan = nullptr;
    QPushButton *m_cmdZero = nullptr, *m_cmdSpan = nullptr;
    QListWidget *m_lstCalStatus = nullptr;
    QLabel *m_lblPv = nullptr, *m_lblActual = nullptr;
};

} // namespace kv
