// Reading records from log text, and the older format's conversion.
#include "platform/datetime.h"
#include "testtext.h"
#include "logging/logformat.h"
#include "logging/logrecords.h"
#include "logging/oldformat.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kv;

namespace {


// Keeps what ReadNextRecord needs from one call to the next. The call moves filex on through the
// text and writes into values without clearing them first, so a test that wants a fresh start
// needs a new Reader.
struct Reader {
    QByteArray text;
    double filex = 1;
    RecordValueArray values{};
    // This is the index of the last value column, not a count of fields: 2 lets elements 0, 1 and
    // 2 be filled.
    int pvCount = 2;
    double next() { return ReadNextRecord(text, filex, values, pvCount); }
    // A null element and an empty field both come out as an empty string here. Where the
    // difference matters, look at values directly.
    QString value(int i) const { return values[size_t(i)].toString(); }
};

const QByteArray Label = QByteArrayLiteral("45123.500000 *Unit SN: A1\r\nUnits: C*\r\n\r\n");
// The header starts with a word instead of a date, so the reader passes over it on its way from
// the label to the first data line.
const QByteArray Header = QByteArrayLiteral("Time         AP    RP    WP    \r\n\r\n");

} // namespace

TEST(LogRecords, ReadsLabelDataAndNotesInFileOrder)
{
    Reader r;
    r.text = Label + Header + QByteArrayLiteral("45123.500116 22.50 45.10 21.00\r\n") +
        QByteArrayLiteral("45123.500200 *door\r\nopened*\r\n") + QByteArrayLiteral("45123.500231 22.60 --.-- 21.10\r\n");

    EXPECT_DOUBLE_EQ(r.next(), 45123.5) << "the label block is the first record";
    // The stars stay in the value, and they are what tells a note from a data field. The line ends
    // inside the note are kept, the one behind the closing star is not.
    EXPECT_EQ(r.value(0), QStringLiteral("*Unit SN: A1\r\nUnits: C*"));

    EXPECT_DOUBLE_EQ(r.next(), 45123.500116);
    EXPECT_EQ(r.value(0), QStringLiteral("22.50"));
    EXPECT_EQ(r.value(2), QStringLiteral("21.00"));

    EXPECT_DOUBLE_EQ(r.next(), 45123.5002);
    EXPECT_EQ(r.value(0), QStringLiteral("*door\r\nopened*"));
    EXPECT_EQ(r.value(1), QStringLiteral("45.10")) << "a note leaves the other fields as they were";

    EXPECT_DOUBLE_EQ(r.next(), 45123.500231);
    // A missing value is handed on as its text. Turning it into a number is left to RecordNumber,
    // which refuses it.
    EXPECT_EQ(r.value(1), QStringLiteral("--.--"));

    // Zero is the sign for no more records. The position then equals the size of the text, so a
    // loop may call again without starting over.
    EXPECT_EQ(r.next(), 0);
    EXPECT_EQ(r.filex, double(r.text.size()));
    EXPECT_EQ(r.next(), 0) << "the end stays the end";
}

