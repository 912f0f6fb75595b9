/*
 * Builds the text commands that read and write panel words (?MM, =MM) and board words (?AM, =AM),
 * sends them and checks what comes back. The public calls that return a plain QString run the
 * matching coroutine with Door::Bridge and take its result through completedNow, so both kinds
 * share one implementation. Reads repeat a command until a full four-digit word arrives or the
 * tries run out. Writes go through writeConfirmed, which resends until the unit echoes the value.
 * ChangePanelBit stands apart: it sends each command once and takes its answer from the shared
 * link state.
 */
#include "link/controllermemory.h"
#include "link/commands.h"
#include "link/door.h"

#include "platform/appinfo.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/memorymap.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

namespace kv {

namespace {
constexpr int PanelReadTries = 3;
constexpr int WritePasses = 7;
constexpr double WriteCheckPause = 0.05;
constexpr int BoardReadTries = 3;
// Measured from the first send of a board read; an empty answer inside this time does not use up
// one of the BoardReadTries.
constexpr qint64 BoardQuickResendMs = 200;


// Panel addresses of up to four hex digits, zero-filled as they travel; "" when malformed.
QString panelAddress(const QString &addr)
{
    if (!mem::isHexDigits(addr) || addr.size() > 4)
        return {};
    // "1a" travels as "001A". Callers take an empty result as malformed and send nothing.
    return addr.toUpper().rightJustified(4, QLatin1Char('0'));
}
} // namespace

ControllerMemory::ControllerMemory(CommandChannel &channel, const LinkState &link, UnitRecord unit, const Services &services)
    : m_channel(channel), m_ls(link), m_unit(unit), m_clock(services.clock), m_pump(services.pump),
      m_timer1(services.timer1), m_dialogs(services.dialogs)
{
}

bool ControllerMemory::sendOnce(const QString &cmd, CallSite where)
{
    QString c = cmd; // SendCommand may rewrite its argument
    return m_channel.SendCommand(c, where);
}

bool ControllerMemory::BoardPresent() const { return m_unit.unit().BoardPresent; }

// Goes by the recorded version, not by BoardPresent, so a successful presence probe does not by
// itself allow writes. A version of "0" counts as none.
bool ControllerMemory::BoardWritable() const
{
    const QString &bv = m_unit.unit().BoardVersion;
    return !bv.isEmpty() && bv != QLatin1String("0");
}

QString ControllerMemory::ReadPanelMemory(const QString &startAddr, int chars, CallSite where)
{
    return completedNow(readPanel(Door::Bridge, startAddr, chars, where));
}

QCoro::Task<QString> ControllerMemory::readPanel(Door door, const QString &startAddr, int chars, CallSite where)
{
    // This overload is no coroutine: it hands the task back and its frame is gone while the task
    // may still be waiting. The task holds goOn by reference, so the function has to be static; a
    // local one would dangle.
    static const std::function<bool()> always = [] { return true; };
    return readPanel(door, startAddr, chars, always, where);
}

QCoro::Task<QString> ControllerMemory::readPanel(Door door, const QString &startAddr, int chars,
                                                 const std::function<bool()> &goOn, CallSite where)
{
    if (panelAddress(startAddr).isEmpty() || chars <= 0)
        co_return QString();
    uint a = startAddr.toUInt(nullptr, 16);
    // Each reply is one word, two bytes. Where addresses count bytes the next word lies two
    // further on, elsewhere one.
    const uint step = mem::isPanelByteAddress(startAddr) ? 2 : 1;
    QString result;
    for (int n = chars; n > 0; n -= 2) {
        // The mask wraps an address that runs past FFFF round to 0000, so it still fits the
        // four-digit command.
        const QString cmd = QStringLiteral("?MM ") + mem::encodeHexWord(static_cast<quint16>(a & 0xFFFFu)) + cmd::CR;
        QString word;
        for (int t = 0; t < PanelReadTries && word.isEmpty(); ++t) {
            const Sent got = co_await through(m_channel, m_ls, door, cmd, where);
            // Asked after each reply, retries included, so a reader that has lost interest stops
            // the read before another command goes out.
            if (!goOn())
                co_return QString();
            if (mem::isHexDigits(got.value, 4))
                word = got.value.toUpper();
        }
        // A missing word would shift every later one into the wrong place.
        if (word.isEmpty())
            co_return QString();
        result += word;
        a += step;
    }
    // An odd count reads one byte too many: chars = 5 takes three words, 12 digits, of which the
    // first 10 are kept.
    co_return result.left(2 * chars);
}

// The value back is the write confirmed; anything else, after the last pass, is what the unit says.
QCoro::Task<QString> ControllerMemory::writeConfirmed(Door door, QString cmd, QString v, CallSite where)
{
    QString last;
    for (int pass = 0; pass < WritePasses; ++pass) {
        const Sent got = co_await through(m_channel, m_ls, door, cmd, where);
        // Through the bridge the reply is taken from the shared link state after the pause, so
        // what counts is what Reply holds by then and not what the send returned.
        if (door == Door::Bridge) {
            m_pump.Wait(WriteCheckPause);
            last = m_ls.Reply;
        } else {
            last = got.value;
        }
        if (last.compare(v, Qt::CaseInsensitive) == 0)
            co_return v;
        // Awaited, only a pass that failed waits before the next: a confirmed one has no use for it.
        if (door == Door::Awaited && pass + 1 < WritePasses)
            co_await EventPump::Pause{qRound(WriteCheckPause * 1000)};
    }
    co_return last;
}

QString ControllerMemory::WritePanelMemory(const QString &addr, const QString &value, CallSite where)
{
    return completedNow(writePanel(Door::Bridge, addr, value, where));
}

// Address and value are taken by copy because the coroutine may outlive the caller's strings while
// it waits; readPanel, which takes a reference, puts that duty on its caller.
QCoro::Task<QString> ControllerMemory::writePanel(Door door, QString addr, QString value, CallSite where)
{
    const QString a = panelAddress(addr);
    const QString v = value.toUpper();
    if (a.isEmpty() || !(mem::isHexDigits(v, 2) || mem::isHexDigits(v, 4) || mem::isHexDigits(v, 8)))
        co_return QString();
    const QString cmd = QStringLiteral("=MM ") + a + QLatin1Char(' ') + v + cmd::CR;
    co_return co_await writeConfirmed(door, cmd, v, where);
}

QString ControllerMemory::ReadBoardMemory(int addr, CallSite where)
{
    return completedNow(readBoard(Door::Bridge, addr, where));
}

QCoro::Task<QString> ControllerMemory::readBoard(Door door, int addr, CallSite where)
{
    if (addr < 0 || addr > 0xFFFF)
        co_return QString();
    const bool &present = m_unit.unit().BoardPresent;
    // The firmware word is let through without a board because reading it is how a board is found
    // in the first place.
    if (addr != mem::BoardFirmware && !present)
        co_return QString();
    // Unlike panel addresses, board addresses are sent without zero fill: 31 goes out as "1F".
    const QString cmd = QStringLiteral("?AM ") + QString::number(addr, 16).toUpper() + cmd::CR;
    const qint64 start = m_clock.elapsedMs();
    int tries = 0;
    QString r;
    for (;;) {
        const Sent got = co_await through(m_channel, m_ls, door, cmd, where);
        r = got.value;
        // A refused command comes back at once: try again without counting for a moment.
        if (r.isEmpty() && m_clock.elapsedMs() - start < BoardQuickResendMs)
            continue;
        ++tries;
        // A board not yet known to be present gets one counted try, a known one up to three. Any
        // four characters end the loop; whether they are hex digits is checked below.
        if (r.size() == 4 || !present || tries >= BoardReadTries)
            break;
    }
    const bool complete = mem::isHexDigits(r, 4);
    // Only a failed firmware read clears the flag. Any other address leaves the board marked as
    // present even when its read failed, so one lost answer does not block later reads.
    m_unit.setBoardPresent(complete || addr != mem::BoardFirmware);
    co_return complete ? r.toUpper() : QString();
}

QString ControllerMemory::WriteBoardMemory(const QString &addr, const QString &value, CallSite where)
{
    return completedNow(writeBoard(Door::Bridge, addr, value, where));
}

QCoro::Task<QString> ControllerMemory::writeBoard(Door door, QString addr, QString value, CallSite where)
{
    if (!BoardWritable())
        co_return QString();
    const QString v = value.toUpper();
    if (!mem::isHexDigits(addr) || addr.size() > 4 || !mem::isHexDigits(v, 4))
        co_return QString();
    const QString cmd = QStringLiteral("=AM ") + addr.toUpper() + QLatin1Char(' ') + v + cmd::CR;
    co_return co_await writeConfirmed(door, cmd, v, where);
}

bool ControllerMemory::ChangePanelBit(const QString &addr, quint8 mask, bool on, CallSite where)
{
    const QString a = panelAddress(addr);
    if (a.isEmpty())
        return false;
    // Timer1 polling stays off between the read and the write, as a polled command would put its
    // own answer into the shared Reply that is decoded below.
    PollingOff polling(m_timer1, PollingOff::StartAtEnd);
    sendOnce(QStringLiteral("?MM ") + a + cmd::CR, where);
    const auto byte = mem::decodeHexByte(m_ls.Reply);
    if (!byte) {
        // Writing a guessed byte back would change the other bits of the register.
        polling.startPolling();
        MsgBox(m_dialogs,
               QStringLiteral("The Tavik did not return the contents of address ") + a +
                   QStringLiteral(". The setting was not changed."),
               Msg::Exclamation, QString::fromLatin1(AppTitle));
        return false;
    }
    // The byte just read supplies the bits outside the mask: with 05 in the register, mask 02
    // switched on writes 07. True means the write was issued; its reply is not looked at.
    sendOnce(QStringLiteral("=MM ") + a + QLatin1Char(' ') + mem::encodeHexByte(mem::withBits(*byte, mask, on)) + cmd::CR, where);
    return true;
}

} // namespace kv
