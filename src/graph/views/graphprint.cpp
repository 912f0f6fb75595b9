/*
 * Prints the live plot by drawing extra items onto the plot's own canvas and then copying its
 * image to the page. PrintGraph() only asks for a printer; the answer arrives in printWith(),
 * which builds the titles, draws the frame, opens the job, adds the legend and sends the picture
 * and titles. The same content goes into a preview image kept in m_pageBox. Since frame and legend
 * are painted on the shared canvas, the redraw hook runs after the page has ended to bring the
 * normal plot back.
 */
#include "graph/views/graphprint.h"

#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "windows/mainwindowstate.h"
#include "graph/paintercanvas.h"
#include "windows/printdialog.h"
#include "platform/printing.h"
#include "link/programstate.h"
#include "link/services.h"

#include <QPrinter>
#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {
QString generalDateTime(double serial) { return dateTimeText(serial); }

// Packs red into the low byte, the order the poll list colours are compared in: red 255, green
// 128, blue 0 becomes 0x0080FF.
quint32 bgrOfPixel(QRgb p) { return quint32(qRed(p)) | quint32(qGreen(p)) << 8 | quint32(qBlue(p)) << 16; }
} // namespace

GraphPrint::GraphPrint(const PollList &poll, const GraphScale &scale, MainWindowState &ms, Services &sv, FormRegistry &forms, AuditLogger &audit,
                       PainterCanvas &plot, Hooks hooks)
    : m_poll(poll), m_scale(scale), m_ms(ms), m_sv(sv), m_forms(forms), m_audit(audit), m_plot(plot), m_hooks(std::move(hooks))
{
    // The hooks are called later without a check, and an empty std::function throws when called,
    // so unset ones are reported here.
    hooks::report("GraphPrint", m_hooks.missing());
}

void GraphPrint::busy(bool on)
{
    m_hooks.setBusy(on);
}

void GraphPrint::drawFrame()
{
    // One pixel in from the right and bottom edges, so all four sides land on the picture.
    const double right = 100 - m_plot.unitsPerPixelX(), bottom = -4 + m_plot.unitsPerPixelY();
    const quint32 c = m_scale.DarkColor;
    m_plot.setDrawWidth(1);
    m_plot.line(0, bottom, 0, 101, c);
    m_plot.line(0, 101, right, 101, c);
    m_plot.line(right, 101, right, bottom, c);
    m_plot.line(right, bottom, 0, bottom, c);
    m_plot.finish();
}

void GraphPrint::PrintGraph()
{
    PrintRequest req;
    req.showIncludeBoxes = true;
    // The callback captures this and may run after PrintGraph() has returned, so the object must
    // live until the choice has been made.
    askForPrinter(m_forms, m_ms, req, nullptr, [this](const PrintChoiceResult &choice) { printWith(choice); });
}

void GraphPrint::printWith(const PrintChoiceResult &choice)
{
    busy(true);
    const GraphScale &s = m_scale;
    m_title = QStringLiteral("Kelm Vantrel - From: ") + generalDateTime(s.GraphStart) + QStringLiteral(" to ") +
        generalDateTime(s.GraphEnd);
    if (choice.includeFileName)
        m_title += QStringLiteral(" - ") + m_hooks.fileName();
    if (choice.includeSessionName)
        m_title += QStringLiteral(" - ") + m_ms.SessionName;
    m_subtitle = m_ms.ScaleText;
    drawFrame();
    busy(false);

    const PrintJob job = startPrintJob(printerFor(m_hooks.makePrinter, m_ms.CurrentPrinter), m_sv.dialogs,
                                       QStringLiteral("Print Graph"), PageOrientation::Landscape);
    // Without a job there is no page, so this return has to come before the page is dereferenced
    // and before the legend is drawn.
    if (!job)
        return;
    PrintSurface &page = *job.page;

    busy(true);
    DrawLegend(50);
    const QSizeF size = page.pageSize();
    // Picture1: the same page at screen resolution.
    m_pageBox = PagePreviewImage(size);
    bool ok = true;
    {
        // The box paints into m_pageBox, so the inner scope ends its life before the image is used
        // by anyone else.
        PrintSurface box(m_pageBox);
        ok = PrintPicture(m_plot.image(), 0.91, page, &box, m_sv.dialogs);
        box.CurrentY = box.ScaleHeight() * 0.01;
        PrintCentred(box, m_title);
        box.setBold(true);
        PrintCentred(box, m_subtitle);
        box.EndDoc();
    }
    PrintCentred(page, m_title);
    page.setBold(true);
    PrintCentred(page, m_subtitle);
    const bool ended = page.EndDoc();
    page.setBold(false);

    m_hooks.redraw();
    // The message is for a picture that went through but a job that failed to end; a failed
    // PrintPicture(), which was handed the dialogs itself, adds no second message here.
    if (ok && !ended)
        ShowPrintNotCompleted(m_sv.dialogs);
    // Nothing reached the printer: the audit trail must not say it did.
    if (ok && ended)
        m_audit.AuditLog(QStringLiteral("Data sent to printer."));
    busy(false);
}

