/*
 * Reads the unit's settings one refresh step at a time and turns each raw answer into what the
 * window shows. A read first finds the step's location, directly or through the tables, fetches
 * the text there, then decodes it by the kind of step. The member functions run the static
 * coroutines through Door::Bridge and return plain results, while the static forms await through
 * the door they are given.
 */
#include "advanced/unitrefresh.h"

#include "link/commands.h"
#include "advanced/faultlabels.h"
#include "advanced/setpointlimits.h"
#include "advanced/unitvalues.h"
#include "link/controllermemory.h"
#include "link/door.h"
#include "link/programstate.h"
#include "link/conversions.h"
#include "platform/sampletimer.h"

namespace kv {

namespace {

// Hex digits read as an unsigned number; what is no complete hex text counts as 0.
quint16 hexValue(const QString &hex)
{
    // "1FFFF" keeps its low 16 bits and gives FFFF, while "" or "12G4" gives 0. A read without an
    // answer therefore decodes like a stored zero.
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    return ok ? static_cast<quint16>(v & 0xFFFFu) : 0;
}

} // namespace

bool UnitRefresh::unitAnswers() const { return completedNow(answers(m_p, Door::Bridge)); }

QCoro::Task<bool> UnitRefresh::answers(BackdoorParts parts, Door door)
{
    const QString probe = QStringLiteral("B600");
    // The content does not matter: any text that is not empty counts as an answer.
    co_return !(co_await parts.memory.readPanel(door, probe, 1)).isEmpty();
}

QCoro::Task<QString> UnitRefresh::readLocation(BackdoorParts parts, Door door, const char *address, int bytes)
{
    const QString a = QLatin1String(address);
    if (bytes > 0)
        co_return co_await parts.memory.readPanel(door, a, bytes);
    co_return co_await parts.queryPanel(door, a);
}

QCoro::Task<QString> UnitRefresh::readRaw(BackdoorParts parts, Door door, const RefreshStep &step)
{
    switch (step.shows) {
    case RefreshStep::Bits: {
        // The boxes of a group share one location, so the first one's address serves them all.
        // This needs every group to hold at least one box.
        const OptionBitBox &first = optionBitBox(RefreshBitGroups[size_t(step.index)].front());
        co_return co_await readLocation(parts, door, first.address, first.refreshBytes);
    }
    case RefreshStep::SerialNumber:
    case RefreshStep::Offset:
    case RefreshStep::FirmwareVersion:
    case RefreshStep::UartCounter:
        co_return co_await readLocation(parts, door, step.address, step.bytes);
    case RefreshStep::Value: {
        const UnitValueBox &b = UnitValueBoxes[size_t(step.index)];
        co_return co_await readLocation(parts, door, b.address, b.refreshBytes);
    }
    case RefreshStep::ControlMode: {
        const QString mode = cmd::QueryControlMode();
        co_return (co_await through(parts.channel, parts.state.link, door, mode)).value;
    }
    case RefreshStep::FaultText: {
        const FaultLabelBox &b = FaultLabelBoxes[size_t(step.index)];
        co_return co_await readLocation(parts, door, b.address, b.length);
    }
    case RefreshStep::Limit:
        co_return co_await readLocation(parts, door, SetPointLimitBoxes[size_t(step.index)].word, 0);
    // These steps ask the unit nothing; the empty text returned for them is ignored by decode,
    // which gives a default value.
    case RefreshStep::PageOptions:
    case RefreshStep::LinkOptions:
    case RefreshStep::AppendLabels:
        break;
    }
    co_return QString();
}

RefreshValue UnitRefresh::decode(const RefreshStep &step, const QString &raw)
{
    RefreshValue v;
    switch (step.shows) {
    case RefreshStep::Bits: {
        // One value decides every tick of the group, so its boxes reflect the same moment of the
        // unit.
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
        // The cast brings back the sign: "FF9C" is 65436 unsigned and becomes -100, an offset of
        // -1.00.
        v.number = static_cast<qint16>(hexValue(raw));
        break;
    case RefreshStep::UartCounter:
        // The counter is the first byte of the four digits, so "0A3C" gives 10 and the byte after
        // it is left out.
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

RefreshValue UnitRefresh::read(const RefreshStep &step) const { return completedNow(read(m_p, Door::Bridge, step)); }

QCoro::Task<RefreshValue> UnitRefresh::read(BackdoorParts parts, Door door, const RefreshStep &step)
{
    co_return decode(step, co_await readRaw(parts, door, step));
}

std::array<QString, 4> UnitRefresh::readBoardWords() const { return completedNow(boardWords(m_p, Door::Bridge)); }

QCoro::Task<std::array<QString, 4>> UnitRefresh::boardWords(BackdoorParts parts, Door door)
{
    std::array<QString, 4> words;
    // The words are read one after another from 10D7 to 10DA, each awaited before the next is
    // asked for.
    for (int i = 0; i < 4; ++i)
        words[size_t(i)] = co_await parts.memory.readBoard(door, 0x10D7 + i);
    co_return words;
}

} // namespace kv
