// The source-data print: page layout with the viewer's filters, and the print itself to a PDF.
#include "windows/formregistry.h"
#include "graphrig.h"
#include "windows/mainwindowstate.h"
#include "nullhooks.h"
#include "windows/printdialog.h"
#include "platform/printing.h"
#include "realservices.h"
#include "logging/tools/sourcedataprint.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include "pdftext.h"
#include "waits.h"
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Joins the entries with CR LF and ends the last one too, so n entries give n line ends. A test
// about text without a final line end must pass its string directly.
QString lines(const QStringList &l) { return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

// Record i carries i both as a six-digit stamp fraction and as its first value, so 7 gives
// "46000.000007 7.00 50.00". That lets a test tell from a line's ending which record landed where.
QStringList numbered(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("46000.%1 %2.00 50.00").arg(i, 6, 10, QLatin1Char('0')).arg(i);
    return out;
}

} // namespace

TEST(SourcePrintLayout, ColumnsFillLeftThenRightAndSpillOntoNewPages)
{
    const int L = 3;
    // Seven records at three per column: 1 to 3 go left, 4 to 6 right, and 7 opens page two. Each
    // column vector holds L + 1 entries, the extra one being the blank last line.
    const auto pages = LayOutSourcePages(lines(numbered(2 * L + 1)), L, {});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].left.size(), size_t(L + 1));
    EXPECT_TRUE(pages[0].left[0].endsWith(QStringLiteral("1.00 50.00")));
    EXPECT_TRUE(pages[0].right[0].endsWith(QStringLiteral("4.00 50.00")));
    EXPECT_TRUE(pages[0].left[L].isEmpty() && pages[0].right[L].isEmpty()) << "the last line of a column stays empty";
    EXPECT_TRUE(pages[1].left[0].endsWith(QStringLiteral("7.00 50.00")));
    EXPECT_TRUE(pages[1].left[1].isEmpty());
    EXPECT_TRUE(pages[1].right[0].isEmpty());

    EXPECT_EQ(LayOutSourcePages(QString(), L, {}).size(), 1u) << "an empty file prints one page";
    // Six records fill both columns exactly. The CR LF after the sixth must not count as another
    // line, or a blank second page would be printed.
    EXPECT_EQ(LayOutSourcePages(lines(numbered(2 * L)), L, {}).size(), 1u);
    EXPECT_EQ(LayOutSourcePages(QStringLiteral("no line end"), L, {})[0].left[0], QStringLiteral("no line end"))
        << "the rest after the last line end is a line";
}

TEST(SourcePrintLayout, HiddenCommentsTakeLabelAndEveryNoteOut)
{
    // The first note opens on line one and closes on line two, so both lines go. The blank line
    // after it is outside the note and stays, which is why the expected list starts with an empty
    // string.
    const QStringList text{
        QStringLiteral("46000.500000 *Unit SN: A1"), QStringLiteral("Units: C*"), QStringLiteral(""),
        QStringLiteral("Time AP"),                   QStringLiteral("46000.500100 20.00"),
        QStringLiteral("46000.500200 *one line*"),   QStringLiteral("46000.500300 *two"),
        QStringLiteral("lines*"),                    QStringLiteral("46000.500400 21.00"),
    };
    SourcePrintFilters hide;
    hide.hideComments = true;
    const auto pages = LayOutSourcePages(lines(text), 10, hide);
    const std::vector<QString> expected{QString(), QStringLiteral("Time AP"), QStringLiteral("46000.500100 20.00"),
                                        QStringLiteral("46000.500400 21.00")};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(pages[0].left[i], expected[i]) << i;
    EXPECT_TRUE(pages[0].left[expected.size()].isEmpty()) << "the columns close up";

    // With default filters the same text keeps its notes, so the second line of the label is back
    // at index 1.
    const auto shown = LayOutSourcePages(lines(text), 10, {});
    EXPECT_EQ(shown[0].left[1], QStringLiteral("Units: C*"));
}