TEST(LogRecords, EdgesOfTheReader)
{
    {
        Reader r; // empty text
        r.text.clear();
        EXPECT_EQ(r.next(), 0);
        // The position starts at 1 but ends at 0, the size of the text, just as it does at the end
        // of a longer one.
        EXPECT_EQ(r.filex, 0);
    }
    {
        Reader r; // fewer fields than columns: later elements keep their content
        r.pvCount = 3;
        // The second line replaces element 0 only, so 2, 3 and 4 are left over from the first. A
        // caller must not take them for values of the second record.
        r.text = QByteArrayLiteral("45123.500000 1 2 3 4\r\n45123.600000 9\r\n");
        ASSERT_GT(r.next(), 0);
        ASSERT_GT(r.next(), 0);
        EXPECT_EQ(r.value(0), QStringLiteral("9"));
        EXPECT_EQ(r.value(1), QStringLiteral("2"));
        EXPECT_EQ(r.value(3), QStringLiteral("4"));
    }
    {
        Reader r; // two blanks give an empty field; fields beyond FilePVCount are not taken
        r.pvCount = 1;
        // Each blank ends a field, so "1  3" holds "1", an empty field and "3". With a last index
        // of 1, the "3" is dropped and element 2 is never touched.
        r.text = QByteArrayLiteral("45123.500000 1  3\r\n");
        ASSERT_GT(r.next(), 0);
        EXPECT_EQ(r.value(0), QStringLiteral("1"));
        EXPECT_EQ(r.value(1), QString());
        EXPECT_TRUE(r.values[2].isNull());
    }
    {
        Reader r; // a start inside a line (the scroll bar) skips the partial line
        r.text = QByteArrayLiteral("45123.500000 22.50\r\n45123.600000 22.60\r\n");
        // Position 5 lies within the first line's time. What remains of that line must not be
        // taken for a date, so reading resumes behind the next line end.
        r.filex = 5;
        EXPECT_DOUBLE_EQ(r.next(), 45123.6);
    }
    {
        Reader r; // a last line without its line end is never read, however whole it looks
        r.text = QByteArrayLiteral("45123.500000 22.50\r\n45123.600000 22.60");
        EXPECT_DOUBLE_EQ(r.next(), 45123.5);
        EXPECT_EQ(r.next(), 0);
    }
    {
        Reader r; // the time is the line's first 12 characters: a shorter one does not read
        // Twelve characters of the first line are "45123.5 1 2 ", which is not a number, so the
        // whole line is skipped. Times must therefore be written with six decimals.
        r.text = QByteArrayLiteral("45123.5 1 2 3\r\n45123.600000 9\r\n");
        EXPECT_DOUBLE_EQ(r.next(), 45123.6);
    }
    {
        Reader r; // dates before 2 September 2002 and words are no records
        // Serial 37501 is the limit day itself and is accepted, while 37500.999999, a moment
        // earlier, is not. "12 apples" shows that a leading number alone does not make a record.
        r.text = QByteArrayLiteral("37500.999999 1\r\nAP RP\r\n12 apples\r\n37501.000000 7\r\n");
        EXPECT_DOUBLE_EQ(r.next(), 37501);
        EXPECT_EQ(r.value(0), QStringLiteral("7"));
    }
    {
        Reader r; // a note that never closes runs to the end of the text
        r.text = QByteArrayLiteral("45123.500000 *open note\r\nmore\r\n45123.600000 1 2\r\n");
        EXPECT_DOUBLE_EQ(r.next(), 45123.5);
        EXPECT_EQ(r.value(0), QStringLiteral("*open note\r\nmore\r\n45123.600000 1 2"));
        EXPECT_EQ(r.next(), 0);
    }
    {
        Reader r; // a short first note line does not end the note early
        // Neither the short line nor the line ends close the note, only the star behind "bye"
        // does. The next record is then found on the following line.
        r.text = QByteArrayLiteral("45123.500000 *hi\r\nok\r\nbye*\r\n45123.600000 1\r\n");
        EXPECT_DOUBLE_EQ(r.next(), 45123.5);
        EXPECT_EQ(r.value(0), QStringLiteral("*hi\r\nok\r\nbye*"));
        EXPECT_DOUBLE_EQ(r.next(), 45123.6);
    }
}

TEST(LogRecords, DatesAndNumbers)
{
    struct Case {
        const char *text;
        // An empty optional means that the text must be refused.
        std::optional<double> date;
    };
    // The whole text has to be a date: blanks around it are ignored, but 4512x.500000 is refused
    // and not cut down to 4512. Exponents and numbers too large for a date are refused as well. A
    // date with slashes and no time gives midnight.
    const Case cases[] = {
        {"45123.500000", 45123.5}, {" 45123.5 ", 45123.5},   {"45123", 45123},   {"-5", -5},
        {"4512x.500000", {}},      {"", {}},                 {"Time", {}},       {"1e5", {}},
        {"99999999999", {}},       {"7/16/2023", toDateSerial(QDateTime(QDate(2023, 7, 16), QTime(0, 0)))},
    };
    for (const Case &c : cases) {
        const auto d = ReadLogDate(QString::fromLatin1(c.text));
        // This check must stop the test, because both optionals are dereferenced below.
        ASSERT_EQ(d.has_value(), c.date.has_value()) << c.text;
        if (d) {
            EXPECT_DOUBLE_EQ(*d, *c.date) << c.text;
        }
    }
    EXPECT_DOUBLE_EQ(*RecordNumber(u"-05.50"), -5.5);
    // A missing value gives no number at all, so a caller can tell it from a measured zero.
    EXPECT_FALSE(RecordNumber(u"--.--"));
    EXPECT_FALSE(RecordNumber(u""));
}

