// Starting a log, the label block, and appending data lines.
#include "stateaccess.h"
#include "platform/appinfo.h"
#include "testtext.h"
#include "link/controllermemory.h"
#include "link/unitidentifier.h"
#include "logging/unitpanelaccess.h"
#include "logging/documentsfolder.h"
#include "logging/logformat.h"
#include "logging/logrecords.h"
#include "logrig.h"
#include "link/polllist.h"
#include "platform/wholefile.h"

#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {


// The label lines of a log text (the first note record), one per entry.
QStringList labelLines(const QString &text)
{
    // The read position counts from 1 and goes in by reference, so ReadNextRecord moves it past
    // the record it took. The last argument is the highest value index wanted; 0 is enough here
    // because the whole note arrives in v[0].
    double filex = 1;
    RecordValueArray v{};
    const QByteArray bytes = text.toLatin1();
    // A return of 0 means no record could be read, so a text without a label gives an empty list
    // and the size checks of the callers fail instead of an index going out of range.
    if (ReadNextRecord(bytes, filex, v, 0) == 0)
        return {};
    // The note still has its opening and closing asterisk; taking size - 2 characters from index 1
    // drops both before the split into lines.
    QString label = v[0].toString();
    return label.mid(1, label.size() - 2).split(CRLF);
}

// Scripts a full set of answers for a label. Keys in the channel's replies leave out the carriage
// return that the sent commands carry. A test then removes or overwrites single entries to see
// what one missing or odd answer does to the label.
void answerEverything(LogRig &rig)
{
    auto &r = rig.channel.replies;
    r[QStringLiteral("?AS")] = QStringLiteral("25.0");
    r[QStringLiteral("?AH")] = QStringLiteral("1.5");
    r[QStringLiteral("?AR")] = QStringLiteral("0.30");
    r[QStringLiteral("?AD")] = QStringLiteral("000");
    r[QStringLiteral("?MA")] = QStringLiteral("12.00");
    // Each of these queries answers with its own letters, ?WS with "WS" and so on, so a value that
    // lands in the wrong place of the label shows at once which query it came from.
    for (const char *q : {"?WS", "?WH", "?WR", "?WD", "?RS", "?RH", "?RR", "?RD", "?XS", "?XH", "?XR", "?XD"})
        r[QString::fromLatin1(q)] = QString::fromLatin1(q).mid(1);
    // Memory words are hexadecimal hundredths: 03E8 is 1000 and prints as 10.00, 0005 prints as
    // 00.05. They are signed 16-bit values, so FF9C is -100 and prints as -01.00.
    r[QStringLiteral("?MM B69C")] = QStringLiteral("03E8"); // 10.00
    r[QStringLiteral("?MM B69A")] = QStringLiteral("2710"); // 100.00
    r[QStringLiteral("?MM B6A0")] = QStringLiteral("0005");
    r[QStringLiteral("?MM B69E")] = QStringLiteral("1388");
    r[QStringLiteral("?MM B6A4")] = QStringLiteral("0000");
    r[QStringLiteral("?MM B6A2")] = QStringLiteral("2710");
    r[QStringLiteral("?MM B696")] = QStringLiteral("FF9C"); // -1.00
    r[QStringLiteral("?MM B698")] = QStringLiteral("0FA0");
    r[QStringLiteral("?MM B608")] = QStringLiteral("0032");
    // These addresses are read through the panel instead of the channel, so the keys are bare
    // addresses without "?MM ". The last three are hundredths as well: 01F4 is 500, shown as
    // 05.00, and 0064 and 00C8 give 01.00 and 02.00.
    auto &m = rig.panel.memory;
    m[QStringLiteral("B62E")] = QStringLiteral("3530336D"); // "503m"
    m[QStringLiteral("000E")] = QStringLiteral("5400");     // 0x4000 | 0x1000 | 0x0400
    m[QStringLiteral("B60A")] = QStringLiteral("01F4");
    m[QStringLiteral("B62A")] = QStringLiteral("0064");
    m[QStringLiteral("B62C")] = QStringLiteral("00C8");
}

} // namespace

