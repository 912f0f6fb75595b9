// The graph print, its legend, and the printing helpers under it: everything prints to PDF files
// in a temporary folder.
#include "windows/formregistry.h"
#include "graph/views/graphprint.h"
#include "graphrig.h"
#include "windows/mainwindowstate.h"
#include "nullhooks.h"
#include "graph/paintercanvas.h"
#include "pdftext.h"
#include "windows/printdialog.h"
#include "platform/printing.h"
#include "realservices.h"
#include "waits.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

// ---- Printing helpers ----

TEST(PrintingHelpers, PicturePlacementCentresAcrossAndSitsBelowTheMiddle)
{
    // At a scale of 0.91 the picture is 1001 by 773.5, which leaves 49.5 on each side. Its centre
    // is 17 below the page's middle, at 442, so it runs from 55.25 to 828.75 and still fits the
    // height of 850.
    const QRectF r = PicturePlacement(QSizeF(1100, 850), 0.91);
    EXPECT_NEAR(r.left(), 0.045 * 1100, 1e-9);
    EXPECT_NEAR(1100 - r.right(), 0.045 * 1100, 1e-9);
    EXPECT_NEAR(r.center().y(), 425 + 0.02 * 850, 1e-9);
    EXPECT_NEAR(r.height(), 0.91 * 850, 1e-9);
}

TEST(PrintingHelpers, PrintPictureWritesALandscapePdfOrSaysWhyNot)
{
    QTemporaryDir dir;
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ScriptedDialogs dialogs;

    const QString path = dir.filePath(QStringLiteral("graph.pdf"));
    auto printer = makePrinter(QStringLiteral("PDF file"), path);
    {
        // The surface lives in its own block, so it is gone before the file is opened for reading.
        // EndDoc is what completes the document.
        PrintSurface page(*printer);
        EXPECT_TRUE(PrintPicture(picture, 0.91, page, nullptr, dialogs));
        EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_TRUE(page.EndDoc());
    }
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with these four characters, so this tells a real document from an empty or
    // foreign file.
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    EXPECT_TRUE(dialogs.messages().empty());

    // The folder does not exist, so the document can't be started. The message list was empty up
    // to here, so the single entry checked below must come from this attempt.
    auto nowhere = makePrinter(QStringLiteral("PDF file"), dir.filePath(QStringLiteral("missing/folder/graph.pdf")));
    PrintSurface page(*nowhere);
    EXPECT_FALSE(PrintPicture(picture, 0.91, page, nullptr, dialogs));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Printer Error"));
    EXPECT_FALSE(page.EndDoc()) << "a document that never started is no success";
}

