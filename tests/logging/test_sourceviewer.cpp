// The source-data window: reading without disturbing a running log, the export through the
// filters, and the in-place views of a selection.
#include "link/formnames.h"
#include "platform/datetime.h"
#include "logging/mail/logfilters.h"
#include "logging/logformat.h"
#include "hostilefiles.h"
#include "logrig.h"
#include "logging/tools/sourceviewer.h"
#include "logging/tools/sourceviewerwindow.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Member order matters: the viewer is built from parts of rig, and its first hook writes to busy,
// so both are declared before it. The second hook supplies the "[Run 7]" that opens the caption.
struct ViewerRig {
    LogRig rig;
    QStringList busy;
    SourceViewer viewer{{rig.files, rig.services, rig.logs, rig.audit},
                        {[this](bool b) { busy << (b ? "on" : "off"); }, [] { return QStringLiteral("[Run 7]"); }}};
};

// A label note over two lines, a blank line, the header and four records. The second record lacks
// its first value, which the filter tests fill with 22.50 from the record above or leave as it is.
const QString Sample = QStringLiteral("45123.500000 *Unit A12345\r\n*\r\n\r\nTime         AP    RP\r\n"
                                      "45123.500000 22.50 45.10\r\n45123.500116 --.-- 45.20\r\n"
                                      "45123.500231 22.70 45.30\r\n45123.500347 22.80 45.40\r\n");

} // namespace