TEST(LogRecords, FieldsOfARecordLine)
{
    struct Case {
        const char *line;
        int index;
        const char *field;
    };
    // Index 0 is the time and values count from 1. A time in the slash form contains two blanks of
    // its own, yet it counts as one field, so 45.10 is still index 2. An index past the end, or a
    // value asked of a note line, gives an empty string.
    const Case cases[] = {
        {"45123.500000 22.50 --.--", 0, "45123.500000"},
        {"45123.500000 22.50 --.--", 1, "22.50"},
        {"45123.500000 22.50 --.--", 2, "--.--"},
        {"45123.500000 22.50 --.--", 3, ""},
        {"45123.500000 *note 1 2*", 1, ""},
        {"7/16/2023 9:57:00 AM 22.50 45.10", 0, "7/16/2023 9:57:00 AM"},
        {"7/16/2023 9:57:00 AM 22.50 45.10", 2, "45.10"},
        {"45123.5", 0, "45123.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetDataFromString(QString::fromLatin1(c.line), c.index), QString::fromLatin1(c.field))
            << c.line << " #" << c.index;
}

TEST(LogRecords, HmiColumnNamesComeFromTheFirstLine)
{
    QStringList names{QStringLiteral("untouched")};
    EXPECT_FALSE(GetHMIPVList(QByteArrayLiteral("a,b,c"), names));
    // A refused text leaves the caller's list as it was, so the result must be checked before the
    // names are used.
    EXPECT_EQ(names, QStringList{QStringLiteral("untouched")});
    ASSERT_TRUE(GetHMIPVList(QByteArrayLiteral("Date,Time,T1\r\n1,2,3\n"), names));
    // The last name comes back with the line end still attached. Code that compares names has to
    // allow for it.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("T1\r\n")}));
}

TEST(LogRecords, EndTimeIsTheLastCompleteDatedLine)
{
    // Unlike ReadNextRecord, this takes times shorter than 12 characters, such as 45123.6.
    EXPECT_DOUBLE_EQ(*LastDatedLineTime(Label + Header + QByteArrayLiteral("45123.6 1\r\n45123.7 *note*\r\n")), 45123.7)
        << "a note at the end gives the end time";
    // The last line is the tail of a note and has no date, so the search goes back to 45123.7,
    // where the note began.
    EXPECT_DOUBLE_EQ(*LastDatedLineTime(QByteArrayLiteral("45123.6 1\r\n45123.7 *long\r\nnote 5 x*\r\n")), 45123.7);
    EXPECT_DOUBLE_EQ(*LastDatedLineTime(QByteArrayLiteral("45123.6 1\r\n45123.7 2")), 45123.6) << "a cut line does not count";
    EXPECT_FALSE(LastDatedLineTime(QByteArrayLiteral("Time AP\r\n12 apples\r\n")));
    EXPECT_FALSE(LastDatedLineTime(QByteArray()));
}

TEST(OldFormat, RecognisedByItsFirstTwoLines)
{
    // The older format has a header without a point, then a line with the full date, then lines
    // with a time of day only. Both of the first two lines must be complete: the text cut off
    // inside the second one is refused below.
    EXPECT_TRUE(IsOldFormatText(QByteArrayLiteral("Time Air\r\n7/16/2023 11:58:30 PM\r\n11:58:31 PM 1.0\r\n")));
    EXPECT_FALSE(IsOldFormatText(Label + Header)) << "the present format has a point in its first line";
    EXPECT_FALSE(IsOldFormatText(QByteArrayLiteral("Time Air\r\n7/16/2023")));
    // Everything from ".txt" on is replaced, so "run.txt.bak" gives the same copy name. A path
    // without ".txt" gives no name, and the caller has to handle that.
    EXPECT_EQ(OldFormatCopyPath(QStringLiteral("/d/run.txt")), QStringLiteral("/d/run Copy.log"));
    EXPECT_EQ(OldFormatCopyPath(QStringLiteral("/d/run.txt.bak")), QStringLiteral("/d/run Copy.log"));
    EXPECT_EQ(OldFormatCopyPath(QStringLiteral("/d/run.dat")), QString());
}

TEST(OldFormat, FixtureConvertsIntoDatedRecords)
{
    const QByteArray oldText = kv::test::readAll(QStringLiteral(KV_LOGGING_FIXTURES "/older-format.txt"));
    ASSERT_TRUE(IsOldFormatText(oldText));
    // A fixed clock makes the conversion note predictable, since its time and date are part of the
    // expected line.
    const QDateTime now(QDate(2024, 1, 2), QTime(10, 11, 12));
    const auto copy = ConvertOldFormatText(oldText, QStringLiteral("/d/older-format.txt"), now);
    ASSERT_TRUE(copy);

    const double start = toDateSerial(QDateTime(QDate(2023, 7, 16), QTime(23, 58, 30)));
    const double day = std::floor(start);
    const QStringList lines = copy->split(CRLF);
    // Header, note and four records make six lines. The seventh is the empty piece that split()
    // leaves behind the last line end.
    ASSERT_EQ(lines.size(), 7) << qPrintable(*copy);
    EXPECT_EQ(lines[0], QStringLiteral("Time Air RH Water AirOut WaterOut"));
    EXPECT_EQ(lines[1], FormatLogTime(start) + QStringLiteral(" *") + longTimeText(now.time()) + QLatin1Char(' ')
                            + shortDateText(now) + QStringLiteral(" Converted from /d/older-format.txt*"));
    // Builds the expected time from a day offset and a time of day: 0:02:30 on the second day is
    // day + 1 + 150 / 86400.
    const auto at = [day](int dayOffset, int h, int m, int s) {
        return FormatLogTime(day + dayOffset + (h * 3600 + m * 60 + s) / 86400.0);
    };
    EXPECT_EQ(lines[2], at(0, 23, 58, 30) + QStringLiteral(" 22.50 45.10 21.00 010.0 020.0"));
    EXPECT_EQ(lines[3], at(0, 23, 59, 30) + QStringLiteral(" 22.60 45.20 21.10 010.0 020.0"));
    // The clock goes from 23:59:30 to 0:00:30, which can only mean a new day, so the date must
    // rise by one here and stay there for later lines.
    EXPECT_EQ(lines[4], at(1, 0, 0, 30) + QStringLiteral(" 22.70 45.30 21.20 010.0 020.0")) << "midnight passed";
    // The line with 25 characters of values or fewer is dropped; the next stays on the new day.
    EXPECT_EQ(lines[5], at(1, 0, 2, 30) + QStringLiteral(" 22.90 45.50 21.40 010.0 020.0"));
    EXPECT_EQ(lines[6], QString());

    // The copy reads as a log: the note, then the records in order.
    double filex = 1;
    RecordValueArray values{};
    const QByteArray copyBytes = copy->toLatin1();
    // The expected time goes through the text form too, because six decimals of a day round the
    // exact value.
    EXPECT_DOUBLE_EQ(ReadNextRecord(copyBytes, filex, values, 4), ReadLogDate(FormatLogTime(start)).value());
    EXPECT_TRUE(values[0].startsWith(u'*'));
    int records = 0;
    while (ReadNextRecord(copyBytes, filex, values, 4) > 0)
        ++records;
    // The note was already read above, so the loop counts only the four data records.
    EXPECT_EQ(records, 4);

    EXPECT_FALSE(ConvertOldFormatText("Time\r\nnot a date\r\n", QString(), now));
}

// Fields of every width, so that blanks fall on each place of the reader's 16-byte steps, with
// fewer, as many and more fields than the file's count.
TEST(LogRecords, SplitsFieldsOfEveryWidthAndCount)
{
    // Widths up to 19 go past one step of 16 bytes, so some fields span two steps and the blanks
    // shift with each width.
    for (int width = 1; width <= 19; ++width)
        for (int fieldsInLine : {1, 2, 7, 16, 22, 25}) {
            for (int pvCount : {0, 3, 21}) {
                QByteArrayList parts;
                // The digit changes with each field, so a value taken from a neighbouring column
                // is noticed. With width 3 the fields run 333, 444, 555.
                for (int f = 0; f < fieldsInLine; ++f)
                    parts << QByteArray(width, char('0' + (f + width) % 10));
                Reader r;
                r.pvCount = pvCount;
                r.text = QByteArrayLiteral("45123.500116 ") + parts.join(' ') + QByteArrayLiteral("\r\n");
                ASSERT_DOUBLE_EQ(r.next(), 45123.500116) << width << " " << fieldsInLine << " " << pvCount;
                // Compares only what both sides have: a last index of 21 with 25 fields checks 22
                // of them, and with 7 fields checks 7.
                for (int k = 0; k < std::min<int>(pvCount + 1, fieldsInLine); ++k)
                    EXPECT_EQ(r.value(k), QString::fromLatin1(parts[k]))
                        << "width " << width << ", " << fieldsInLine << " fields, count " << pvCount << ", field " << k;
            }
        }
}
