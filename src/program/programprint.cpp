/*
 * Prints the program graph on one landscape page and keeps the same page as a preview image. The
 * printer choice comes first and its callback starts the printing. The graph is rendered twice,
 * once to place the legend and once with it, then drawn to the page and the preview together.
 * Afterwards the scroll line returns and the graph is drawn anew from the panel.
 */
#include "program/programprint.h"

#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "windows/mainwindowstate.h"
#include "windows/printdialog.h"
#include "platform/printing.h"
#include "program/programcontroller.h"
#include "program/programgraph.h"
#include "link/programstate.h"
#include "link/services.h"

#include <QLocale>
#include <QPrinter>

namespace kv {

ProgramPrint::ProgramPrint(ProgramController &ctl, const UnitIdentity &unit, MainWindowState &ms, Services &sv,
                           FormRegistry &forms, AuditLogger &audit, Hooks hooks)
    : m_ctl(ctl), m_unit(unit), m_ms(ms), m_sv(sv), m_forms(forms), m_audit(audit), m_hooks(std::move(hooks))
{
    // The member is checked, since the parameter has already been moved from.
    hooks::report("ProgramPrint", m_hooks.missing());
}

void ProgramPrint::PrintProfile(QWidget *window)
{
    // Hidden before the printer is chosen.
    m_ctl.setScrollLineVisible(false);
    PrintRequest req;
    req.showIncludeBoxes = false;
    askForPrinter(m_forms, m_ms, req, window, [this](const PrintChoiceResult &) { printNow(); });
}

void ProgramPrint::printNow()
{
    // The window (and this printout) stays until the printout has returned.
    const ProgramController::Nested nest(m_ctl);

    // The clock is read once, so the page and the preview carry the same time.
    const QDateTime now = fromDateSerial(m_sv.clock.now());
    m_title1 = QStringLiteral("Kelm Vantrel  ") + shortDateText(now) + QLatin1Char(' ') +
               QLocale().toString(now.time(), QLocale::ShortFormat);
    const QString title2 = m_hooks.caption();

    const PrintJob job = startPrintJob(printerFor(m_hooks.makePrinter, m_ms.CurrentPrinter), m_sv.dialogs,
                                       QStringLiteral("Print Graph"), PageOrientation::Landscape);
    if (!job)
        return;
    PrintSurface &page = *job.page;

    m_hooks.setBusy(true);
    // The legend is found on the painted picture, then painted over it.
    const QSize size = m_hooks.pictureSize();
    const ProfileDrawing &d = m_ctl.drawing();
    // Rendered without texts or leaders, so that the layout sees only the graph itself.
    const QImage plain = RenderProfile(size, d);
    const ProfileLegend legend = LayoutPrintLegend(plain, d, m_unit.ControlMode == TwoTempName);
    m_picture = RenderProfile(size, d, -1000, legend.texts, legend.leaders);

    const QSizeF pageSize = page.pageSize();
    m_pageBox = PagePreviewImage(pageSize);
    bool ok = true;
    {
        // The inner block ends this surface's life before the real page is finished; it paints
        // straight into m_pageBox.
        PrintSurface box(m_pageBox);
        ok = PrintPicture(m_picture, 0.75, page, &box, m_sv.dialogs);
        // The titles start 1.5 % down the preview: at a height of 1000 that is 15.
        box.CurrentY = box.ScaleHeight() * 0.015;
        PrintCentred(box, m_title1);
        box.setBold(true);
        PrintCentred(box, title2);
        box.EndDoc();
    }
    bool ended = false;
    // The preview gets its titles even when the picture failed, the printer's page only when it
    // succeeded.
    if (ok) {
        PrintCentred(page, m_title1);
        page.setBold(true);
        PrintCentred(page, title2);
        ended = page.EndDoc();
        page.setBold(false);
    }
    if (ok && !ended)
        ShowPrintNotCompleted(m_sv.dialogs);
    // Only a printout that reached the printer is audited.
    if (ok && ended)
        m_audit.AuditLog(QStringLiteral("Profile sent to printer."));

    m_ctl.setScrollLineVisible(true);
    // Pass 0 reads the segments from the panel again, so this can take several exchanges, and busy
    // is cleared only after it.
    m_ctl.DrawProfile(0);
    m_hooks.setBusy(false);
}

} // namespace kv