void GraphPrint::DrawLegend(double X)
{
    constexpr int Slots = PollSlots;
    constexpr int LabelledSlots = 11;
    PainterCanvas &c = m_plot;
    const PollList &poll = m_poll;
    // PVCount is the last index in use, so -1 means no traces and the probe loop below does not
    // run.
    const int last = std::clamp(poll.PVCount, -1, Slots - 1);
    std::array<quint32, Slots> colours{};
    std::array<QString, Slots> labels;
    std::array<bool, Slots> done{};
    const auto hue = [&poll](int k) { return poll.entries[static_cast<size_t>(k)].color; };
    const QImage &img = c.image();
    const auto pixelAt = [&c, &img](double x, double y) -> std::optional<quint32> {
        const int px = c.toPixelX(x), py = c.toPixelY(y);
        if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
            return std::nullopt;
        return bgrOfPixel(img.pixel(px, py));
    };

    c.setDrawWidth(1);
    // The colour the plot really shows for each trace colour, from a probe pixel.
    for (int i = 0; i <= last; ++i) {
        c.dot(X, -3, hue(i));
        c.finish();
        // A probe that falls outside the image yields 0, and the matching below skips 0, so that
        // trace gets no label.
        colours[static_cast<size_t>(i)] = pixelAt(X, -3).value_or(0);
        // The probe sits in the column that is scanned next, so it is painted white again;
        // otherwise the scan would take it for a trace.
        c.dot(X, -3, 0xFFFFFF);
        c.finish();
        labels[static_cast<size_t>(i)] = poll.entries[static_cast<size_t>(i)].label;
    }

    const double h = std::abs(c.textHeight(QStringLiteral("W")));
    double lastY = 0, anchor = 0, stack = 0;
    // Scans the column from y 100 down to -10 in steps of 0.1. The integer counter keeps rounding
    // errors from adding up.
    for (int step = 1000; step >= -100; --step) {
        const double y = step / 10.0;
        const std::optional<quint32> px = pixelAt(X, y);
        if (!px)
            continue;
        const quint32 col = *px;
        if (col == 0xFFFFFF || col == m_scale.DarkColor || col == m_scale.LightColor)
            continue;
        const double offset = y > 98 ? -0.5 : 1.5;
        for (int k = 0; k < LabelledSlots; ++k) {
            const size_t kk = static_cast<size_t>(k);
            // Each slot is labelled once, at its topmost matching probe. Slots left at colour 0
            // can't match, and of two slots with the same colour the lower one is served first.
            if (col != colours[kk] || col == 0 || done[kk])
                continue;
            double lx = X + 1.5, ly = 0;
            // A trace further than one text height from the last gets its label beside it; closer
            // ones are stacked downwards from an anchor. With h 3 and traces at 60, 59 and 58, the
            // labels go to 61.5, then 60 - 3 + 1.5 = 58.5, then 55.5.
            if (h < std::abs(lastY - y)) {
                ly = y + offset;
                stack = 0;
            } else {
                if (stack == 0)
                    anchor = lastY;
                stack += h;
                ly = anchor - stack + offset;
            }
            c.line(X, y, lx, ly, hue(k));
            lastY = y;
            c.text(lx, ly + h / 2, labels[kk], hue(k));
            done[kk] = true;
            break;
        }
    }
    c.finish();
}

} // namespace kv
