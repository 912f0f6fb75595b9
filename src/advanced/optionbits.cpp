#include "optionbits.h"

#include "appinfo.h"
#include "commands.h"
#include "controllermemory.h"
#include "dialogs.h"
#include "memorymap.h"
#include "programstate.h"

namespace kv {

const OptionBitBox &optionBitBox(OptionBit id)
{
    for (const OptionBitBox &b : OptionBitBoxes)
        if (b.id == id)
            return b;
    return OptionBitBoxes.front();
}

bool OptionBits::tickedFor(OptionBit id, quint16 value)
{
    const OptionBitBox &b = optionBitBox(id);
    const bool set = (value & b.mask) == b.mask;
    return b.tickedSets ? set : (value & b.mask) == 0;
}

void OptionBits::MousePress(OptionBit id, bool tickedNow)
{
    const OptionBitBox &b = optionBitBox(id);
    if (!*b.auditEnabled)
        return;
    m_p.log(QLatin1String(tickedNow ? b.auditDisabled : b.auditEnabled));
}

bool OptionBits::Click(OptionBit id, bool ticked, bool isLoading)
{
    const OptionBitBox &b = optionBitBox(id);
    if (b.muted && isLoading)
        return false;
    Timer1Pause pause(m_p.timer1());
    const QString addr = QLatin1String(b.address);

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
        if (!isLoading) {
            MessageBoxRequest box;
            box.prompt = QStringLiteral("The Tavik did not return the contents of address ") + addr +
                         QStringLiteral(". The setting was not changed.");
            box.style = Msg::Exclamation;
            box.title = QString::fromLatin1(AppTitle);
            m_dialogs.messageBox(box);
        }
        return false;
    }
    const bool byteWide = b.read == OptionBitBox::ByteRead;
    quint16 value = static_cast<quint16>((byteWide ? digits.left(2) : digits).toUInt(nullptr, 16));
    const bool setBits = ticked == b.tickedSets;
    value = setBits ? static_cast<quint16>(value | b.mask) : static_cast<quint16>(value & ~b.mask);
    const QString word = byteWide ? mem::encodeHexByte(static_cast<quint8>(value)) : mem::encodeHexWord(value);

    switch (b.write) {
    case OptionBitBox::SendByte:
    case OptionBitBox::SendWord:
        m_p.send(QStringLiteral("=MM ") + addr + QLatin1Char(' ') + word + cmd::CR);
        break;
    case OptionBitBox::SendWordOrByte:
        m_p.send(QStringLiteral("=MM ") + addr + QLatin1Char(' ') + (setBits ? word : word.left(2)) + cmd::CR);
        break;
    case OptionBitBox::SendHighByte:
        m_p.send(QStringLiteral("=MM ") + addr + QLatin1Char(' ') + word.left(2) + cmd::CR);
        break;
    case OptionBitBox::VerifiedWord:
        if (id == OptionBit::XSPManual)
            m_p.log(ticked ? QStringLiteral("XSP Manual Mode.") : QStringLiteral("XSP Auto Mode."));
        m_p.memory.WritePanelMemory(addr, word);
        break;
    case OptionBitBox::VerifiedWithCopy:
        // The EEPROM copy takes only a word the unit confirmed: anything else would make the
        // panel start next time with a status word nobody chose.
        if (m_p.memory.WritePanelMemory(addr, word) == word)
            m_p.memory.WritePanelMemory(QLatin1String(mem::SWITCH16Copy), word);
        break;
    }
    return true;
}

} // namespace kv
