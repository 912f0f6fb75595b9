// A note's line in a log text: placed after every line that is not later than it, whatever the
// estimate of its place, and the text ends with exactly one line end.
#include "logging/logformat.h"
#include "logging/notelines.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace kv;

namespace {

const double T0 = 46000.5;
const double Sec = 1.0 / 86400;

QString data(double t) { return FormatLogTime(t) + QStringLiteral(" 20.00 50.00"); }
QString note(double t, const QString &text) { return BuildNoteLine(t, text); }

QString label()
{
    return BuildLogLabel(T0, {QStringLiteral("SN# 0802286"), QStringLiteral("Units: C")});
}

QString joined(const QStringList &lines) { return lines.join(CRLF) + CRLF; }

QString header() { return QStringLiteral("Time         AP RH"); }

struct Case {
    const char *name;
    QStringList before; // after the label block
    double time;
    QString text;
    QStringList after;
    double logStart;
    double now;
};

TEST(NoteLines, InsertedWhereItsTimeCallsFor)
{
    const double t1 = T0 + 10 * Sec, t2 = T0 + 20 * Sec, t3 = T0 + 30 * Sec;
    const QStringList base = {header(), data(t1), data(t2), data(t3)};
    const Case cases[] = {
        {"later than every line: appended", base, t3 + Sec, QStringLiteral("end"),
         {header(), data(t1), data(t2), data(t3), note(t3 + Sec, QStringLiteral("end"))}, T0, t3 + 2 * Sec},
        {"earlier than every data line: right after the header", base, T0 + Sec, QStringLiteral("early"),
         {header(), note(T0 + Sec, QStringLiteral("early")), data(t1), data(t2), data(t3)}, T0, t3},
        {"same time as a data line: after it", base, t2, QStringLiteral("same"),
         {header(), data(t1), data(t2), note(t2, QStringLiteral("same")), data(t3)}, T0, t3},
        {"same time as an earlier note: after that note",
         {header(), data(t1), note(t1, QStringLiteral("old")), data(t2)}, t1, QStringLiteral("new"),
         {header(), data(t1), note(t1, QStringLiteral("old")), note(t1, QStringLiteral("new")), data(t2)}, T0, t2},
        {"over a multi-line note",
         {header(), data(t1), note(t1, QStringLiteral("one\r\ntwo\r\nthree")), data(t3)}, t2, QStringLiteral("a\r\nb"),
         {header(), data(t1), note(t1, QStringLiteral("one\r\ntwo\r\nthree")), note(t2, QStringLiteral("a\r\nb")), data(t3)},
         T0, t3},
        {"within the second logging started: estimate from the start", base, t2, QStringLiteral("x"),
         {header(), data(t1), data(t2), note(t2, QStringLiteral("x")), data(t3)}, t3, t3},
        {"estimate far beyond: steps back", base, t1, QStringLiteral("x"),
         {header(), data(t1), note(t1, QStringLiteral("x")), data(t2), data(t3)}, T0, T0 + 11 * Sec},
    };
    for (const Case &c : cases) {
        const QString log = label() + joined(c.before);
        const QString result = InsertNoteLine(log, c.time, c.text, c.logStart, c.now);
        EXPECT_EQ(result.toStdString(), (label() + joined(c.after)).toStdString()) << c.name;
        EXPECT_FALSE(result.endsWith(CRLF + CRLF)) << c.name;
    }
}

TEST(NoteLines, LogWithoutFinalLineEnd)
{
    const QString log = label() + header() + CRLF + data(T0 + Sec);
    const QString result = InsertNoteLine(log, T0 + 2 * Sec, QStringLiteral("n"), T0, T0 + 3 * Sec);
    EXPECT_EQ(result, label() + joined({header(), data(T0 + Sec), note(T0 + 2 * Sec, QStringLiteral("n"))}));
}

// A long log and estimates that are off in either direction: the note always lands between the
// last line not later than it and the first later one.
TEST(NoteLines, LongLogAnyEstimate)
{
    QStringList lines = {header()};
    for (int i = 0; i < 600; ++i) {
        lines << data(T0 + i * 10 * Sec);
        if (i % 97 == 5)
            lines << note(T0 + i * 10 * Sec, QStringLiteral("segment\r\nchange"));
    }
    const QString log = label() + joined(lines);
    const double lastTime = T0 + 5990 * Sec;
    for (double seconds : {0.0, 3.0, 55.0, 2500.0, 4205.0, 5990.0, 7000.0}) {
        for (double now : {T0, T0 + 600 * Sec, lastTime, lastTime + 86400 * Sec}) {
            const double t = FormatNoteTime(T0 + seconds * Sec).toDouble();
            const QString result = InsertNoteLine(log, t, QStringLiteral("probe"), T0, now);
            const QStringList out = result.split(CRLF);
            const qsizetype at = out.indexOf(note(t, QStringLiteral("probe")));
            ASSERT_GE(at, 0) << seconds << " " << now;
            EXPECT_EQ(result.size(), log.size() + note(t, QStringLiteral("probe")).size() + 2);
            // Every dated line before it is not later; the next dated line is later.
            for (qsizetype k = 0; k < at; ++k)
                EXPECT_LE(NoteLineTime(out[k].left(12)), t) << seconds << " line " << k;
            for (qsizetype k = at + 1; k < out.size(); ++k) {
                const double lt = NoteLineTime(out[k].left(12));
                if (lt != 0) {
                    EXPECT_GT(lt, t) << seconds << " " << now;
                    break;
                }
            }
        }
    }
}

TEST(NoteLines, LineTime)
{
    EXPECT_DOUBLE_EQ(NoteLineTime(QStringLiteral("46000.500000")), 46000.5);
    EXPECT_DOUBLE_EQ(NoteLineTime(QStringLiteral("46000.5 *abc")), 46000.5);
    EXPECT_DOUBLE_EQ(NoteLineTime(QStringLiteral("Time        ")), 0);
    EXPECT_DOUBLE_EQ(NoteLineTime(QStringLiteral("change*")), 0);
    EXPECT_DOUBLE_EQ(NoteLineTime(QString()), 0);
}

} // namespace
