/*
 * Keeps the settings of the configuration pages in step with the panel and the board. readPages
 * collects the unit's words in copies of `values` and `modbus` and puts them in place together at
 * the end, after which valuesChanged lets the registered views refresh. A typical setter stores
 * the new value first, returns if IsLoading stands, writes to the unit and puts the old value back
 * when the write isn't confirmed. Writes count as taken by what the unit answers, mostly by its
 * echo, and a failure is told to the operator once. The routines with a Door also serve callers
 * that await them, and these ask `stands` after a suspension before they touch the object again.
 */
#include "configuration/configpages.h"

#include "link/settingkeys.h"
#include "link/unitwrite.h"
#include "link/commands.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/memorymap.h"

#include <QRegularExpression>
#include "link/programstate.h"
#include "configuration/registerlabels.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "link/unitidentifier.h"
#include "platform/pollingoff.h"
#include "link/door.h"

#include <QCoro/QCoroTimer>
#include <chrono>
#include <optional>

#include <cmath>

namespace kv::conf {
namespace {

QString pageAddr(int a) { return mem::wordText(a); }

std::optional<quint16> wordOf(const QString &hex) { return mem::decodeHexWord(hex); }
quint16 wordOr0(const QString &hex) { return wordOf(hex).value_or(0); }
bool bitSet(const QString &hex, quint16 mask) { return (wordOr0(hex) & mask) != 0; }
bool highByteNonZero(const QString &hex) { return (wordOr0(hex) & 0xFF00) != 0; }
// Two's complement: FFFF becomes -1, and 7FFF stays 32767.
int signedWord(quint16 w) { return w >= 0x8000 ? int(w) - 0x10000 : int(w); }

// "index from the first two digits": 00..09 as a decimal number.
std::optional<int> indexFromFirstTwo(const QString &hex)
{
    const QString two = hex.left(2);
    // A hex letter or a short reply gives no value, and the callers then keep what they had. Two
    // digits above 09 do pass, 10 as ten, so each caller checks its own upper limit.
    if (two.size() != 2 || !two[0].isDigit() || !two[1].isDigit())
        return std::nullopt;
    return two.toInt();
}

QString percentText(double p) { return QString::number(p, 'f', 1) + QStringLiteral(" %"); }
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. This
// differs from std::lround, which other writes here use.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

// MRTD has no code in this list because that preset writes registers other than 10F0. It can
// therefore not be recognised from the word read.
std::optional<ModbusPreset> ModbusPresetOf(const QString &w)
{
    static const std::pair<const char *, ModbusPreset> codes[] = {
        {"0001", ModbusPreset::None},     {"000F", ModbusPreset::MultQVX},  {"0006", ModbusPreset::SlvUnit1},
        {"0000", ModbusPreset::SlvUnit2}, {"0014", ModbusPreset::SlvUnit3}, {"0011", ModbusPreset::QVXAux},
    };
    for (const auto &[code, preset] : codes)
        if (w.compare(QLatin1String(code), Qt::CaseInsensitive) == 0)
            return preset;
    return std::nullopt;
}

// The position in the list is the code stored in the panel, 0 to 24, so the order must not change.
// readPages and setDacSource both treat 0, Forced, as the case in which the force level is marked
// red.
const QStringList &DacSources()
{
    static const QStringList items{
        QStringLiteral("Forced"),       QStringLiteral("air temp"),      QStringLiteral("RH"),
        QStringLiteral("water temp"),   QStringLiteral("aux temp"),      QStringLiteral("air output"),
        QStringLiteral("water output"), QStringLiteral("aux output"),    QStringLiteral("dryer output"),
        QStringLiteral("damper output"), QStringLiteral("csc water sp"), QStringLiteral("air sp"),
        QStringLiteral("RH sp"),        QStringLiteral("water sp"),      QStringLiteral("aux sp"),
        QStringLiteral("slave temp"),   QStringLiteral("slave sp"),      QStringLiteral("slave output"),
        QStringLiteral("slave temp2"),  QStringLiteral("slave sp2"),     QStringLiteral("reserved 1"),
        QStringLiteral("reserved 2"),   QStringLiteral("reserved 3"),    QStringLiteral("reserved 4"),
        QStringLiteral("reserved 5")};
    return items;
}

// The position is the number held in panel byte 2081, and readPages accepts 0 to 3. A new entry
// needs that limit raised too.
const QStringList &AuxUnitItems()
{
    static const QStringList items{QStringLiteral("°C or °F"), QStringLiteral("psi"), QStringLiteral("V"),
                                   QStringLiteral("mA")};
    return items;
}

ConfigPages::ConfigPages(CommandChannel &channel, ControllerMemory &memory, UnitIdentifier &identifier,
                         const LinkState &link, UnitRecord unit, Services &services, PagesHooks hooks)
    : m_channel(channel), m_memory(memory), m_identifier(identifier), m_ls(link), m_unit(unit), m_sv(services),
      m_hooks(std::move(hooks))
{
    // The parameter has been moved from by now, so the member is the one to ask for unset hooks.
    hooks::report("ConfigPages", m_hooks.missing());
}

// Gives an empty text when the command went unanswered. wordOf then finds no word in it, so
// callers need just the one check.
QString ConfigPages::query(const QString &c)
{
    QString s = c;
    if (!m_channel.SendCommand(s))
        return QString();
    return m_ls.Reply;
}

// Success means that the unit echoed the value, leaving case and outer blanks aside. On failure
// the operator has been told before this returns, so callers restore their value and give no
// message of their own.
bool ConfigPages::wordWritten(bool panel, const QString &addr, const QString &value)
{
    // The link is judged before the write, because its state may be different afterwards and the
    // message depends on whether the write could have been sent at all.
    const bool closed = LinkRefusesToSend(m_ls);
    const QString back = panel ? m_memory.WritePanelMemory(addr, value) : m_memory.WriteBoardMemory(addr, value);
    if (!back.isEmpty() && back.trimmed().compare(value, Qt::CaseInsensitive) == 0)
        return true;
    notTaken(closed, !panel);
    return false;
}

// A null `expected` accepts whatever the unit answers, as the two reset commands need. With a text
// given, the reply has to match it.
bool ConfigPages::commandTaken(const QString &command, const QString &expected)
{
    QString s = command;
    const bool closed = LinkRefusesToSend(m_ls);
    const bool answered = m_channel.SendCommand(s);
    if (answered && (expected.isNull() || m_ls.Reply.trimmed().compare(expected, Qt::CaseInsensitive) == 0))
        return true;
    notTaken(closed);
    return false;
}

WriteOutcome ConfigPages::notTakenOutcome(bool linkClosedBefore, bool board) const
{
    // A board word of a unit without a board is never sent.
    if (board && !m_memory.BoardWritable() && !m_ls.ReadOnlyMode)
        return WriteOutcome::NoBoard;
    // The remaining cases depend on the link, with its state before the attempt handed on by the
    // caller.
    return UnconfirmedOutcome(m_ls, linkClosedBefore);
}

void ConfigPages::notTaken(bool linkClosedBefore, bool board)
{
    TellWriteOutcome(m_sv.dialogs, notTakenOutcome(linkClosedBefore, board), QString());
}

// The result is false in all cases, so that a caller can tell the operator and give up in one
// statement.
bool ConfigPages::readFailed()
{
    // A read refused by a busy or closed link was never asked: the unit is not to blame.
    TellWriteOutcome(m_sv.dialogs,
                     m_ls.CommandBusy            ? WriteOutcome::LinkBusy
                     : LinkRefusesToSend(m_ls) ? WriteOutcome::NotSent
                                               : WriteOutcome::ReadIncomplete,
                     QString());
    return false;
}

// The view is held by a pointer that turns null when the object is destroyed, so a view needs no
// call to sign off.
void ConfigPages::addView(QObject *view, std::function<void()> refresh) { m_views.emplace_back(view, std::move(refresh)); }

void ConfigPages::valuesChanged()
{
    // Views that are gone are dropped before the loop, since their refresh functions may refer to
    // destroyed objects.
    std::erase_if(m_views, [](const auto &v) { return v.first.isNull(); });
    for (const auto &v : m_views)
        v.second();
}

// ---- Reading ---------------------------------------------------------------------------------

void ConfigPages::ReadConfigPages()
{
    // Reads that interleave leave each other's refused reads as values.
    if (IsLoading.standing())
        return;
    // While the flag stands, setters such as setSensorRTD take their value and return without
    // sending. The number from raise goes back to lower, which ties the two calls together.
    const int loading = IsLoading.raise();
    const bool read = completedNow(readPages(Door::Bridge, [] { return true; }));
    IsLoading.lower(loading);
    // After an incomplete read `values` is unchanged, and there is nothing for the views to
    // refresh.
    if (read)
        valuesChanged();
}

namespace {

// The page reads hold nothing of the pages between two exchanges, so that a window gone meanwhile
// is never touched; once it has gone nothing more is sent.
QCoro::Task<QString> boardRead(ControllerMemory &memory, Door door, int reg, const Stands &stands)
{
    // The same empty text stands for a window that has gone and for a failed read. That is enough,
    // since readPages asks `stands` once more before it stores anything.
    if (!stands())
        co_return QString();
    co_return co_await memory.readBoard(door, reg);
}

// `bytes` sets the length of the reply: 1 gives two hex digits, 2 a whole word and 4 the text of
// an access code.
QCoro::Task<QString> panelRead(ControllerMemory &memory, Door door, int addr, int bytes, const Stands &stands)
{
    if (!stands())
        co_return QString();
    const QString a = pageAddr(addr);
    co_return co_await memory.readPanel(door, a, bytes);
}

// Sends the query straight through the channel instead of through ControllerMemory. An unanswered
// query comes back as an empty text, like the other two reads.
QCoro::Task<QString> directRead(CommandChannel &channel, const LinkState &ls, Door door, const char *addr,
                                const Stands &stands)
{
    if (!stands())
        co_return QString();
    const Sent got = co_await through(channel, ls, door, cmd::QueryPanelWord(QString::fromLatin1(addr)));
    co_return got.answered ? got.value : QString();
}

} // namespace

// Returns true when the values have been put in place and false when the window went meanwhile.
// The order of the reads matters in a few spots: automatic sensor select overrides the RTD choice
// read before it, and the QVX set point is read only once its source row is known.
QCoro::Task<bool> ConfigPages::readPages(Door door, Stands stands, bool holdPolling)
{
    // The references and the unit record are taken before the first suspension, so that the reads
    // further down don't go through a pages object that may be gone.
    ControllerMemory &memory = m_memory;
    CommandChannel &channel = m_channel;
    const LinkState &ls = m_ls;
    Services &sv = m_sv;
    const UnitRecord unit = m_unit;
    // Through the bridge no cycle may begin in the exchanges' waits; awaited, the owner orders them,
    // and only a person's action that owns the link to its last read holds polling off meanwhile.
    std::optional<PollingOff> polling;
    if (door == Door::Bridge || holdPolling)
        polling.emplace(sv.timer1, PollingOff::StartAtEnd);
    m_hooks.busyCursor(true);
    // Read into a copy, shown at once when all is in: a window gone meanwhile is never written.
    PageValues v = values;
    // The Modbus editor is copied too, because chooseQvx changes its set points and edit flags
    // during the read.
    ModbusEditor m = modbus;
    // The versions come first because the panel version decides further down where the aux
    // set-point source is read.
    co_await m_identifier.readFirmwareVersions(door);
    // The three helpers capture `stands` by reference. This holds because it is a by-value
    // parameter and lives in this coroutine's frame until the last read is done.
    const auto board = [&memory, door, &stands](int reg) { return boardRead(memory, door, reg, stands); };
    const auto panel = [&memory, door, &stands](int addr, int bytes) { return panelRead(memory, door, addr, bytes, stands); };
    const auto direct = [&channel, &ls, door, &stands](const char *addr) { return directRead(channel, ls, door, addr, stands); };

    QString w = co_await direct("2005");
    v.sensorRTD = bitSet(w, 0x0100);
    v.displayRH = bitSet(w, 0x0200);
    w = co_await board(0x10EC);
    v.autoSensorSelect = bitSet(w, 0x0100);
    // The manual sensor options are locked while the board selects the sensor itself, and the RTD
    // choice read just before is dropped.
    v.sensorOptionsEnabled = !v.autoSensorSelect;
    if (v.autoSensorSelect)
        v.sensorRTD = false;
    w = co_await board(0x1035);
    v.twoTempRTD = bitSet(w, 0x0200);
    w = co_await direct("2004");
    v.dewPointSwitch = HexToFixed2(w);
    for (int i = 0; i < 7; ++i) {
        w = co_await board(ScaleRegs[i]);
        // Red marks a scale the board has answered. Without an answer the label and the slider
        // keep their former values.
        v.scaleRed[i] = !w.isEmpty();
        if (w.isEmpty())
            continue;
        // The word is a share of FFFF: CCCC is 52428 of 65535, which gives a label of 80.0 % and a
        // slider at 80.
        const double p = HexToPercent(w).toDouble();
        v.scaleLabel[i] = percentText(p);
        v.scaleSlider[i] = roundEven(p);
    }
    w = co_await board(0x1005);
    if (const auto s = wordOf(w))
        v.maxStep = QString::number(*s);
    for (int i = 0; i < 6; ++i) {
        w = co_await board(ForceRegs[i]);
        const auto f = wordOf(w);
        if (!f)
            continue;
        // The top bit says forced and the lower 15 bits carry the level. C000 is forced with 4000
        // of 7FFF, so the slider stands at 500 of 1000 and the label at 50.0 %.
        v.forced[i] = v.forceRed[i] = *f > 0x7FFF;
        const double level = double(*f & 0x7FFF) / 0x7FFF;
        v.forceSlider[i] = roundEven(level * 1000);
        v.forceLabel[i] = percentText(level * 100);
    }
    w = co_await board(0x1010);
    v.slave = highByteNonZero(w);
    w = co_await board(0x1011);
    v.master = highByteNonZero(w);
    w = co_await board(0x10F0);
    // A code that is not in the list leaves the preset shown before.
    if (const auto preset = ModbusPresetOf(w))
        v.modbusPreset = preset;
    w = co_await board(0x1058);
    if (const auto i = indexFromFirstTwo(w); i && *i <= 1)
        v.slaveSetPoint = *i;
    for (int i = 0; i < 3; ++i) {
        w = co_await board(SlaveRegs[i]);
        v.slaveValues[i] = HexToFixed2(w);
    }
    w = co_await board(0x1003);
    // This is the counterpart of setModPort, which writes 07 for index 0 and 02 otherwise.
    v.modPort = w.left(2) == QLatin1String("07") ? 0 : 1;
    w = co_await board(0x105C);
    v.exemptScaling = w.left(2) == QLatin1String("01");
    for (int i = 0; i < 8; ++i) {
        w = co_await panel(ChannelScaleAddrs[i], 2);
        v.channelScale[i] = HexToFixed2(w);
    }
    w = co_await direct("201B");
    v.range05V = bitSet(w, 0x0400);
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        // Sources and levels alternate: output 0 has its source at 2013 and its level at 2014,
        // output 3 at 2019 and 201A.
        w = co_await panel(0x2013 + 2 * k, 1);
        const int code = w.toInt(&ok, 16);
        // 24 is the last position in DacSources. A higher code or an empty reply keeps the former
        // source.
        if (ok && code <= 24) {
            v.dacSource[k] = code;
            v.dacForceRed[k] = code == 0;
        }
        w = co_await panel(0x2014 + 2 * k, 2);
        // The level is held in tenths of a percent: 01F4 is 500 and gives 50. The clamp keeps a
        // larger word within the slider's range of 0 to 100.
        const int tenths = wordOr0(w);
        v.dacForceSlider[k] = std::clamp(roundEven(tenths / 1000.0 * 100), 0, 100);
        v.dacForceLabel[k] = percentText(v.dacForceSlider[k]);
    }
    bool ok = false;
    w = co_await panel(0x201B, 1);
    const int conf = w.toInt(&ok, 16);
    // One byte was read, the high one, so output 0 is bit 0x10 here. setInvert works on the whole
    // word, where the same bit is 0x1000.
    for (int k = 0; k < 4; ++k)
        v.invert[k] = ok && (conf & (0x10 << k));
    w = co_await panel(0x000E, 2);
    // The bit has the opposite sense: set means that the protection is off. setFreezeProtection
    // inverts it in the same way.
    v.freezeProtection = !bitSet(w, mem::SwCoilProtOff);
    w = co_await board(0x102B);
    v.freezeAuxRTD = bitSet(w, 0x0100);
    w = co_await board(0x104A);
    v.dewPointFP = bitSet(w, 0x0100);
    w = co_await board(0x1086);
    v.dpEnable = highByteNonZero(w);
    w = co_await panel(0x2066, 4);
    v.accessCode = HexToText(w);
    w = co_await panel(0x2068, 4);
    v.advancedCode = HexToText(w);
    w = co_await board(0x105B);
    if (const auto i = indexFromFirstTwo(w); i && *i <= 2)
        v.damperSource = *i;
    w = co_await board(0x105F);
    if (const auto i = indexFromFirstTwo(w); i && *i <= 2)
        v.dryerSource = *i;
    // Strictly newer than 2050: a panel of version 2050 itself still uses the byte at 207B.
    // setAuxSpSource splits on the same condition, and the two have to stay alike.
    if (VersionToNumber(unit.unit().PanelVersion) > VersionToNumber(QStringLiteral("2050"))) {
        w = co_await panel(0x2080, 2);
        // 2080 holds one of two words, 2076 for index 1 and 2078 for index 0. Other content leaves
        // the choice alone.
        if (w == QLatin1String("2076"))
            v.auxSpSource = 1;
        else if (w == QLatin1String("2078"))
            v.auxSpSource = 0;
    } else {
        w = co_await panel(0x207B, 1);
        if (const auto i = indexFromFirstTwo(w); i && *i <= 1)
            v.auxSpSource = *i;
    }
    w = co_await direct("207A");
    // Mode k has bit 0x0100 << k, so the five modes read here use 0x0100 to 0x1000, the same bits
    // that setModeEnable writes.
    for (int k = 0; k < 5; ++k)
        v.modeEnable[k] = bitSet(w, quint16(0x0100 << k));
    const QStringList rows = BoardRegisterRows();
    for (int combo = 0; combo < 2; ++combo) {
        w = co_await board(combo == 0 ? 0x10FC : 0x10FD);
        const auto a = wordOf(w);
        // An unreadable word and an address that is not in the list both end as a negative row,
        // and the combo keeps its selection.
        const int row = a ? FirstRowOfAddress(rows, *a) : -1;
        if (row < 0)
            continue;
        // As a click on the row: the device's manual set point is read.
        w = co_await board(combo == 0 ? 0x10FE : 0x10FF);
        chooseQvx(v, m, combo, row, w);
    }
    w = co_await panel(0x2081, 1);
    if (const auto i = indexFromFirstTwo(w); i && *i <= 3)
        v.auxUnits = *i;
    for (int k = 0; k < 4; ++k) {
        // Low and high scales alternate from 110D on: input 0 has 110D and 110E, input 3 has 1113
        // and 1114. Register 1115 after them serves another setting.
        w = co_await board(0x110D + 2 * k);
        v.adLow[k] = FormatDecimal(wordOr0(w) / 100.0, 1, 2);
        w = co_await board(0x110E + 2 * k);
        v.adHigh[k] = FormatDecimal(wordOr0(w) / 100.0, 1, 2);
    }
    w = co_await board(0x1115);
    // 1115 holds the register of the one input used as aux temperature: 110B selects the third.
    // Since it is a single word, at most one of the four boxes can be on.
    const int asAux = wordOr0(w);
    for (int k = 0; k < 4; ++k)
        v.asAux[k] = asAux == 0x1109 + k;

