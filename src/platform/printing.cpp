/*
 * Draws text and pictures on a printer, a PDF file or an image through one line-by-line surface,
 * and also opens documents and finds the program for a file type. A QPrinter comes from
 * makePrinter(), startPrintJob() wraps it in a PrintSurface and lets the operator cancel, and the
 * first call that needs the painter starts the document. Orientation must therefore be set before
 * any text, font change or new page. EndDoc() closes the document for good and tells whether the
 * device took it.
 */
#include "platform/printing.h"

#include "platform/boundedfile.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMimeDatabase>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QFile>
#include <QStandardPaths>
#include <cmath>

namespace kv {

PrintSurface::PrintSurface(QPrinter &printer) : m_printer(&printer), m_font(QStringLiteral("Liberation Sans"), 10) {}
PrintSurface::PrintSurface(QImage &picture) : m_picture(&picture), m_font(QStringLiteral("Liberation Sans"), 10) {}

PrintSurface::~PrintSurface()
{
    // The painter has to end while its device still exists, so the printer or image must outlive
    // this surface.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

QPaintDevice *PrintSurface::device() const
{
    return m_printer ? static_cast<QPaintDevice *>(m_printer) : static_cast<QPaintDevice *>(m_picture);
}

void PrintSurface::setLandscape()
{
    if (m_printer && !m_painter)
        m_printer->setPageOrientation(QPageLayout::Landscape);
}

QString PrintSurface::deviceName() const
{
    if (!m_printer)
        return QStringLiteral("Picture");
    if (m_printer->outputFormat() == QPrinter::PdfFormat)
        return m_printer->outputFileName();
    return m_printer->printerName();
}

QPainter *PrintSurface::painter()
{
    // A painter that failed to begin is kept, inactive, so later calls return null here and do not
    // try the device again.
    if (m_painter)
        return m_painter->isActive() ? m_painter.get() : nullptr;
    // A document is started once: a font change or a line after EndDoc would begin a second one
    // on the same printer, and a PDF file would be cut back to an empty page.
    if (m_ended)
        return nullptr;
    m_painter = std::make_unique<QPainter>();
    QPaintDevice *d = device();
    // Starting the document happens here, on first use. The failure is remembered in m_failed,
    // which makes EndDoc() return false later even though nothing was drawn.
    if (!d || (m_picture && m_picture->isNull()) || !m_painter->begin(d)) {
        m_error = m_printer && m_printer->outputFormat() == QPrinter::PdfFormat
            ? QStringLiteral("The file %1 could not be written.").arg(m_printer->outputFileName())
            : QStringLiteral("The printer could not be started.");
        m_failed = true;
        return nullptr;
    }
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    // Binding the font to the device turns its point size into that device's pixels: 10 points is
    // about 83 pixels at 600 dots per inch.
    m_painter->setFont(QFont(m_font, d));
    return m_painter.get();
}

QSizeF PrintSurface::pageSize() const
{
    if (m_printer)
        return m_printer->pageRect(QPrinter::DevicePixel).size();
    return m_picture ? QSizeF(m_picture->size()) : QSizeF();
}

void PrintSurface::setBold(bool on)
{
    m_font.setBold(on);
    // Asking for the painter starts the document if it has not begun, after which setLandscape()
    // has no effect.
    if (QPainter *p = painter())
        p->setFont(QFont(m_font, device()));
}

void PrintSurface::setFontSize(double points)
{
    if (points > 0)
        m_font.setPointSizeF(points);
    if (QPainter *p = painter())
        p->setFont(QFont(m_font, device()));
}

double PrintSurface::textWidth(const QString &s)
{
    // Measures with the device's own resolution and needs no painter, so text can be measured
    // without starting the document.
    return QFontMetricsF(QFont(m_font, device()), device()).horizontalAdvance(s);
}

double PrintSurface::textHeight(const QString &)
{
    return QFontMetricsF(QFont(m_font, device()), device()).height();
}

void PrintSurface::Print(const QString &s)
{
    if (QPainter *p = painter()) {
        if (!s.isEmpty()) {
            const QFontMetricsF m(p->font(), device());
            p->setPen(Qt::black);
            // drawText() places the baseline, while CurrentY is the top of the line; adding the
            // ascent converts one to the other.
            p->drawText(QPointF(CurrentX, CurrentY + m.ascent()), s);
        }
    }
    // The position moves on even for an empty string or a surface that cannot draw, so Print()
    // with no text leaves a blank line.
    CurrentX = ScaleLeft();
    CurrentY += textHeight();
}

bool PrintSurface::newPage()
{
    CurrentX = ScaleLeft();
    CurrentY = ScaleTop();
    ++m_page;
    if (m_printer && painter())
        return m_printer->newPage();
    // An image has no second page: it is wiped to white and reused, so what was drawn before is
    // gone.
    if (m_picture && !m_picture->isNull())
        m_picture->fill(Qt::white);
    return true;
}

bool PrintSurface::EndDoc()
{
    bool ok = !m_failed;
    // end() stands on the left of && so that it runs even when an earlier failure has already made
    // ok false.
    if (m_painter && m_painter->isActive())
        ok = m_painter->end() && ok;
    m_painter.reset();
    m_ended = true;
    m_page = 1;
    CurrentX = CurrentY = 0;
    return ok;
}

QRectF PicturePlacement(const QSizeF &page, double scale)
{
    const double w = scale * page.width(), h = scale * page.height();
    // On a page of 1000 by 800 at scale 0.9 the result is 900 by 720 at x 50 and y 40 + 16 = 56.
    // Above scale 0.96 the downward shift pushes the lower edge off the page.
    return QRectF((page.width() - w) / 2, (page.height() - h) / 2 + 0.02 * page.height(), w, h);
}

bool PrintPicture(const QImage &picture, double scale, PrintSurface &printer, PrintSurface *pageBox, Dialogs &dialogs)
{
    QString error;
    // This has to come before Print(), which starts the document even with no text and so fixes
    // the orientation.
    printer.setLandscape();
    printer.Print();
    if (picture.isNull()) {
        error = QStringLiteral("There is no picture to print.");
    } else if (QPainter *p = printer.painter()) {
        // The picture is stretched to a rectangle with the page's proportions, not its own.
        p->drawImage(PicturePlacement(printer.pageSize(), scale), picture);
        // The page box is a copy on the side: if it gives no painter, the printout still counts as
        // successful.
        if (pageBox) {
            if (QPainter *q = pageBox->painter())
                q->drawImage(PicturePlacement(pageBox->pageSize(), scale), picture);
        }
    } else {
        error = printer.error();
    }
    if (error.isEmpty())
        return true;
    MsgBox(dialogs, error, Msg::OkOnly, QStringLiteral("Printer Error"));
    return false;
}

std::unique_ptr<QPrinter> makePrinter(const QString &entry, const QString &pdfPath)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (entry == QLatin1String("PDF file")) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath);
    } else {
        printer->setOutputFormat(QPrinter::NativeFormat);
        const QString name = entry.isEmpty() ? QPrinterInfo::defaultPrinterName() : entry;
        printer->setPrinterName(name);
    }
    return printer;
}

