/*
 * Turns a click on a panel option box into a read of its location, a change of the box's own bits
 * and a write back. The table OptionBitBoxes drives it: Click finds the row for the box, reads by
 * its read kind, sets or clears its mask, sends by its write kind and hands the outcome with the
 * audit entry to unit.finish. tickedFor goes the other way, from a value the refresh has read to
 * the state the box shows.
 */
#include "advanced/optionbits.h"

#include "platform/appinfo.h"
#include "link/commands.h"
#include "link/controllermemory.h"
#include "platform/dialogs.h"
#include "link/memorymap.h"
#include "link/programstate.h"
#include "link/unitwrite.h"
#include "platform/pollingoff.h"

namespace kv {

// An id without a row gets the first row, so callers receive a valid reference either way.
const OptionBitBox &optionBitBox(OptionBit id)
{
    for (const OptionBitBox &b : OptionBitBoxes)
        if (b.id == id)
            return b;
    return OptionBitBoxes.front();
}

// Tests shownMask on the refreshed value, not mask on the word that Click writes. Auto has
// tickedSets false, so 0x0080 makes set true and the box shows clear, while 0x0000 shows it
// ticked.
bool OptionBits::tickedFor(OptionBit id, quint16 value)
{
    const OptionBitBox &b = optionBitBox(id);
    const bool set = (value & b.shownMask) != 0;
    return b.tickedSets == set;
}

// The entry is recorded by the click, once the unit confirmed the change.
void OptionBits::MousePress(OptionBit, bool) {}

bool OptionBits::Click(OptionBit id, bool ticked, bool isLoading)
{
    const OptionBitBox &b = optionBitBox(id);
    if (b.muted && isLoading)
        return false;
    PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
    const QString addr = QLatin1String(b.address);
    UnitWrite unit(m_p.channel, m_p.audit, m_dialogs, m_p.state.link, QString::fromLatin1(AppTitle));

    // Read: the byte (first two digits) or the word (four digits), unsigned.
    QString digits;
    if (b.read == OptionBitBox::Switch16Read) {
        digits = m_p.memory.ReadPanelMemory(addr, 2);
        if (mem::isHexDigits(digits, 4))
            m_p.state.StatusWord = digits.toUpper();
    } else {
        digits = m_p.queryPanel(addr);
    }
    if (!mem::isHexDigits(digits, 4)) {
        if (!isLoading)
            (void)unit.readIncomplete(); // the operator is told there; nothing went out
        return false;
    }
    const bool byteWide = b.read == OptionBitBox::ByteRead;
    // The byte at the address is the first two digits: "05A0" gives 0x05 for ByteRead and 0x05A0
    // otherwise, which is why mask is defined per read kind.
    quint16 value = static_cast<quint16>((byteWide ? digits.left(2) : digits).toUInt(nullptr, 16));
    const bool setBits = ticked == b.tickedSets;
    value = setBits ? static_cast<quint16>(value | b.mask) : static_cast<quint16>(value & ~b.mask);
    const QString word = byteWide ? mem::encodeHexByte(static_cast<quint8>(value)) : mem::encodeHexWord(value);

    const auto sent = [&](const QString &value) {
        return unit.send(cmd::WriteMemory(cmd::Memory::Panel, addr, value), WriteCheck::echo(value));
    };
    const auto verified = [&](const QString &a) {
        return unit.judge(m_p.memory.WritePanelMemory(a, word).compare(word, Qt::CaseInsensitive) == 0);
    };
    WriteOutcome out = WriteOutcome::Confirmed;
    switch (b.write) {
    case OptionBitBox::SendByte:
    case OptionBitBox::SendWord:
        out = sent(word);
        break;
    case OptionBitBox::SendWordOrByte:
        // The bit 0x0100 of StartSby lies in the first byte, so clearing it in 0x0134 sends just
        // "00", while setting it sends all four digits.
        out = sent(setBits ? word : word.left(2));
        break;
    case OptionBitBox::SendHighByte:
        out = sent(word.left(2));
        break;
    case OptionBitBox::VerifiedWord:
        out = verified(addr);
        break;
    case OptionBitBox::VerifiedWithCopy:
        // The EEPROM copy takes only a word the unit confirmed: anything else would make the
        // panel start next time with a status word nobody chose.
        out = verified(addr);
        if (out == WriteOutcome::Confirmed)
            out = verified(QLatin1String(mem::SWITCH16Copy));
        break;
    }
    QString entry;
    if (id == OptionBit::XSPManual)
        entry = ticked ? QStringLiteral("XSP Manual Mode.") : QStringLiteral("XSP Auto Mode.");
    else if (*b.auditEnabled && !isLoading)
        entry = QLatin1String(ticked ? b.auditEnabled : b.auditDisabled);
    if (isLoading && out != WriteOutcome::Confirmed)
        return false;
    return unit.finish(out, entry) == WriteOutcome::Confirmed;
}

} // namespace kv