// Compares the label as one ordered list, so a line that is added, dropped or moved fails the
// test, as does a changed caption or number format.
TEST(LogLabel, ListsIdentityAndSettingsInOrder)
{
    LogRig rig;
    answerEverything(rig);
    // These three have no scripted reply: the label takes them from the unit record, where 2.1,
    // 778 and the mode text have to be set before GetLogLabel runs.
    test::writableUnit(rig.state).BoardVersion = QStringLiteral("2.1");
    test::writableUnit(rig.state).BoardSN = QStringLiteral("778");
    test::writableUnit(rig.state).ControlMode = QStringLiteral("Slow Damper Mode");
    rig.window.fahrenheit = true;
    QString label;
    rig.logs.GetLogLabel(label);

    // The label is a note record: a time stamp, then text between two asterisks, then an empty
    // line. The reader finds the end of the note by the closing asterisk.
    EXPECT_TRUE(label.startsWith(FormatLogTime(rig.clock.now()) + QStringLiteral(" *Unit SN: A12345\r\n")));
    EXPECT_TRUE(label.endsWith(QStringLiteral("*\r\n\r\n")));
    const QString version = QStringLiteral("Kelm Vantrel version %1.%2.%3").arg(AppVersionMajor).arg(AppVersionMinor).arg(AppVersionPatch);
    const QStringList expected = {
        QStringLiteral("Unit SN: A12345"), QStringLiteral("Tavik FV# 503m"), QStringLiteral("ORX FV# 2.1"),
        QStringLiteral("HC2 SN:778"), QStringLiteral("Units: F"), version, QStringLiteral("Slow Damper Mode"),
        QStringLiteral("air sp: 25.0"), QStringLiteral("air pid: 1.5 / 0.30 / 000"), QStringLiteral("Man. Adj.: 12.00"),
        QStringLiteral("wat sp: WS"), QStringLiteral("wat pid: WH / WR / WD"), QStringLiteral("rh sp: RS"),
        QStringLiteral("rh pid: RH / RR / RD"), QStringLiteral("aux sp: XS"), QStringLiteral("aux pid: XH / XR / XD"),
        QStringLiteral("aux ctrl: auto"), QStringLiteral("asp limits: 10.00 / 100.00"),
        QStringLiteral("wsp limits: 00.05 / 50.00"), QStringLiteral("rsp limits: 00.00 / 100.00"),
        QStringLiteral("casc. wsp limits: -01.00 / 40.00"), QStringLiteral("fast wsp: disabled"),
        QStringLiteral("coil protection: off"), QStringLiteral("HC2 fault: enabled"), QStringLiteral("temp offset: 00.50"),
        QStringLiteral("asp-wsp min diff: 05.00"), QStringLiteral("low temp sp/db: 01.00 / 02.00"),
    };
    // The data line put behind the label shows that the note ends where it should: nothing of
    // "45123.9 1" may turn up in the last entry.
    EXPECT_EQ(labelLines(label + QStringLiteral("45123.9 1\r\n")), expected);
    EXPECT_EQ(rig.panel.identified, 1);
    // The raw status word stays in the state after the label is built, as the four hex digits that
    // were read.
    EXPECT_EQ(rig.state.StatusWord, QStringLiteral("5400"));
    EXPECT_TRUE(rig.channel.sent.contains(QStringLiteral("?AS\r"))) << "queries end with a carriage return";
    // The queries go out in the order the label reads, within each line too.
    const QStringList order = {"?AS", "?AH", "?AR", "?AD", "?MA", "?WS", "?WH", "?WR", "?WD", "?RS", "?RH", "?RR",
                               "?RD", "?XS", "?XH", "?XR", "?XD", "?MM B69C", "?MM B69A", "?MM B6A0", "?MM B69E",
                               "?MM B6A4", "?MM B6A2", "?MM B696", "?MM B698", "?MM B608"};
    // Commands outside the list are passed over, so the label may send others in between. A listed
    // query sent twice would appear twice in the result and fail the comparison.
    QStringList asked;
    for (const QString &c : rig.channel.sent)
        if (order.contains(c.chopped(1)))
            asked << c.chopped(1);
    EXPECT_EQ(asked, order);
    EXPECT_TRUE(rig.timer.isEnabled()) << "polling resumes after the label";
}

// Takes single answers away and checks the places they leave. Most captions stay with nothing
// behind them, so the lines keep their positions, while two of the lines go altogether.
TEST(LogLabel, AMissingBoardOrAnswerLeavesItsPlaceEmpty)
{
    LogRig rig;
    answerEverything(rig);
    rig.channel.replies.remove(QStringLiteral("?AR"));
    // The asterisk and the control character are dropped and the digits kept, so "2*5" followed by
    // \x01 must come out as 25. An asterisk let through would end the note in the middle of the
    // label.
    rig.channel.replies[QStringLiteral("?WS")] = QStringLiteral("2*5\x01"); // a reply cannot close the note
    rig.channel.replies[QStringLiteral("?MM B69C")] = QStringLiteral("zz");  // no hex word
    rig.panel.memory.remove(QStringLiteral("000E"));
    test::writableUnit(rig.state).ControlMode = QStringLiteral("Rh Cascade Mode");
    bool pollingDuringLabel = true;
    // Starts true and drops to false for good at the first command that goes out while the timer
    // is stopped. With no command sent it would stay true, so the check at the end also needs the
    // label to have asked something.
    rig.channel.onSend = [&](const QString &) { pollingDuringLabel = pollingDuringLabel && rig.timer.isEnabled(); };

    QString label;
    rig.logs.GetLogLabel(label);
    const QStringList lines = labelLines(label);
    // The full label has 27 lines. Here the HC2 serial line is gone because no serial was set, and
    // the Man. Adj. line is gone although ?MA still has its reply. The indices below count without
    // these two.
    ASSERT_EQ(lines.size(), 25);
    EXPECT_EQ(lines[2], QStringLiteral("ORX FV# "));
    EXPECT_FALSE(label.contains(QLatin1String("HC2 SN:")));
    EXPECT_FALSE(label.contains(QLatin1String("Man. Adj.")));
    // The answers on either side of the missing one keep their places, so the gap shows between
    // the two slashes and 000 is not taken for the second value.
    EXPECT_EQ(lines[7], QStringLiteral("air pid: 1.5 /  / 000"));
    EXPECT_EQ(lines[8], QStringLiteral("wat sp: 25"));
    EXPECT_EQ(lines[14], QStringLiteral("aux ctrl: ")) << "an unread status word tells nothing";
    EXPECT_EQ(lines[15], QStringLiteral("asp limits:  / 100.00"));
    EXPECT_EQ(lines[20], QStringLiteral("coil protection: "));
    EXPECT_TRUE(rig.state.StatusWord.isEmpty());
    EXPECT_FALSE(pollingDuringLabel);
}