QString shellErrorText(int code)
{
    switch (code) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Out of memory");
    case 11: return QStringLiteral("Invalid EXE file or error in EXE image");
    case 26: return QStringLiteral("A sharing violation occurred");
    case 27: return QStringLiteral("Incomplete or invalid file association");
    case 28: return QStringLiteral("DDE Time out");
    case 29: return QStringLiteral("DDE transaction failed");
    case 30: return QStringLiteral("DDE busy");
    case 31: return QStringLiteral("No association for file extension");
    case 32: return QStringLiteral("DLL not found");
    default: return QStringLiteral("Unknown error");
    }
}

void OpenDocument(Desktop &desktop, Dialogs &dialogs, const QString &, const QString &fileName)
{
    // Relative names are taken from the program's own folder, its working folder for the shell.
    const QFileInfo info(QDir(QCoreApplication::applicationDirPath()), fileName);
    // Codes above 32 mean success, so 33 stands unless one of the checks below replaces it.
    int code = 33;
    // The order decides the message: a missing folder is reported as a path error before the file
    // itself is looked at, and the desktop is asked to open the file last, once the other checks
    // pass.
    if (fileName.isEmpty() || !info.absoluteDir().exists())
        code = 3;
    else if (!info.exists() || info.isDir())
        code = 2;
    else if (!info.isReadable())
        code = 5;
    else if (!desktop.openDocument(info.absoluteFilePath()))
        code = 31;
    if (code > 32)
        return;
    MsgBox(dialogs, shellErrorText(code));
}

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString FindAssociatedProgram(const QString &extension)
{
    // The desktop's choice for the file type, asked by type rather than through a scratch file.
    QString ext = extension;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.isEmpty())
        return {};
    // The name "x." plus the extension need not exist, because MatchExtension looks at the name
    // alone. An unknown extension gives the default type, which counts as no program.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!mime.isValid() || mime.isDefault() || tool.isEmpty())
        return {};
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mime.name()});
    // Blocks the caller for up to 5 seconds, plus up to 1 more for the killed process to end
    // before its QProcess object is destroyed.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    const QString desktopId = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (desktopId.isEmpty())
        return {};
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    if (entry.isEmpty())
        return {};
    const std::optional<QByteArray> desktopFile = ReadWholeFile(entry, 1 << 20);
    if (!desktopFile)
        return {};
    QString exec;
    bool inEntry = false;
    for (const QByteArray &raw : desktopFile->split('\n')) {
        if (!exec.isEmpty())
            break;
        const QString line = QString::fromUtf8(raw).trimmed();
        // Other groups of a desktop file can have Exec lines of their own, so a line counts just
        // while the main group is open, and the first match ends the search.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
    }
    // Splitting respects quotes, and the first word alone is used: "viewer %f" looks up viewer and
    // drops the placeholder.
    const QStringList words = QProcess::splitCommand(exec);
    if (words.isEmpty())
        return {};
    const QString program = QStandardPaths::findExecutable(words.first());
    return program.isEmpty() && QFileInfo(words.first()).isExecutable() ? words.first() : program;
}

