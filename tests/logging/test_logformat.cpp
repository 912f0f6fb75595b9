// The log-file text the writer produces.
#include "logging/logformat.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace kv;

TEST(LogFormat, TimesHaveTwelveCharacters)
{
    // Five digits for the day, a point and six decimals make twelve characters. The fixed width
    // lets the header line up with the data below it.
    EXPECT_EQ(FormatLogTime(45123.5), QStringLiteral("45123.500000"));
    EXPECT_EQ(FormatNoteTime(45123.5), QStringLiteral("45123.500000"));
    // Small values are filled with zeros on the left to keep the width.
    EXPECT_EQ(FormatLogTime(0.25), QStringLiteral("00000.250000"));
    // 0.0000004 is less than half of the last decimal, so it rounds away.
    EXPECT_EQ(FormatNoteTime(45123.0000004), QStringLiteral("45123.000000"));
}

TEST(LogFormat, DataLineValuesStandAsPolledUnlessTheyWouldBreakTheLine)
{
    struct Case {
        const char *name;
        QString value;
        QString written;
    };
    const Case cases[] = {
        {"number", QStringLiteral("22.50"), QStringLiteral("22.50")},
        {"missing", QStringLiteral("--.--"), QStringLiteral("--.--")},
        {"hex word", QStringLiteral("04D2"), QStringLiteral("04D2")},
        {"empty gives missing", QString(), QStringLiteral("--.--")},
        {"blank would shift the columns", QStringLiteral("22 5"), QStringLiteral("--.--")},
        {"star would make a note record", QStringLiteral("22*"), QStringLiteral("--.--")},
        {"line end would split the line", QStringLiteral("22\r\n46000.5"), QStringLiteral("--.--")},
        {"control character", QStringLiteral("2\x01"), QStringLiteral("--.--")},
        {"no 8-bit code", QString::fromUtf8("22\u20ac"), QStringLiteral("--.--")},
        {"8-bit letter: no unit sends it", QString::fromLatin1("22\xb0"), QStringLiteral("--.--")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeLogValue(c.value), c.written) << c.name;

    PollList poll;
    SampleValues values;
    // PVCount is the index of the last value and not their number: 2 means that values 0, 1 and 2
    // are written.
    poll.PVCount = 2;
    values.PVValue[0] = QStringLiteral("22.50");
    values.PVValue[1] = QStringLiteral("4 5");
    values.PVValue[2] = QStringLiteral("--.--");
    values.PVValue[3] = QStringLiteral("99.99"); // beyond PVCount: not written
    // Each value goes through the same check as above, so "4 5" turns into the missing mark and
    // the columns stay countable by blanks.
    EXPECT_EQ(BuildLogRecord(45123.5, poll, values), QStringLiteral("45123.500000 22.50 --.-- --.--"));
}

TEST(LogFormat, HeaderNamesStandAboveTheirColumns)
{
    PollList poll;
    SampleValues values;
    // Five entries, 0 to 4. Their names are the commands without the leading question mark and the
    // closing carriage return.
    poll.PVCount = 4;
    poll.entries[0].command = QStringLiteral("?AP\r");
    values.PVValue[0] = QStringLiteral("22.50");
    poll.entries[1].command = QStringLiteral("?AM 104C;hex2dec/100-30.0\r");
    values.PVValue[1] = QStringLiteral("5.5");
    poll.entries[2].command = QStringLiteral("?RP\r");
    values.PVValue[2] = QString(); // empty value: the name with no blanks behind it
    poll.entries[3].command = QStringLiteral("?WP\r");
    values.PVValue[3] = QStringLiteral("12345678901234"); // 14 characters: only 12 blanks
    poll.entries[4].command = QStringLiteral("?WO\r");
    values.PVValue[4] = QStringLiteral("7");
    const QString header = GetLogHeader(poll, values);
    // Each name is followed by as many blanks as its value has characters, less one, and at most
    // 12. "22.50" gives 4 and "5.5" gives 2. A two-letter name plus those blanks is as wide as the
    // value and its separating blank, which is why longer names push later columns to the right.
    EXPECT_EQ(header, QStringLiteral("Time         AP    AM 104C;hex2dec/100-30.0  RPWP            WO"));

    // With ordinary values every name stands right above its value.
    poll.PVCount = 0;
    const QString line = BuildLogRecord(45123.5, poll, values);
    // "Time" and nine blanks fill 13 places, the same as a twelve-character stamp and one blank,
    // so both texts are found at position 13.
    EXPECT_EQ(GetLogHeader(poll, values).indexOf(QLatin1String("AP")), line.indexOf(QLatin1String("22.50")));
}

TEST(LogFormat, LabelBlockIsOneNoteRecordFollowedByAnEmptyLine)
{
    // One star opens before the first label line and one closes after the last, so a reader that
    // pairs stars sees a single note however many lines it has.
    EXPECT_EQ(BuildLogLabel(45123.5, {QStringLiteral("Unit SN: A1"), QStringLiteral("Units: C")}),
              QStringLiteral("45123.500000 *Unit SN: A1\r\nUnits: C*\r\n\r\n"));
    // A note line comes without a line end, unlike the label block, which brings its own.
    EXPECT_EQ(BuildNoteLine(45123.5, QStringLiteral("door open")), QStringLiteral("45123.500000 *door open*"));
    // A star inside the label would close the note early and a line end would split it. These
    // characters are dropped one by one and the rest is kept, unlike data values, which are
    // replaced whole.
    EXPECT_EQ(SafeLabelText(QStringLiteral("a*b\r\nc\x7f")), QStringLiteral("abc"));
}

TEST(LogFormat, ProposedNames)
{
    const QDateTime at(QDate(2023, 7, 16), QTime(9, 57));
    // Serial, month-day-year and hour-minute are joined by underscores; the flag chooses .log when
    // true and .txt when false.
    EXPECT_EQ(ProposedLogName(QStringLiteral("A12345"), at, true), QStringLiteral("A12345_07-16-23_0957.log"));
    EXPECT_EQ(ProposedLogName(QStringLiteral("A12345"), at, false), QStringLiteral("A12345_07-16-23_0957.txt"));
    EXPECT_EQ(ProposedLogName(QString(), at, true), QStringLiteral("_07-16-23_0957.log"));
    // A serial with path characters is dropped entirely and gives the same name as an empty one.
    EXPECT_EQ(ProposedLogName(QStringLiteral("../x"), at, true), QStringLiteral("_07-16-23_0957.log"))
        << "a serial from the wire never names a folder";
    // The letter goes before the extension, so repeated calls can lengthen a taken name until a
    // free one is found.
    EXPECT_EQ(WithExtraI(QStringLiteral("/d/A_0957.log")), QStringLiteral("/d/A_0957i.log"));
    EXPECT_EQ(WithExtraI(WithExtraI(QStringLiteral("/d/A_0957.log"))), QStringLiteral("/d/A_0957ii.log"));
}

TEST(LogFormat, AuditEntriesOfPathsAreCutToOneHundredCharacters)
{
    const QString label = QStringLiteral("Log initiated: ");
    // The label has 15 characters, so a path of 85 fills the entry to exactly 100 and must stay
    // uncut.
    const QString p85 = QStringLiteral("/") + QString(84, QLatin1Char('a'));
    const QString p86 = QStringLiteral("/b") + QString(84, QLatin1Char('a'));
    EXPECT_EQ(CutPathEntry(label, p85), label + p85);
    const QString cut = CutPathEntry(label, p86);
    EXPECT_EQ(cut.size(), 100);
    // With 86 the entry would have 101 characters. The front of the path is cut, since the file
    // name is at the end: 15 for the label, 1 for the tilde and the last 84 of the path.
    EXPECT_EQ(cut, label + QStringLiteral("~") + p86.right(84));

    const QString p100 = QStringLiteral("/") + QString(99, QLatin1Char('c'));
    // A shorter label leaves more room for the path: 13 + 1 + 86 = 100.
    EXPECT_EQ(CutPathEntry(QStringLiteral("File closed: "), p100), QStringLiteral("File closed: ~") + p100.right(86));
}

// Within a log the stamps strictly increase: a line that would not come after the last is
// stamped one step (a millionth of a day) after it, unless it repeats the last line's moment and
// values, when it is left out. Each row follows the lines written before it.
TEST(RecordStamps, EachLineComesAfterTheLast)
{
    constexpr double step = 1e-6;
    const double t = 45123.5;
    struct Row {
        const char *name;
        double time;
        // Starts with the blank that separates it from the stamp, because the two are simply
        // joined.
        const char *values;
        const char *line; // "" : left out
    };
    // The order of the rows matters, as each builds on the last line written. In the fourth row
    // the time rounds to .500000, but .500001 is already taken, so it gets .500002.
    const Row rows[] = {
        {"the first line keeps its time", t, " 1 2", "45123.500000 1 2"},
        {"the same moment and values again (the log's first two lines)", t, " 1 2", ""},
        {"the same moment, other values", t, " 1 3", "45123.500001 1 3"},
        {"a late cycle's neighbour rounds to the same stamp", t + 0.4 * step, " 1 4", "45123.500002 1 4"},
        {"the clock stepped back", t - 10 * step, " 1 5", "45123.500003 1 5"},
        {"a later time is its own again", t + 100 * step, " 1 5", "45123.500100 1 5"},
        {"later, with the last values, is a new line", t + 200 * step, " 1 5", "45123.500200 1 5"},
    };
    RecordStamps stamps;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const RecordStamps::Line line = stamps.lineFor(r.time, QString::fromLatin1(r.values));
        EXPECT_EQ(line.text, QString::fromLatin1(r.line));
        // lineFor proposes a line and written records it as the last one. A line that was left out
        // must not be recorded, so the next row is still compared with the one before it.
        if (!line.text.isEmpty())
            stamps.written(line);
    }
    // A line that did not reach the file moves nothing; a new log starts afresh.
    RecordStamps fresh;
    const RecordStamps::Line lost = fresh.lineFor(t, QStringLiteral(" 9"));
    // Asking again without written gives the same stamp, so a failed write can be retried without
    // a gap or a false repeat.
    EXPECT_EQ(fresh.lineFor(t, QStringLiteral(" 9")).text, lost.text);
    fresh.written(lost);
    fresh.restart();
    // The time lies one step before the last recorded line. Without restart it would be moved on
    // to 45123.500001; a new log lets it keep its own stamp.
    EXPECT_EQ(fresh.lineFor(t - step, QStringLiteral(" 9")).text, QStringLiteral("45123.499999 9"));
}