    // The last look at the window before the members are written. No suspension follows, so
    // `values` and `modbus` change together.
    if (!stands())
        co_return false;
    values = v;
    modbus = m;
    // The box saves the setting it shows, also when a refresh sets it.
    setFwspAlm(sv.settings.getFlag(settingkey::FwspAlm).value_or(false));
    if (polling)
        polling->startPolling();
    m_hooks.busyCursor(false);
    co_return true;
}

// ---- Ways of writing -------------------------------------------------------------------------

bool ConfigPages::panelBitWrite(const QString &addr, quint16 mask, bool on, bool wholeWord)
{
    // The word is read right before the change, since the other bits of it are shared with other
    // settings and have to go back as they are now.
    const auto w = wordOf(query(cmd::QueryPanelWord(addr)));
    if (!w) {
        // A busy or closed link means the read was not asked at all, and readFailed words that
        // differently from a unit that stayed silent.
        if (m_ls.CommandBusy || LinkRefusesToSend(m_ls))
            return readFailed();
        // A change computed from no word would clear every other bit of it.
        MsgBox(m_sv.dialogs, QStringLiteral("The unit did not answer the read of %1: nothing was changed.").arg(addr),
               Msg::Exclamation);
        return false;
    }
    const QString digits = mem::wordText(on ? (*w | mask) : (*w & ~mask));
    // With wholeWord false just the high byte is sent, and the mask then has to lie in it. For
    // example, 0123 with mask 0x0400 switched on becomes 0523, and 05 goes out.
    const QString value = wholeWord ? digits : digits.left(2);
    return commandTaken(cmd::WriteMemory(cmd::Memory::Panel, addr, value), value);
}

bool ConfigPages::boardChangeBit(int reg, quint16 mask, bool on)
{
    // No message is given for a missing board. The false result makes the calling setter put its
    // box back.
    if (!m_memory.BoardPresent())
        return false; // no board: nothing to change
    const auto w = wordOf(m_memory.ReadBoardMemory(reg));
    if (!w)
        return readFailed();
    return wordWritten(false, pageAddr(reg), mem::wordText(on ? (*w | mask) : (*w & ~mask)));
}

// Changes the high byte and leaves the low one as read: 07 on a word of 0012 writes 0712. Without
// a readable word nothing is written, as the low byte would be unknown.
bool ConfigPages::boardReplaceHighByte(int reg, const QString &high)
{
    if (!m_memory.BoardPresent())
        return false;
    const QString w = m_memory.ReadBoardMemory(reg);
    if (!wordOf(w))
        return readFailed();
    return wordWritten(false, pageAddr(reg), high + w.mid(2, 2));
}

bool ConfigPages::board1035(quint16 mask, bool on)
{
    // The board may be busy: asked again until it answers, five times at most.
    const QString read = sendAnswered(cmd::QueryBoardWord(0x1035), 5, 0.1);
    // Neither failure in here gives a message. sensorPair does that for the board's half.
    const auto w = wordOf(read);
    if (!w)
        return false;
    const QString value = mem::wordText(on ? (*w | mask) : (*w & ~mask));
    // A reply that differs from the value sent counts as not taken. The retries are for a missing
    // answer and don't repeat the write after a wrong one.
    return sendAnswered(cmd::WriteBoardWord(0x1035, value), 5, 0.1).trimmed().compare(value, Qt::CaseInsensitive) == 0;
}

// Writes one choice to both places that hold it: board word 1035 and the panel's status word, each
// with its own mask.
bool ConfigPages::sensorPair(quint16 boardMask, quint16 panelMask, bool on)
{
    // The board's half first: a fitted board that does not take it leaves the panel's half
    // unwritten, so the two never disagree.
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    // Taken before the first exchange, since the message after a failed board half depends on the
    // link as it was then.
    const bool closed = LinkRefusesToSend(m_ls);
    // Without a board the panel's half is all there is.
    const bool boardDone = !m_memory.BoardPresent() || board1035(boardMask, on);
    const bool done = boardDone && panelBitWrite(QString::fromLatin1(mem::TO_STAT), panelMask, on, false);
    polling.startPolling();
    // A failure in the panel's half has been told by panelBitWrite, so only the board's half is
    // reported here.
    if (!boardDone)
        notTaken(closed);
    return done;
}

QString ConfigPages::sendAnswered(const QString &c, int tries, double pauseSeconds)
{
    return completedNow(sendAnswered(Door::Bridge, c, tries, pauseSeconds, [] { return true; }));
}

// The command and `stands` are taken by value: a suspended coroutine can outlive the caller's
// arguments, and references to them would dangle.
QCoro::Task<QString> ConfigPages::sendAnswered(Door door, QString c, int tries, double pauseSeconds, Stands stands)
{
    // Taken before the loop, so that a resumed send doesn't reach for the members of a pages
    // object that has gone.
    CommandChannel &channel = m_channel;
    const LinkState &ls = m_ls;
    EventPump &pump = m_sv.pump;
    // The 0.1 s rule waits after every send, the 0.25 s rule only between sends.
    for (int i = 0; i < tries; ++i) {
        const Sent got = co_await through(channel, ls, door, c);
        if (!stands())
            co_return QString();
        // An answer without content counts as no answer and is asked again.
        if (got.answered && !got.value.isEmpty())
            co_return got.value;
        // With five tries the 0.1 s pause is made five times and the 0.25 s pause four times, 0.5
        // s and 1 s in all. Code that follows a failed 0.1 s round thus starts after a pause.
        if (pauseSeconds < 0.25 || i + 1 < tries) {
            // Through the bridge the caller waits for the result, so events are pumped here. An
            // awaited call suspends instead and hands control back to the event loop.
            if (door == Door::Bridge)
                pump.Wait(pauseSeconds);
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(qRound(pauseSeconds * 1000)));
            if (!stands())
                co_return QString();
        }
    }
    co_return QString();
}