namespace {

// The 5-second notice "Printing to <device>"; false when the operator cancelled it.
bool ConfirmPrintingTo(Dialogs &dialogs, PrintSurface &page, const QString &title)
{
    return TimedMsgBox(dialogs, QStringLiteral("Printing to ") + page.deviceName(), 5, Msg::OkCancel, title)
           != Msg::Cancel;
}

} // namespace

// Defined here because the header merely forward-declares QPrinter, and destroying its unique_ptr
// needs the complete type.
PrintJob::PrintJob() = default;
PrintJob::PrintJob(PrintJob &&) noexcept = default;
PrintJob &PrintJob::operator=(PrintJob &&) noexcept = default;
PrintJob::~PrintJob() = default;

PrintJob startPrintJob(const std::function<std::unique_ptr<QPrinter>()> &makePrinter, Dialogs &dialogs,
                       const QString &noticeTitle, PageOrientation orientation)
{
    PrintJob job;
    job.printer = makePrinter ? makePrinter() : nullptr;
    if (!job.printer)
        return {};
    job.page = std::make_unique<PrintSurface>(*job.printer);
    if (orientation == PageOrientation::Landscape)
        job.page->setLandscape();
    // A notice left unanswered closes as OK, so printing goes ahead. On Cancel the job is dropped
    // before any painter was begun, so no document has been started.
    if (!ConfirmPrintingTo(dialogs, *job.page, noticeTitle))
        return {};
    return job;
}

void ShowPrintNotCompleted(Dialogs &dialogs, const QString &error)
{
    // A failure found by EndDoc() sets no error text on the surface, hence the general sentence
    // for an empty one.
    MsgBox(dialogs, error.isEmpty() ? QStringLiteral("The printout could not be completed.") : error, Msg::OkOnly,
           QStringLiteral("Printer Error"));
}

void PrintCentred(PrintSurface &s, const QString &text)
{
    // With a width of 1000 and text 200 wide, printing starts at 500 - 100 = 400. Text wider than
    // the surface starts left of its edge.
    s.CurrentX = s.ScaleLeft() + s.ScaleWidth() / 2 - s.textWidth(text) / 2;
    s.Print(text);
}

QImage PagePreviewImage(const QSizeF &pageSize)
{
    // A page of 4400 by 3400 is scaled by 0.25 to 1100 by 850; a narrower page than 1100 is not
    // enlarged. The minimum of 1 pixel keeps the image from being null, which painter() would
    // refuse.
    const double scale = pageSize.width() > 0 ? std::min(1.0, 1100.0 / pageSize.width()) : 1.0;
    QImage img(std::max(1, int(pageSize.width() * scale)), std::max(1, int(pageSize.height() * scale)), QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

} // namespace kv
