// The Modbus page of the configuration pages: the board's command table, the device presets, the
// external port and the QVX set points.
#include "configuration/configpages.h"

#include "link/unitwrite.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/memorymap.h"
#include "link/programstate.h"
#include "configuration/registerlabels.h"
#include "link/services.h"
#include "link/door.h"

#include <QRegularExpression>
#include <cmath>

namespace kv::conf {
namespace {

// Commands count from 1 and take four consecutive words each. Command 1 begins at 0x1087 + 4 =
// 0x108B and command 20 ends at 0x1087 + 80 + 3 = 0x10DA, so n = 0 would address the words before
// the table.
int commandWord(int n, int word) { return 0x1087 + 4 * n + word; }

// An empty field fails here, and so does one longer than maxDigits. A shorter one passes and is
// padded with zeros when it is saved.
bool isHexField(const QString &t, int maxDigits)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]+$"));
    return !t.isEmpty() && t.size() <= maxDigits && re.match(t).hasMatch();
}

} // namespace

void ConfigPages::ShowModbusCommand() { completedNow(showModbusCommand(Door::Bridge, [] { return true; })); }

QCoro::Task<bool> ConfigPages::showModbusCommand(Door door, std::function<bool()> stands)
{
    ControllerMemory &memory = m_memory;
    m_hooks.busyCursor(true);
    // The number is taken once, before the first suspension, so that all words read below belong
    // to the same command even if ModCmdNum changes meanwhile.
    const int n = modbus.ModCmdNum;
    const QString w0 = co_await memory.readBoard(door, commandWord(n, 0));
    if (!stands())
        co_return false;
    const QString w1 = co_await memory.readBoard(door, commandWord(n, 1));
    if (!stands())
        co_return false;
    ModbusEditor &m = modbus;
    m.device.clear();
    m.function.clear();
    m.slaveRegister.clear();
    m.boardRegister.clear();
    const auto v0 = mem::decodeHexWord(w0);
    // Both limits are exclusive: 4103 followed by 0000 shows as HC2, while 4000 followed by 0000
    // goes to the last branch and shows device 40 with function 00.
    if (v0 && *v0 > 0x4000 && *v0 < 0x8000 && w1 == QLatin1String("0000")) {
        m.device = QStringLiteral("HC2");
        m.function = m.slaveRegister = m.boardRegister = QStringLiteral("n/a");
    } else if (w1 != QLatin1String("0000")) {
        // The last two words are fetched only for a command that names a slave register. The other
        // two cases are settled by the first two words and spare the link two exchanges.
        const QString w2 = co_await memory.readBoard(door, commandWord(n, 2));
        if (!stands())
            co_return false;
        const QString w3text = co_await memory.readBoard(door, commandWord(n, 3));
        if (!stands())
            co_return false;
        ModbusEditor &shown = modbus;
        // A fourth word that can't be decoded counts as 0, which leaves both flags below cleared.
        const quint16 w3 = mem::decodeHexWord(w3text).value_or(0);
        shown.device = w0.left(2);
        shown.function = w0.right(2) == QLatin1String("03") ? QStringLiteral("Read") : QStringLiteral("Write");
        shown.slaveRegister = w1;
        shown.boardRegister = w2;
        shown.editable = true;
        // Two bits of the fourth word are shown, 0x0080 and 0x0001. SaveModbusCommand builds the
        // word from the same two, so 0081 means both are set.
        shown.orxImport = w3 & 0x0080;
        shown.boardRegisterWhite = shown.orxImport;
        shown.tempOffset = w3 & 0x0001;
    } else {
        m.device = w0.left(2);
        m.function = w0.right(2); // shown as text, no item selected
        m.slaveRegister = m.boardRegister = QStringLiteral("0000");
    }
    ++modbus.shown;
    m_hooks.busyCursor(false);
    co_return true;
}