// ---- Switches --------------------------------------------------------------------------------

void ConfigPages::setSensorRTD(bool rtd)
{
    // The value before the click is kept because the new one is shown at once and has to be taken
    // back if either half of the write fails.
    const bool before = values.sensorRTD;
    values.sensorRTD = rtd;
    if (IsLoading)
        return;
    if (!sensorPair(0x0100, 0x0100, rtd))
        values.sensorRTD = before;
}

void ConfigPages::setDisplayRH(bool on)
{
    values.displayRH = on;
    if (IsLoading)
        return;
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    // Switching on writes the whole word and switching off just the high byte, as `on` is passed
    // for wholeWord too. The flag in the unit record follows only a confirmed write.
    if (panelBitWrite(QString::fromLatin1(mem::TO_STAT), mem::TODisplayRH, on, on))
        m_unit.setTOFlag2005(on);
}

void ConfigPages::setAutoSensorSelect(bool on)
{
    values.autoSensorSelect = on;
    if (IsLoading)
        return;
    if (on) {
        // The manual sensor choice and Programmable mode are locked before anything is sent, as
        // neither may be used together with automatic select.
        values.sensorOptionsEnabled = false;
        values.programmableEnableEnabled = false;
        if (values.modeEnable[5])
            setModeEnable(5, false);
        m_hooks.setProgrammableEnabled(false);
        // The mode is asked again here so that the check below doesn't rest on an older reading.
        m_identifier.ReadControlMode();
        if (m_unit.unit().ProgramMode == QLatin1String(cmd::ProgrammableName)) {
            const int a = MsgBox(m_sv.dialogs,
                                 QStringLiteral("Programmable mode may not be used when automatic sensor select is "
                                                "enabled.  The unit will be forced into Steady State mode"),
                                 Msg::OkCancel);
            if (a == Msg::Cancel) {
                // Cancel runs the other branch, which opens the locked controls again and switches
                // mode 5 back on.
                setAutoSensorSelect(false);
                return;
            }
            m_hooks.pressSteadyState();
        }
        // Automatic select goes with the RTD choice off. readPages applies the same rule when it
        // finds the setting on.
        setSensorRTD(false);
        // The board's 10EC holds the setting: the box shows it on only once the board took it.
        if (m_memory.BoardPresent() && !boardReplaceHighByte(0x10EC, QStringLiteral("01")))
            values.autoSensorSelect = false;
    } else {
        values.sensorOptionsEnabled = true;
        values.programmableEnableEnabled = true;
        m_hooks.setProgrammableEnabled(true);
        // Step by step: the first step the unit did not take ends it (the operator has been told).
        setModeEnable(5, true);
        // setModeEnable puts its value back to false when the panel didn't take it, so reading
        // modeEnable[5] here tells whether that step worked. With a board, the high byte of 10EC
        // and then bit 0x0800 of 1108 are cleared, in that order.
        const bool done = values.modeEnable[5] &&
                          (!m_memory.BoardPresent() || (boardReplaceHighByte(0x10EC, QStringLiteral("00")) &&
                                                        boardChangeBit(0x1108, 0x0800, false)));
        if (done)
            setSensorRTD(false);
        else
            values.autoSensorSelect = true;
    }
}