// Follows one start from the save dialog to the first data line, for both file forms, and then
// compares the whole file with text built again from the same state.
TEST(LogToFile, NewLogGetsLabelHeaderAndAFirstDataLine)
{
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        LogRig rig;
        answerEverything(rig);
        rig.files.FileEncryption = enciphered;
        rig.window.session = QStringLiteral("[Run 4]");
        // Set to false beforehand so that the check after the start shows the old value was put
        // back; a flag that was already true would prove nothing.
        test::writableLink(rig.state).LongOperation = false;
        const QString p = rig.path(enciphered ? QStringLiteral("a.log") : QStringLiteral("a.txt"));
        rig.dialogs.queueFileName(p);
        // StartLogging runs one polling cycle itself. The rig's cycle does nothing unless this
        // hook is set, so without it the file would end after the header and have no first data
        // line.
        rig.window.onPollingCycle = [&] { (void)rig.logs.AppendLogRecord(rig.clock.now()); };

        rig.logs.StartLogging();

        EXPECT_TRUE(rig.files.filelog);
        EXPECT_EQ(rig.files.FileName, p);
        EXPECT_EQ(rig.files.LogStartTime, rig.clock.now());
        EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("Log initiated: ") + p});
        // The caption is the session text, the program name and the path, with a space between
        // them. With no session and no log, the leading space stays, as the failed start further
        // down shows.
        EXPECT_EQ(rig.window.caption, QStringLiteral("[Run 4] Kelm Vantrel ") + p);
        EXPECT_TRUE(!rig.window.menu.open && !rig.window.menu.save && rig.window.menu.close);
        EXPECT_EQ(rig.window.pollingCycles, 1);
        EXPECT_FALSE(rig.state.link.LongOperation) << "the lost-link question comes back after the start";
        EXPECT_FALSE(rig.window.busy);
        // The proposal: the documents folder, the unit's name and the time, the kind's filter first.
        EXPECT_EQ(rig.dialogs.proposals.value(0),
                  rig.env.path(QStringLiteral("home/Documents/A12345_07-16-23_0957")) + (enciphered ? ".log" : ".txt"));
        EXPECT_TRUE(rig.dialogs.filters.value(0).startsWith(enciphered ? "Log Files" : "Text"));
        EXPECT_EQ(rig.files.PrevPath, rig.env.path(QStringLiteral("home/Documents")));

        const QByteArray raw = readAll(p);
        EXPECT_EQ(LogCipher::isEnciphered(raw), enciphered);
        EXPECT_TRUE(IsOwnerOnly(p));
        const QString text = rig.plainText(p);
        // Building the label a second time gives the same text only because the rig's clock has
        // not moved and the scripted answers are unchanged. Moving the clock before this point
        // would break the comparison by its stamp.
        QString label;
        rig.logs.GetLogLabel(label);
        const QString header = rig.logs.GetLogHeader();
        // A plain file gets its line end from LPrint as well: one empty line after the header.
        const QString start = label + header + CRLF + (enciphered ? QString() : CRLF);
        EXPECT_TRUE(text.startsWith(start)) << qPrintable(text);
        // What is left after the label and header must be exactly one record and its line end, so
        // a second line from the start would fail here too.
        EXPECT_EQ(text.mid(start.size()), BuildLogRecord(rig.clock.now(), rig.state.poll, rig.state.values) + CRLF);
    }
}

// No file name is queued, so the save dialog comes back cancelled. The menu must then still offer
// open and save but not close, as before the start.
TEST(LogToFile, CancelledDialogStartsNothing)
{
    LogRig rig;
    rig.logs.StartLogging();
    EXPECT_FALSE(rig.files.filelog);
    EXPECT_TRUE(rig.files.FileName.isEmpty());
    EXPECT_TRUE(rig.window.menu.open && rig.window.menu.save && !rig.window.menu.close);
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    EXPECT_EQ(rig.window.pollingCycles, 0);
}

TEST(LogToFile, ExistingFileQuestion)
{
    // The old label has no "Unit SN: " in it, so the count further down sees only the new label
    // and must be 1 whether the file was overwritten or appended to.
    const QByteArray old("45123.400000 *old label*\r\n\r\n45123.400100 1 2 3\r\n");
    // The answers are given in the order the question comes up, and saveDialogs is how many times
    // the save dialog is expected to open in that case.
    struct Case {
        const char *name;
        std::vector<int> answers;
        bool started;
        bool oldKept;
        int saveDialogs;
    };
    // The box is an Abort/Retry/Ignore box with its buttons renamed, so Abort means Overwrite,
    // Retry means Append and Ignore means Cancel. A change to the order of the captions has to
    // keep this mapping.
    const Case cases[] = {
        {"overwrite", {Msg::Abort}, true, false, 1},
        {"append", {Msg::Retry}, true, true, 1},
        {"cancel shows the dialog again, then overwrite", {Msg::Ignore, Msg::Abort}, true, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogRig rig;
        const QString p = rig.path(QStringLiteral("exists.txt"));
        ASSERT_TRUE(writeAll(p, old));
        for (int a : c.answers)
            rig.dialogs.queueAnswer(a);
        // One name is queued per expected dialog. In the third case Ignore brings the dialog back,
        // the second name is taken and the second answer, Abort, overwrites.
        for (int i = 0; i < c.saveDialogs; ++i)
            rig.dialogs.queueFileName(p);
        rig.logs.StartLogging();

        const auto msgs = rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), c.answers.size());
        EXPECT_EQ(msgs[0].prompt, p + QStringLiteral(" already exists. \nWould you like to replace it or append the file with new data?"));
        EXPECT_EQ(msgs[0].title, QStringLiteral("Log to File"));
        EXPECT_EQ(msgs[0].style, int(Msg::AbortRetryIgnore));
        EXPECT_EQ(msgs[0].captions[0], QStringLiteral("Overwrite"));
        EXPECT_EQ(msgs[0].captions[1], QStringLiteral("Append"));
        EXPECT_EQ(msgs[0].captions[2], QStringLiteral("Cancel"));
        EXPECT_EQ(rig.files.filelog, c.started);
        const QString text = rig.plainText(p);
        EXPECT_EQ(text.startsWith(QString::fromLatin1(old)), c.oldKept);
        EXPECT_EQ(text.count(QStringLiteral("Unit SN: ")), 1);
        EXPECT_EQ(rig.audit.entries.size(), 1);
    }
    // Esc, Return and the close box append: a reflex never empties an earlier log. Cancel shows
    // the dialog again.
    for (const bool escape : {false, true}) {
        // Without the escape, Ignore brings the save dialog back and no second name is queued, so
        // that dialog is cancelled and nothing starts. With it, the log starts by appending.
        SCOPED_TRACE(escape ? "Esc (or Return)" : "cancel, then cancel the dialog");
        LogRig rig;
        const QString p = rig.path(QStringLiteral("exists.txt"));
        ASSERT_TRUE(writeAll(p, old));
        rig.dialogs.queueFileName(p);
        if (escape)
            rig.dialogs.queueEscape();
        else
            rig.dialogs.queueAnswer(Msg::Ignore);
        rig.logs.StartLogging();
        EXPECT_EQ(rig.files.filelog, escape);
        EXPECT_TRUE(readAll(p).startsWith(old)) << "the earlier log was emptied";
        EXPECT_EQ(rig.audit.entries.size(), escape ? 1 : 0);
    }
}

