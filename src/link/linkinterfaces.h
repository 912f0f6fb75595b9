#pragma once
// Narrow interfaces between the parts of the program, so that each part can be built and tested
// without the windows above it.
#include <QString>

namespace kv {

// The one door to the unit. Implemented by the command routine; the value of the last
// command is left in LinkState::Reply.
class CommandChannel {
public:
    virtual ~CommandChannel() = default;
    // Cmd may be rewritten (a formula cut off, a line feed added to a Modbus frame).
    virtual bool SendCommand(QString &cmd) = 0;
};

// The audit trail as its writers see it.
class AuditLogger {
public:
    virtual ~AuditLogger() = default;
    virtual void AuditLog(const QString &entry) = 0;
    virtual void SelectAuditTrailFile() = 0;
    virtual void CreateAuditTrailFile() = 0;
    virtual void ClearAuditTrail() = 0;
};

} // namespace kv
