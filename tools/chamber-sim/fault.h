#pragma once
// Faults the simulated unit can be told to make, each limited to the commands that match a
// pattern, to a number of hits and/or to a time window.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv::sim {

enum class FaultKind {
    Silence,       // no reply at all
    Delay,         // reply ms later than usual (may land inside the next exchange)
    WrongEcho,     // the first three characters of the echo differ
    NoDC1,         // the closing DC1 is missing
    MidDC1,        // a DC1 inside the reply, which goes out in two pieces split after it
    Split,         // the reply goes out in `pieces` chunks, `gap` ms apart
    WriteAckShape, // a query answered with the write-acknowledgement shape (answered, no value)
    Value,         // the value replaced by `text`
    NonNumeric,    // the value replaced by text that is no number
    VerText,       // a reply whose text carries "VER"
    RequestText,   // a reply whose text carries "REQUEST"
    Stale,         // the value of the previous reply
    Repeat,        // the previous reply again, byte for byte
    Garbage,       // random bytes ending in DC1, no echo
    Garble,        // a byte between the echo and the DC1 flipped to one no unit sends
    Spike,         // the value plus `offset`
    RefuseWrite,   // a write leaves the old value (memory answers it; "=PR" is refused)
    Drop,          // the TCP connection is closed instead of replying
    BoardSilence,  // every board command ("?AM", "=AM") unanswered
};

struct FaultParse;

struct Fault {
    FaultKind kind = FaultKind::Silence;
    QByteArray pattern = "*"; // '*' matches any run of characters; otherwise exact
    int count = -1;           // matching commands still to hit; -1 = no limit
    qint64 fromMs = -1;       // window on the unit's clock; -1 = open
    qint64 untilMs = -1;
    int ms = 0;               // Delay: extra ms; Split and MidDC1: gap between pieces
    int pieces = 2;           // Split
    double offset = 50.0;     // Spike
    QByteArray text;          // Value, NonNumeric, VerText, RequestText
    int rate = 100;           // per cent of the matching commands hit, at random (a noisy line)

    bool matches(const QByteArray &command) const;
    bool activeAt(qint64 nowMs) const;

    // "<kind> [key=value ...] [pattern]": keys count, after, for (ms from nowMs), ms, gap,
    // pieces, offset, text, rate. The rest of the line after the options is the pattern.
    static FaultParse parse(const QString &spec, qint64 nowMs = 0);
    static QString kindName(FaultKind k);
    static QStringList kindNames();
};

struct FaultParse {
    bool ok = false;
    Fault fault;
    QString error;
};

// '*' wildcard match of a whole command line.
bool wildcardMatch(const QByteArray &pattern, const QByteArray &text);

} // namespace kv::sim