void ConfigPages::SaveModbusCommand()
{
    ModbusEditor &m = modbus;
    // HC2 is settled in the editor alone: nothing is sent to the board for it.
    if (m.device == QLatin1String("HC2")) {
        m.function = m.slaveRegister = m.boardRegister = QStringLiteral("n/a");
        m.editable = false;
        ++m.shown;
        return;
    }
    // All three fields are checked before the first write, so that a bad entry can't leave a
    // command half changed.
    if (!isHexField(m.device, 2) || !isHexField(m.slaveRegister, 4) || !isHexField(m.boardRegister, 4)) {
        MsgBox(m_sv.dialogs, ModbusEntryRefused, Msg::Exclamation);
        return;
    }
    m_hooks.busyCursor(true);
    const int n = m.ModCmdNum;
    // The function needs no check of its own, because whatever isn't Read is written as 10.
    const QString fn = m.function == QLatin1String("Read") ? QStringLiteral("03") : QStringLiteral("10");
    // The four words in order, each only after the one before was confirmed; a command the
    // board did not take whole is shown again as the board holds it.
    const QString device = ZeroPad(m.device.toUpper(), 2), slave = ZeroPad(m.slaveRegister.toUpper(), 4),
                  board = ZeroPad(m.boardRegister.toUpper(), 4);
    // For command 1 with device 5, Read and slave register 2A, the board gets 0503 at 108B and
    // 002A at 108C. The && chain stops at the first word that isn't confirmed.
    const bool saved = wordWritten(false, mem::wordText(commandWord(n, 0)), device + fn) &&
                       wordWritten(false, mem::wordText(commandWord(n, 1)), slave) &&
                       wordWritten(false, mem::wordText(commandWord(n, 2)), board) &&
                       wordWritten(false, mem::wordText(commandWord(n, 3)),
                                   mem::wordText((m.orxImport ? 0x0080 : 0) | (m.tempOffset ? 0x0001 : 0)));
    m_hooks.busyCursor(false);
    // wordWritten has already told the operator. The words before the failing one may be in the
    // board by now, so the command has to be read again rather than put back from the editor.
    if (!saved) {
        ShowModbusCommand();
        valuesChanged();
        return;
    }
    // The editor shows the command as the board now holds it.
    m.device = device;
    m.function = fn == QLatin1String("03") ? QStringLiteral("Read") : QStringLiteral("Write");
    m.slaveRegister = slave;
    m.boardRegister = board;
    ++m.shown;
}

void ConfigPages::stepModbusCommand(int delta)
{
    // The numbers run in a ring of 1 to 20: from 20 a step of +1 gives (19 + 1 + 20) % 20 + 1 = 1,
    // and from 1 a step of -1 gives 19 + 1 = 20. Adding 20 keeps the left side of % from going
    // negative, which holds for steps down to -20.
    modbus.ModCmdNum = (modbus.ModCmdNum - 1 + delta + 20) % 20 + 1;
    ShowModbusCommand();
}

bool ConfigPages::enterModbusCommandNumber(const QString &text)
{
    // The first two characters count: 150 is taken as 15. A number below 1 is refused, one above
    // 20 becomes 20, and a fraction is cut off.
    const auto n = NumericValue(text.left(2));
    if (!n || *n < 1) {
        MsgBox(m_sv.dialogs, QStringLiteral("Enter a command number from 1 to 20."), Msg::Exclamation);
        return false;
    }
    modbus.ModCmdNum = std::min(20, static_cast<int>(std::floor(*n)));
    ShowModbusCommand();
    return true;
}

void ConfigPages::chooseBoardRegisterRow(const QString &row)
{
    // The row text has to begin with the four digits of the register address. Choosing a row also
    // switches the ORX import on.
    modbus.boardRegister = row.left(4);
    modbus.orxImport = true;
    modbus.boardRegisterWhite = true;
}

