#pragma once
// Reads and writes of panel and board memory, through the command routine only.
#include "link/unitrecord.h"

#include <QCoro/QCoroTask>
#include <QString>
#include "link/callsite.h"
#include "link/door.h"

#include <functional>

namespace kv {

class CommandChannel;
struct LinkState;
struct Services;
class Clock;
class EventPump;
class SampleTimer;
class Dialogs;

class ControllerMemory {
public:
    ControllerMemory(CommandChannel &channel, const LinkState &link, UnitRecord unit, const Services &services);

    // Chars bytes from StartAddr as 2 x Chars hex digits. Only a complete read counts: when a
    // word stays unanswered (or answers anything but four hex digits) the result is empty.
    QString ReadPanelMemory(const QString &startAddr, int chars, CallSite where = CallSite::current());
    // The same through the door given. `startAddr` lives in the caller's frame until it returns.
    QCoro::Task<QString> readPanel(Door door, const QString &startAddr, int chars, CallSite where = CallSite::current());
    // The same for a reader that may no longer want the rest (`goOn` false after a word): nothing
    // more is sent, and the result is empty. `goOn` too lives in the caller's frame.
    QCoro::Task<QString> readPanel(Door door, const QString &startAddr, int chars,
                                   const std::function<bool()> &goOn, CallSite where = CallSite::current());
    // Writes 2, 4 or 8 hex digits and returns the last reply, which equals Value (in upper case)
    // when the unit confirmed it. A malformed address or value sends nothing and returns "".
    QString WritePanelMemory(const QString &addr, const QString &value, CallSite where = CallSite::current());
    // The same through the door given.
    QCoro::Task<QString> writePanel(Door door, QString addr, QString value, CallSite where = CallSite::current());
    // One board word as four hex digits, or "" (no board, or no complete answer). The read of
    // 1001 is the board's presence probe.
    QString ReadBoardMemory(int addr, CallSite where = CallSite::current());
    QCoro::Task<QString> readBoard(Door door, int addr, CallSite where = CallSite::current());
    // Four hex digits to a board word; "" without sending when no board is fitted.
    QString WriteBoardMemory(const QString &addr, const QString &value, CallSite where = CallSite::current());
    QCoro::Task<QString> writeBoard(Door door, QString addr, QString value, CallSite where = CallSite::current());

    // Sets or clears `mask` in the flag byte at a panel address: read, change, write back (not
    // verified), with Timer1 off meanwhile. When the read brings no complete word nothing is
    // written and the operator is told. Returns whether the byte was written.
    bool ChangePanelBit(const QString &addr, quint8 mask, bool on, CallSite where = CallSite::current());

    bool BoardPresent() const;
    // Board words are written at all: a board version is known (WriteBoardMemory sends nothing else).
    bool BoardWritable() const;

private:
    // `where` is the caller's place outside this class, counted as the one that asked.
    bool sendOnce(const QString &cmd, CallSite where);
    QCoro::Task<QString> writeConfirmed(Door door, QString cmd, QString v, CallSite where);

    CommandChannel &m_channel;
    const LinkState &m_ls;
    UnitRecord m_unit; // the board probe records the board's presence
    Clock &m_clock;
    EventPump &m_pump;
    SampleTimer &m_timer1;
    Dialogs &m_dialogs;
};

} // namespace kv
