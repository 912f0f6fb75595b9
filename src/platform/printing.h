#pragma once
// Printing and shell helpers: a page to print on (a printer, a PDF file or a picture), the plot
// picture centred on a landscape page, documents opened with the program of their type, and
// temporary file names.
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPaintDevice;
class QPrinter;

namespace kv {

class Desktop;
class Dialogs;

// A printer page or a picture written on as a line printer writes: a current position, text
// printed there moves it to the next line. Positions are in the device's pixels.
class PrintSurface {
public:
    explicit PrintSurface(QPrinter &printer);
    explicit PrintSurface(QImage &picture);
    ~PrintSurface();
    PrintSurface(const PrintSurface &) = delete;
    PrintSurface &operator=(const PrintSurface &) = delete;

    // Only before anything is drawn (a printer takes its orientation when the document starts).
    void setLandscape();
    bool isPrinter() const { return m_printer != nullptr; }
    QString deviceName() const;
    // Null when the device cannot be drawn on (printer not started, no picture); see error().
    QPainter *painter();
    QString error() const { return m_error; }

    QSizeF pageSize() const; // the printable area
    double ScaleLeft() const { return 0; }
    double ScaleTop() const { return 0; }
    double ScaleWidth() const { return pageSize().width(); }
    double ScaleHeight() const { return pageSize().height(); }

    double CurrentX = 0, CurrentY = 0;
    void setBold(bool on);
    void setFontSize(double points);
    QFont font() const { return m_font; }
    double textWidth(const QString &s);
    double textHeight(const QString &s = QStringLiteral("W"));
    // Draws s with its top-left at the current position, then goes to the start of the next line.
    void Print(const QString &s = QString());
    bool newPage();
    int page() const { return m_page; }
    // Ends the document; false when the device reported a failure. The surface draws nothing
    // after it: one surface, one document.
    bool EndDoc();

private:
    QPaintDevice *device() const;
    QPrinter *m_printer = nullptr;
    QImage *m_picture = nullptr;
    std::unique_ptr<QPainter> m_painter;
    QFont m_font;
    QString m_error;
    int m_page = 1;
    bool m_failed = false;
    bool m_ended = false;
};

// A printout under way: the printer and the page drawn on it (the page is ended before the printer goes).
struct PrintJob {
    PrintJob();
    PrintJob(PrintJob &&) noexcept;
    PrintJob &operator=(PrintJob &&) noexcept;
    ~PrintJob();
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<PrintSurface> page;
    explicit operator bool() const { return page != nullptr; }
};

enum class PageOrientation { Portrait, Landscape };

// Makes the printer (makePrinter may be empty or give null: no printout), turns its page and
// shows the 5-second notice "Printing to <device>" titled noticeTitle. An empty job when there is
// no printer or the operator cancelled the notice; nothing has been drawn then.
PrintJob startPrintJob(const std::function<std::unique_ptr<QPrinter>()> &makePrinter, Dialogs &dialogs,
                       const QString &noticeTitle, PageOrientation orientation);

// The printer maker for one entry of the printer-choice window; empty when make is.
inline std::function<std::unique_ptr<QPrinter>()>
printerFor(const std::function<std::unique_ptr<QPrinter>(const QString &)> &make, const QString &entry)
{
    if (!make)
        return {};
    return [make, entry] { return make(entry); };
}

// Where a picture goes on a page at `scale` of its size: centred across, 2 % of the page height
// below the centre.
QRectF PicturePlacement(const QSizeF &page, double scale);

// Draws `picture` on the printer at `scale` of a landscape page and the same way on `pageBox`
// (the hidden page box that gets the same page). A failure shows "Printer Error" with what went
// wrong; false then. Neither document is ended.
bool PrintPicture(const QImage &picture, double scale, PrintSurface &printer, PrintSurface *pageBox, Dialogs &dialogs);

// Tells the operator that the printer did not take the whole printout (error: what it said).
void ShowPrintNotCompleted(Dialogs &dialogs, const QString &error = QString());
// Prints text centred across the surface on the current line.
void PrintCentred(PrintSurface &s, const QString &text);
// A white picture of a page at screen resolution, at most 1100 pixels across.
QImage PagePreviewImage(const QSizeF &pageSize);

// The printer for an entry of the printer-choice window: a PDF file (pdfPath) for "PDF file",
// else the named printer (the system's default for an empty name).
std::unique_ptr<QPrinter> makePrinter(const QString &entry, const QString &pdfPath);

// Opens fileName with its program; a message box names what went wrong. The folder is unused.
void OpenDocument(Desktop &desktop, Dialogs &dialogs, const QString &folder, const QString &fileName);
QString shellErrorText(int code);

bool FileExists(const QString &path);

// The program that opens files of this type (with or without its "."); empty when none.
QString FindAssociatedProgram(const QString &extension);

} // namespace kv
