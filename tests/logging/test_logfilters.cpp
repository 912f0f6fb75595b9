// The log text filters and the roll-over export.
#include "platform/datetime.h"
#include "logging/mail/logfilters.h"
#include "logrig.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

const QString FNL = QStringLiteral("\r\n");

// Joins the lines with the log's line end. With finalBreak false the last line stays open, the way
// ThinLogText leaves its result: {"a", "c"} gives a, CR LF, c.
QString lines(std::initializer_list<const char *> ls, bool finalBreak = true)
{
    QStringList out;
    for (const char *l : ls)
        out << QString::fromLatin1(l);
    return out.join(FNL) + (finalBreak ? FNL : QString());
}

// A plain log: label note, empty line, header, empty line, data D1..D7 (values 1..7).
QString plainLog()
{
    // The label is one note over two lines: the star opens after the stamp and closes at the end
    // of the second line. Filters must therefore pair stars across line ends.
    QString t = QStringLiteral("45123.413194 *Unit A12345") + FNL + QStringLiteral("Air SP 25.00*") + FNL + FNL;
    t += QStringLiteral("Time         AIR    RH") + FNL + FNL;
    // The digit goes into all three fields, so a surviving line can be told by any of them: i = 3
    // gives "45123.413 3.00 43.0".
    for (int i = 1; i <= 7; ++i)
        t += QStringLiteral("45123.41%1 %1.00 4%1.0").arg(i) + FNL;
    return t;
}

TEST(LogFilters, ThinKeepsTheHeadThenOneLineInN)
{
    QString plain = plainLog();
    ThinLogText(plain, 3);
    EXPECT_EQ(plain, QStringLiteral("45123.413194 *Unit A12345") + FNL + QStringLiteral("Air SP 25.00*") + FNL + FNL
                         + QStringLiteral("Time         AIR    RH") + FNL + FNL + QStringLiteral("45123.411 1.00 41.0") + FNL
                         + QStringLiteral("45123.414 4.00 44.0") + FNL + QStringLiteral("45123.417 7.00 47.0"));

    // Enciphered logs have no empty lines: the first data line belongs to the head.
    QString ciphered = QStringLiteral("Time   AIR") + FNL;
    for (int i = 1; i <= 7; ++i)
        ciphered += QStringLiteral("D%1").arg(i) + FNL;
    // The line after the header is taken into the head whether it is empty or not. D1 is thus kept
    // for free and counting starts at D2, which leaves D2 and D5; the next would be D8.
    ThinLogText(ciphered, 3);
    EXPECT_EQ(ciphered, lines({"Time   AIR", "D1", "D2", "D5"}, false));

    // Without a header only complete lines count.
    QString bare = lines({"a", "b", "c", "d"}) + QStringLiteral("cut");
    // "cut" has no line end and is dropped. Of the four complete lines, one in two leaves a and c.
    ThinLogText(bare, 2);
    EXPECT_EQ(bare, lines({"a", "c"}, false));
}

TEST(LogFilters, RemoveNoteLinesTakesWholeLines)
{
    QString t = plainLog();
    // The blank at the end of the search text matters: "45123.413" alone would also match the
    // label's stamp, 45123.413194, and put the note at the top instead of before the third data
    // line.
    t.insert(t.indexOf(QStringLiteral("45123.413 ")),
             QStringLiteral("45123.4125 *first") + FNL + QStringLiteral("second") + FNL + QStringLiteral("third* tail") + FNL);
    // Removal runs from the start of the line with the opening star to the end of the line with
    // the closing one. The stamp before the note and the text after it go as well.
    RemoveNoteLines(t);
    // The label's two lines are gone but the empty line behind them stays, so the text now opens
    // with a line end.
    EXPECT_TRUE(t.startsWith(FNL + QStringLiteral("Time")));
    EXPECT_FALSE(t.contains(QLatin1Char('*')));
    EXPECT_FALSE(t.contains(QStringLiteral("tail")));
    EXPECT_TRUE(t.contains(QStringLiteral("45123.412 2.00 42.0") + FNL + QStringLiteral("45123.413 3.00")));

    // An unmatched star ends the search and the text ends.
    QString odd = lines({"1 *a*", "2 x", "3 *b"});
    RemoveNoteLines(odd);
    EXPECT_EQ(odd, lines({"2 x", "3 *b"}));
}