// The form of an appended log comes from the bytes already in the file and not from
// FileEncryption. Mixing the two would leave a file that neither a plain read nor a deciphering of
// the whole could make sense of.
TEST(LogToFile, AppendingKeepsTheFilesOwnForm)
{
    // A plain file stays plain when the setting says encipher, and the other way round: a file
    // is never part plain, part enciphered.
    for (const bool fileEnciphered : {false, true}) {
        SCOPED_TRACE(fileEnciphered ? "enciphered file, setting off" : "plain file, setting on");
        LogRig rig;
        // The setting is the opposite of the file's form in both rounds, so code that followed the
        // setting would fail in each.
        rig.files.FileEncryption = !fileEnciphered;
        const QString p = rig.path(QStringLiteral("mixed.log"));
        const QByteArray old("45123.400000 *old*\r\n\r\nTime\r\n45123.400100 1 2 3\r\n");
        ASSERT_TRUE(writeAll(p, fileEnciphered ? rig.cipher.encipherWhole(old) : old));
        rig.dialogs.queueFileName(p);
        rig.dialogs.queueAnswer(Msg::Retry);
        rig.window.onPollingCycle = [&] { (void)rig.logs.AppendLogRecord(rig.clock.now()); };
        rig.logs.StartLogging();
        ASSERT_TRUE(rig.files.filelog);
        (void)rig.logs.AppendLogRecord(rig.clock.now() + 0.001);
        EXPECT_EQ(LogCipher::isEnciphered(readAll(p)), fileEnciphered);
        const QString text = rig.plainText(p);
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(old)));
        EXPECT_TRUE(text.endsWith(BuildLogRecord(rig.clock.now() + 0.001, rig.state.poll, rig.state.values) + CRLF));
        EXPECT_EQ(text.count(QStringLiteral("Unit SN: ")), 1);
    }
}

// With AutoGenEnable on, a taken name gets an "i" before the extension until a free one is found:
// both the plain name and the one with one i exist, so the log goes to the one with ii. No
// question may come up, as nobody may be there to answer it.
TEST(LogToFile, AutomaticLoggingNeverAsksAndAddsAnI)
{
    LogRig rig;
    rig.files.AutoGenEnable = true;
    rig.files.InitDir = rig.dir() + QLatin1Char('/');
    const QString p = rig.path(QStringLiteral("A12345_07-16-23_0957.log"));
    ASSERT_TRUE(writeAll(p, "taken"));
    ASSERT_TRUE(writeAll(rig.path(QStringLiteral("A12345_07-16-23_0957i.log")), "taken too"));
    ASSERT_TRUE(rig.logs.LogToFile(p, QString()));
    EXPECT_EQ(rig.files.FileName, rig.path(QStringLiteral("A12345_07-16-23_0957ii.log")));
    EXPECT_TRUE(rig.dialogs.messages().empty());
    // Here PrevPath is InitDir as it stands, with its trailing separator, whereas the start
    // through the dialog left a folder without one.
    EXPECT_EQ(rig.files.PrevPath, rig.files.InitDir);
    EXPECT_EQ(rig.window.pollingCycles, 0) << "the roll-over's own cycle writes the first line";
    EXPECT_EQ(readAll(p), QByteArray("taken"));
}

// The append mode continues a log that was already running, so it leaves out what a new start
// does: the question, the label, the audit entry and the first cycle.
TEST(LogToFile, AppendModeResumesWithoutQuestionLabelOrCycle)
{
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        LogRig rig;
        rig.files.FileEncryption = enciphered;
        const QString p = rig.path(QStringLiteral("resume.log"));
        const QByteArray old("45123.400100 1 2 3\r\n");
        ASSERT_TRUE(writeAll(p, enciphered ? rig.cipher.encipherWhole(old) : old));
        // The odd spelling is deliberate: the mode word is compared without regard to case.
        ASSERT_TRUE(rig.logs.LogToFile(p, QStringLiteral("aPpEnD")));
        EXPECT_TRUE(rig.files.filelog);
        EXPECT_TRUE(rig.dialogs.messages().empty());
        EXPECT_TRUE(rig.audit.entries.isEmpty());
        EXPECT_EQ(rig.window.pollingCycles, 0);
        // Resuming adds nothing: no empty line between the old lines and the next one.
        EXPECT_EQ(rig.plainText(p), QString::fromLatin1(old));
        ASSERT_EQ(rig.logs.AppendLogRecord(45123.5), AppendResult::Written);
        EXPECT_EQ(rig.plainText(p), QString::fromLatin1(old) + BuildLogRecord(45123.5, rig.state.poll, rig.state.values) + CRLF);
    }
}

