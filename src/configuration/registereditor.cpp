/*
 * Reads and writes single memory words of the panel and the board, keeping address, thumb position
 * and shown value of each side in step. Typed addresses, scroll moves and list clicks end in
 * readRegister, which queries the unit and formats the reply; writeSide checks the entry, sends
 * it, compares the answer and then reads the word back. Both hold polling off while they work.
 */
#include "configuration/registereditor.h"
#include "link/commands.h"
#include "link/memorymap.h"

#include "link/accesscodes.h"

#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "configuration/registerlabels.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "link/unitwrite.h"
#include "platform/pollingoff.h"
#include "link/longoperation.h"
#include "link/door.h"

#include <QRegularExpression>
#include <optional>

namespace kv::conf {
namespace {

// Both bounds are inclusive. An empty text fails even with a minimum of 0, because the pattern
// needs at least one digit.
bool isHexText(const QString &t, int minLen, int maxLen)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]+$"));
    return t.size() >= minLen && t.size() <= maxLen && re.match(t).hasMatch();
}

// Four hex digits as a signed word; fewer read unsigned; empty 0.
QString editorDecimal(const QString &hex)
{
    if (hex.isEmpty() || !isHexText(hex, 1, 4))
        return QStringLiteral("0");
    int v = hex.toInt(nullptr, 16);
    // The sign applies to full words only: "FFFE" is 65534 - 65536 = -2, while "FFE" stays 4094.
    if (hex.size() == 4 && v >= 0x8000)
        v -= 0x10000;
    return QString::number(v);
}

} // namespace

// readSerialNumber may be empty; it is tested before the call in writeSide.
RegisterEditor::RegisterEditor(CommandChannel &channel, LinkControl link, Services &services,
                               std::function<void()> readSerialNumber)
    : m_channel(channel), m_link(link), m_ls(link.state()), m_sv(services), m_readSerialNumber(std::move(readSerialNumber))
{
}

QString RegisterEditor::hex4(int v) { return mem::wordText(v); }

// Joins two address ranges into one scroll range. Positions 0 to 166 give B600 to B6A6; 167 (A7h)
// + 1F59h = 2000h, and the last one, 511, gives 2158h.
int RegisterEditor::panelAddressOfPosition(int pos)
{
    return pos < PanelEepromPositions ? 0xB600 + pos : pos + 0x1F59;
}

std::optional<int> RegisterEditor::panelPositionOfAddress(int addr)
{
    // Addresses between the two ranges keep the thumb, so the box and the value always agree.
    if (addr >= 0xB600 && addr <= 0xB6A6)
        return addr - 0xB600;
    if (addr >= 0x2000 && addr <= 0x2158)
        return addr - 0x2000 + PanelEepromPositions;
    return std::nullopt;
}

QString RegisterEditor::panelDragAddress(int pos) { return hex4(0xB600 + pos); }

// A short address is the same address with leading zeros, for a write as for a read.
static void padAddress(EditorSide &side)
{
    while (side.address.size() < 4)
        side.address.prepend(QLatin1Char('0'));
}

void RegisterEditor::readSide(EditorSide &side, bool isPanel)
{
    // readRegister picks the side from isPanel alone, so a side that does not match the flag would
    // leave the caller's side unread.
    Q_ASSERT(&side == &sideOf(isPanel));
    completedNow(readRegister(Door::Bridge, isPanel, [] { return true; }));
}

// stands is taken by value so that it lives in the coroutine's frame across the wait.
QCoro::Task<> RegisterEditor::readRegister(Door door, bool isPanel, std::function<bool()> stands)
{
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    padAddress(sideOf(isPanel));
    const QString address = sideOf(isPanel).address;
    if (!isHexText(address, 4, 4)) {
        MsgBox(m_sv.dialogs, BadAddressText, Msg::Exclamation);
        co_return;
    }
    // The number and the query are fixed before the wait, so the reply is judged by the address
    // that was asked for, even if the box changes meanwhile.
    const int addr = address.toInt(nullptr, 16);
    const QString c = cmd::QueryMemory(isPanel ? cmd::Memory::Panel : cmd::Memory::Board, address);
    const Sent got = co_await through(m_channel, m_ls, door, c);
    if (!stands())
        co_return;
    // The side is looked up again only after stands has agreed, because the editor may be gone by
    // the time the exchange ends.
    EditorSide &side = sideOf(isPanel);
    QString reply = got.answered ? got.value.trimmed() : QString();
    // Keeps the last four characters of a longer reply: "0012AB" becomes "12AB".
    if (reply.size() > 4)
        reply = reply.right(4);

    if (!isHexText(reply, 4, 4)) {
        // Never the previous address's value under this address.
        side.data = NoAnswerText;
        side.suffix.clear();
    } else if (side.decimal) {
        side.suffix = QStringLiteral("d");
        side.data = editorDecimal(reply);
    } else if (side.ascii) {
        side.data = HexToText(reply);
    } else {
        side.suffix = QStringLiteral("h");
        side.data = reply;
    }
    // Comes after the formatting so that it covers the hex, decimal and text forms alike. An empty
    // reply keeps the no-answer text.
    if (TouchesAccessCodes(c) && !reply.isEmpty())
        side.data = MaskedValue;

    if (isPanel) {
        if (const auto pos = panelPositionOfAddress(addr)) {
            side.scroll = *pos;
            side.address = hex4(panelAddressOfPosition(*pos));
        }
    } else if (addr >= 0x1000 && addr <= 0x1000 + BoardScrollMax) {
        // Covers 1000h to 1190h. A board address beyond that is still read, but the thumb stays
        // where it was.
        side.scroll = addr - 0x1000;
    }
}