TEST(LogFilters, FillMissingValuesTakesTheFilledLineAbove)
{
    QString t = lines({"Time         AIR    RH", "", "45123.5 1.00 2.00 3.00", "45123.6 --.-- 5.00 6.00",
                       "45123.7 --.-- --.-- 9.00"});
    // Lines are filled from top to bottom, each from the one above as already filled. The 1.00
    // reaches the last line through the second, while its 5.00 is the second line's own value.
    FillMissingValues(t);
    EXPECT_EQ(t, lines({"Time         AIR    RH", "", "45123.5 1.00 2.00 3.00", "45123.6 1.00 5.00 6.00",
                        "45123.7 1.00 5.00 9.00"}));

    // The first data line's source is the header: empty fields leave the value missing.
    QString first = lines({"Time         AIR", "", "45123.5 --.--"});
    FillMissingValues(first);
    EXPECT_EQ(first, lines({"Time         AIR", "", "45123.5 --.--"}));

    QString top = QStringLiteral("--.-- 1");
    // The very first line has nothing above it to copy from, so the mark stays.
    FillMissingValues(top);
    EXPECT_EQ(top, QStringLiteral("--.-- 1"));
}

TEST(LogFilters, TabsTurnHeaderRunsIntoColumns)
{
    QString t = QStringLiteral("label x") + FNL + QStringLiteral("Time         AIR    RH DP") + FNL
                + QStringLiteral("45123.5 1.00 2.00") + FNL;
    // Lines before the header are left alone. In the header the nine blanks after "Time" become
    // two tabs and a run of four becomes one, while a single blank, as in "RH DP", stays. In the
    // data line each blank becomes a tab.
    LogTextToTabs(t);
    EXPECT_EQ(t, QStringLiteral("label x") + FNL + QStringLiteral("Time\t\tAIR\tRH DP") + FNL + QStringLiteral("45123.5\t1.00\t2.00")
                     + FNL);

    QString noHeader = QStringLiteral("a b  c");
    // With no header found, every blank is turned into a tab, so two blanks give two tabs.
    LogTextToTabs(noHeader);
    EXPECT_EQ(noHeader, QStringLiteral("a\tb\t\tc"));
}

TEST(LogFilters, TimesBecomeDates)
{
    const double stamp = 45123.5;
    // The expected text is built with the same date and time helpers instead of being spelled out,
    // so the test does not fix their format. The fraction .5 is noon.
    const QString when = shortDateText(fromDateSerial(stamp)) + QLatin1Char(' ') + longTimeText(QTime(12, 0));
    QString t = QStringLiteral("Time         AIR") + FNL + FNL + QStringLiteral("45123.500000 1.00") + FNL;
    // A date with a time is wider than a numeric stamp, so the header gets nine more blanks after
    // "Time": 9 + 9 = 18.
    NumericTimesToDates(t);
    EXPECT_EQ(t, QStringLiteral("Time") + QString(18, QLatin1Char(' ')) + QStringLiteral("AIR") + FNL + FNL + when
                     + QStringLiteral(" 1.00") + FNL);

    // No header: the stamps are translated, nothing is padded.
    QString bare = QStringLiteral("45123.500000 1.00") + FNL + QStringLiteral("45123 2.00");
    NumericTimesToDates(bare);
    // A stamp without a fraction turns into the date alone, with no midnight time behind it.
    EXPECT_EQ(bare, when + QStringLiteral(" 1.00") + FNL + shortDateText(fromDateSerial(45123)) + QStringLiteral(" 2.00"));

    // The viewer's member after tabs: one more tab after "Time", tab-separated stamps.
    QString tabs = QStringLiteral("Time\t\tAIR") + FNL + QStringLiteral("45123.5\t1.00");
    NumericTimesToDates(tabs, true);
    EXPECT_EQ(tabs, QStringLiteral("Time\t\t\tAIR") + FNL + when + QStringLiteral("\t1.00"));

    QString line = QStringLiteral("0.5") + QString(11, QLatin1Char(' ')) + QStringLiteral("x");
    // Below one day there is no date to show, so just the time is written. The eleven blanks after
    // the stamp shrink to two.
    NumericTimeToDateLine(line);
    EXPECT_EQ(line, longTimeText(QTime(12, 0)) + QStringLiteral("  x"));
}

