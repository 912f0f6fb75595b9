/*
 * Takes settings edited in the window, writes them to panel memory as hex and reports what the
 * unit then holds or whether it confirmed. The writes are checked against an echo of the hex sent,
 * and only a confirmed outcome counts as success. The value and serial number commits compare with
 * the caller's old text to skip needless writes, and ask the unit again when a write is not
 * confirmed. Writes through Door::Bridge run with polling paused.
 */
#include "advanced/unitvalues.h"
#include "link/unitwrite.h"

#include "platform/appinfo.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/memorymap.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "advanced/setpointlimits.h"
#include "link/unitidentifier.h"
#include "platform/pollingoff.h"
#include "link/door.h"

#include <optional>

#include <utility>

namespace kv {

QString OffsetText(int hundredths) { return FormatDecimal(hundredths / 100.0, 2, 2); }

// Accepts the printable ASCII range from blank to tilde; empty text passes too.
bool UnitValues::isPanelText(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

void UnitValues::refuseText(const QString &what)
{
    MsgBox(m_dialogs, what + QStringLiteral(" may hold only letters, digits, blanks and the usual signs of the keyboard."),
           Msg::Exclamation, QString::fromLatin1(AppTitle));
}

// The steps build on each other: text that is no number is replaced first, and the replacement
// then goes through both range checks like typed input. An index outside the table returns the
// text untouched.
QString UnitValues::judgedValue(int box, const QString &text)
{
    if (box < 0 || box >= int(UnitValueBoxes.size()))
        return text;
    const UnitValueBox &b = UnitValueBoxes[box];
    QString t = text;
    if (!IsNumericText(t))
        t = QLatin1String(b.textAboveOrBad);
    // Compared in single precision, as the ends of each range are meant.
    if (float(NumericValue(t).value_or(0)) > float(b.top))
        t = QLatin1String(b.textAboveOrBad);
    if (float(NumericValue(t).value_or(0)) < float(b.bottom))
        t = QLatin1String(b.textBelow);
    return FormatPattern00_00(t);
}

QString UnitValues::CommitValue(int box, const QString &text, QString &oldText)
{
    // The caller waits here for the end, so the question whether the result is still wanted is
    // answered with a plain yes. The old text follows what the unit is known to hold, even when
    // the write failed.
    const ValueCommit end = completedNow(commitValue(m_p, Door::Bridge, box, text, oldText, [] { return true; }));
    oldText = end.held;
    return end.shown;
}

// Takes its arguments by value because they must outlast the waits. The result keeps apart the
// text to show and the text held as the unit's, which the next commit compares against.
QCoro::Task<UnitValues::ValueCommit> UnitValues::commitValue(BackdoorParts p, Door door, int box, QString text,
                                                             QString oldText, std::function<bool()> stands)
{
    if (box < 0 || box >= int(UnitValueBoxes.size()))
        co_return ValueCommit{text, oldText};
    const UnitValueBox &b = UnitValueBoxes[box];
    std::optional<PollingOff> pause;
    // The optional lives until the coroutine ends, so the pause covers both the write and the read
    // that may follow it. Through another door no pause is made here.
    if (door == Door::Bridge)
        pause.emplace(p.timer1(), PollingOff::StartAtEnd);
    const QString t = judgedValue(box, text);
    const QString hex = FormatStr(t);
    // An unchanged value, or one with no hex form, is not written: the judged text is shown and
    // the held text stays as it was.
    if (t == oldText || hex.isEmpty())
        co_return ValueCommit{t, oldText};
    UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QString::fromLatin1(AppTitle));
    const QString command = cmd::WriteMemory(cmd::Memory::Panel, QLatin1String(b.address), hex);
    const QString entry = QLatin1String(b.audit) + oldText + QStringLiteral(" to ") + t + QLatin1Char('.');
    const WriteCheck check = WriteCheck::echo(hex);
    const WriteOutcome out = co_await unit.write(door, command, entry, check);
    if (out == WriteOutcome::Confirmed)
        co_return ValueCommit{t, t};
    // The write may have landed though its answer did not come back whole: the unit is asked.
    if (!stands())
        co_return ValueCommit{oldText, oldText};
    const QString address = QLatin1String(b.address);
    QString held;
    if (b.refreshBytes > 0)
        held = co_await p.memory.readPanel(door, address, b.refreshBytes);
    else
        held = co_await p.queryPanel(door, address);
    // The answer is already here, as it had to be awaited, so the callback only hands it over.
    // What oldText holds afterwards is returned as both shown and held.
    ShowUnitValueAgain(oldText, [&] { return held; }, HexToFixed2);
    co_return ValueCommit{oldText, oldText};
}

QString UnitValues::CommitSerialNumber(const QString &text, QString &oldText, bool isLoading)
{
    // While the window fills its boxes, the text came from the program and must not be written
    // back.
    if (isLoading)
        return text;
    if (!isPanelText(text)) {
        refuseText(QStringLiteral("The serial number"));
        return oldText;
    }
    PollingOff pause(m_p.timer1());
    // Cutting and padding to the fixed length comes before the comparison, so a difference only in
    // trailing blanks or in characters past the limit causes no write.
    QString t = PadRight(text.left(mem::SerialNumberChars), mem::SerialNumberChars);
    if (t != oldText) {
        const QString hex = TextToHex(t);
        if (unitWrite().write(cmd::WriteMemory(cmd::Memory::Panel, QLatin1String(mem::SerialNumber), hex),
                              QStringLiteral("Serial number changed from ") + oldText + QStringLiteral(" to ") + t +
                                  QLatin1Char('.'),
                              WriteCheck::echo(hex)) == WriteOutcome::Confirmed) {
            oldText = t;
        } else {
            ShowUnitValueAgain(oldText, [&] { return readPanel(mem::SerialNumber, mem::SerialNumberChars); }, HexToText);
            t = oldText;
        }
    }
    // Runs after a failed or skipped write as well, still inside the polling pause; the identifier
    // may be absent.
    if (m_identifier)
        m_identifier->IdentifyUnit();
    return t;
}

QString UnitValues::CommitFirmwareVersion(const QString &text)
{
    if (!isPanelText(text)) {
        refuseText(QStringLiteral("The firmware version"));
        return m_p.state.unit.PanelVersion;
    }
    PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
    const QString t = PadRight(text.left(mem::PanelVersionChars), mem::PanelVersionChars);
    const QString hex = TextToHex(t);
    // Sending and finishing are split so that the versions are read again in between, whatever the
    // outcome, before it is reported. Unlike the serial number, the text is written even when it
    // equals the present one.
    const WriteOutcome out = unitWrite().send(
        cmd::WriteMemory(cmd::Memory::Panel, QLatin1String(mem::PanelVersion), hex), WriteCheck::echo(hex));
    if (m_identifier)
        m_identifier->ReadFirmwareVersions();
    (void)unitWrite().finish(out, QStringLiteral("Firmware version changed.")); // audited or told there
    return out == WriteOutcome::Confirmed ? t : m_p.state.unit.PanelVersion;
}

bool UnitValues::WriteOffset(const QString &offsetText)
{
    const QString hex = FormatStr(FormatPattern00_00(offsetText));
    // Text without a hex form ends here with false, before polling is paused or anything is sent.
    if (hex.isEmpty())
        return false;
    PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
    const WriteOutcome out =
        unitWrite().send(cmd::WriteMemory(cmd::Memory::Panel, QLatin1String(mem::TempOffset), hex),
                         WriteCheck::echo(hex));
    return unitWrite().finish(out, QString()) == WriteOutcome::Confirmed;
}

bool UnitValues::WriteUartCounter(int seconds)
{
    PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
    // The setting is a single byte, so 300 becomes 255 and -5 becomes 0. Only that byte is
    // written, which matches the refresh taking just the first two digits at B627.
    const int s = qBound(0, seconds, 255);
    const QString hex = mem::encodeHexByte(static_cast<quint8>(s));
    return unitWrite().write(cmd::WriteMemory(cmd::Memory::Panel, QStringLiteral("B627"), hex), QStringLiteral("UART reset counter changed."),
                             WriteCheck::echo(hex)) == WriteOutcome::Confirmed;
}

QString UnitValues::readPanel(const char *address, int bytes) const
{
    const QString a = QLatin1String(address);
    return bytes > 0 ? m_p.memory.ReadPanelMemory(a, bytes) : m_p.queryPanel(a);
}

UnitWrite UnitValues::unitWrite() const
{
    return UnitWrite(m_p.channel, m_p.audit, m_dialogs, m_p.state.link, QString::fromLatin1(AppTitle));
}

bool UnitValues::WriteMemoryBytes(const QString &address, const QString &hexBytes)
{
    return completedNow(writeMemoryBytes(m_p, Door::Bridge, address, hexBytes)) == WriteOutcome::Confirmed;
}

// Writes word by word, each confirmed before the next: "80000001" at B635 sends "8000" to B635 and
// then "0001" to B637. The outcome is only returned, without a call to finish, so telling the
// operator or auditing is left to the caller.
QCoro::Task<WriteOutcome> UnitValues::writeMemoryBytes(BackdoorParts p, Door door, QString address, QString hexBytes)
{
    std::optional<PollingOff> pause;
    if (door == Door::Bridge)
        pause.emplace(p.timer1(), PollingOff::StartAtEnd);
    UnitWrite unit(p.channel, p.audit, p.services.dialogs, p.state.link, QString::fromLatin1(AppTitle));
    uint addr = address.toUInt(nullptr, 16);
    qsizetype i = 0;
    do {
        const QString a = QStringLiteral("%1").arg(addr & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
        const QString value = hexBytes.mid(i, 4);
        const QString command = cmd::WriteMemory(cmd::Memory::Panel, a, value);
        const WriteCheck check = WriteCheck::echo(value);
        const WriteOutcome out = co_await unit.send(door, command, check);
        // Stops at the first word not confirmed; the words before it stay written, so a failure
        // can leave the range partly changed.
        if (out != WriteOutcome::Confirmed)
            co_return out;
        // Four hex digits are two bytes, so the address moves by 2 while the position in the text
        // moves by 4.
        addr += 2;
        // The panel takes a moment between two words.
        if (door == Door::Bridge)
            p.services.pump.ShortPause();
        else
            co_await EventPump::Pause{50};
        i += 4;
    } while (i < hexBytes.size() - 1);
    co_return WriteOutcome::Confirmed;
}

} // namespace kv
