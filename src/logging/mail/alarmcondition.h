#pragma once
// The chamber's present alarm and fault state as one line of text, read from panel memory.
//
// Used by the polling cycle (alarm note, alarm mail), by the Alarms window (which splits the
// text at ", ") and by the unit-start commands (which look only at InStat). The text names the
// raised items in a fixed order: "ORX-TVIK COMM LOST", "AIR ALARM SET", "CH2 ALARM SET", the
// panel's fault labels of input-status bits 0..4, "T/RH Sensor Fault"; empty when none is raised.
#include <QString>
#include <QtGlobal>
#include <functional>

namespace kv {

class CommandChannel;
class PanelAccess;
class SampleTimer;
struct LinkState;

inline const QString BoardLinkLostItem = QStringLiteral("ORX-TVIK COMM LOST");
inline const QString AirAlarmItem = QStringLiteral("AIR ALARM SET");
inline const QString Ch2AlarmItem = QStringLiteral("CH2 ALARM SET");
inline const QString SensorFaultItem = QStringLiteral("T/RH Sensor Fault");
inline const QString AlarmItemSeparator = QStringLiteral(", ");

// Builds the text from the words already read. faultLabel(address) gives the label text for
// an input-status bit's label address ("B649", "B65E", "B66C", "B67A", "B688"). An empty label
// is still an item, as the panel holds it.
QString BuildAlarmCondition(bool boardLinkLost, quint8 alarmByte, quint16 inStat,
                            const std::function<QString(const QString &)> &faultLabel);

class AlarmCondition {
public:
    AlarmCondition(CommandChannel &channel, PanelAccess &panel, const LinkState &link, SampleTimer &timer1);

    // Reads "?MM 000A", "?MM 2006" and the labels of the raised input bits, with Timer1 off for
    // the whole call and on again at its end. InStat receives the signed input-status word (0
    // when unanswered); a non-zero InStat means the unit must not be started.
    QString GetAlarmCondition(bool boardLinkLost, double &InStat);

private:
    QString query(const QString &address);

    CommandChannel &m_channel;
    PanelAccess &m_panel;
    const LinkState &m_link;
    SampleTimer &m_timer1;
};

} // namespace kv