// A file can end in the middle of a line. If the next line were added straight behind it, "1 2"
// and the new stamp would run together as "1 245123.500000", and both records would be spoiled.
TEST(LogToFile, ResumingAfterACutLineDoesNotJoinTheNextLineToIt)
{
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        LogRig rig;
        const QString p = rig.path(QStringLiteral("cut.log"));
        const QByteArray old("45123.400100 1 2 3\r\n45123.400200 1 2");
        ASSERT_TRUE(writeAll(p, enciphered ? rig.cipher.encipherWhole(old) : old));
        ASSERT_TRUE(rig.logs.LogToFile(p, QStringLiteral("APPEND")));
        (void)rig.logs.AppendLogRecord(45123.5);
        // One position is carried through the three reads, so each call must end exactly at the
        // start of the next record.
        double filex = 1;
        RecordValueArray v{};
        const QByteArray text = rig.plainText(p).toLatin1();
        // For a data line the return value is its stamp. The second record has just two of the
        // three values asked for and must still come back with its own stamp.
        EXPECT_DOUBLE_EQ(ReadNextRecord(text, filex, v, 2), 45123.4001);
        EXPECT_DOUBLE_EQ(ReadNextRecord(text, filex, v, 2), 45123.4002) << "the cut line stands alone";
        EXPECT_DOUBLE_EQ(ReadNextRecord(text, filex, v, 2), 45123.5);
        EXPECT_EQ(v[0].toString(), QStringLiteral("22.50"));
        EXPECT_FALSE(text.contains("\r\n\r\n")) << "one line end after the cut line, not an empty line";
    }
}

// The folder is missing, so creating the file fails after the name was chosen. Everything the
// start had changed must be back: the menu, the caption, the busy state and LongOperation, with
// one error box and no polling cycle.
TEST(LogToFile, AFileThatCannotBeCreatedShowsFileError)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("no-such-folder/x.txt"));
    rig.dialogs.queueFileName(p);
    test::writableLink(rig.state).LongOperation = false;
    rig.logs.StartLogging();
    EXPECT_FALSE(rig.files.filelog);
    EXPECT_TRUE(rig.files.FileName.isEmpty());
    const auto msgs = rig.dialogs.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].title, QStringLiteral("File Error"));
    EXPECT_EQ(msgs[0].style, int(Msg::Exclamation));
    EXPECT_FALSE(msgs[0].prompt.isEmpty());
    EXPECT_TRUE(rig.window.menu.open && rig.window.menu.save && !rig.window.menu.close);
    EXPECT_EQ(rig.window.caption, QStringLiteral(" Kelm Vantrel"));
    EXPECT_FALSE(rig.window.busy);
    EXPECT_FALSE(rig.state.link.LongOperation);
    EXPECT_EQ(rig.window.pollingCycles, 0);
}

TEST(LogToFile, LongPathsAreCutInTheAuditEntry)
{
    LogRig rig;
    QString p = rig.dir() + QLatin1Char('/');
    // Pads the name so that the path is 124 characters long: 120 before the extension and 4 for
    // ".txt". The rig's folder path must be shorter than 120 characters, or the padding count
    // would go negative.
    p += QString(120 - p.size(), QLatin1Char('n')) + QStringLiteral(".txt");
    rig.dialogs.queueFileName(p);
    rig.logs.StartLogging();
    ASSERT_EQ(rig.audit.entries.size(), 1);
    // The end of the path is kept, since that is where the file name is. The 15 characters of "Log
    // initiated: ", the tilde and the last 84 characters make an entry of 100.
    EXPECT_EQ(rig.audit.entries[0], QStringLiteral("Log initiated: ~") + p.right(84));
}

// Sets the log's name and running flag directly, without a start, so the file holds nothing but
// the data line and can be compared byte for byte.
TEST(LogWriter, DataLinesFollowThePollList)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("d.txt"));
    rig.files.FileName = p;
    // The name alone is not enough: while filelog is false the call reports Failed and must not
    // even create the file.
    EXPECT_EQ(rig.logs.AppendLogRecord(45123.5), AppendResult::Failed) << "nothing while no log runs";
    EXPECT_FALSE(QFileInfo::exists(p));
    rig.files.filelog = true;
    writableValues(rig.state).PVValue[1] = QStringLiteral("--.--");
    // A value with asterisks would open a note inside a data line, so text that is no reading is
    // written as missing, the same --.-- that the value before it already has.
    writableValues(rig.state).PVValue[2] = QStringLiteral("*junk*");
    ASSERT_EQ(rig.logs.AppendLogRecord(45123.5), AppendResult::Written);
    EXPECT_EQ(readAll(p), QByteArray("45123.500000 22.50 --.-- --.--\r\n"));
    EXPECT_EQ(rig.window.icons.back(), LogIcon::Logging);
}