void RegisterEditor::ReadPanelRegister() { readSide(panel, true); }
void RegisterEditor::ReadBoardRegister() { readSide(board, false); }

// Turns the entry into hex digits by the side's mode; a value left empty means the entry was
// refused. Returns true only if the unit's answer matches what was sent, so false can also follow
// a write that did go out.
bool RegisterEditor::writeSide(EditorSide &side, bool isPanel)
{
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    padAddress(side);
    QString value;
    const QString entry = side.entry;
    if (side.ascii) {
        const int maxChars = isPanel && side.address == QLatin1String("B600") ? 7 : 8;
        bool printable = entry.size() <= maxChars;
        for (QChar ch : entry)
            printable = printable && ch.unicode() >= 32 && ch.unicode() <= 126;
        if (printable && !entry.isEmpty())
            value = TextToHex(entry);
    } else if (side.decimal) {
        const QString t = entry.trimmed();
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        // Negative numbers become their 16-bit pattern: -2 gives 65534, sent as FFFE. 255 is
        // padded to 00FF.
        if (ok && n >= -32768 && n <= 65535)
            value = ZeroPad(QString::number(n < 0 ? 65536 + n : n, 16).toUpper(), 4);
    } else if (isHexText(entry.trimmed(), 1, 4)) {
        value = entry.trimmed().toUpper();
    }
    if (value.isEmpty() || !isHexText(side.address, 4, 4)) {
        MsgBox(m_sv.dialogs, value.isEmpty() ? BadValueText : BadAddressText, Msg::Exclamation);
        return false;
    }
    LongOperationScope longOperation(m_link);
    // The stopped state is lifted for this exchange and put back afterwards, whether or not the
    // unit answered.
    const bool stopped = m_ls.CommStopped;
    m_link.setStopped(false);
    QString c = cmd::WriteMemory(isPanel ? cmd::Memory::Panel : cmd::Memory::Board, side.address, value);
    // The unit answers a memory write with what it now holds.
    const bool answered = m_channel.SendCommand(c);
    // Copied now, before readSide below starts an exchange of its own.
    const QString held = m_ls.Reply.trimmed();
    bool ok = false;
    // The numeric comparison accepts a different number of digits, such as 001F for 1F. ok is
    // tested because an unreadable answer converts to 0 and would otherwise confirm a value of
    // 0000.
    const bool confirmed = answered && (held.compare(value, Qt::CaseInsensitive) == 0 ||
                                        (held.toULongLong(&ok, 16) == value.toULongLong(nullptr, 16) && ok));
    m_link.setStopped(stopped);
    // Done even when the write was not confirmed, so the side shows what the unit reports and not
    // what was typed.
    readSide(side, isPanel);
    if (!confirmed)
        MsgBox(m_sv.dialogs, WriteNotConfirmedNotice, Msg::Exclamation);
    // B600 is where the serial number starts, so a write there has it read anew, confirmed or not.
    if (isPanel && side.address == QLatin1String("B600") && m_readSerialNumber)
        m_readSerialNumber();
    return confirmed;
}

bool RegisterEditor::WritePanelRegister() { return writeSide(panel, true); }
bool RegisterEditor::WriteBoardRegister() { return writeSide(board, false); }

void RegisterEditor::setPanelScroll(int pos)
{
    if (pos < 0 || pos > PanelScrollMax || pos == panel.scroll)
        return;
    // Position and address are set before the read, which takes its address from the side.
    panel.scroll = pos;
    panel.address = hex4(panelAddressOfPosition(pos));
    ReadPanelRegister();
}

void RegisterEditor::setBoardScroll(int pos)
{
    if (pos < 0 || pos > BoardScrollMax || pos == board.scroll)
        return;
    board.scroll = pos;
    board.address = hex4(0x1000 + pos);
    ReadBoardRegister();
}

void RegisterEditor::panelListClicked(int row)
{
    const auto addr = RowAddress(PanelRegisterLabels().value(row));
    if (!addr)
        return;
    // Maps the row's address to a position: B608 gives 8 and 2000 gives 167. Several rows share
    // B635 and lead to the same position, 53.
    setPanelScroll(*addr >= 0xB600 ? *addr - 0xB600 : *addr - 0x2000 + PanelEepromPositions);
}

void RegisterEditor::boardListClicked(int row)
{
    // The address comes from the row's text, not its number, so both rows for 1030 lead to
    // position 48. A row outside the list gives an empty text and is ignored.
    const auto addr = RowAddress(BoardRegisterRows().value(row));
    if (addr)
        setBoardScroll(*addr - 0x1000);
}

} // namespace kv::conf
