#include "advanced/unitrefresh.h"

#include "link/commands.h"
#include "advanced/faultlabels.h"
#include "advanced/setpointlimits.h"
#include "advanced/unitvalues.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "platform/sampletimer.h"

namespace kv {

namespace {

// Hex digits read as an unsigned number; what is no complete hex text counts as 0.
quint16 hexValue(const QString &hex)
{
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    return ok ? static_cast<quint16>(v & 0xFFFFu) : 0;
}

} // namespace

bool UnitRefresh::unitAnswers() const { return !m_p.memory.ReadPanelMemory(QStringLiteral("B600"), 1).isEmpty(); }

QString UnitRefresh::readLocation(const char *address, int bytes) const
{
    const QString a = QLatin1String(address);
    return bytes > 0 ? m_p.memory.ReadPanelMemory(a, bytes) : m_p.queryPanel(a);
}

QString UnitRefresh::readRaw(const RefreshStep &step) const
{
    switch (step.shows) {
    case RefreshStep::Bits: {
        const OptionBitBox &first = optionBitBox(RefreshBitGroups[size_t(step.index)].front());
        return readLocation(first.address, first.refreshBytes);
    }
    case RefreshStep::SerialNumber:
    case RefreshStep::Offset:
    case RefreshStep::FirmwareVersion:
    case RefreshStep::UartCounter:
        return readLocation(step.address, step.bytes);
    case RefreshStep::Value: {
        const UnitValueBox &b = UnitValueBoxes[size_t(step.index)];
        return readLocation(b.address, b.refreshBytes);
    }
    case RefreshStep::ControlMode:
        m_p.send(cmd::QueryControlMode());
        return m_p.reply();
    case RefreshStep::FaultText: {
        const FaultLabelBox &b = FaultLabelBoxes[size_t(step.index)];
        return readLocation(b.address, b.length);
    }
    case RefreshStep::Limit:
        return readLocation(SetPointLimitBoxes[size_t(step.index)].word, 0);
    case RefreshStep::PageOptions:
    case RefreshStep::LinkOptions:
    case RefreshStep::AppendLabels:
        break;
    }
    return QString();
}

RefreshValue UnitRefresh::decode(const RefreshStep &step, const QString &raw)
{
    RefreshValue v;
    switch (step.shows) {
    case RefreshStep::Bits: {
        const quint16 value = hexValue(raw);
        for (OptionBit id : RefreshBitGroups[size_t(step.index)])
            v.ticks.emplace_back(id, OptionBits::tickedFor(id, value));
        break;
    }
    case RefreshStep::SerialNumber:
    case RefreshStep::FirmwareVersion:
    case RefreshStep::FaultText:
        v.text = HexToText(raw);
        break;
    case RefreshStep::Offset:
        v.number = static_cast<qint16>(hexValue(raw));
        break;
    case RefreshStep::UartCounter:
        v.number = int(hexValue(raw.left(2)));
        break;
    case RefreshStep::Value:
    case RefreshStep::Limit:
        v.text = HexToFixed2(raw);
        break;
    case RefreshStep::ControlMode:
        v.text = raw;
        break;
    case RefreshStep::PageOptions:
    case RefreshStep::LinkOptions:
    case RefreshStep::AppendLabels:
        break;
    }
    return v;
}

RefreshValue UnitRefresh::read(const RefreshStep &step) const { return decode(step, readRaw(step)); }

std::array<QString, 4> UnitRefresh::readBoardWords() const
{
    std::array<QString, 4> words;
    for (int i = 0; i < 4; ++i)
        words[size_t(i)] = m_p.memory.ReadBoardMemory(0x10D7 + i);
    return words;
}

} // namespace kv
