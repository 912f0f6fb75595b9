#pragma once
// Texts and floating labels of the large-value display (air temperature left, humidity or
// water temperature right), readable from across the room.
#include <QString>
#include <QtGlobal>

namespace kv {

inline const QString DegreeMark = QString(QChar(0x00BA)); // "º"
// Values of a unit in standby, as the system's button-shadow colour.
inline constexpr quint32 ButtonShadowColor = 0xA0A0A0;

// A label floating over the plot, in graph units.
struct LargeValueLabel {
    bool visible = false;
    QString caption;
    quint32 color = 0;
    double left = 0;
    double top = 98;
    double width = 0;
    double height = 20;
    bool rightAligned = false;
    bool centred = false; // across the box: the link's state in the values' place
    double fontSize = 58;
    QString fontName = QStringLiteral("Liberation Sans");
};

namespace largetext {
// "00.00": at least two digits before the point. Text that is no number stays as it is.
QString twoDigits(const QString &value);
// Slot 0 (or 2) with the temperature unit: "05.30ºC".
QString temperature(const QString &value, bool fahrenheit);
// Slot 1 as received: "45.1 %".
QString humidity(const QString &value);
} // namespace largetext

} // namespace kv