void ConfigPages::setTwoTempRTD(bool rtd1rtd2)
{
    const bool before = values.twoTempRTD;
    values.twoTempRTD = rtd1rtd2;
    if (IsLoading)
        return;
    // The two halves use different bits for this setting: 0x0200 in the board's word and 0x0800 in
    // the panel's. For the sensor choice both are 0x0100.
    if (!sensorPair(0x0200, 0x0800, rtd1rtd2))
        values.twoTempRTD = before;
}

void ConfigPages::setMaster(bool on)
{
    // While loading, the value is taken without the question below, which is meant for a person's
    // click.
    if (IsLoading) {
        values.master = on;
        return;
    }
    const int a = MsgBox(m_sv.dialogs,
                         QStringLiteral("If this unit uses Modbus communication, set up the master unit on the Modbus "
                                        "tab in this window."),
                         Msg::OkCancel);
    if (a == Msg::Cancel)
        return; // the box keeps its state before the click
    // Panel byte 203F and the board's high byte of 1011 hold the one setting: the board word is
    // read before anything is written, and the box follows only what both took.
    const bool board = m_memory.BoardPresent();
    const QString w = board ? m_memory.ReadBoardMemory(0x1011) : QString();
    if (board && !wordOf(w)) {
        readFailed();
        valuesChanged();
        return;
    }
    if (on) {
        values.slaveControlsEnabled = true;
        // Master and slave exclude each other. The two setters call each other only with false,
        // and with false neither calls back, so this can't go round in circles.
        if (values.slave)
            setSlave(false);
    }
    const QString high = on ? QStringLiteral("FF") : QStringLiteral("00");
    // The panel goes first, and a panel that refuses leaves the board word unwritten. On the board
    // the low byte read above is kept: FF on 0012 writes FF12.
    if (wordWritten(true, QStringLiteral("203F"), high) &&
        (!board || wordWritten(false, QStringLiteral("1011"), high + w.mid(2, 2))))
        values.master = on;
    // The views are refreshed in either case, because a click has already changed the box on
    // screen and it must go back if the setting was not taken.
    valuesChanged();
}