TEST(SourcePrintLayout, MissingValuesComeFromTheLineAboveAcrossColumnsAndPages)
{
    SourcePrintFilters fill;
    fill.replaceMissing = true;
    const QStringList text{
        QStringLiteral("46000.500000 --.-- 1.00"), // nothing above: stays
        QStringLiteral("46000.500100 2.00 --.--"),
        QStringLiteral("46000.500200 *note*"),
        QStringLiteral("46000.500300 --.-- 3.00"), // under a note: stays
        QStringLiteral("46000.500400 4.00 4.00"),
        QStringLiteral("46000.500500 --.-- --.--"), // first line of page 2: from page 1's last right line
    };
    // At two lines per column, the first four lines fill page one and the last two stand on the
    // left of page two. Line two takes its 1.00 from line one, and line six takes both of its 4.00
    // values from line five above it.
    const auto pages = LayOutSourcePages(lines(text), 2, fill);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].left[0], QStringLiteral("46000.500000 --.-- 1.00"));
    EXPECT_EQ(pages[0].left[1], QStringLiteral("46000.500100 2.00 1.00"));
    EXPECT_EQ(pages[0].right[0], QStringLiteral("46000.500200 *note*")) << "right column line 0 follows left line L-1";
    EXPECT_EQ(pages[0].right[1], QStringLiteral("46000.500300 --.-- 3.00"));
    EXPECT_EQ(pages[1].left[0], QStringLiteral("46000.500400 4.00 4.00"));
    EXPECT_EQ(pages[1].left[1], QStringLiteral("46000.500500 4.00 4.00"));

    // The fill works in place and column by column: the first and third values are missing and
    // come from above, while 7.00 is kept although the line above has 2.00 there.
    QString line = QStringLiteral("46000.5 --.-- 7.00 --.--");
    FillMissingFromAbove(line, QStringLiteral("46000.4 1.00 2.00 3.00"));
    EXPECT_EQ(line, QStringLiteral("46000.5 1.00 7.00 3.00"));
}

TEST(SourcePrintLayout, TranslatedTimesChangeOnlyEachLinesStamp)
{
    SourcePrintFilters t;
    t.translateTimes = true;
    // The header line has no stamp and must come through untouched. For the record, only the loss
    // of the numeric stamp and the kept value are checked, not the wording of the date.
    const auto pages = LayOutSourcePages(lines({QStringLiteral("Time         AP"), QStringLiteral("46000.500000 20.00")}), 5, t);
    EXPECT_EQ(pages[0].left[0], QStringLiteral("Time         AP"));
    EXPECT_FALSE(pages[0].left[1].startsWith(QStringLiteral("46000.5")));
    EXPECT_TRUE(pages[0].left[1].endsWith(QStringLiteral(" 20.00")));
}

namespace {
// Holds what a source-data print needs. The form factory and the printer hook capture this, so a
// rig must not be copied or moved, and it has to outlive the print object made from it.
struct SourceRig {
    SourceRig()
    {
        forms.registerForm(form::Print,
                           [this]() -> QWidget * { return new PrintDialog(ms, PrinterList{}, nullptr); });
        pdf = dir.filePath(QStringLiteral("source.pdf"));
    }
    // Queues the person's answer for the next time events are processed, so it must be called
    // before print(), which brings the dialog up. If no print dialog is loaded by then, the answer
    // is dropped.
    void choose(bool print)
    {
        QTimer::singleShot(0, [=, this] {
            if (auto *d = qobject_cast<PrintDialog *>(forms.form(form::Print)))
                print ? d->PrintSelected() : d->CancelChoice();
        });
    }
    SourceDataPrint make()
    {
        SourceDataPrint::Hooks h;
        h.currentUser = [] { return QStringLiteral("bob"); };
        // The hook reads pdf when a printer is asked for, not when the hook is set, so a test may
        // redirect the output by changing the member.
        h.makePrinter = [this](const QString &entry) { return makePrinter(entry, pdf); };
        return SourceDataPrint(ms, sv.services, forms, audit, nullHooks(std::move(h)));
    }
    // The print asked for, the person's answer given, and what it asked for carried out.
    [[nodiscard]] bool print(SourceDataPrint &p, const SourceDataPrint::Source &src)
    {
        p.PrintSourceData(src);
        // The dialog counts as answered once it is hidden or released. Only then is the queued
        // work run; if the wait times out, the && stops there and the caller's ASSERT_TRUE fails.
        return waitFor([this] {
            QWidget *d = forms.form(form::Print);
            return !d || !d->isVisible();
        }) && queuedWorkRan();
    }
    MainWindowState ms;
    RealServices<> sv;
    FormRegistry forms;
    RecordingAudit audit;
    QTemporaryDir dir;
    QString pdf;
};
} // namespace

