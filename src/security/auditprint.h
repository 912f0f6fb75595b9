#pragma once
// "Print" of the audit-trail viewer: the current audit file on the chosen printer, 79 records on
// the first page and 82 on each further one, a title line at the top of each page.
#include "platform/hookset.h"
#include <QString>
#include <functional>
#include <memory>

class QPrinter;

namespace kv {

struct UserState;
struct Services;
class AuditLogger;
class PrintSurface;

struct AuditPrintHooks {
    std::function<std::unique_ptr<QPrinter>()> makePrinter; // the chosen printer; null to stop
    std::function<bool()> duplex;                        // PrintDuplex
    std::function<void(bool)> setBusy;

    QStringList missing() const
    {
        return hooks::unset<AuditPrintHooks>({
            {"makePrinter", bool(makePrinter)},
            {"duplex", bool(duplex)}, {"setBusy", bool(setBusy)}
        });
    }
};

// One printed line: tabs move to the next stop of `tabWidth` device units.
void PrintTabbed(PrintSurface &page, const QString &line, double tabWidth);

// Prints to the printer the person chose (`askForPrinter`). True when the document reached the
// printer (and "Audit trail log sent to printer." is recorded); a failure is told in a "Printer
// Error" box.
bool PrintAuditTrail(const UserState &user, Services &services, AuditLogger &audit, const QString &auditFilePath,
                     const AuditPrintHooks &hooks);

} // namespace kv
