#pragma once
// What the pages of the advanced settings window reach the unit and the program through. The
// window hands one set to each page's logic; tests build it on fakes.
#include "link/callsite.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kv {

class AuditLogger;
class CommandChannel;
class ControllerMemory;
class SampleTimer;
enum class Door;
struct ProgramState;
struct Services;

struct BackdoorParts {
    ProgramState &state;
    const Services &services;
    CommandChannel &channel;
    ControllerMemory &memory;
    AuditLogger &audit;

    // SendCommand on a copy (the routine may rewrite its argument); the value is left in Reply.
    bool send(const QString &cmd) const;
    // "?MM addr" through SendCommand; the reply as it came ("" when unanswered).
    QString queryPanel(const QString &addr) const;
    // The same through the door given; `addr` lives in the caller's frame until it returns.
    QCoro::Task<QString> queryPanel(Door door, const QString &addr, CallSite where = CallSite::current()) const;
    const QString &reply() const;
    SampleTimer &timer1() const;
    void log(const QString &entry) const;
};

} // namespace kv
