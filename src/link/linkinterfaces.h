#pragma once
// Narrow interfaces between the parts of the program, so that each part can be built and tested
// without the windows above it.
#include <QString>
#include <optional>
#include <QCoro/QCoroTask>
#include "link/callsite.h"

namespace kv {

// What one command came back with: the value as a value, never an ambient last reply.
struct Sent {
    bool answered = false;
    QString value;
    bool fahrenheit = false; // the value is a temperature shown in Fahrenheit
};

// The one door to the unit. Implemented by the command routine; the value of the last
// command is left in LinkState::Reply.
class CommandChannel {
public:
    virtual ~CommandChannel() = default;
    // The command awaited: it suspends until its reply and runs no events below its caller. The
    // value is returned and LinkState::Reply is left alone.
    virtual QCoro::Task<Sent> send(QString cmd) = 0;
    // Cmd may be rewritten (a formula cut off, a line feed added to a Modbus frame). `where` is the
    // caller's place, counted while the command is awaited by running events below it.
    [[nodiscard]] virtual bool SendCommand(QString &cmd,
                                           CallSite where = CallSite::current()) = 0;
    // The time between two polling cycles, for exchanges that change what a cycle records (a log's
    // label block): the cycle under way ends first.
    virtual void betweenCycles() = 0;
};

// The audit trail as its writers see it.
class AuditLogger {
public:
    virtual ~AuditLogger() = default;
    // What a person did, under the user logged in: refused when nobody is.
    virtual void AuditLog(const QString &entry) = 0;
    // Who is logged in now, for an act recorded later (nothing: nobody, or a trail that keeps no
    // names).
    virtual std::optional<QString> actor() const = 0;
    // What `actor` did, recorded under them though they may have logged out since: a write given
    // before a log-out and answered after it is still theirs.
    virtual void AuditLogBy(const QString &entry, const QString &actor) = 0;
    // What happened without anyone's act (the link lost or back, a log ended by the program, a
    // mail's fate): under whoever is logged in, nobody included.
    virtual void AuditEvent(const QString &entry) = 0;
    virtual void SelectAuditTrailFile() = 0;
    virtual void CreateAuditTrailFile() = 0;
    virtual void ClearAuditTrail() = 0;
};

// Screen memory as the computed commands ("?SD", "?SG") read it. Sample indices are 1-based,
// 1 = the oldest sample held, liveCount(v) = the newest.
class LiveSampleSource {
public:
    virtual ~LiveSampleSource() = default;
    virtual int liveCount(int var) const = 0;
    virtual double liveValue(int var, int index) const = 0;
    virtual double liveTime(int var, int index) const = 0; // date serial
    virtual double firstLiveTime() const = 0;              // date serial of the oldest live sample; 0 = none
};

} // namespace kv