void ConfigPages::choosePreset(ModbusPreset preset)
{
    if (IsLoading)
        return;
    // Each step only after the one before was confirmed: a preset stops at the first step the
    // unit did not take, and says so.
    const bool closed = LinkRefusesToSend(m_ls);
    // boardStep remembers whether the step tried last went to the board or to the panel, and
    // readMissing that a read failed on a fitted board. Together they choose the message when the
    // preset stops.
    bool readMissing = false, boardStep = false;
    const auto board = [this, &boardStep](const char *reg, const char *value) {
        boardStep = true;
        return boardWritten(QString::fromLatin1(reg), QString::fromLatin1(value));
    };
    const auto panel203F = [this, &boardStep](const char *value) {
        boardStep = false;
        const QString v = QString::fromLatin1(value);
        return m_memory.WritePanelMemory(QStringLiteral("203F"), v).compare(v, Qt::CaseInsensitive) == 0;
    };
    // Replaces the high byte of 1011 and keeps the low one: FF on a word of 0012 writes FF12.
    const auto presetHighByte1011 = [&](const QString &high) {
        boardStep = true;
        const QString w = m_memory.ReadBoardMemory(0x1011);
        // Without the word its low byte would be guessed: nothing is written.
        if (!mem::decodeHexWord(w)) {
            // With a board fitted this is a failed read. Without one the flag stays false, and
            // notTaken reports the step as a board step.
            readMissing = m_memory.BoardPresent();
            return false;
        }
        return boardWritten(QStringLiteral("1011"), high + w.mid(2, 2));
    };
    // The slave presets differ in the words for 10F0 and 1053. The panel's 203F comes last, so it
    // is reached only when the board has confirmed its three words.
    const auto slaveSetUp = [&](const char *code, const char *sc) {
        return presetHighByte1011(QStringLiteral("FF")) && board("10F0", code) && board("1053", sc) && panel203F("FF");
    };
    bool done = false;
    switch (preset) {
    case ModbusPreset::None:
        done = presetHighByte1011(QStringLiteral("00")) && panel203F("00");
        break;
    case ModbusPreset::QVXAux:
        done = presetHighByte1011(QStringLiteral("FF")) && board("10F0", "0020");
        break;
    case ModbusPreset::MultQVX:
        done = presetHighByte1011(QStringLiteral("FF")) && board("10F0", "000F");
        break;
    case ModbusPreset::SlvUnit1: done = slaveSetUp("0006", "0004"); break;
    case ModbusPreset::SlvUnit2: done = slaveSetUp("0000", "0004"); break;
    case ModbusPreset::SlvUnit3: done = slaveSetUp("0014", "0001"); break;
    case ModbusPreset::MRTD:
        // These four registers are the words of command 20 in the Modbus table, as 0x1087 + 4 * 20
        // is 0x10D7. In that layout they read as device 04, function 03, slave register 4013,
        // board register 1073 and the import flag 0080. The command that stood there is replaced.
        done = board("10D7", "0403") && board("10D8", "4013") && board("10D9", "1073") && board("10DA", "0080");
        break;
    }
    if (done) {
        values.modbusPreset = preset;
    } else {
        if (readMissing)
            readFailed();
        else
            notTaken(closed, boardStep);
        // The options show the preset the board holds, not the one it did not take.
        const QString code = m_memory.ReadBoardMemory(0x10F0);
        // A word that is readable but not in the code list also gives no preset, and so no option
        // is selected.
        values.modbusPreset = mem::decodeHexWord(code) ? ModbusPresetOf(code) : std::nullopt;
    }
    // The master box shows what the unit now holds, whichever steps went through.
    const auto master = m_memory.ReadBoardMemory(0x1011);
    // An unreadable word leaves the box as it was. Otherwise a nonzero high byte means master.
    if (mem::decodeHexWord(master))
        values.master = (mem::decodeHexWord(master).value_or(0) & 0xFF00) != 0;
    valuesChanged();
}

// Confirms by the echoed word like wordWritten, but says nothing on failure: choosePreset runs
// several of these and gives one message at the end.
bool ConfigPages::boardWritten(const QString &reg, const QString &value)
{
    return m_memory.WriteBoardMemory(reg, value).compare(value, Qt::CaseInsensitive) == 0;
}

bool ConfigPages::writeRotronic(const QString &word)
{
    if (IsLoading)
        return true;
    // The same word goes to all eight registers from 1100 to 1107. Those written before a failure
    // keep the new word.
    for (int reg = 0x1100; reg <= 0x1107; ++reg)
        if (!wordWritten(false, mem::wordText(reg), word))
            return false; // the rest is not sent into a link that stopped taking it
    return true;
}

void ConfigPages::setModPort(int index)
{
    const int before = values.modPort;
    values.modPort = index;
    if (IsLoading)
        return;
    // Index 0 is written as 07 and the other as 02; the low byte of 1003 stays. readPages turns 07
    // back into index 0 and other bytes into index 1.
    if (!boardReplaceHighByte(0x1003, index == 0 ? QStringLiteral("07") : QStringLiteral("02")))
        values.modPort = before;
}

// Works on the values and editor handed in, not on the members, because readPages fills copies of
// its own and qvxSourceChosen passes the live ones.
void ConfigPages::chooseQvx(PageValues &v, ModbusEditor &m, int combo, int row, const QString &setPointWord)
{
    (combo == 0 ? v.qvx2Source : v.qvx6Source) = row;
    // The word counts hundredths: 00FA is 250 and stands for 2.5. An unreadable word is shown as
    // zero.
    const QString setPoint = FormatDecimal(mem::decodeHexWord(setPointWord).value_or(0) / 100.0, 2, 1);
    if (combo == 0) {
        // A set point can be edited when its own combo stands on its manual row. Each combo can
        // also pick the other's manual row, which then opens the other set point. When the second
        // combo does so, its own set point is closed.
        m.qvx1Editable = row == QvxManualRow2;
        if (row == QvxManualRow6)
            m.qvx2Editable = true;
        m.qvx1SetPoint = setPoint;
    } else {
        m.qvx2Editable = row == QvxManualRow6;
        if (row == QvxManualRow2) {
            m.qvx1Editable = true;
            m.qvx2Editable = false;
        }
        m.qvx2SetPoint = setPoint;
    }
}

void ConfigPages::qvxSourceChosen(int combo, int row)
{
    // Each combo has a set-point register of its own, 10FE for the first and 10FF for the second.
    const QString setPoint = m_memory.ReadBoardMemory(combo == 0 ? 0x10FE : 0x10FF);
    chooseQvx(values, modbus, combo, row, setPoint);
}

} // namespace kv::conf
