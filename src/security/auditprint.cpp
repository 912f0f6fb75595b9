/*
 * Turns an audit file into a printed document. PrintAuditTrail starts the print job, gathers the
 * records as tabbed lines, lets AuditPrintBody place them on pages and draws each line centred or
 * through PrintTabbed. Drawing stops after a page that cannot be started, and the audit log gets
 * its entry only when the document ended well.
 */
#include "security/auditprint.h"

#include "security/auditviewer.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "platform/msgbox.h"
#include "platform/printing.h"
#include "link/programstate.h"
#include "link/services.h"

#include <QLocale>
#include <QPrinter>
#include <cmath>

namespace kv {

// Each piece sends the next to the first stop strictly past its end: with stops 100 apart, a piece
// from 0 that is 130 wide puts the next at 200, and one ending exactly at 200 puts it at 300.
void PrintTabbed(PrintSurface &page, const QString &line, double tabWidth)
{
    const QStringList parts = line.split(QLatin1Char('\t'));
    const double y = page.CurrentY;
    double x = page.CurrentX;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        page.CurrentX = x;
        page.CurrentY = y;
        page.Print(parts[i]);
        if (tabWidth > 0)
            x = (std::floor((x + page.textWidth(parts[i])) / tabWidth) + 1) * tabWidth;
    }
    if (parts.isEmpty())
        page.Print();
}

bool PrintAuditTrail(const UserState &user, Services &sv, AuditLogger &audit, const QString &auditFilePath,
                     const AuditPrintHooks &hooks)
{
    hooks::report("PrintAuditTrail", hooks.missing());
    const QDateTime now = fromDateSerial(sv.clock.now());
    const QString title = QStringLiteral("Kelm Vantrel - ") + dateTimeText(now) + QStringLiteral(" - ") + user.AuditFile + QStringLiteral(" - Printed by ")
        + user.CurrentUser;

    // A job that does not start returns before setBusy(true), so no busy state is left behind.
    const PrintJob job = startPrintJob(hooks.makePrinter, sv.dialogs, QStringLiteral("Print"), PageOrientation::Portrait);
    if (!job)
        return false;
    PrintSurface &page = *job.page;
    QPrinter *printer = job.printer.get();

    hooks.setBusy(true);
    QStringList records;
    page.setFontSize(8);
    const double narrow = page.textWidth(QStringLiteral("abcdef"));
    ReadAuditRows(auditFilePath, [&](const AuditRow &r) {
        const QDateTime dt = QDateTime::fromString(r.LogDate.trimmed(), Qt::ISODate);
        const QString date = dt.isValid() ? dateTimeText(dt) : r.LogDate;
        records << QLatin1Char('\t') + date + QLatin1Char('\t') + r.LogUser
                + (page.textWidth(r.LogUser) < narrow ? QStringLiteral("\t\t") : QStringLiteral("\t")) + r.logSN
                + QStringLiteral("\t\t") + r.LogEntry;
        return true;
    });
    printer->setDuplex(hooks.duplex() ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);

    // Measured in the size 8 font of the records, before the title's size is set, so the column
    // heading and the records share the same stops.
    const double tab = page.textWidth(QStringLiteral("abcdefgh"));
    bool ok = page.painter() != nullptr;
    page.setBold(true);
    page.setFontSize(10);
    page.Print();
    PrintCentred(page, title);
    page.Print();
    page.setFontSize(8);
    PrintTabbed(page, QStringLiteral("\tLog Date\t\tUser\t\tSN\t\tLog Entry"), tab);
    page.setBold(false);
    for (const AuditPrintLine &line : AuditPrintBody(records, title)) {
        if (!ok)
            break;
        if (line.newPage)
            ok = page.newPage();
        if (line.centred) {
            PrintCentred(page, line.text);
        } else {
            PrintTabbed(page, line.text, tab);
        }
    }
    // EndDoc stands first so that it runs even after a failed page; behind ok it would be skipped.
    const bool ended = page.EndDoc() && ok;
    if (ended) {
        audit.AuditLog(QStringLiteral("Audit trail log sent to printer."));
    } else {
        ShowPrintNotCompleted(sv.dialogs, page.error());
    }
    hooks.setBusy(false);
    return ended;
}

} // namespace kv