// A power cut loses nothing that was written: every line is on the device when its write
// returns, and a new log's name is in its folder on the device before its first line.
TEST(LogWriter, EachLineIsOnTheDeviceWhenItsWriteReturns)
{
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        LogRig rig;
        answerEverything(rig);
        rig.files.FileEncryption = enciphered;
        const QString p = rig.path(enciphered ? QStringLiteral("s.log") : QStringLiteral("s.txt"));
        const QString folder = QFileInfo(p).absolutePath() + QLatin1Char('/');
        // Records which paths are synced to the device, and in which order. It is cleared between
        // steps so that each check sees the syncs of its own step alone.
        DeviceSyncRecord syncs;
        rig.dialogs.queueFileName(p);
        // Runs inside StartLogging, after the label is written. The folder comes before the file
        // here because the new name is synced before anything is put in the file.
        rig.window.onPollingCycle = [&] {
            // The label is on the device before the first cycle's line is written.
            EXPECT_EQ(syncs.synced(), (QStringList{folder, p}));
            syncs.clear();
            ASSERT_EQ(rig.logs.AppendLogRecord(rig.clock.now()), AppendResult::Written);
            EXPECT_EQ(syncs.synced(), QStringList{p});
        };
        rig.logs.StartLogging();
        ASSERT_TRUE(rig.files.filelog);
        // A failed ASSERT inside the hook leaves the hook only, and a hook that never ran would
        // check nothing, so the number of cycles is checked out here.
        ASSERT_EQ(rig.window.pollingCycles, 1);

        syncs.clear();
        // A note line goes through the same sync as a data line; together with the record below it
        // gives the two entries for p.
        ASSERT_EQ(rig.logs.LPrint(p, QStringLiteral("note")), AppendResult::Written);
        // Each line a cycle later: the same moment's line again would add nothing.
        rig.clock.advanceSeconds(2);
        ASSERT_EQ(rig.logs.AppendLogRecord(rig.clock.now()), AppendResult::Written);
        EXPECT_EQ(syncs.synced(), (QStringList{p, p})) << "a file that was there needs no folder sync";

        // A log file made again by a line (deleted under the program) is a new name in its folder.
        ASSERT_TRUE(QFile::remove(p));
        syncs.clear();
        rig.clock.advanceSeconds(2);
        ASSERT_EQ(rig.logs.AppendLogRecord(rig.clock.now()), AppendResult::Written);
        // When a line has to create the file again, the file is synced first and its folder after
        // it, the reverse of the order at a start.
        EXPECT_EQ(syncs.synced(), (QStringList{p, folder}));
    }
}

// A missing folder has its own result, PathLost, apart from Failed. The log stays switched on, so
// the next line tries again and needs no new start once the folder is back.
TEST(LogWriter, ALostFolderShowsTheBrokenLogIcon)
{
    LogRig rig;
    rig.files.filelog = true;
    rig.files.FileName = rig.path(QStringLiteral("gone/d.txt"));
    EXPECT_EQ(rig.logs.AppendLogRecord(45123.5), AppendResult::PathLost);
    EXPECT_EQ(rig.window.icons.back(), LogIcon::PathLost);
    QDir().mkpath(rig.path(QStringLiteral("gone")));
    EXPECT_EQ(rig.logs.AppendLogRecord(45123.6), AppendResult::Written) << "logging goes on once the folder is back";
    EXPECT_EQ(rig.window.icons.back(), LogIcon::Logging);
}

// Data not taken: one record of missing values where they stopped, never before the line already
// written, once however often it is said before the next line; one the disk did not take goes in
// before that line.
TEST(LogWriter, DataNotTakenIsOneRecordOfMissingValuesInTimeOrder)
{
    // The log goes in a folder of its own so that the second half can take that folder away and
    // bring it back without touching the rest of the rig.
    LogRig rig;
    const QString p = rig.path(QStringLiteral("gaps/d.txt"));
    QDir().mkpath(rig.path(QStringLiteral("gaps")));
    rig.files.FileName = p;
    rig.logs.DataNotTakenFrom(45123.4);
    EXPECT_FALSE(QFileInfo::exists(p)) << "nothing while no log runs";
    rig.files.filelog = true;
    // PVCount is the highest index in use, not a count: 1 means that PVValue[0] and PVValue[1] are
    // both written.
    writablePoll(rig.state).PVCount = 1;
    writableValues(rig.state).PVValue[0] = QStringLiteral("22.50");
    writableValues(rig.state).PVValue[1] = QStringLiteral("50.0");
    ASSERT_EQ(rig.logs.AppendLogRecord(45123.5), AppendResult::Written);
    // 45123.4 lies before the line already written at 45123.5, so the record is stamped
    // 45123.500001, the smallest step that six decimals can show after it.
    rig.logs.DataNotTakenFrom(45123.4); // the last answer came before that line
    // This second call adds nothing and does not move the stamp to 45123.6: the gap began where it
    // was first reported, and the next data line closes it.
    rig.logs.DataNotTakenFrom(45123.6); // said again
    ASSERT_EQ(rig.logs.AppendLogRecord(45123.7), AppendResult::Written);
    EXPECT_EQ(readAll(p), QByteArray("45123.500000 22.50 50.0\r\n"
                                     "45123.500001 --.-- --.--\r\n" // after the line before it, by one step
                                     "45123.700000 22.50 50.0\r\n"));

    QDir(rig.path(QStringLiteral("gaps"))).removeRecursively();
    // The folder is gone, so the record of missing values cannot be written and is kept until a
    // line succeeds.
    rig.logs.DataNotTakenFrom(45123.8);
    EXPECT_EQ(rig.logs.AppendLogRecord(45123.85), AppendResult::PathLost);
    QDir().mkpath(rig.path(QStringLiteral("gaps")));
    ASSERT_EQ(rig.logs.AppendLogRecord(45123.9), AppendResult::Written);
    // The file is new, as the old one went with its folder. The kept record comes first with its
    // own stamp of 45123.8; the values of 45123.85, whose write failed, are not written later.
    EXPECT_EQ(readAll(p), QByteArray("45123.800000 --.-- --.--\r\n"
                                     "45123.900000 22.50 50.0\r\n"));
}

// A log appended to a file that holds an earlier one: nothing was taken between the two.
TEST(LogToFile, AppendingAfterAnEarlierLogSaysDataWereNotTakenBetween)
{
    LogRig rig;
    answerEverything(rig);
    const QString p = rig.path(QStringLiteral("exists.txt"));
    ASSERT_TRUE(writeAll(p, QByteArray("45123.400000 *old label*\r\n\r\n45123.400100 1 2 3\r\n")));
    rig.dialogs.queueAnswer(Msg::Retry);
    rig.dialogs.queueFileName(p);
    rig.logs.StartLogging();
    ASSERT_TRUE(rig.files.filelog);
    // Entries 0 to 2 are the old file: its label, the empty line and its data line. Entry 3 is
    // then the record of missing values and entry 4 the start of the new label.
    const QStringList lines = rig.plainText(p).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 4);
    // The pattern asks for a stamp with six decimals followed by at least one --.-- and nothing
    // else, because the stamp itself is not fixed.
    EXPECT_TRUE(lines[3].contains(QRegularExpression(QStringLiteral("^\\d{5}\\.\\d{6}( --\\.--)+$")))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("*Unit SN: "))) << lines[4].toStdString();
}