// One surface, one document: what a printout does after EndDoc (a font change, a line, a page)
// must not start a second document that cuts the file back to an empty page.
TEST(PrintingHelpers, NothingAfterEndDocStartsASecondDocument)
{
    const struct {
        const char *name;
        // The late action of each case, run on the same surface once EndDoc has succeeded.
        std::function<void(PrintSurface &)> after;
    } cases[] = {
        {"font change", [](PrintSurface &s) { s.setBold(false); }},
        {"font size", [](PrintSurface &s) { s.setFontSize(12); }},
        {"a line", [](PrintSurface &s) { s.Print(QStringLiteral("late line")); }},
        {"a page", [](PrintSurface &s) { s.newPage(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.pdf"));
        auto printer = makePrinter(QStringLiteral("PDF file"), path);
        {
            PrintSurface page(*printer);
            page.Print(QStringLiteral("Printed heading"));
            page.setBold(true);
            page.Print(QStringLiteral("Printed body"));
            EXPECT_TRUE(page.EndDoc());
            c.after(page);
            // The painter must stay null after the late call; a new one would mean that a second
            // document had begun on the same path.
            EXPECT_EQ(page.painter(), nullptr);
        }
        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains(QStringLiteral("Printed heading"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Printed body"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("late line")));
        // The page count is what catches the late newPage, which adds no text that the checks
        // above could find.
        EXPECT_EQ(pdfPages(path), 1);
    }
}

TEST(PrintingHelpers, FileExistsOnlyForFiles)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Nothing is written, so this also shows that a file of zero length counts as existing.
    f.close();
    EXPECT_TRUE(FileExists(f.fileName()));
    EXPECT_FALSE(FileExists(dir.path())) << "a folder";
    EXPECT_FALSE(FileExists(QString())) << "an empty text";
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("b.txt")))) << "a missing file";
}

TEST(PrintingHelpers, OpenDocumentNamesWhatWentWrong)
{
    QTemporaryDir dir;
    QFile manual(dir.filePath(QStringLiteral("Manual.pdf")));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    struct Case {
        const char *name;
        QString file;
        // What the recording desktop reports back. Both missing cases set it to true, so their
        // messages must come from checking the path and not from a failed opening.
        bool desktopOpens;
        const char *message;
    };
    const Case cases[] = {
        {"opened", manual.fileName(), true, ""},
        {"no program for the type", manual.fileName(), false, "No association for file extension"},
        {"missing file", dir.filePath(QStringLiteral("None.pdf")), true, "File not found"},
        {"missing folder", dir.filePath(QStringLiteral("gone/Manual.pdf")), true, "Path not found"},
    };
    for (const Case &c : cases) {
        ScriptedDialogs dialogs;
        RecordingDesktop desktop;
        desktop.result = c.desktopOpens;
        OpenDocument(desktop, dialogs, QString(), c.file);
        const auto m = dialogs.messages();
        // No message is compared as an empty text. QString treats a null and an empty string as
        // equal, so the "opened" case passes only when no prompt was shown.
        EXPECT_EQ(m.empty() ? QString() : m[0].prompt, QString::fromLatin1(c.message)) << c.name;
    }
    EXPECT_EQ(shellErrorText(31), QStringLiteral("No association for file extension"));
    EXPECT_EQ(shellErrorText(4), QStringLiteral("Unknown error"));
}

TEST(PrintingHelpers, NoAssociatedProgramGivesAnEmptyPath)
{
    // Three ways to have no program: no type at all, a dot with nothing after it, and a type that
    // no program is registered for.
    EXPECT_TRUE(FindAssociatedProgram(QString()).isEmpty());
    EXPECT_TRUE(FindAssociatedProgram(QStringLiteral(".")).isEmpty());
    EXPECT_TRUE(FindAssociatedProgram(QStringLiteral("no-such-type-kv")).isEmpty());
}

// ---- Legend ----

namespace {

// A 1000 x 525 plot: 10 pixels per unit across, 5 up.
struct LegendRig {
    LegendRig()
        : print(state.poll, state.scale, ms, sv.services, forms, audit, canvas, nullHooks<GraphPrint::Hooks>())
    {
        canvas.resize(QSize(1000, 525));
        canvas.clear();
        // Twelve slots are in use, 0 to 11, so slot 11 is a polled one and yet lies beyond those
        // that get a label.
        writablePoll(state).PVCount = 12;
        for (int i = 0; i < PollSlots; ++i) {
            // Each slot gets its own colour, so a pixel tells which slot drew it: slot 0 is
            // 0x100020, slot 1 is 0x100040. The blue part keeps them all from being black, which
            // the legend skips.
            writablePoll(state).entries[size_t(i)].color = 0x000020u * quint32(i + 1) + 0x100000u;
            writablePoll(state).entries[size_t(i)].label = QStringLiteral("PV%1").arg(i);
        }
    }
    void trace(int slot, double y) { canvas.line(0, y, 99, y, state.poll.entries[size_t(slot)].color); }
    quint32 at(double x, double y) const
    {
        // Qt keeps red in the high byte, while the slot colours keep it in the low one. The parts
        // are put together again in that order so that the result can be compared with hue().
        const QRgb p = canvas.image().pixel(canvas.toPixelX(x), canvas.toPixelY(y));
        return quint32(qRed(p)) | quint32(qGreen(p)) << 8 | quint32(qBlue(p)) << 16;
    }
    quint32 hue(int slot) const { return state.poll.entries[size_t(slot)].color; }
    // The leader of a label ends at (51.5, y).
    bool labelledAt(int slot, double y) const { return at(51.5, y) == hue(slot); }

    ProgramState state;
    MainWindowState ms;
    RealServices<> sv;
    FormRegistry forms;
    RecordingAudit audit;
    PainterCanvas canvas;
    // Declared last because it is built from the members above; they exist before it and are
    // destroyed after it.
    GraphPrint print;
};

} // namespace

TEST(GraphLegend, LabelsEachTraceWhereItCrossesTheMiddle)
{
    LegendRig r;
    r.trace(0, 70);
    r.trace(1, 30);
    r.trace(2, 99);
    r.canvas.finish();
    r.print.DrawLegend(50);
    // The usual leader is 1.5 above its trace, as at 71.5 for 70. For the trace at 99 it is
    // lowered to 98.5 instead.
    EXPECT_TRUE(r.labelledAt(2, 98.5)) << "above 98 the label sits half a unit below";
    EXPECT_TRUE(r.labelledAt(0, 71.5));
    EXPECT_TRUE(r.labelledAt(1, 31.5));
    EXPECT_EQ(r.at(50, -3), 0xFFFFFFu) << "the probe pixel is white again";
}

TEST(GraphLegend, CrowdedLabelsStackDownwards)
{
    LegendRig r;
    r.trace(0, 60);
    r.trace(1, 59.5);
    r.canvas.finish();
    const double h = r.canvas.textHeight(QStringLiteral("W"));
    // The traces are 0.5 apart, so their labels only collide if a line of text is taller than
    // that. Without this the test could pass without any stacking.
    ASSERT_GT(h, 0.5);
    r.print.DrawLegend(50);
    EXPECT_TRUE(r.labelledAt(0, 61.5));
    // The second label starts one text height under 60, not at its own trace's 59.5, and the
    // leader is again 1.5 above that.
    EXPECT_TRUE(r.labelledAt(1, 60 - h + 1.5)) << "one line below the label above it";
}

TEST(GraphLegend, SlotsBeyondTenBlackAndRepeatedColoursGetNoLabel)
{
    LegendRig r;
    writablePoll(r.state).entries[3].color = 0; // black
    // Slots 4 and 5 now share a colour. The legend finds traces by colour, so the line drawn for
    // slot 5 is credited to slot 4, which drew nothing itself.
    writablePoll(r.state).entries[5].color = r.hue(4);
    r.trace(11, 80);
    r.trace(3, 60);
    r.trace(5, 40);
    r.canvas.finish();
    r.print.DrawLegend(50);
    EXPECT_NE(r.at(51.5, 81.5), r.hue(11)) << "only the first eleven slots are labelled";
    EXPECT_EQ(r.at(51.5, 61.5), 0xFFFFFFu) << "a black trace is never labelled";
    EXPECT_TRUE(r.labelledAt(4, 41.5)) << "the lowest slot of a shared colour takes the label";
}

// ---- The whole print ----

namespace {

// Plays the operator for a whole print. A test calls make() for the object under test, then
// choose() to schedule the answer, then print() to run it. The print() here hides the base rig's
// member of the same name, which has no working hooks.
struct PrintRig : LegendRig {
    PrintRig()
    {
        forms.registerForm(form::Print,
                           [this]() -> QWidget * { return new PrintDialog(ms, PrinterList{}, nullptr); });
        pdf = dir.filePath(QStringLiteral("out.pdf"));
        ms.SessionName = QStringLiteral("[run 4]");
        ms.ScaleText = QStringLiteral("Left 0 to 100");
        // The time window in the title is one hour long, starting at noon.
        writableScale(state).GraphStart = 46000.5;
        writableScale(state).GraphEnd = 46000.5 + 1.0 / 24;
        trace(0, 50);
        canvas.finish();
    }
    // The operator's answer in the printer-choice window, once it is open.
    void choose(bool print, bool withFile, bool withSession)
    {
        // The answer is posted to the event loop and runs only after PrintGraph has opened the
        // window. For that reason choose() has to be called before print().
        QTimer::singleShot(0, [=, this] {
            auto *d = qobject_cast<PrintDialog *>(forms.form(form::Print));
            if (!d)
                return;
            d->chkIncludeFileName()->setChecked(withFile);
            d->chkIncludeSessionName()->setChecked(withSession);
            print ? d->PrintSelected() : d->CancelChoice();
        });
    }
    // The print asked for, the person's answer given, and what it asked for carried out.
    [[nodiscard]] bool print(GraphPrint &p)
    {
        // PrintGraph can return while its window is still waiting. The window has to close first;
        // only then is queued work run, because the printing follows the answer. The result is
        // false if nobody ever answers.
        p.PrintGraph();
        return waitFor([this] {
            QWidget *d = forms.form(form::Print);
            return !d || !d->isVisible();
        }) && queuedWorkRan();
    }
    GraphPrint make()
    {
        // The hooks hold a pointer to this rig, so the GraphPrint must not outlive it; the tests
        // declare the rig first.
        GraphPrint::Hooks h;
        h.fileName = [] { return QStringLiteral("/data/run4.log"); };
        // Stands in for the real redraw: it counts the calls and leaves a blank canvas.
        h.redraw = [this] {
            ++redraws;
            canvas.clear();
        };
        // Notes which printer entry was asked for, then prints to the rig's path. The path is read
        // at the time of the call, so a test may change it after the rig is built.
        h.makePrinter = [this](const QString &entry) {
            entries << entry;
            return makePrinter(entry, pdf);
        };
        return GraphPrint(state.poll, state.scale, ms, sv.services, forms, audit, canvas, nullHooks(std::move(h)));
    }
    QTemporaryDir dir;
    QString pdf;
    QStringList entries;
    int redraws = 0;
};

} // namespace

TEST(GraphPrintTest, PrintsThePlotWithTitlesAndRecordsIt)
{
    PrintRig r;
    GraphPrint p = r.make();
    r.choose(true, true, true);
    ASSERT_TRUE(r.print(p));

    EXPECT_EQ(r.entries, QStringList{QStringLiteral("PDF file")});
    EXPECT_TRUE(QFile::exists(r.pdf));
    EXPECT_TRUE(p.title().startsWith(QStringLiteral("Kelm Vantrel - From: ")));
    EXPECT_TRUE(p.title().endsWith(QStringLiteral(" - /data/run4.log - [run 4]"))) << p.title().toStdString();
    EXPECT_EQ(p.subtitle(), QStringLiteral("Left 0 to 100"));
    // The notice naming the target must be the first message, before anything is printed.
    EXPECT_EQ(r.sv.dialogs.messages().at(0).prompt, QStringLiteral("Printing to ") + r.pdf);
    EXPECT_EQ(r.sv.dialogs.messages().at(0).title, QStringLiteral("Print Graph"));
    EXPECT_EQ(r.sv.dialogs.messages().at(0).timeoutSeconds, 5);
    EXPECT_EQ(r.redraws, 1) << "the plot is drawn again without frame and legend";
    EXPECT_EQ(r.audit.entries, QStringList{QStringLiteral("Data sent to printer.")});
    // What the printer got, read back: the titles on one page, not a blank one.
    const QString printed = pdfText(r.pdf);
    EXPECT_TRUE(printed.contains(QStringLiteral("Kelm Vantrel - From: "))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("[run 4]"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Left 0 to 100"))) << printed.toStdString();
    EXPECT_EQ(pdfPages(r.pdf), 1);
    // Looks down the middle column of the page box, every second row, and stops at the first pixel
    // that isn't white.
    bool marked = false;
    for (int y = 0; y < p.pageBox().height() && !marked; y += 2)
        marked = p.pageBox().pixel(p.pageBox().width() / 2, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(marked) << "the page box got the same page";
}

TEST(GraphPrintTest, TitleWithoutIncludesHoldsOnlyTheTimeWindow)
{
    PrintRig r;
    GraphPrint p = r.make();
    r.choose(true, false, false);
    ASSERT_TRUE(r.print(p));
    // Two checks are needed: the file name has "run4" and the session "[run 4]" with a space, so
    // neither text would reveal the other.
    EXPECT_FALSE(p.title().contains(QStringLiteral("run4")));
    EXPECT_FALSE(p.title().contains(QStringLiteral("[run 4]")));
    EXPECT_TRUE(p.title().contains(QStringLiteral(" to ")));
}

TEST(GraphPrintTest, CancelInEitherBoxPrintsNothing)
{
    {
        PrintRig r;
        GraphPrint p = r.make();
        // Kept from before the print, so any frame or legend drawn ahead of the operator's choice
        // would show as a difference.
        const QImage before = r.canvas.image();
        r.choose(false, true, true);
        ASSERT_TRUE(r.print(p));
        EXPECT_TRUE(r.entries.isEmpty());
        EXPECT_TRUE(r.canvas.image() == before) << "nothing drawn on the plot";
        EXPECT_TRUE(r.audit.entries.isEmpty());
    }
    {
        PrintRig r;
        GraphPrint p = r.make();
        // This Cancel answers the "Printing to" message, the second chance to stop. The printer
        // window itself is accepted.
        r.sv.dialogs.queueAnswer(Msg::Cancel);
        r.choose(true, true, true);
        ASSERT_TRUE(r.print(p));
        EXPECT_FALSE(QFile::exists(r.pdf));
        EXPECT_TRUE(r.audit.entries.isEmpty());
        EXPECT_EQ(r.redraws, 0);
        // The rig's own trace also begins at this point, so the check expects the frame to have
        // been drawn over it. With no redraw after the Cancel, nothing has removed it.
        EXPECT_EQ(r.at(0, 50), r.state.scale.DarkColor) << "the frame stays until the next redraw";
    }
}

TEST(GraphPrintTest, FailedPrintIsReportedAndNotRecorded)
{
    PrintRig r;
    // The folders are missing, so the printer is made but its document can't be written.
    r.pdf = r.dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    GraphPrint p = r.make();
    r.choose(true, true, true);
    ASSERT_TRUE(r.print(p));
    // Searched by text, not by position, because the "Printing to" notice comes before it in the
    // list.
    EXPECT_EQ(r.sv.dialogs.countMessages(QStringLiteral("could not be written")), 1);
    EXPECT_TRUE(r.audit.entries.isEmpty());
    // The plot is still redrawn once after a failure, so the frame and legend don't stay on the
    // screen.
    EXPECT_EQ(r.redraws, 1);
}