struct NameCase {
    // Becomes part of the generated test's name, so it must be unique and hold just letters,
    // digits and underscores.
    const char *name;
    const char *source;
    // An empty text means that no export name can be formed.
    const char *expected;
};
// The name gains " exp" and the extension .txt, unless "exp" already occurs anywhere in the path,
// folders included; then just the extension changes. That can give back the source itself, as for
// /d/exp/A1.txt. A dot in a folder's name does not count as an extension.
const NameCase NameCases[] = {
    {"log_extension", "/d/logs/A1_07-16-23_0957.log", "/d/logs/A1_07-16-23_0957 exp.txt"},
    {"txt_extension", "/d/logs/A1.txt", "/d/logs/A1 exp.txt"},
    {"folder_holds_exp", "/d/export/A1.log", "/d/export/A1.txt"},
    {"already_an_export", "/d/logs/A1 exp.txt", "/d/logs/A1 exp.txt"},
    {"plain_log_in_an_exp_folder", "/d/exp/A1.txt", "/d/exp/A1.txt"},
    {"case_matters", "/d/EXP/A1.log", "/d/EXP/A1 exp.txt"},
    {"no_dot_in_the_name", "/d/logs.old/A1", ""},
};
class ExportNames : public ::testing::TestWithParam<NameCase> {};
TEST(ExportNamesAtRollOver, NeverTheLogItself)
{
    // ExportFileName would return this very path, and the copy would overwrite the log.
    // RollOverExportName then adds " exp" even though the path already holds it.
    EXPECT_EQ(RollOverExportName(QStringLiteral("/d/exp/A1.txt")), QStringLiteral("/d/exp/A1 exp.txt"));
    // The change of extension already makes this name differ from the log, so nothing more is
    // added.
    EXPECT_EQ(RollOverExportName(QStringLiteral("/d/exp/A1.log")), QStringLiteral("/d/exp/A1.txt"));
    EXPECT_EQ(RollOverExportName(QStringLiteral("/d/A1 exp.txt")), QStringLiteral("/d/A1 exp exp.txt"));
}
TEST_P(ExportNames, FollowTheNamingRule)
{
    EXPECT_EQ(ExportFileName(QString::fromLatin1(GetParam().source)), QString::fromLatin1(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Cases, ExportNames, ::testing::ValuesIn(NameCases),
                         [](const auto &info) { return std::string(info.param.name); });

class RollOverExport : public ::testing::Test {
protected:
    LogRig rig;
    // Writes the bytes directly, without the log writer, so that each test fixes the form on disk
    // itself. The file closes when the function returns, before the caller reads it.
    QString writeLog(const QString &name, bool enciphered)
    {
        const QString p = rig.path(name);
        QByteArray bytes = plainLog().toLatin1();
        if (enciphered)
            bytes = rig.cipher.encipherWhole(bytes);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
};

TEST_F(RollOverExport, NothingWithoutFiltersOn)
{
    QString name = writeLog(QStringLiteral("A1.log"), true);
    const QString before = name;
    // The name is passed to be changed in place: it tells the caller which file to mail. With the
    // filters off it must come back as it was.
    EXPECT_FALSE(ExportLogFile(name, rig.settings, rig.logs));
    EXPECT_EQ(name, before);
    EXPECT_FALSE(QFile::exists(rig.path(QStringLiteral("A1 exp.txt"))));
}

TEST_F(RollOverExport, EncipheredLogStaysEncipheredAndTheCopyIsPlain)
{
    rig.settings.save(FiltersOnKey, QStringLiteral("1"));
    QString name = writeLog(QStringLiteral("A1.log"), true);
    const QByteArray onDisk = readAll(name);
    // True reports that the copy was written; it does not say that the mail now points at it.
    EXPECT_TRUE(ExportLogFile(name, rig.settings, rig.logs));
    EXPECT_EQ(name, rig.path(QStringLiteral("A1.log"))); // "SendFilters" off: the log is mailed
    EXPECT_EQ(readAll(rig.path(QStringLiteral("A1.log"))), onDisk);
    const QString source = rig.path(QStringLiteral("A1 exp.txt"));
    // With no filter chosen the text passes through unchanged, and writing the copy adds one line
    // end after it.
    EXPECT_EQ(QString::fromLatin1(readAll(source)), plainLog() + FNL);
}

TEST_F(RollOverExport, FiltersAndSendFiltersPointTheMailAtTheCopy)
{
    rig.settings.save(FiltersOnKey, QStringLiteral("1"));
    rig.settings.save(SendFiltersKey, QStringLiteral("1"));
    rig.settings.saveFlag(HideCommentsKey, true);
    rig.settings.saveFlag(TabDelimitedKey, true);
    rig.settings.save(FilterPointsKey, QStringLiteral("3"));
    QString name = writeLog(QStringLiteral("A1.txt"), false);
    // All three filters work on the same text: the label note goes, one data line in three stays,
    // and blanks become tabs.
    EXPECT_TRUE(ExportLogFile(name, rig.settings, rig.logs));
    EXPECT_EQ(name, rig.path(QStringLiteral("A1 exp.txt")));
    // The leading line end is what remains behind the removed label. Thinning drops the last line
    // end and writing the copy puts one back, so there is exactly one at the end.
    EXPECT_EQ(QString::fromLatin1(readAll(name)),
              FNL + QStringLiteral("Time\t\tAIR\tRH") + FNL + FNL + QStringLiteral("45123.411\t1.00\t41.0") + FNL
                  + QStringLiteral("45123.414\t4.00\t44.0") + FNL + QStringLiteral("45123.417\t7.00\t47.0") + FNL);
}

TEST_F(RollOverExport, CopyThatCannotBeWrittenIsToldAndTheLogIsMailed)
{
    rig.settings.save(FiltersOnKey, QStringLiteral("1"));
    rig.settings.save(SendFiltersKey, QStringLiteral("1"));
    QString name = writeLog(QStringLiteral("A1.txt"), false);
    // A folder where the copy should go.
    ASSERT_TRUE(QDir().mkpath(rig.path(QStringLiteral("A1 exp.txt"))));
    // SendFilters is on, yet the name must not move to a copy that does not exist; otherwise the
    // mail would lose its log.
    EXPECT_FALSE(ExportLogFile(name, rig.settings, rig.logs, &rig.dialogs));
    EXPECT_EQ(name, rig.path(QStringLiteral("A1.txt")));
    // Stops the test here if there is no message, since the next line indexes the first one.
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_TRUE(rig.dialogs.messages()[0].prompt.contains(rig.path(QStringLiteral("A1 exp.txt"))));
}

TEST_F(RollOverExport, UnreadableLogLeavesTheNameAlone)
{
    rig.settings.save(FiltersOnKey, QStringLiteral("1"));
    rig.settings.save(SendFiltersKey, QStringLiteral("1"));
    QString name = rig.path(QStringLiteral("missing.log"));
    // The log is read before anything is written, so a failed read leaves one message and no empty
    // copy behind.
    EXPECT_FALSE(ExportLogFile(name, rig.settings, rig.logs, &rig.dialogs));
    EXPECT_EQ(name, rig.path(QStringLiteral("missing.log")));
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_FALSE(QFile::exists(rig.path(QStringLiteral("missing exp.txt"))));
}

} // namespace
