/*
 * Runs CommandSelfTest against a scripted unit and checks the commands sent, the tab-separated
 * report and the dialogs. A run asks for a file name, then makes ten passes: five control modes
 * under =SS and the same five under =PG. Each pass queries the items and writes usable answers
 * back, filling one query column and one write column of the report. The scripted answers are set
 * in SelfTestRig, and a test can wrap them to make a command fail.
 */
#include "stateaccess.h"
#include "configrig.h"
#include "configuration/selftest.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

TEST(SelfTestItems, ListAndNames)
{
    const QStringList items = CommandSelfTest::Items();
    ASSERT_EQ(items.size(), SelfTestItemCount);
    EXPECT_EQ(items[0], QStringLiteral("AP"));
    EXPECT_EQ(items[27], QStringLiteral("PR 00"));
    EXPECT_EQ(items[38], QStringLiteral("XD"));
    EXPECT_EQ(items[39], QStringLiteral("MM 2000"));
    EXPECT_EQ(items[39 + 36], QStringLiteral("MM C645"));
    EXPECT_EQ(items.last(), QStringLiteral("MM B6A6"));
    const QStringList h = CommandSelfTest::Headers();
    ASSERT_EQ(h.size(), SelfTestColumns);
    EXPECT_EQ(h.mid(0, 5), (QStringList{q(" "), q("SC?"), q("PC?"), q("SC="), q("PC=")}));
    EXPECT_EQ(h.last(), QStringLiteral("PO="));

    const QDateTime at(QDate(2026, 12, 3), QTime(14, 5));
    EXPECT_EQ(CommandSelfTest::ReportName(q("0802286"), at), QStringLiteral("0802286_12-3-26_1405"));
    // The serial text becomes part of a file name, so one with path characters is dropped whole
    // and only the date and time remain.
    EXPECT_EQ(CommandSelfTest::ReportName(q("../x"), at), QStringLiteral("_12-3-26_1405"));
}

struct SelfTestRig : ConfigRig {
    CommandSelfTest test{channel, test::linkControl(state), state.unit, services};
    SelfTestRig()
    {
        // Queries give 12, and a write returns the text after its last blank, so =MM B600 12 gives
        // 12. A bare mode command such as =SS has no blank and gets an empty string, which still
        // counts as an answer; nullopt means silence. The empty write-back of GO ends in a blank,
        // so endsWith misses it and it needs its own comparison.
        channel.answer = [](const QString &c) -> std::optional<QString> {
            const QString t = c.chopped(1);
            if (t.endsWith(QLatin1String("GO")) || t == QLatin1String("=GO "))
                return std::nullopt;
            if (t == QLatin1String("?AP"))
                return QStringLiteral("23.4\r=SR"); // a hostile answer
            if (t.startsWith(QLatin1Char('?')))
                return QStringLiteral("12");
            const int blank = t.lastIndexOf(QLatin1Char(' '));
            return blank > 0 ? t.mid(blank + 1) : QString();
        };
    }
};

TEST(SelfTest, FullRunWritesTheReportAndOpensIt)
{
    SelfTestRig rig;
    const QString path = rig.env.path(QStringLiteral("report"));
    rig.dialogs.queueFileName(path);
    ASSERT_TRUE(rig.test.RunTerminalTest());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 127);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" \tSC?\tPC?")));
    // Twenty tabs part 21 columns: the item name, then a query cell and a write cell for each of
    // the ten passes.
    EXPECT_EQ(lines[0].count(QLatin1Char('\t')), 20);
    EXPECT_EQ(lines[2], QStringLiteral("AS") + QStringLiteral("\t12").repeated(20));
    EXPECT_EQ(rig.desktop.opened, std::vector<QString>{path});
    EXPECT_EQ(rig.dialogs.messages().back().prompt, QStringLiteral("Test Completed"));

    // Modes in order, each pass after its mode command.
    QStringList modes;
    // Length three picks out the mode commands; write-backs are longer, since even the empty one
    // of GO carries a trailing blank.
    for (const QString &c : rig.sentTexts())
        if (c.size() == 3 && c[0] == QLatin1Char('='))
            modes << c;
    EXPECT_EQ(modes, (QStringList{q("=SS"), q("=RC"), q("=TT"), q("=DY"), q("=SD"), q("=TO"), q("=PG"), q("=RC"),
                                  q("=TT"), q("=DY"), q("=SD"), q("=TO")}));
    // GO never answers: three queries and three empty write-backs in every pass.
    EXPECT_EQ(rig.channel.count(wire("?GO")), 30);
    EXPECT_EQ(rig.channel.count(wire("=GO ")), 30);
    // An answer that would carry a second command is never written back.
    for (const QString &c : rig.channel.sent)
        EXPECT_FALSE(c.startsWith(QLatin1String("=AP"))) << c.toStdString();
    // One write in each of the ten passes: an answered write is not repeated, unlike the silent
    // GO.
    EXPECT_EQ(rig.channel.count(wire("=MM B600 12")), 10);
}

TEST(SelfTest, CancelSendsNothing)
{
    SelfTestRig rig;
    // The file name is asked for before the first command, so giving up there leaves the unit
    // untouched.
    rig.dialogs.queueFileName(QString());
    EXPECT_FALSE(rig.test.RunTerminalTest());
    EXPECT_TRUE(rig.channel.sent.isEmpty());
}

// A mode command the unit does not take stops the test there: no pass runs under a mode the
// unit is not in, the report keeps what was collected, and no "Test Completed" is shown.
TEST(SelfTest, RefusedModeCommandStopsTheTest)
{
    struct Case {
        const char *refused;
        int passesBefore; // passes run before the refusal
        QString entry, control;
    };
    // The pass counts follow from the mode order: =DY comes after =SS, =RC and =TT, so two passes
    // have run, and =PG comes after all five =SS passes. The texts name the modes last accepted,
    // or those the unit already had if none was.
    const Case cases[] = {
        {"=SS", 0, q("the set-point entry mode it had"), q("the control mode it had")},
        {"=DY", 2, q("Steady State set-point entry mode"), q("Two Temperature control mode")},
        {"=PG", 5, q("Steady State set-point entry mode"), q("Temp Only control mode")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refused);
        SelfTestRig rig;
        const auto answer = rig.channel.answer;
        const QString refused = QString::fromLatin1(c.refused);
        rig.channel.answer = [answer, refused](const QString &cmd) -> std::optional<QString> {
            if (cmd.chopped(1) == refused)
                return std::nullopt;
            return answer(cmd);
        };
        const QString path = rig.env.path(QStringLiteral("report"));
        rig.dialogs.queueFileName(path);
        // True does not mean completed: a stopped run returns it too, so the outcome is read from
        // the dialogs and the report.
        ASSERT_TRUE(rig.test.RunTerminalTest());

        const QStringList sent = rig.sentTexts();
        const qsizetype at = sent.lastIndexOf(refused);
        // Without this guard an empty list would give -1 on both sides of the next comparison and
        // pass.
        ASSERT_GE(at, 0);
        EXPECT_EQ(at, sent.size() - 1) << "nothing follows the refused mode command";
        // This query is answered and so sent once a pass, which makes its count the number of
        // passes run.
        EXPECT_EQ(rig.channel.count(wire("?MM B600")), c.passesBefore);
        EXPECT_TRUE(rig.desktop.opened.empty());
        ASSERT_EQ(rig.dialogs.messages().size(), 1u);
        EXPECT_EQ(rig.dialogs.messages()[0].prompt, SelfTestModeRefusedText.arg(refused, c.entry, c.control));
        EXPECT_TRUE(QFile::exists(path));
    }
}

} // namespace