TEST(SourceViewer, SelectionViews)
{
    // Letters, digits and the slash stay as they are; the other characters here become their
    // hexadecimal code in angle brackets. Codes below 16 get no leading zero, so CR LF reads
    // <D><A>.
    EXPECT_EQ(CharacterCodesText(QStringLiteral("41260.607546 22.34/Az{\r\n")),
              QStringLiteral("41260<2E>607546<20>22<2E>34/Az<7B><D><A>"));

    const QString two = QStringLiteral("45123.500000 22.50 45.10\r\n45123.500116 22.60 45.20");
    const QStringList lines = TranslatedTimesText(two).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], DateSerialText(45123.5) + QStringLiteral("  22.50 45.10")) << "the first keeps its blank";
    EXPECT_EQ(lines[1], DateSerialText(45123.500116) + QStringLiteral(" 22.60 45.20"));
    EXPECT_EQ(TranslatedTimesText(QStringLiteral("Time         AP")), QStringLiteral("Time         AP"));

    struct Case {
        const char *text;
        std::optional<int> value;
    };
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Zero, negative numbers,
    // text and values above 32767 give no value at all.
    const Case cases[] = {{"3", 3}, {"2.5", 2}, {"3.5", 4}, {"32767", 32767}, {"0", std::nullopt},
                          {"-3", std::nullopt}, {"abc", std::nullopt}, {"40000", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(FilterPointsValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(SourceViewer, ReadsTheRunningEncipheredLogWithoutStoppingIt)
{
    ViewerRig r;
    // Encryption is switched on before the log is started, so the running log is enciphered from
    // its first bytes and the viewer has to decipher what it reads.
    r.rig.files.FileEncryption = true;
    const QString log = r.rig.path("run.log");
    r.rig.dialogs.queueFileName(log);
    ASSERT_TRUE(r.rig.logs.LogToFile(QString(), QString()));
    ASSERT_TRUE(r.viewer.load());
    EXPECT_TRUE(r.viewer.SourceEnciphered());
    EXPECT_TRUE(r.viewer.SourceText().contains(QStringLiteral("Time")));
    EXPECT_EQ(r.viewer.caption(), QStringLiteral("[Run 7] Source Data - ") + log);
    EXPECT_TRUE(readAll(log).startsWith('x')) << "the file on disk stays enciphered";
    EXPECT_TRUE(r.rig.files.filelog);
    // The append comes after the load, so it shows that reading left the log open and writable.
    EXPECT_EQ(r.rig.logs.AppendLogRecord(45123.6), AppendResult::Written);
    EXPECT_EQ(r.rig.dialogs.countMessages(QStringLiteral("not been encrypted")), 0);
}

TEST(SourceViewer, PlainFileNoticeOnlyWhileTheCipherIsOn)
{
    for (bool cipher : {false, true}) {
        ViewerRig r;
        r.rig.files.FileEncryption = cipher;
        const QString path = r.rig.path("plain.txt");
        writeAll(path, Sample.toLatin1());
        r.rig.dialogs.queueFileName(path);
        ASSERT_TRUE(r.viewer.load());
        EXPECT_FALSE(r.viewer.SourceEnciphered());
        // The notice depends on the cipher setting as well as on the file: the same plain file is
        // reported once with encryption on and not at all with it off.
        EXPECT_EQ(r.rig.dialogs.countMessages(QStringLiteral("This file has not been encrypted.")), cipher ? 1 : 0);
    }
    ViewerRig cancelled;
    // An empty file name is how the file dialog reports a cancel, and load() answers it with
    // false.
    cancelled.rig.dialogs.queueFileName(QString());
    EXPECT_FALSE(cancelled.viewer.load()) << "the window closes";
}

TEST(SourceViewer, ExportAsksBeforeReplacingAndAppliesTheTickedFilters)
{
    ViewerRig r;
    const QString src = r.rig.path("plain.txt");
    writeAll(src, Sample.toLatin1());
    r.rig.dialogs.queueFileName(src);
    ASSERT_TRUE(r.viewer.load());
    // Ticking a filter also stores it, so the setting can be read back at once. The tick stays on
    // for both exports below.
    r.viewer.toggle(SourceViewer::Filter::Replace);
    EXPECT_EQ(r.rig.settings.get(ReplaceMissingKey), QStringLiteral("True"));

    const QString taken = r.rig.path("taken.txt"), chosen = r.rig.path("chosen.txt");
    writeAll(taken, "old");
    // The queue plays out in order: the first name exists, the answer to replacing it is No, and
    // the dialog returns for the second name.
    r.rig.dialogs.queueFileName(taken);
    r.rig.dialogs.queueAnswer(Msg::No);
    r.rig.dialogs.queueFileName(chosen);
    ASSERT_TRUE(r.viewer.ExportSourceData(r.viewer.SourceText()));
    // The audit entry is made for each name picked, so the declined one is listed too although its
    // file keeps "old".
    EXPECT_EQ(r.rig.audit.entries,
              (QStringList{QStringLiteral("Log file exported: ") + taken, QStringLiteral("Log file exported: ") + chosen}));
    EXPECT_EQ(readAll(taken), QByteArray("old"));
    const QString out = QString::fromLatin1(readAll(chosen));
    EXPECT_TRUE(out.contains(QStringLiteral("45123.500116 22.50 45.20"))) << "missing value filled";
    // One CR LF ends the last record and the export adds one more after the text.
    EXPECT_TRUE(out.endsWith(QStringLiteral("\r\n\r\n")));

    r.rig.settings.save(FilterPointsKey, QStringLiteral("2"));
    const QString thinned = r.rig.path("thin.txt");
    r.rig.dialogs.queueFileName(thinned);
    ASSERT_TRUE(r.viewer.ExportSourceData(r.viewer.SourceText()));
    QString expected = r.viewer.SourceText();
    ThinLogText(expected, 2);
    FillMissingValues(expected);
    // The order counts because a missing value comes from the line directly above, and thinning
    // changes which line that is.
    EXPECT_EQ(QString::fromLatin1(readAll(thinned)), expected + CRLF) << "thinned before the missing values are filled";
}

// A file that cannot be read (a FIFO, a device, a folder, one too large, one that is gone) is
// told with the reader's reason, and the window keeps the file it showed: Open again, Export and
// Print propose, title and audit that file, never the one that failed.
TEST(SourceViewer, AFailedOpenIsToldAndTheFileShownKeepsItsName)
{
    constexpr qint64 cap = 64 * 1024;
    ViewerRig r;
    // The cap is set before any file is opened and is the same one given to HostileFiles, so its
    // oversized file lies beyond what the reader accepts.
    r.rig.logs.setDataFileCap(cap);
    const QString a = r.rig.path("a.txt");
    writeAll(a, Sample.toLatin1());
    r.rig.dialogs.queueFileName(a);
    QString printedName, printedText;
    // The constructor loads the file, so its name has to be queued first. The first hook stands
    // for printing and only notes what the viewer hands over.
    SourceViewerWindow w(r.viewer, {[&](const SourceViewer &v) {
                                        printedName = v.path();
                                        printedText = v.SourceText();
                                    },
                                    [] {}},
                         nullptr);
    ASSERT_TRUE(w.loaded());
    const QString caption = w.windowTitle();

    HostileFiles hostile(r.rig.dir(), cap);
    std::vector<std::pair<QString, QString>> failing; // the path, what the operator reads
    for (const HostileFile &h : hostile.files()) {
        // isFile() follows links, so links are ruled out separately: a link to a regular file is
        // expected to be refused as not a file, and only a plain file gets the too-large text.
        const bool large = QFileInfo(h.path).isFile() && !QFileInfo(h.path).isSymLink();
        failing.emplace_back(h.path, (large ? TooLargeText(h.path) : QStringLiteral("This is not a file.")) + QLatin1Char('\n') + h.path);
    }
    const QString gone = r.rig.path("gone.txt");
    failing.emplace_back(gone, QStringLiteral("The file does not exist.\n") + gone);
    for (const auto &[path, told] : failing) {
        SCOPED_TRACE(path.toStdString());
        // Messages are cleared on each pass so that exactly one, the refusal of this path, can be
        // counted.
        r.rig.dialogs.clear();
        r.rig.dialogs.queueFileName(path);
        w.item(QStringLiteral("cmdOpen"))->trigger();
        const auto msgs = r.rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].prompt, told);
        EXPECT_EQ(r.viewer.path(), a);
        EXPECT_EQ(w.windowTitle(), caption);
        EXPECT_EQ(w.boxText(), Sample);
    }
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that simply
    // opened the path would hang the window here.
    EXPECT_FALSE(hostile.fifoWaitedOn());

    r.rig.dialogs.proposals.clear();
    r.rig.dialogs.queueFileName(QString());
    w.item(QStringLiteral("cmdOpen"))->trigger();
    EXPECT_EQ(r.rig.dialogs.proposals, QStringList{a}) << "Open starts at the file shown";

    r.rig.dialogs.proposals.clear();
    const QString chosen = r.rig.path("chosen.txt");
    r.rig.dialogs.queueFileName(chosen);
    r.rig.audit.entries.clear();
    ASSERT_TRUE(r.viewer.ExportSourceData(w.boxText()));
    ASSERT_EQ(r.rig.dialogs.proposals.size(), 1);
    // The proposed export name is built from the file still shown: "a.txt" becomes "a exp.txt".
    // After a failed open it must not come from the path that failed.
    EXPECT_EQ(QFileInfo(r.rig.dialogs.proposals[0]).fileName(), QStringLiteral("a exp.txt"));
    EXPECT_EQ(r.rig.audit.entries, QStringList{QStringLiteral("Log file exported: ") + chosen});
    // No filter is ticked in this test, so the missing value is exported as it stands.
    EXPECT_TRUE(QString::fromLatin1(readAll(chosen)).contains(QStringLiteral("45123.500116 --.-- 45.20")));

    w.item(QStringLiteral("cmdPrint"))->trigger();
    EXPECT_EQ(printedName, a);
    EXPECT_EQ(printedText, Sample);
}

TEST(SourceViewer, WindowShowsTheFileAndEditsItsSelection)
{
    ViewerRig r;
    const QString src = r.rig.path("plain.txt");
    writeAll(src, Sample.toLatin1());
    // The setting is stored before the window is built, because the check mark is tested as the
    // window comes up.
    r.rig.settings.save(TabDelimitedKey, QStringLiteral("True"));
    r.rig.dialogs.queueFileName(src);
    SourceViewerWindow w(r.viewer, {}, nullptr);
    ASSERT_TRUE(w.loaded());
    EXPECT_EQ(w.objectName(), formName(form::LogView));
    EXPECT_TRUE(w.item(QStringLiteral("cmdTabDelimited"))->isChecked());
    EXPECT_EQ(w.boxText(), Sample) << "CR LF lines as the export takes them";

    QTextCursor c = w.textBox()->textCursor();
    // Positions are taken from toPlainText(), where a line ends in one character, as the cursor
    // counts. An index from boxText() with its CR LF would be five too high, one for each line
    // above.
    const int at = int(w.textBox()->toPlainText().indexOf(QStringLiteral("45123.500116")));
    c.setPosition(at);
    // Eighteen characters cover the stamp (12) and " --.--" (6), so the second value lies outside
    // the selection and must stay readable.
    c.setPosition(at + 18, QTextCursor::KeepAnchor);
    w.textBox()->setTextCursor(c);
    w.ShowCharacterCodes();
    EXPECT_TRUE(w.boxText().contains(QStringLiteral("\r\n45123<2E>500116<20><2D><2D><2E><2D><2D> 45.20\r\n")));

    w.item(QStringLiteral("cmdHideComments"))->trigger();
    EXPECT_TRUE(w.item(QStringLiteral("cmdHideComments"))->isChecked());
    EXPECT_EQ(r.rig.settings.get(HideCommentsKey), QStringLiteral("True"));
}

TEST(SourceViewer, FilterPointsDialogStoresLegalValuesOnly)
{
    LogRig rig;
    std::vector<bool> ticks;
    // The callback gets the new state of the menu tick. It is recorded so the end of the test can
    // show that refused values did not reach it.
    FilterPointsDialog d(rig.settings, rig.dialogs, [&](bool on) { ticks.push_back(on); }, nullptr);
    EXPECT_EQ(d.valueBox()->text(), QStringLiteral("1"));
    // Each refused value leaves the box at the kept 1 and brings one message, four in all.
    for (const char *bad : {"0", "-1", "xy", "40000"}) {
        d.valueBox()->setText(QLatin1String(bad));
        EXPECT_FALSE(d.save()) << bad;
        EXPECT_EQ(d.valueBox()->text(), QStringLiteral("1")) << "the kept value comes back";
    }
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Illegal value.")), 4);
    d.valueBox()->setText(QStringLiteral("3"));
    EXPECT_TRUE(d.save());
    EXPECT_EQ(rig.settings.get(FilterPointsKey), QStringLiteral("3"));
    d.valueBox()->setText(QStringLiteral("1"));
    EXPECT_TRUE(d.save());
    // A saved 3 sets the tick and a saved 1 clears it, since keeping every point is no thinning.
    EXPECT_EQ(ticks, (std::vector<bool>{true, false}));
}

// A stored time read as text rounds to the nearest second on every route: 45123.414583 is
// 9:56:59.97, which must read 9:57:00.
TEST(TimeStampText, EveryRouteRoundsToTheNearestSecond)
{
    const double stamp = 45123.414583;
    QString exportLine = QStringLiteral("45123.414583 22.50");
    // Changes the line in place, so it has to run before the table below copies the text.
    NumericTimeToDateLine(exportLine);
    const struct {
        const char *route;
        QString text;
    } routes[] = {
        {"export and viewer fields", DateSerialText(stamp)},
        {"viewer selection", TranslatedTimesText(QStringLiteral("45123.414583 22.50"))},
        {"source-data print line", exportLine},
        {"prints, statistics and titles", dateTimeText(stamp)},
        {"a clock reading with its milliseconds", dateTimeText(QDateTime(QDate(2023, 7, 18), QTime(9, 56, 59, 970)))},
        {"time of day alone", longTimeText(QTime(9, 56, 59, 500))},
    };
    // Searching inside the text leaves the date and any time suffix free. The second check catches
    // a route that cuts off the fraction instead of rounding it.
    for (const auto &r : routes) {
        SCOPED_TRACE(r.route);
        EXPECT_TRUE(r.text.contains(QStringLiteral("9:57:00"))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QStringLiteral(":56:59"))) << r.text.toStdString();
    }
    EXPECT_TRUE(longTimeText(QTime(9, 56, 59, 499)).contains(QStringLiteral("9:56:59"))) << "below half a second stays";
    // 45123.99999999 is less than a thousandth of a second before midnight. Rounding must carry
    // into the day number as well, or the old date would stand beside a time of midnight.
    EXPECT_EQ(dateTimeText(45123.99999999), dateTimeText(45124.0)) << "midnight belongs to the next day";
}
