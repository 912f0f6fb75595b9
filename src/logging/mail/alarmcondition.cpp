/*
 * Reads the alarm byte and the input-status word from panel memory and turns them into one line of
 * text. GetAlarmCondition does the reading with polling held off, and BuildAlarmCondition tests
 * the bits and joins the items. Fault labels come through a callback, so the panel is asked for a
 * label only when its bit is raised.
 */
#include "logging/mail/alarmcondition.h"

#include "link/commands.h"
#include "link/conversions.h"
#include "link/linkinterfaces.h"
#include "logging/logwindow.h"
#include "link/memorymap.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "platform/pollingoff.h"

#include <array>

namespace kv {

namespace {

void addAlarmItem(QString &text, const QString &item)
{
    if (text.isEmpty())
        text = item;
    else
        text += AlarmItemSeparator + item;
}

struct FaultBit {
    quint16 bit;
    const char *address;
};
// The row order is the order of the labels in the text.
constexpr std::array<FaultBit, 5> FaultBits{{
    {mem::InOffSwitch, mem::FaultTextOffSwitch},
    {mem::InLowWater, mem::FaultTextLowWater},
    {mem::InTemperature, mem::FaultTextTemperature},
    {mem::InHighPressure, mem::FaultTextHighPressure},
    {mem::InLowPressure, mem::FaultTextLowPressure},
}};

// Panel text goes into mail and windows: control characters (the NUL padding of a label) are
// dropped, then blanks trimmed.
QString cleanLabel(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (QChar c : raw)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    return out.trimmed();
}

} // namespace

QString BuildAlarmCondition(bool boardLinkLost, quint8 alarmByte, quint16 inStat,
                            const std::function<QString(const QString &)> &faultLabel)
{
    QString text;
    if (boardLinkLost)
        text = BoardLinkLostItem;
    if (alarmByte & mem::AirAlarm)
        addAlarmItem(text, AirAlarmItem);
    if (alarmByte & mem::Ch2Alarm)
        addAlarmItem(text, Ch2AlarmItem);
    for (const FaultBit &f : FaultBits)
        if (inStat & f.bit)
            addAlarmItem(text, faultLabel(QString::fromLatin1(f.address)));
    if (inStat & mem::InSensorFault)
        addAlarmItem(text, SensorFaultItem);
    return text;
}

AlarmCondition::AlarmCondition(CommandChannel &channel, PanelAccess &panel, const LinkState &link, SampleTimer &timer1)
    : m_channel(channel), m_panel(panel), m_link(link), m_timer1(timer1)
{
}

QString AlarmCondition::query(const QString &address)
{
    // The reply lands in the shared link state, so it is copied out before the next command is
    // sent. A failed send gives an empty string, not the previous reply.
    QString cmd = cmd::QueryMemory(cmd::Memory::Panel, address);
    if (!m_channel.SendCommand(cmd))
        return {};
    return m_link.Reply;
}

QString AlarmCondition::GetAlarmCondition(bool boardLinkLost, double &InStat)
{
    // Declared before the first read so that its lifetime also covers the label reads made inside
    // the callback.
    PollingOff polling(m_timer1, PollingOff::StartAtEnd);
    const quint8 alarmByte = static_cast<quint8>(HexToNumber(query(QString::fromLatin1(mem::ALARM)).left(2)));
    const quint16 word = static_cast<quint16>(HexToNumber(query(QString::fromLatin1(mem::InStat)).left(4)));
    // The caller gets the signed value, while the bit tests use the unsigned word: 0x8000 is
    // returned as -32768.
    InStat = static_cast<qint16>(word);
    const QString text = BuildAlarmCondition(boardLinkLost, alarmByte, word, [this](const QString &address) {
        return cleanLabel(HexToText(m_panel.ReadPanelMemory(address, mem::FaultTextChars)));
    });
    return text;
}

} // namespace kv