// LPrint ends a plain line itself, even when the text is empty. That is also why a plain log has
// an empty line after its header.
TEST(LogWriter, APlainLPrintOfNothingIsAnEmptyLine)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("e.txt"));
    ASSERT_EQ(rig.logs.LPrint(p, QString()), AppendResult::Written);
    ASSERT_EQ(rig.logs.LPrint(p, QStringLiteral("a")), AppendResult::Written);
    EXPECT_EQ(readAll(p), QByteArray("\r\na\r\n"));
}

// The program killed (SIGKILL) while it logs: every line before the kill is whole, at most the
// last one is cut, and the reader takes the file as it is.
TEST(LogWriter, AKillNeverCorruptsEarlierLines)
{
    for (const bool enciphered : {false, true}) {
        // A kill after the first line, after a few and after many reaches the file at different
        // lengths; where inside a write the kill falls is left to chance.
        for (const int killAfter : {1, 37, 500}) {
            SCOPED_TRACE(QStringLiteral("%1, killed after %2 lines").arg(enciphered ? "enciphered" : "plain").arg(killAfter).toStdString());
            TestEnv env;
            const QString p = env.path(QStringLiteral("killed.log"));
            QProcess child;
            // A separate process does the logging, because a kill cannot be tried on the test's
            // own process. It reports on its output how many lines it has written.
            child.start(QStringLiteral(KV_LOG_APPEND_CHILD), {p, enciphered ? QStringLiteral("enciphered") : QStringLiteral("plain")});
            ASSERT_TRUE(child.waitForStarted(10000));
            long written = 0;
            QDeadlineTimer deadline(30000);
            while (written < killAfter && !deadline.hasExpired() && child.state() == QProcess::Running) {
                // Waits for output in short steps of 200 ms, so that the overall deadline and an
                // early end of the child are both noticed by the loop condition.
                if (!child.canReadLine() && !child.waitForReadyRead(200))
                    continue;
                while (child.canReadLine())
                    written = child.readLine().trimmed().toLong();
            }
            ASSERT_GE(written, killAfter);
            child.kill();
            ASSERT_TRUE(child.waitForFinished(10000));

            const QByteArray raw = readAll(p);
            ASSERT_EQ(LogCipher::isEnciphered(raw), enciphered);
            Keystream key;
            const QString text = QString::fromLatin1(LogCipher(key).decipherWhole(raw));
            const QStringList lines = text.split(CRLF);
            // The split leaves whatever follows the last line end as one more entry, so size - 1
            // is the number of whole lines. It may be above the reported count, since the child
            // goes on writing until the kill takes effect.
            ASSERT_GE(lines.size() - 1, written);
            PollList poll;
            SampleValues sample;
            poll.PVCount = PollSlots - 1;
            // Each whole line is built again from its index with the same childTime and childValue
            // the child uses, so a changed byte is found in whichever line it is.
            for (int i = 0; i + 1 < lines.size(); ++i) {
                for (int v = 0; v < PollSlots; ++v)
                    sample.PVValue[size_t(v)] = childValue(i, v);
                ASSERT_EQ(lines[i], BuildLogRecord(childTime(i), poll, sample)) << "line " << i;
            }
            // Whatever follows the last line end is the start of the next line.
            const long last = lines.size() - 1;
            for (int v = 0; v < PollSlots; ++v)
                sample.PVValue[size_t(v)] = childValue(last, v);
            // If the kill fell between two lines, the last entry is empty, and an empty text
            // counts as the start of any line, so that case passes too.
            EXPECT_TRUE((BuildLogRecord(childTime(last), poll, sample) + CRLF).startsWith(lines.back()));

            double filex = 1;
            RecordValueArray values{};
            long records = 0;
            const QByteArray bytes = text.toLatin1();
            while (ReadNextRecord(bytes, filex, values, PollSlots - 1) > 0)
                ++records;
            // The reader must give one record per whole line; a cut rest without a line end must
            // not be counted as a record.
            EXPECT_EQ(records, last);
        }
    }
}

// A reader deciphers the log being written (the source viewer, the export): the lines logged
// meanwhile go in plain, and EnCrypt afterwards leaves one whole enciphered file.
TEST(LogWriter, LinesLoggedWhileAReaderHoldsTheLogDecipheredStayInOneForm)
{
    LogRig rig;
    rig.files.FileEncryption = true;
    const QString p = rig.path(QStringLiteral("live.log"));
    rig.dialogs.queueFileName(p);
    rig.logs.StartLogging();
    ASSERT_EQ(rig.logs.AppendLogRecord(45123.50), AppendResult::Written);

    // DeCrypt takes the name by reference, so it gets a copy and p stays as it is for the later
    // calls. The flag tells whether the file was turned to plain, and so whether EnCrypt has to
    // follow.
    QString name = p;
    QByteArray text;
    bool changed = false;
    ASSERT_TRUE(rig.logs.DeCrypt(name, text, changed));
    ASSERT_TRUE(changed);
    ASSERT_EQ(rig.logs.AppendLogRecord(45123.51), AppendResult::Written);
    // The file on disk is plain at this point, and the line just logged must follow that form
    // although FileEncryption is on.
    EXPECT_FALSE(LogCipher::isEnciphered(readAll(p)));
    rig.logs.EnCrypt(p);
    ASSERT_EQ(rig.logs.AppendLogRecord(45123.52), AppendResult::Written);

    EXPECT_TRUE(LogCipher::isEnciphered(readAll(p)));
    const QString after = rig.plainText(p);
    EXPECT_TRUE(after.startsWith(text));
    // The line logged while the file was plain comes right before the one logged after EnCrypt, so
    // neither the change of form nor the line in between lost or reordered anything.
    EXPECT_TRUE(after.endsWith(BuildLogRecord(45123.51, rig.state.poll, rig.state.values) + CRLF + BuildLogRecord(45123.52, rig.state.poll, rig.state.values) + CRLF));
}