TEST(SourcePrint, PrintsPagesWithHeadersAndRecordsIt)
{
    SourceRig r;
    SourceDataPrint p = r.make();
    SourceDataPrint::Source src;
    src.SourceText = lines(numbered(200));
    src.sourceFileName = QStringLiteral("/data/run.txt");
    r.choose(true);
    ASSERT_TRUE(r.print(p, src));

    EXPECT_GT(p.linesPerColumn(), 10);
    // Rounds up to whole pages of two columns. With 40 lines per column, for example, (200 + 79) /
    // 80 gives 3 pages.
    EXPECT_EQ(p.pagesPrinted(), (200 + 2 * p.linesPerColumn() - 1) / (2 * p.linesPerColumn()));
    EXPECT_TRUE(QFile::exists(r.pdf));
    EXPECT_TRUE(p.title().startsWith(QStringLiteral("Kelm Vantrel - ")));
    EXPECT_TRUE(p.title().endsWith(QStringLiteral(" - /data/run.txt")));
    EXPECT_EQ(p.secondLine(1), QStringLiteral("FILE NOT ENCRYPTED  - Printed by bob - Page 1"));
    EXPECT_EQ(r.sv.dialogs.messages().at(0).title, QStringLiteral("Print"));
    EXPECT_EQ(r.audit.entries, QStringList{QStringLiteral("Source data sent to printer: /data/run.txt")});
    // Read back: every page, with its header and its records.
    const QString printed = pdfText(r.pdf);
    EXPECT_EQ(pdfPages(r.pdf), p.pagesPrinted());
    EXPECT_TRUE(printed.contains(QStringLiteral("Printed by bob"))) << printed.toStdString();
    // The first, a middle and the last record must be readable in the PDF, so a lost page or a
    // cut-off end shows up.
    for (int i : {1, 100, 200})
        EXPECT_TRUE(printed.contains(QStringLiteral("46000.%1 %2.00").arg(i, 6, 10, QLatin1Char('0')).arg(i))) << i;

    SourceRig e;
    SourceDataPrint q = e.make();
    // For an enciphered source the words "FILE NOT ENCRYPTED " drop out and the rest of the line
    // stays, hence the leading blank and dash.
    src.SourceEnciphered = true;
    e.choose(true);
    ASSERT_TRUE(e.print(q, src));
    EXPECT_EQ(q.secondLine(2), QStringLiteral(" - Printed by bob - Page 2"));
}

TEST(SourcePrint, CancelInEitherBoxPrintsAndRecordsNothing)
{
    // The first pass cancels in the print dialog. The second accepts there and cancels the message
    // box that follows, so both ways out must leave no file, no audit entry and a page count of
    // zero.
    for (const bool inChoice : {true, false}) {
        SourceRig r;
        SourceDataPrint p = r.make();
        if (!inChoice)
            r.sv.dialogs.queueAnswer(Msg::Cancel);
        r.choose(!inChoice);
        SourceDataPrint::Source src;
        src.SourceText = lines(numbered(3));
        ASSERT_TRUE(r.print(p, src));
        EXPECT_FALSE(QFile::exists(r.pdf)) << inChoice;
        EXPECT_TRUE(r.audit.entries.isEmpty()) << inChoice;
        EXPECT_EQ(p.pagesPrinted(), 0) << inChoice;
    }
}

TEST(SourcePrint, PrinterThatCannotStartIsReportedNotRecorded)
{
    SourceRig r;
    // The folder "missing" is not created, so the PDF cannot be opened for writing and the print
    // fails at its start, after the person has already agreed to it.
    r.pdf = r.dir.filePath(QStringLiteral("missing/source.pdf"));
    SourceDataPrint p = r.make();
    r.choose(true);
    SourceDataPrint::Source src;
    src.SourceText = lines(numbered(3));
    ASSERT_TRUE(r.print(p, src));
    EXPECT_EQ(r.sv.dialogs.countMessages(QStringLiteral("could not be written")), 1);
    EXPECT_TRUE(r.audit.entries.isEmpty());
}
