/*
 * Prints a log's source text in two columns a page under a two-line heading. PrintSourceData asks
 * for the printer, and its callback runs printWith, which works out the lines per column, has
 * LayOutSourcePages split the text and then draws the pages. The layout applies the filters: notes
 * hidden, times translated, missing values filled from the line above. The printer and duplex
 * choice are read from the main window state, and the outcome goes either to the audit log or to a
 * message.
 */
#include "logging/tools/sourcedataprint.h"

#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "logging/mail/logfilters.h"
#include "logging/logformat.h"
#include "logging/logrecords.h"
#include "windows/mainwindowstate.h"
#include "windows/printdialog.h"
#include "platform/printing.h"
#include "link/services.h"

#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
const QString Missing = QStringLiteral("--.--");
} // namespace

void FillMissingFromAbove(QString &line, const QString &above)
{
    if (!line.contains(Missing))
        return;
    qsizetype pos = 0;
    for (int k = 0; k <= 21; ++k) {
        const QString field = GetDataFromString(line, k);
        if (field.isEmpty())
            return;
        if (field != Missing)
            continue;
        // pos follows the markers in step with the fields. Searching from pos + 1 passes a marker
        // that was kept or put back, so the next missing field finds its own. In the example the
        // markers are found at 10 and, after the shorter value went in, at 20.
        pos = line.indexOf(Missing, pos + 1);
        if (pos < 0)
            return;
        const QString value = GetDataFromString(above, k);
        if (!value.isEmpty())
            line.replace(pos, Missing.size(), value);
    }
}

std::vector<SourcePage> LayOutSourcePages(const QString &text, int L, const SourcePrintFilters &filters)
{
    L = std::max(L, 1); // a page too small for its header still takes a line a column
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // nothing after the last line end

    std::vector<SourcePage> pages;
    QString previousLast; // the previous page's last right-column line
    SourcePage page;
    const auto emptyPage = [L] {
        SourcePage p;
        // One slot more than the L that are filled; the last stays blank and prints as an empty
        // line.
        p.left.assign(size_t(L) + 1, QString());
        p.right.assign(size_t(L) + 1, QString());
        return p;
    };
    // Filling runs top to bottom, left before right, so a value carries down over several missing
    // rows, across to the right column and, through previousLast, onto the next page.
    const auto finishPage = [&] {
        if (filters.replaceMissing) {
            for (int i = 0; i <= L; ++i)
                FillMissingFromAbove(page.left[size_t(i)], i == 0 ? previousLast : page.left[size_t(i) - 1]);
            for (int i = 0; i <= L; ++i)
                FillMissingFromAbove(page.right[size_t(i)], i == 0 ? page.left[size_t(L) - 1] : page.right[size_t(i) - 1]);
        }
        previousLast = page.right[size_t(L) - 1];
        pages.push_back(std::move(page));
        page = emptyPage();
    };
    page = emptyPage();
    int placed = 0;
    bool noteOpen = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // A star opens a note and the next one closes it, on the same line or a later one. With a
        // note already open, s goes back to -1 so that the line's first star counts as the closing
        // one: "*Start" opens, "end*" closes, "*short*" does both.
        qsizetype s = line.indexOf(QLatin1Char('*')); // -1 for none
        if (s >= 0) {
            if (noteOpen)
                s = -1;
            noteOpen = true;
        }
        const bool closes = line.indexOf(QLatin1Char('*'), s + 1) >= 0;
        if (!(filters.hideComments && noteOpen)) {
            if (filters.translateTimes)
                NumericTimeToDateLine(line);
            if (placed < L)
                page.left[size_t(placed)] = line;
            else
                page.right[size_t(placed - L)] = line;
            ++placed;
        }
        // Cleared only after the line was placed or hidden, so the closing line still belongs to
        // its note.
        if (closes)
            noteOpen = false;
        if (placed == 2 * L || n == lines.size() - 1) {
            finishPage();
            placed = 0;
        }
    }
    // Empty text still gives one blank page, so the heading is printed.
    if (pages.empty())
        finishPage();
    return pages;
}

SourceDataPrint::SourceDataPrint(MainWindowState &ms, Services &sv, FormRegistry &forms, AuditLogger &audit, Hooks hooks)
    : m_ms(ms), m_sv(sv), m_forms(forms), m_audit(audit), m_hooks(std::move(hooks))
{
    hooks::report("SourceDataPrint", m_hooks.missing());
}

QString SourceDataPrint::secondLine(int page) const { return m_prefix + QStringLiteral(" - Page ") + QString::number(page); }

void SourceDataPrint::PrintSourceData(const Source &src)
{
    m_pages = 0;
    PrintRequest req;
    req.showIncludeBoxes = true;
    req.showDuplex = true;
    // The source is captured by value, so the callback does not depend on the caller's object
    // still existing.
    askForPrinter(m_forms, m_ms, req, nullptr, [this, src](const PrintChoiceResult &) { printWith(src); });
}

void SourceDataPrint::printWith(const Source &src)
{
    const QDateTime now = fromDateSerial(m_sv.clock.now());
    m_title = QStringLiteral("Kelm Vantrel - ") + dateTimeText(now) +
        QStringLiteral(" - ") + src.sourceFileName;
    m_prefix = (src.SourceEnciphered ? QString() : QStringLiteral("FILE NOT ENCRYPTED ")) + QStringLiteral(" - Printed by ") +
        m_hooks.currentUser();

    const PrintJob job = startPrintJob(printerFor(m_hooks.makePrinter, m_ms.CurrentPrinter), m_sv.dialogs,
                                       QStringLiteral("Print"), PageOrientation::Portrait);
    if (!job)
        return;
    PrintSurface &page = *job.page;
    QPrinter *printer = job.printer.get();

    m_hooks.setBusy(true);
    const double lineHeight = page.textHeight();
    // Five lines are held back: four for the heading and its blank lines, one for the spare slot
    // in each column. A height of 1000 with lines of 12 gives 83 - 5 = 78.
    m_L = lineHeight > 0 ? int(std::lround(page.ScaleHeight() / lineHeight)) - 5 : 1;
    printer->setDuplex(m_ms.PrintDuplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
    page.setFontSize(8);

    const std::vector<SourcePage> pages = LayOutSourcePages(src.SourceText, m_L, src.filters);
    const double width = page.ScaleWidth();
    bool ok = page.painter() != nullptr;
    for (size_t n = 0; n < pages.size() && ok; ++n) {
        if (n > 0)
            ok = page.newPage();
        page.Print();
        PrintCentred(page, m_title);
        PrintCentred(page, secondLine(page.page()));
        page.Print();
        const double top = page.CurrentY;
        for (const auto &[column, x] : {std::pair{&pages[n].left, width * 0.0735}, std::pair{&pages[n].right, width / 2}}) {
            // Printing the left column moved CurrentY down, so the right one is set back to the
            // same top.
            page.CurrentY = top;
            for (const QString &line : *column) {
                page.CurrentX = x;
                page.Print(line);
            }
        }
        ++m_pages;
    }
    // EndDoc stands first so that the job is ended even after a page failed; the other order would
    // skip it.
    const bool ended = page.EndDoc() && ok;
    if (ended) {
        m_audit.AuditLog(CutPathEntry(QStringLiteral("Source data sent to printer: "), src.sourceFileName));
    } else {
        // Nothing reached the printer: say so rather than record a print that did not happen.
        ShowPrintNotCompleted(m_sv.dialogs, page.error());
    }
    m_hooks.setBusy(false);
}

} // namespace kv