TEST(DocumentsFolder, IsTheUsersDocumentsFolderWithoutATrailingSeparator)
{
    TestEnv env;
    EXPECT_EQ(GetFilePath(CSIDL_PERSONAL), env.path(QStringLiteral("home/Documents")));
    EXPECT_EQ(GetFilePath(0x1A), QString()) << "no other folder is asked for";
}

// The label read through the link's own identification and memory reads.
TEST(LogLabel, ReadsThroughTheLinksMemoryAccess)
{
    LogRig rig;
    answerEverything(rig);
    auto &r = rig.channel.replies;
    // Each word holds two characters: 4231 is "B1", 3233 is "23", 3435 is "45", and 3600 is "6"
    // with a zero byte that ends the text. Together they make B123456. The version is read in the
    // same way from two words as "503m".
    r[QStringLiteral("?MM B600")] = QStringLiteral("4231");
    r[QStringLiteral("?MM B602")] = QStringLiteral("3233");
    r[QStringLiteral("?MM B604")] = QStringLiteral("3435");
    r[QStringLiteral("?MM B606")] = QStringLiteral("3600");
    r[QStringLiteral("?MM B62E")] = QStringLiteral("3530");
    r[QStringLiteral("?MM B630")] = QStringLiteral("336D");
    r[QStringLiteral("?MM 000E")] = QStringLiteral("2000");
    r[QStringLiteral("?MM B60A")] = QStringLiteral("01F4");
    // From here on the parts are built in the order they need one another, and each keeps working
    // on the rig's channel and state. They have to outlive the label call, so they are locals of
    // the test.
    ControllerMemory memory(rig.channel, rig.state.link, test::unitRecord(rig.state), rig.services);
    PollListKeeper polls(test::writablePoll(rig.state), rig.settings, rig.dialogs);
    UnitIdentifier identifier(rig.channel, memory, test::unitRecord(rig.state), test::linkControl(rig.state), polls, rig.services, rig.audit);
    UnitPanelAccess panel(identifier, memory);
    // A second LogFiles over the same rig state, differing from rig.logs in its panel: this one
    // reads through the real identifier and memory classes, so the addresses in rig.panel.memory
    // play no part.
    LogFiles logs(LogFiles::Parts{rig.state, rig.files, rig.services, rig.channel, test::linkControl(rig.state), rig.audit, rig.cipher, rig.window,
                                  rig.graph, panel});
    // Gathers the commands instead of a single flag, so a failure names exactly those that went
    // out while the timer was running.
    QStringList sentWhilePolling;
    rig.channel.onSend = [&](const QString &cmd) {
        if (rig.timer.isEnabled())
            sentWhilePolling << cmd;
    };

    QString label;
    logs.GetLogLabel(label);
    const QStringList lines = labelLines(label);
    ASSERT_GE(lines.size(), 25);
    EXPECT_EQ(lines[0], QStringLiteral("Unit SN: B123456"));
    EXPECT_EQ(lines[1], QStringLiteral("Tavik FV# 503m"));
    EXPECT_EQ(lines[14], QStringLiteral("aux ctrl: manual"));
    EXPECT_EQ(lines[23], QStringLiteral("asp-wsp min diff: 05.00"));
    // Neither ?MM B62A nor ?MM B62C has a reply in this test, so both places stay empty and just
    // the slash between them is left.
    EXPECT_EQ(lines[24], QStringLiteral("low temp sp/db:  / ")) << "unanswered words stay empty";
    EXPECT_EQ(sentWhilePolling, QStringList()) << "identification must not let polling in";
    EXPECT_TRUE(rig.timer.isEnabled());
}

// Late cycles and a log's first cycles come close together: their lines never share a stamp
// nor go back in time; the same moment's line written twice is there once.
TEST(LogToFile, DataLineStampsStrictlyIncrease)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("stamps.txt"));
    // The empty file has to exist first, so that the append mode takes it up without a label and
    // the file holds data lines alone.
    ASSERT_TRUE(writeAll(p, ""));
    ASSERT_TRUE(rig.logs.LogToFile(p, QStringLiteral("APPEND")));
    const double t = 45123.5;
    ASSERT_EQ(rig.logs.AppendLogRecord(t), AppendResult::Written);
    // Same stamp and same values as the line before: the call reports Written but adds nothing,
    // which is why four calls leave three lines.
    ASSERT_EQ(rig.logs.AppendLogRecord(t), AppendResult::Written);
    test::writableValues(rig.state).PVValue[0] = QStringLiteral("23.00");
    // At six decimals 3e-7 rounds away and the stamp would be 45123.500000 again. The values
    // differ now, so the line is kept and moved one step on, to 45123.500001.
    ASSERT_EQ(rig.logs.AppendLogRecord(t + 3e-7), AppendResult::Written);
    // This moment is 45123.49999, before the lines already written. It too goes one step after the
    // last line, to 45123.500002, instead of back in time.
    ASSERT_EQ(rig.logs.AppendLogRecord(t - 1e-5), AppendResult::Written);
    const QStringList lines = rig.plainText(p).split(CRLF, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << rig.plainText(p).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("45123.500000 ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("45123.500001 23.00")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("45123.500002 23.00")));
}
