/*
 * Runs memory backup, restore, calibration storage and reinitialisation against a simulated unit
 * whose panel and board registers are maps that the tests fill, change or erase from. A queue of
 * answers and file names stands in for the operator and is used up in the order the dialogs
 * appear, so it has to be filled before the method is called. A backup reads registers into a list
 * and, if asked, a file; a restore takes its rows from a file or from that list and sends them as
 * writes. Results are judged from the recorded commands, the register maps, the lists, the last
 * message and the audit entries.
 */
#include "link/accesscodes.h"
#include "configrig.h"
#include "platform/dialogs.h"
#include "configuration/memorybackup.h"
#include "nullhooks.h"
#include "hostilefiles.h"
#include "link/unitwrite.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

// Kept apart from the gtest fixture so that a test can create a second, untouched unit next to its
// own. The backup object is built from the rig's members, so the rig has to be declared before it.
struct BackupRig {
    ConfigRig rig;
    MemoryBackup mb{rig.channel, rig.memory, rig.state.link, rig.services, rig.audit, nullHooks<MemoryHooks>()};

    BackupRig()
    {
        // Fills 1001 to 111F, 287 registers, each holding the low byte of its own address: 1005
        // holds 0005 and 111F holds 001F. A row with the wrong register's value is thus easy to
        // notice.
        for (int a = 0x1001; a <= 0x111F; ++a)
            rig.unit.board[QStringLiteral("%1").arg(a, 4, 16, QLatin1Char('0')).toUpper()] =
                QStringLiteral("%1").arg(a & 0xFF, 4, 16, QLatin1Char('0')).toUpper();
        // Covers 2000 to 208F and B600 to B6A8, which is one address past the last backup row,
        // B6A7. try_emplace keeps whatever the rig has already put into the panel.
        for (int a : {0x2000, 0xB600})
            for (int i = 0; i < (a == 0x2000 ? 0x90 : 0xA9); ++i)
                rig.unit.panel.try_emplace(QStringLiteral("%1").arg(a + i, 4, 16, QLatin1Char('0')).toUpper(),
                                           QStringLiteral("0000"));
        rig.unit.panel[QStringLiteral("000A")] = QStringLiteral("0100");
        rig.unit.panel[QStringLiteral("000E")] = QStringLiteral("0800");
        rig.unit.panel[QStringLiteral("2066")] = QStringLiteral("3132");
        rig.ident.ReadFirmwareVersions();
        // The version reads above are dropped from the record, so a test can expect it to be empty
        // until its own method sends something.
        rig.channel.sent.clear();
    }
    // Replaces an existing file of that name. The file is opened without text translation, so the
    // line ends reach the disk as given, and the QFile closes it on return, before the code under
    // test opens it.
    QString writeFile(const QString &name, const QByteArray &text)
    {
        const QString path = rig.env.path(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    // Read without text translation, so the checks see the carriage returns as well. A file that
    // cannot be opened gives an empty string.
    QString readFile(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromLatin1(f.readAll());
    }
};

struct BackupTest : ::testing::Test, BackupRig {};

TEST_F(BackupTest, PanelBackupToAFileAndItsAuditEntry)
{
    // An older file others could read: the backup written over it is the owner's alone.
    const QString path = writeFile(QStringLiteral("panel.txt"), "older");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The queue follows the dialogs: save to a file, which file, and, as that one exists, whether
    // to replace it.
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.dialogs.queueFileName(path);
    rig.dialogs.queueAnswer(Msg::Yes); // replace it
    mb.BackupPanelMemory();
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Log file exported: ") + path});
    const QStringList lines = readFile(path).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // 000A and 000E answered, 0014 did not: no line for it. Every RAM and EEPROM address answers.
    EXPECT_EQ(lines.value(0), QStringLiteral("000A = 0100"));
    EXPECT_EQ(lines.value(1), QStringLiteral("000E = 0800"));
    EXPECT_EQ(lines.value(2), QStringLiteral("2000 = 0000"));
    // One less than the full count, because 0014 is the one address without a line.
    EXPECT_EQ(lines.size(), PanelBackupLines - 1);
    EXPECT_EQ(lines.last().left(4), QStringLiteral("B6A7"));
    EXPECT_EQ(mb.lstReadMM, lines);
    EXPECT_EQ(rig.dialogs.messages().back().prompt, ReadCompleteText);
    EXPECT_TRUE(rig.timer1.isEnabled());
    // The access codes are neither read nor written: a restore leaves them as they are.
    for (const QString &line : lines)
        EXPECT_FALSE(IsAccessCodeAddress(line.left(4).toInt(nullptr, 16))) << line.toStdString();
    for (const QString &sent : rig.channel.sent)
        EXPECT_FALSE(sent.contains(QStringLiteral("2066")) || sent.contains(QStringLiteral("B60E"))) << sent.toStdString();
    // The mask leaves only the rights of the group and of others, and none of these may remain
    // from the older file.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // A list row whose read reaches an access-code byte shows masked, B60D's among them.
    EXPECT_EQ(DisplayRow(QStringLiteral("2066 = 3132")), QStringLiteral("2066 = ") + MaskedValue);
    EXPECT_EQ(DisplayRow(QStringLiteral("B60E = 39")), QStringLiteral("B60E = ") + MaskedValue);
    // The four digits are two bytes, from B60D and B60E, and the second belongs to a code. The row
    // at B60C reaches no further than B60D and stays readable.
    EXPECT_EQ(DisplayRow(QStringLiteral("B60D = 0057")), QStringLiteral("B60D = ") + MaskedValue);
    EXPECT_EQ(DisplayRow(QStringLiteral("2065 = 3132")), QStringLiteral("2065 = 3132"));
    EXPECT_EQ(DisplayRow(QStringLiteral("B60C = 3132")), QStringLiteral("B60C = 3132"));
}

TEST_F(BackupTest, DisagreeingReadsGiveErrorRows)
{
    // First answer differs from the three repeats, which agree among themselves.
    int reads = 0;
    // Only reads of 2001 are scripted; other commands still go to the simulated unit, so 2002
    // below gives its normal, steady answer.
    rig.channel.answer = [&](const QString &c) -> std::optional<QString> {
        if (c == wire("?MM 2001"))
            return ++reads == 1 ? QStringLiteral("1111") : QStringLiteral("2222");
        return rig.unit(c);
    };
    // The answers are 1111 and then 2222 three times. The repeats do not outvote the first answer:
    // one disagreement makes the row an error.
    EXPECT_EQ(mb.ReadMMVerified(QStringLiteral("2001"), 2), QStringLiteral("Error"));
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(mb.ReadMMVerified(QStringLiteral("2002"), 2), QStringLiteral("0000"));
}

TEST_F(BackupTest, BoardBackupEndsAtTheFirstSilentRegister)
{
    // A register missing from the map does not answer. The file keeps a row for it with an empty
    // value and ends there, while the list shows a dash instead.
    rig.unit.board.erase(QStringLiteral("1005"));
    const QString path = rig.env.path(QStringLiteral("board.txt"));
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.dialogs.queueFileName(path);
    mb.BackupBoardMemory();
    EXPECT_EQ(readFile(path), QStringLiteral("1001 = 0001\r\n1002 = 0002\r\n1003 = 0003\r\n1004 = 0004\r\n1005 = \r\n"));
    EXPECT_EQ(mb.lstReadAM.last(), QStringLiteral("1005 = -"));

    // The first rig has lost 1005, so the complete run needs a fresh one. From 1001 to 111F there
    // are 287 registers, which gives 287 rows.
    BackupRig full;
    full.rig.dialogs.queueAnswer(Msg::No);
    full.mb.BackupBoardMemory();
    EXPECT_EQ(full.mb.lstReadAM.size(), 287);
    EXPECT_EQ(full.mb.lstReadAM.last(), QStringLiteral("111F = 001F"));
}

TEST_F(BackupTest, BackupIntoTheListAndBackAgain)
{
    rig.dialogs.queueAnswer(Msg::No);
    mb.BackupPanelMemory();
    // Nothing was exported to a file, so there is nothing to audit.
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    // Changed after the backup, so that 0800 can come back only through the restore.
    rig.unit.panel[QStringLiteral("000E")] = QStringLiteral("0000");
    rig.channel.sent.clear();
    // No again: the rows come from the list the backup has just filled.
    rig.dialogs.queueAnswer(Msg::No);
    mb.RestorePanelMemory();
    EXPECT_EQ(rig.unit.panel[QStringLiteral("000E")], QStringLiteral("0800")); // SWITCH16 goes back too
    EXPECT_EQ(mb.lstWriteMM.size(), mb.lstReadMM.size());
    // These two addresses keep their place in the list with a fixed text instead of a value, which
    // is why both lists have the same length. B62E is not written, but its neighbour B62F is.
    EXPECT_TRUE(mb.lstWriteMM.contains(QStringLiteral("B62E = TK FWV")));
    EXPECT_TRUE(mb.lstWriteMM.contains(QStringLiteral("B630 = TK FWV")));
    // The commands are joined with a separator so that one search covers them all and no match can
    // run across two of them.
    EXPECT_FALSE(rig.sentTexts().join(QLatin1Char('|')).contains(QStringLiteral("=MM B62E")));
    EXPECT_TRUE(rig.sentTexts().join(QLatin1Char('|')).contains(QStringLiteral("=MM B62F")));
    EXPECT_TRUE(rig.dialogs.messages().back().prompt.startsWith(WriteCompleteText));
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST_F(BackupTest, RestoreFromAFile)
{
    // One row for each case: 1001 is listed but not written, 00c8 is written in upper case, Error
    // is reported as unreadable, and an empty value is passed over. Only 1005 counts, hence 1 of
    // 1.
    const QString path =
        writeFile(QStringLiteral("ok.txt"), "1001 = 3132\r\n1005 = 00c8\r\n1010 = Error\r\n1011 = \r\n");
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.dialogs.queueFileName(path);
    mb.RestoreBoardMemory();
    EXPECT_EQ(rig.unit.board[QStringLiteral("1005")], QStringLiteral("00C8"));
    EXPECT_EQ(mb.lstWriteAM, (QStringList{QStringLiteral("1001 = ORX FWV"), QStringLiteral("1005 = 00C8"),
                                          QStringLiteral("1010 = "), QStringLiteral("1011 = ")}));
    // The unreadable row is not written and is reported, with what was.
    EXPECT_EQ(rig.dialogs.messages().back().prompt, RestoreReport(true, 1, 1));
    EXPECT_EQ(RestoreReport(true, 1, 1), WriteErrorsText + QStringLiteral("\r1 of 1 values written."));
}

// A restore file is checked whole against the page it is given to before anything goes out.
TEST_F(BackupTest, FilesThatDoNotFitThePageWriteNothing)
{
    // A complete and well-formed board backup, so its addresses are the only ground for refusing
    // it on the panel page.
    QByteArray boardBackup;
    for (int a = 0x1001; a <= 0x111F; ++a)
        boardBackup += QByteArray::number(a, 16).toUpper() + " = 0001\r\n";
    struct Case {
        const char *name;
        bool panel;
        QByteArray text;
        const char *why;
    };
    // In several cases a good row comes before the bad one. A restore that wrote while it was
    // still checking would send the good row and fail the test.
    const Case cases[] = {
        {"board address in a panel file", true, "2000 = 0000\r\n1005 = 00C8\r\n", "Address 1005"},
        {"board backup given to the panel page", true, boardBackup, "Address 1001"},
        {"panel address in a board file", false, "1005 = 00C8\r\n2000 = 0000\r\n", "Address 2000"},
        {"address named twice", true, "2000 = 0001\r\n2000 = 0002\r\n", "more than once"},
        {"empty file", true, "", "no value"},
        {"blank lines", true, "\r\n   \r\n\r\n", "no value"},
        {"only dashes", false, "1005 = -\r\n1006 = -\r\n", "no value"},
        {"only errors", true, "2000 = Error\r\n", "no value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Commands and messages of the previous case are cleared, so that they can neither fail
        // nor satisfy this one.
        rig.channel.sent.clear();
        rig.dialogs.clear();
        rig.dialogs.queueAnswer(Msg::Yes);
        rig.dialogs.queueFileName(writeFile(QStringLiteral("restore.txt"), c.text));
        if (c.panel)
            mb.RestorePanelMemory();
        else
            mb.RestoreBoardMemory();
        EXPECT_TRUE(rig.channel.sent.isEmpty());
        ASSERT_FALSE(rig.dialogs.messages().empty());
        const QString said = rig.dialogs.messages().back().prompt;
        EXPECT_TRUE(said.contains(QLatin1String(c.why)) && said.contains(QStringLiteral("Nothing was written")))
            << said.toStdString();
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
    // Tries the limits of both ranges directly: 111F is the last board address and B6A7 the last
    // panel address, and one more is refused in each. A dash is accepted as long as another row
    // has a value, and a bare line feed also ends a row.
    QString problem;
    EXPECT_TRUE(ParseRestoreFile(QStringLiteral("000A = 0100\n000E = -\nB6A7 = 0001\n"), true, &problem));
    EXPECT_TRUE(ParseRestoreFile(QStringLiteral("1001 = 3132\n111F = 0001\n"), false, &problem));
    EXPECT_FALSE(ParseRestoreFile(QStringLiteral("1120 = 0001\n"), false, &problem));
    EXPECT_FALSE(ParseRestoreFile(QStringLiteral("B6A8 = 0001\n"), true, &problem));
}

TEST_F(BackupTest, BrokenFilesWriteNothing)
{
    // Two of the files start with a good row, which must not go out either. In the fourth, the
    // value contains a carriage return followed by command text, which must not be sent as part of
    // a write.
    const std::pair<const char *, QByteArray> cases[] = {
        {"no-separator.txt", "2000 = 0001\r\n2001 0002\r\n"},
        {"odd-address.txt", "20G0 = 0001\r\n"},
        {"long-value.txt", "2000 = 0001\r\n2001 = 000102\r\n"},
        {"command-in-value.txt", "2000 = 00\r=SR\r\n"},
        {"not-a-backup.txt", "Kelm Vantrel settings\r\n"},
    };
    for (const auto &[name, text] : cases) {
        rig.channel.sent.clear();
        rig.dialogs.clear();
        rig.dialogs.queueAnswer(Msg::Yes);
        rig.dialogs.queueFileName(writeFile(QString::fromLatin1(name), text));
        mb.RestorePanelMemory();
        EXPECT_TRUE(rig.channel.sent.isEmpty()) << name;
        ASSERT_FALSE(rig.dialogs.messages().empty());
        EXPECT_TRUE(rig.dialogs.messages().back().prompt.contains(QStringLiteral("Nothing was written"))) << name;
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
}

// A device, a FIFO, a folder or a file above the cap chosen as a restore file is refused with a
// message, without waiting on it, and nothing is written to the unit.
TEST_F(BackupTest, FilesThatAreNoBackupsAreRefused)
{
    // The second argument is the cap of one mebibyte that the oversized file has to exceed.
    HostileFiles hostile(rig.env.path(QString()), 1024 * 1024);
    for (const HostileFile &h : hostile.files()) {
        for (const bool panel : {true, false}) {
            SCOPED_TRACE(std::string(h.what) + (panel ? ", panel" : ", board"));
            rig.channel.sent.clear();
            rig.dialogs.clear();
            rig.dialogs.queueAnswer(Msg::Yes);
            rig.dialogs.queueFileName(h.path);
            if (panel)
                mb.RestorePanelMemory();
            else
                mb.RestoreBoardMemory();
            EXPECT_TRUE(rig.channel.sent.isEmpty());
            ASSERT_FALSE(rig.dialogs.messages().empty());
            const QString said = rig.dialogs.messages().back().prompt;
            // isFile follows a symbolic link to its target, so links are excluded separately. Only
            // a regular file gets the message about its size; everything else is reported as not
            // being a file.
            const bool large = QFileInfo(h.path).isFile() && !QFileInfo(h.path).isSymLink();
            EXPECT_EQ(said, large ? QStringLiteral("The file is too large to be a memory backup. Nothing was written.")
                                  : QStringLiteral("This is not a file. Nothing was written."));
            EXPECT_TRUE(rig.timer1.isEnabled());
        }
    }
    // Opening a FIFO for reading normally blocks until someone writes to it, so the refusal has to
    // come before such an open.
    EXPECT_FALSE(hostile.fifoWaitedOn());
}

TEST_F(BackupTest, RestoreWithoutRowsAndCancels)
{
    // No asks for the rows in the list, but no backup has been made yet. The later steps cancel at
    // the question and then at the file dialog.
    rig.dialogs.queueAnswer(Msg::No);
    mb.RestorePanelMemory();
    EXPECT_EQ(rig.dialogs.messages().back().prompt, NoDataText);
    rig.dialogs.queueAnswer(Msg::Cancel);
    mb.RestoreBoardMemory();
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.dialogs.queueFileName(QString()); // the open dialog cancelled
    mb.RestoreBoardMemory();
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST_F(BackupTest, ExistingFileIsReplacedOnlyWhenAsked)
{
    const QString first = writeFile(QStringLiteral("old.txt"), "keep");
    const QString second = rig.env.path(QStringLiteral("new.txt"));
    // Refusing to replace the file does not end the backup: a file name is asked for again, so a
    // second one is queued.
    rig.dialogs.queueAnswer(Msg::Yes); // save to a file
    rig.dialogs.queueFileName(first);
    rig.dialogs.queueAnswer(Msg::No); // do not replace
    rig.dialogs.queueFileName(second);
    mb.BackupBoardMemory();
    EXPECT_EQ(readFile(first), QStringLiteral("keep"));
    EXPECT_TRUE(readFile(second).startsWith(QStringLiteral("1001 = 0001")));
    EXPECT_EQ(rig.audit.entries.size(), 2);
}

TEST_F(BackupTest, CalibrationPointsRoundTrip)
{
    rig.unit.board[QStringLiteral("1016")] = QStringLiteral("1234");
    mb.ReadCalibrationPoints();
    ASSERT_EQ(mb.lstReadCal.size(), 8);
    EXPECT_EQ(mb.lstReadCal[0], QStringLiteral("1016 = 1234\r"));
    // Zeroed after the read, so that 1234 can return only through the store.
    rig.unit.board[QStringLiteral("1016")] = QStringLiteral("0000");
    mb.StoreCalibrationPoints();
    EXPECT_EQ(rig.unit.board[QStringLiteral("1016")], QStringLiteral("1234"));
    // The rows read end with a carriage return; the rows written do not.
    EXPECT_EQ(mb.lstWriteCal[0], QStringLiteral("1016 = 1234"));
    EXPECT_EQ(rig.dialogs.messages().back().prompt, RestoreReport(false, 8, 8));

    // A register that never answers is asked a bounded number of times.
    rig.unit.board.erase(QStringLiteral("101B"));
    rig.channel.sent.clear();
    mb.ReadCalibrationPoints();
    EXPECT_EQ(rig.channel.count(wire("?AM 101B")), 5);
    // The silent register keeps its row with an empty value, so the rows after it stay at their
    // own index.
    EXPECT_EQ(mb.lstReadCal[4], QStringLiteral("101B = \r"));
}

TEST_F(BackupTest, ReinitialiseOnlyAfterOk)
{
    rig.dialogs.queueAnswer(Msg::Cancel);
    mb.ReinitPanelMemory();
    rig.dialogs.queueAnswer(Msg::Cancel);
    mb.ReinitBoardMemory();
    EXPECT_TRUE(rig.channel.sent.isEmpty());
    rig.dialogs.queueAnswer(Msg::Ok);
    mb.ReinitPanelMemory();
    rig.dialogs.queueAnswer(Msg::Ok);
    mb.ReinitBoardMemory();
    // The whole list is compared, so the two cancelled calls and the two confirmed ones together
    // sent exactly one command for the panel and one for the board.
    EXPECT_EQ(rig.sentTexts(), (QStringList{QStringLiteral("=IE"), QStringLiteral("=AM 1083 0080")}));
}

// A value the unit does not take stops the restore there: nothing after it goes out, and the
// report says how far it got.
TEST_F(BackupTest, UnconfirmedWriteStopsTheRestore)
{
    const QString path = writeFile(QStringLiteral("three.txt"), "1005 = 00C8\r\n1006 = 00C9\r\n1007 = 00CA\r\n");
    // The old handler is copied before it is replaced, because the new one passes on everything
    // except the writes to 1006.
    const auto answer = rig.channel.answer;
    rig.channel.answer = [answer](const QString &c) -> std::optional<QString> {
        // Matches on the address alone, so repeated attempts with any value stay unanswered too.
        if (c.startsWith(QLatin1String("=AM 1006")))
            return std::nullopt;
        return answer(c);
    };
    rig.dialogs.queueAnswer(Msg::Yes);
    rig.dialogs.queueFileName(path);
    mb.RestoreBoardMemory();
    EXPECT_EQ(rig.unit.board[QStringLiteral("1005")], QStringLiteral("00C8"));
    EXPECT_EQ(rig.channel.count(wire("=AM 1007 00CA")), 0);
    // 1005 was written and 1006 was tried, which gives 1 of 2. 1007 was not attempted and so is
    // not in the count.
    EXPECT_EQ(rig.dialogs.messages().back().prompt,
              RestoreReport(true, 1, 2) + RestoreRefusedText.arg(QStringLiteral("1006")));
    EXPECT_TRUE(rig.timer1.isEnabled());
}

// A wipe command the unit does not answer is reported; nothing is recorded either way.
TEST_F(BackupTest, UnansweredReinitialiseIsReported)
{
    rig.audit.entries.clear();
    // No command gets an answer, so neither reinitialisation can be confirmed.
    rig.channel.answer = [](const QString &) -> std::optional<QString> { return std::nullopt; };
    for (bool panel : {true, false}) {
        rig.dialogs.clear();
        rig.dialogs.queueAnswer(Msg::Ok);
        panel ? mb.ReinitPanelMemory() : mb.ReinitBoardMemory();
        // The two messages are the question answered with Ok and the notice that follows it.
        ASSERT_EQ(rig.dialogs.messages().size(), 2u);
        EXPECT_EQ(rig.dialogs.messages().back().prompt, WriteNotConfirmedNotice);
    }
    EXPECT_TRUE(rig.audit.entries.isEmpty());
}

} // namespace