void ConfigPages::setSlave(bool on)
{
    if (IsLoading) {
        values.slave = on;
        return;
    }
    const bool before = values.slave;
    values.slave = on;
    values.slaveControlsEnabled = !on;
    // Switching master off goes through setMaster with its question, so the operator may cancel
    // there while the slave setting below is still written.
    if (on && values.master)
        setMaster(false);
    // Both the box and the controls that depend on it go back when the board did not confirm.
    if (!boardReplaceHighByte(0x1010, on ? QStringLiteral("FF") : QStringLiteral("00"))) {
        values.slave = before;
        values.slaveControlsEnabled = !before;
    }
}

void ConfigPages::setSlaveSetPoint(int index)
{
    const auto before = values.slaveSetPoint;
    values.slaveSetPoint = index;
    // The index is written as two decimal digits, 1 as 01, the form that indexFromFirstTwo reads
    // back.
    if (!IsLoading && !boardReplaceHighByte(0x1058, QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'))))
        values.slaveSetPoint = before;
}

void ConfigPages::setExemptScaling(bool on)
{
    values.exemptScaling = on;
    // Taking back by !on relies on the call coming from a box that has just been toggled. The
    // other on/off setters that keep no former value do the same.
    if (!IsLoading && !boardReplaceHighByte(0x105C, on ? QStringLiteral("01") : QStringLiteral("00")))
        values.exemptScaling = !on;
}

void ConfigPages::setDacSource(int k, int index)
{
    // Out-of-range arguments are dropped before they can index the four-entry arrays or be sent as
    // a code that is not in DacSources.
    if (k < 0 || k > 3 || index < 0 || index > 24)
        return;
    const int before = values.dacSource[k];
    values.dacSource[k] = index;
    values.dacForceRed[k] = index == 0;
    if (IsLoading)
        return;
    // The code is written in hexadecimal, 24 as 18, and readPages parses it in base 16. The damper
    // and dryer sources, in contrast, use decimal digits.
    const QString byte = QStringLiteral("%1").arg(index, 2, 16, QLatin1Char('0')).toUpper();
    if (!commandTaken(cmd::WriteMemory(cmd::Memory::Panel, pageAddr(0x2013 + 2 * k), byte),
                      byte)) {
        values.dacSource[k] = before;
        values.dacForceRed[k] = before == 0;
    }
}

void ConfigPages::setInvert(int k, bool on)
{
    values.invert[k] = on;
    if (IsLoading)
        return;
    const auto w = wordOf(m_memory.ReadPanelMemory(QStringLiteral("201B"), 2));
    // Output 0 has bit 0x1000 and output 3 bit 0x8000. The whole word is read and written here,
    // because other bits of 201B belong to other settings, such as the 0-5 V range.
    const quint16 mask = quint16(0x1000 << k);
    if (!w ? readFailed() : !wordWritten(true, QStringLiteral("201B"), mem::wordText(on ? (*w | mask) : (*w & ~mask))))
        values.invert[k] = !on;
}

void ConfigPages::setRange05V(bool on)
{
    values.range05V = on;
    if (IsLoading)
        return;
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    // The high byte written here also carries the four invert bits, which panelBitWrite keeps as
    // it has just read them.
    if (!panelBitWrite(QStringLiteral("201B"), 0x0400, on, false))
        values.range05V = !on;
}

void ConfigPages::setFreezeProtection(bool on)
{
    values.freezeProtection = on;
    // The panel's bit means protection off, hence the inverted value.
    if (!IsLoading && !panelBitWrite(QString::fromLatin1(mem::SWITCH16), mem::SwCoilProtOff, !on, false))
        values.freezeProtection = !on;
}

void ConfigPages::setFreezeAuxRTD(bool aux)
{
    values.freezeAuxRTD = aux;
    if (IsLoading)
        return;
    if (!boardChangeBit(0x102B, 0x0100, aux)) {
        values.freezeAuxRTD = !aux;
        return;
    }
    // The dew point option depends on the aux sensor, so it is switched off with it, but only
    // after the board has confirmed the change of sensor.
    if (!aux && values.dewPointFP)
        setDewPointFP(false);
    values.dewPointFPEnabled = aux;
}

void ConfigPages::setDewPointFP(bool on)
{
    values.dewPointFP = on;
    if (!IsLoading && !boardChangeBit(0x104A, 0x0100, on))
        values.dewPointFP = !on;
}

void ConfigPages::setDpEnable(bool on)
{
    values.dpEnable = on;
    if (!IsLoading && !boardReplaceHighByte(0x1086, on ? QStringLiteral("FF") : QStringLiteral("00")))
        values.dpEnable = !on;
}

void ConfigPages::setDamperSource(int index)
{
    const auto before = values.damperSource;
    values.damperSource = index;
    // Two decimal digits in the high byte, so index 2 is sent as 02. The low byte of 105B stays as
    // it was.
    if (!IsLoading && !boardReplaceHighByte(0x105B, QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'))))
        values.damperSource = before;
}

void ConfigPages::setDryerSource(int index)
{
    const auto before = values.dryerSource;
    values.dryerSource = index;
    if (!IsLoading && !boardReplaceHighByte(0x105F, QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'))))
        values.dryerSource = before;
}

void ConfigPages::setAuxSpSource(int index)
{
    const auto before = values.auxSpSource;
    values.auxSpSource = index;
    if (IsLoading)
        return;
    bool done = false;
    if (VersionToNumber(m_unit.unit().PanelVersion) > VersionToNumber(QStringLiteral("2050"))) {
        // A newer panel gets a whole word, 2078 for index 0 and 2076 for index 1, the same pair
        // that readPages tells apart.
        done = wordWritten(true, QStringLiteral("2080"), index == 0 ? QStringLiteral("2078") : QStringLiteral("2076"));
    } else {
        const QString w = m_memory.ReadPanelMemory(QStringLiteral("207B"), 2);
        // On an older panel the index is the high byte of 207B and the low byte is kept, so the
        // word has to be read first. readFailed gives false, which takes the choice back below.
        done = !wordOf(w) ? readFailed()
                          : wordWritten(true, QStringLiteral("207B"),
                                        QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0')) + w.mid(2, 2));
    }
    if (!done)
        values.auxSpSource = before;
}

void ConfigPages::setModeEnable(int k, bool on)
{
    values.modeEnable[k] = on;
    // The whole word is sent, so the modes not touched keep the bits just read. Index 5, used by
    // automatic sensor select, is bit 0x2000.
    if (!IsLoading && !panelBitWrite(QString::fromLatin1(mem::MODE_EN), quint16(0x0100 << k), on, true))
        values.modeEnable[k] = !on;
}

void ConfigPages::setMakeAuxTemp(int k, bool on)
{
    // Clearing the other boxes can bring a further call in here through the views. It is dropped
    // until the first has finished, so one click leads to one write.
    if (m_auxBusy)
        return;
    m_auxBusy = true;
    const auto before = values.asAux;
    values.asAux[k] = on;
    // Choosing one input clears the other three, since register 1115 has room for one address.
    if (on)
        for (int i = 0; i < 4; ++i)
            if (i != k)
                values.asAux[i] = false;
    // Index 2 is written as 110B and switching off as 0000. If the write fails all four boxes go
    // back, not just the one clicked. Without a board the choice stays in `values`.
    if (!IsLoading && m_memory.BoardPresent() &&
        !wordWritten(false, QStringLiteral("1115"), on ? mem::wordText(0x1109 + k) : QStringLiteral("0000")))
        values.asAux = before;
    m_auxBusy = false;
}

void ConfigPages::setAuxUnits(int index)
{
    const int before = values.auxUnits;
    values.auxUnits = index;
    if (!IsLoading && !wordWritten(true, QStringLiteral("2081"), QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'))))
        values.auxUnits = before;
}

void ConfigPages::setFwspAlm(bool on)
{
    values.fwspAlm = on;
    // This setting lives in the program's settings store and not in the unit. It is therefore
    // passed on and saved without a look at IsLoading.
    m_hooks.setFwspAlm(on);
    m_sv.settings.saveFlag(settingkey::FwspAlm, on);
}

// ---- Values ----------------------------------------------------------------------------------

QString ConfigPages::writeFixed(const QString &text, bool board, const std::function<QString(const QString &)> &write)
{
    // Returns the value the unit echoed, or an empty text if nothing was written or confirmed. The
    // callers take empty as the sign to show the unit's own value again.
    const QString shown = FormatDecimalText(text, 2, 2);
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    QString result;
    if (IsValidLimit(shown)) {
        const QString hex = FormatStr(shown);
        if (!hex.isEmpty()) {
            // Sampled before `write` runs, because notTaken needs the link as it was when the
            // write was tried.
            const bool closed = LinkRefusesToSend(m_ls);
            const QString back = write(hex);
            if (back.compare(hex, Qt::CaseInsensitive) == 0)
                result = HexToFixed2(back);
            else
                notTaken(closed, board);
        }
    }
    polling.startPolling();
    return result;
}

QString ConfigPages::WriteMMFixed(int address, const QString &text)
{
    return writeFixed(text, false, [&](const QString &hex) { return m_memory.WritePanelMemory(pageAddr(address), hex); });
}

QString ConfigPages::WriteAMFixed(int reg, const QString &text)
{
    return writeFixed(text, true, [&](const QString &hex) { return m_memory.WriteBoardMemory(pageAddr(reg), hex); });
}

void ConfigPages::commitChannelScale(int i, const QString &text)
{
    const int addr = ChannelScaleAddrs[i];
    // After a confirmed write the box shows the typed number in its usual format. Otherwise the
    // panel is read, so that a refused entry doesn't stay on screen as if it were stored.
    if (!WriteMMFixed(addr, text).isEmpty())
        values.channelScale[i] = FormatDecimal(NumericValue(text).value_or(0), 2, 2);
    else
        ShowUnitValueAgain(values.channelScale[i], [&] { return m_memory.ReadPanelMemory(pageAddr(addr), 2); }, HexToFixed2);
}

void ConfigPages::commitSlaveValue(int i, const QString &text)
{
    const int reg = SlaveRegs[i];
    // As for the channel scales, but the value is held in a board register.
    if (!WriteAMFixed(reg, text).isEmpty())
        values.slaveValues[i] = FormatDecimal(NumericValue(text).value_or(0), 2, 2);
    else
        ShowUnitValueAgain(values.slaveValues[i], [&] { return m_memory.ReadBoardMemory(reg); }, HexToFixed2);
}

void ConfigPages::commitDewPointSwitch(const QString &text)
{
    if (IsLoading)
        return;
    const auto n = NumericValue(text);
    // The value is sent as signed hundredths in one word, which limits it to -327.68 to 327.67. An
    // entry of 12.5 becomes 1250, or 04E2.
    const long hundredths = n ? std::lround(*n * 100) : 0;
    if (!n || hundredths < -32768 || hundredths > 32767) {
        MsgBox(m_sv.dialogs, ValueRefused, Msg::Exclamation);
        return;
    }
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    const QString hex = mem::wordText(int(hundredths));
    if (m_memory.WritePanelMemory(QStringLiteral("2004"), hex) != hex) {
        MsgBox(m_sv.dialogs, DataNotReceived);
        // The word is read from the panel again, as the failed write leaves open what it now
        // holds.
        ShowUnitValueAgain(values.dewPointSwitch, [this] { return query(cmd::QueryPanelWord(QStringLiteral("2004"))); },
                           HexToFixed2);
    } else {
        values.dewPointSwitch = FormatDecimal(*n, 1, 2);
    }
}

void ConfigPages::commitMaxStep(const QString &text)
{
    tell(completedNow(commitMaxStep(Door::Bridge, text, [] { return true; })));
}

// Returns what is left to tell the operator. An empty Untaken means nothing: the write was
// confirmed, the entry was refused with its message already shown, or the window has gone.
QCoro::Task<Untaken> ConfigPages::commitMaxStep(Door door, QString text, Stands stands)
{
    if (IsLoading)
        co_return Untaken{};
    const auto n = NumericValue(text);
    // The entry is rounded to a whole number, so 2.6 becomes 3. Text that is no number gives -1
    // and is refused with the negative ones.
    const long steps = n ? std::lround(*n) : -1;
    if (!n || steps < 0 || steps > 0xFFFF) {
        MsgBox(m_sv.dialogs, ValueRefused, Msg::Exclamation);
        co_return Untaken{};
    }
    ControllerMemory &memory = m_memory;
    std::optional<PollingOff> polling;
    // The bridge form holds polling off by itself. An awaited call leaves the order of exchanges
    // to its owner.
    if (door == Door::Bridge)
        polling.emplace(m_sv.timer1, PollingOff::StartAtEnd);
    const bool closed = LinkRefusesToSend(m_ls);
    const QString reply = co_await sendAnswered(door, cmd::WriteBoardWord(0x1005, mem::wordText(int(steps))), 5, 0.25, stands);
    if (!stands())
        co_return Untaken{};
    // Confirmed when the board answers the count written; shown as a whole number of 0 to FFFF,
    // never read as signed.
    if (const auto w = wordOf(reply); w && *w == steps) {
        values.maxStep = QString::number(*w);
        co_return Untaken{};
    }
    // The box shows the count the board holds, read again.
    const QString hex = co_await memory.readBoard(door, 0x1005);
    if (!stands())
        co_return Untaken{};
    // The reply has to be whole bytes in hex digits. An empty or broken one leaves the box as it
    // is instead of turning into 0.
    static const QRegularExpression wholeWords(QStringLiteral("^(?:[0-9A-Fa-f]{2})+$"));
    if (wholeWords.match(hex).hasMatch())
        values.maxStep = QString::number(hex.toUInt(nullptr, 16));
    co_return Untaken{true, closed, false};
}

void ConfigPages::commitAnalogInputScale(int k, bool high, const QString &text)
{
    const auto n = NumericValue(text);
    // The limit comes before the conversion: 1e7 times 100 is 1e9, which still fits a 32-bit long,
    // while a larger number could overflow it.
    if (!n || std::abs(*n) > 1e7) {
        MsgBox(m_sv.dialogs, ValueRefused, Msg::Exclamation);
        return;
    }
    const int reg = (high ? 0x110E : 0x110D) + 2 * k;
    const long hundredths = static_cast<long>(std::nearbyint(*n * 100));
    // The low 16 bits carry a negative number in two's complement: -1 is -100 hundredths and goes
    // out as FF9C. signedWord turns that back into -100 for display.
    const QString hex = mem::wordText(int(hundredths & 0xFFFF));
    const bool closed = LinkRefusesToSend(m_ls);
    const QString back = m_memory.WriteBoardMemory(pageAddr(reg), hex);
    // A word the board did not take leaves the box at the board's value.
    if (back.compare(hex, Qt::CaseInsensitive) != 0) {
        notTaken(closed, true);
        ShowUnitValueAgain((high ? values.adHigh : values.adLow)[k], [&] { return m_memory.ReadBoardMemory(reg); },
                           [](const QString &w) { return FormatDecimal(signedWord(wordOr0(w)) / 100.0, 1, 2); });
        return;
    }
    (high ? values.adHigh : values.adLow)[k] = FormatDecimal(signedWord(wordOr0(back)) / 100.0, 1, 2);
}

void ConfigPages::commitAccessCode(bool advanced, const QString &text)
{
    if (IsLoading)
        return;
    // The panel field is four characters long. Longer text is cut and shorter text filled with
    // blanks, so AB is stored as AB and two blanks and nothing of an older code remains.
    const QString code = text.left(4).leftJustified(4, QLatin1Char(' '));
    // Checked before the box, the cursor or polling is touched, so a refusal has nothing to undo.
    if (!cmd::IsWireSafe(code)) {
        MsgBox(m_sv.dialogs, ValueRefused, Msg::Exclamation);
        return;
    }
    m_hooks.busyCursor(true);
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    QString &shown = advanced ? values.advancedCode : values.accessCode;
    const QString before = shown;
    shown = code;
    const QString hex = TextToHex(code);
    if (!commandTaken(cmd::WriteMemory(cmd::Memory::Panel, advanced ? QStringLiteral("2068") : QStringLiteral("2066"), hex),
                      hex)) {
        // The former code is put back first, so that there is something to show if the read that
        // follows fails as well.
        shown = before;
        ShowUnitValueAgain(shown, [&] { return m_memory.ReadPanelMemory(pageAddr(advanced ? 0x2068 : 0x2066), 4); },
                           HexToText);
    }
    polling.startPolling();
    m_hooks.busyCursor(false);
}

// ---- Sliders and buttons ---------------------------------------------------------------------

void ConfigPages::ApplyOutputForce(int k, int slider, bool forced)
{
    tell(completedNow(applyOutputForce(Door::Bridge, k, slider, forced, [] { return true; })));
}

// The slider runs from 0 to 1000 for 0 to 100 %. The three values shown are remembered first,
// because they change before the board has answered.
QCoro::Task<Untaken> ConfigPages::applyOutputForce(Door door, int k, int slider, bool forced, Stands stands)
{
    const int sliderBefore = values.forceSlider[k];
    const bool forcedBefore = values.forced[k], redBefore = values.forceRed[k];
    values.forceSlider[k] = slider;
    values.forced[k] = forced;
    if (IsLoading)
        co_return Untaken{};
    std::optional<PollingOff> polling;
    if (door == Door::Bridge)
        polling.emplace(m_sv.timer1, PollingOff::StartAtEnd);
    // The level fills the lower 15 bits and forcing adds the top bit. Slider 500 gives 16383.5,
    // and with 32768 added 49151.5, which roundEven turns into 49152, or C000.
    double level = slider / 1000.0 * 32767;
    if (forced)
        level += 32768;
    values.forceRed[k] = forced;
    const bool closed = LinkRefusesToSend(m_ls);
    const QString reply = co_await sendAnswered(door, cmd::WriteBoardWord(ForceRegs[k], mem::wordText(roundEven(level))), 5, 0.25, stands);
    if (!stands())
        co_return Untaken{};
    if (const auto w = wordOf(reply)) {
        // The level has 15 bits and HexToPercent works on a full word, so it is doubled after the
        // top bit is masked off. C000 becomes 4000, then 8000, which shows as 50.0 %.
        values.forceLabel[k] = percentText(HexToPercent(mem::wordText((*w & 0x7FFF) * 2)).toDouble());
        co_return Untaken{};
    }
    // The slider, the box and the label show the force the board still holds.
    values.forceSlider[k] = sliderBefore;
    values.forced[k] = forcedBefore;
    values.forceRed[k] = redBefore;
    co_return Untaken{true, closed, false};
}

void ConfigPages::applyOutputScale(int k, int slider)
{
    tell(completedNow(applyOutputScale(Door::Bridge, k, slider, [] { return true; })));
}

// The slider is a whole percentage. The caller gets an Untaken to report, and the bridge form
// above passes it to `tell`.
QCoro::Task<Untaken> ConfigPages::applyOutputScale(Door door, int k, int slider, Stands stands)
{
    const int before = values.scaleSlider[k];
    values.scaleSlider[k] = slider;
    if (IsLoading)
        co_return Untaken{};
    std::optional<PollingOff> polling;
    if (door == Door::Bridge)
        polling.emplace(m_sv.timer1, PollingOff::StartAtEnd);
    // 100 % is FFFF: slider 80 gives 52428, or CCCC.
    const QString value = mem::wordText(int(std::lround(slider / 100.0 * 65535)));
    const bool closed = LinkRefusesToSend(m_ls);
    const QString reply = co_await sendAnswered(door, cmd::WriteBoardWord(ScaleRegs[k], value), 5, 0.25, stands);
    if (!stands())
        co_return Untaken{};
    // The mark and the label follow the board's answer, so red stands for a scale the board has
    // answered, as in readPages.
    values.scaleRed[k] = wordOf(reply).has_value();
    if (values.scaleRed[k]) {
        values.scaleLabel[k] = percentText(HexToPercent(reply).toDouble());
        co_return Untaken{};
    }
    values.scaleSlider[k] = before; // the slider shows the scaling the board still holds
    co_return Untaken{true, closed, false};
}

// The slider's whole percent goes to the panel in tenths: 50 becomes 500, or 01F4, which readPages
// divides back to 50.
void ConfigPages::ApplyAnalogForce(int k, int slider)
{
    const int before = values.dacForceSlider[k];
    values.dacForceSlider[k] = slider;
    if (IsLoading)
        return;
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    values.dacForceRed[k] = values.dacSource[k] == 0;
    // The label shows a level only once the panel holds it; the slider the level it still holds.
    if (wordWritten(true, pageAddr(0x2014 + 2 * k), mem::wordText(int(std::lround(slider / 100.0 * 1000)))))
        values.dacForceLabel[k] = percentText(slider);
    else
        values.dacForceSlider[k] = before;
}

void ConfigPages::resetPanel()
{
    const int a = MsgBoxDestructive(m_sv.dialogs,
                         QStringLiteral("This will reset the Tavik controller, which may disturb control.  Continue?"),
                         Msg::YesNo, QStringLiteral("Tvik Reset"));
    // No expected text is given, so whatever answer the panel makes counts as taken. If none
    // comes, commandTaken tells the operator.
    if (a != Msg::No)
        commandTaken(cmd::PanelReset());
}

void ConfigPages::resetBoard()
{
    const int a = MsgBoxDestructive(m_sv.dialogs,
                         QStringLiteral("This will reset the ORX controller, which may disturb control.  Continue?"),
                         Msg::YesNo, QStringLiteral("ORX Reset"));
    // Works like the panel reset, with the board's own command.
    if (a != Msg::No)
        commandTaken(cmd::BoardReset());
}

void ConfigPages::boardCopReset()
{
    // Sets one bit in the board's word and keeps the others. boardChangeBit does nothing when no
    // board is fitted.
    if (!IsLoading)
        boardChangeBit(mem::SpecFxn, 0x0002, true);
}

} // namespace kv::conf
