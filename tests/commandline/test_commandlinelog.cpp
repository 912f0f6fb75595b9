/*
 * Checks how the command line log is named, started, refused, written and stopped, first on the
 * log object alone and then through the hub that owns one. The scripted dialogs answer from a
 * queue, so file names and button answers have to be queued before the call that asks for them.
 * Two things are watched throughout: the CommTrace flag in the shared state, which is set while a
 * log is open, and the file's content, read back from disk while the log still holds it open.
 */
#include "stateaccess.h"
#include "cmdlinerig.h"
#include "mainwindow/commandline/commandlinehub.h"
#include "mainwindow/commandline/commandlinelog.h"
#include "nulllinkui.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A fixed clock makes the names predictable: 7 March 2025, 14:05:09 becomes "03-07-25_1405", with
// the seconds left out.
const QDateTime When(QDate(2025, 3, 7), QTime(14, 5, 9));

TEST(CommandLineLog, DefaultNameCarriesSerialDateAndTime)
{
    // An unsuitable serial is dropped whole, not trimmed or cleaned, and the name then equals that
    // of a missing serial. "../../x" has only 7 characters, so it is refused for what it contains,
    // while "ABCDEFGH" is refused for its 8.
    struct Case {
        const char *name;
        const char *serial;
        const char *expected;
    } cases[] = {
        {"plain serial", "T1234", "CLLog T1234_03-07-25_1405.txt"},
        {"no serial yet", "", "CLLog _03-07-25_1405.txt"},
        {"serial with a path in it stays out of the name", "../../x", "CLLog _03-07-25_1405.txt"},
        {"serial too long for a file name", "ABCDEFGH", "CLLog _03-07-25_1405.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommandLineLog::DefaultLogFileName(QString::fromLatin1(c.serial), When),
                  QString::fromLatin1(c.expected))
            << c.name;
}

TEST(CommandLineLog, StartsInTheChosenFileAndWritesTheLinkText)
{
    CmdLineRig rig;
    // The log works on the rig's own state, so its effect on CommTrace can be read from rig.state.
    CommandLineLog log(test::linkControl(rig.state), rig.dialogs);
    const QString path = rig.env.path(QStringLiteral("trace.txt"));
    rig.dialogs.queueFileName(path);
    EXPECT_EQ(log.StartLog(QStringLiteral("T1"), When, rig.env.root()), path);
    EXPECT_TRUE(rig.state.link.CommTrace);
    log.writeText(QStringLiteral("?AP\r - 23.4\r\n"));
    // On disk at once: a crash must not take the exchanges with it.
    EXPECT_EQ(readAll(path), QByteArray("?AP\r - 23.4\r\n"));
    EXPECT_TRUE(IsOwnerOnly(path));
    log.stopLog();
    EXPECT_FALSE(rig.state.link.CommTrace);
    // Writing after the stop is allowed and does nothing; the file keeps what it had.
    log.writeText(QStringLiteral("late\r\n"));
    EXPECT_EQ(readAll(path), QByteArray("?AP\r - 23.4\r\n"));
}

// One StartLog() call uses up all four queued entries in order: first name, No, second name, Yes.
// Queued in another order, the answers would meet the wrong question.
TEST(CommandLineLog, ExistingFileAsksAndNoGoesBackToTheDialog)
{
    CmdLineRig rig;
    CommandLineLog log(test::linkControl(rig.state), rig.dialogs);
    const QString first = rig.env.path(QStringLiteral("old.txt"));
    const QString second = rig.env.path(QStringLiteral("other.txt"));
    ASSERT_TRUE(writeAll(first, "keep me"));
    ASSERT_TRUE(writeAll(second, "replace me"));
    rig.dialogs.queueFileName(first);
    rig.dialogs.queueAnswer(Msg::No);
    rig.dialogs.queueFileName(second);
    rig.dialogs.queueAnswer(Msg::Yes);
    EXPECT_EQ(log.StartLog(QString(), When, rig.env.root()), second);
    const auto boxes = rig.dialogs.messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].prompt, first + QStringLiteral(" already exists.\rWould you like to replace it?"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Log to File"));
    EXPECT_EQ(boxes[0].style, int(Msg::YesNo) | Msg::Exclamation);
    EXPECT_EQ(readAll(first), QByteArray("keep me"));
    // The replaced file is emptied when the log opens, before any text is written.
    EXPECT_EQ(readAll(second), QByteArray());
}

// In each failure StartLog() returns an empty path and leaves CommTrace as it was: off when
// nothing ran, on when a log was running.
TEST(CommandLineLog, FailuresShowFileErrorAndKeepTheState)
{
    CmdLineRig rig;
    CommandLineLog log(test::linkControl(rig.state), rig.dialogs);

    // Cancelled dialog: silent, nothing started.
    rig.dialogs.queueFileName(QString());
    // An empty name from the dialog means cancelled, which is not an error and so brings no
    // message.
    EXPECT_TRUE(log.StartLog(QString(), When, rig.env.root()).isEmpty());
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_FALSE(rig.state.link.CommTrace);

    // A folder that does not exist.
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("missing/dir/log.txt")));
    EXPECT_TRUE(log.StartLog(QString(), When, rig.env.root()).isEmpty());
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].title, QStringLiteral("File Error"));
    EXPECT_FALSE(rig.dialogs.messages()[0].prompt.isEmpty());
    EXPECT_FALSE(rig.state.link.CommTrace);

    // A second log while one runs: refused, the first goes on.
    const QString path = rig.env.path(QStringLiteral("first.txt"));
    // openLog() takes the path directly, without a dialog, so nothing needs to be queued for it.
    ASSERT_TRUE(log.openLog(path));
    // Removes the message of the missing folder, so that the count below covers the second start
    // alone.
    rig.dialogs.clear();
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("second.txt")));
    EXPECT_TRUE(log.StartLog(QString(), When, rig.env.root()).isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("already open")), 1);
    EXPECT_TRUE(rig.state.link.CommTrace);
    EXPECT_EQ(log.path(), path);
    log.writeText(QStringLiteral("x\r\n"));
    EXPECT_EQ(readAll(path), QByteArray("x\r\n"));
    // The refused start leaves no empty file behind.
    EXPECT_FALSE(QFile::exists(rig.env.path(QStringLiteral("second.txt"))));
}

// The result of confirmStopOnClose() is true when no log runs afterwards, and false when the
// operator chose to keep it. Without a log it is true at once and no question is asked.
TEST(CommandLineLog, ClosingTheWindowAsksOnlyWhileLogging)
{
    CmdLineRig rig;
    CommandLineLog log(test::linkControl(rig.state), rig.dialogs);
    EXPECT_TRUE(log.confirmStopOnClose());
    EXPECT_TRUE(rig.dialogs.messages().empty());

    ASSERT_TRUE(log.openLog(rig.env.path(QStringLiteral("l.txt"))));
    rig.dialogs.queueAnswer(Msg::Cancel);
    EXPECT_FALSE(log.confirmStopOnClose());
    EXPECT_TRUE(log.isOpen());
    EXPECT_TRUE(rig.state.link.CommTrace);
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Command line log will stop now")), 1);

    rig.dialogs.queueAnswer(Msg::Ok);
    EXPECT_TRUE(log.confirmStopOnClose());
    EXPECT_FALSE(log.isOpen());
    EXPECT_FALSE(rig.state.link.CommTrace);
}

// Leaving the inner block destroys the log without a stopLog() call, so its destructor has to
// clear CommTrace. The rig is declared outside because the log uses its state to the very end.
TEST(CommandLineLog, EndOfProgramClosesTheFile)
{
    CmdLineRig rig;
    const QString path = rig.env.path(QStringLiteral("l.txt"));
    {
        CommandLineLog log(test::linkControl(rig.state), rig.dialogs);
        ASSERT_TRUE(log.openLog(path));
        log.writeText(QStringLiteral("a\r\n"));
    }
    EXPECT_FALSE(rig.state.link.CommTrace);
    EXPECT_EQ(readAll(path), QByteArray("a\r\n"));
}

// The link's own calls that are not about the command line still reach the main window.
class RecordingUi : public NullLinkUi {
public:
    void setLedBackColor(quint32 c) override { led = c; }
    bool fahrenheitChecked() const override { return true; }
    void setConnectCaption(const QString &c) override { caption = c; }
    void addCommandLineLine(const QString &l) override { lines << l; }
    // Starts at 0 so that the green seen later can only have come through the hub.
    quint32 led = 0;
    QString caption;
    QStringList lines;
};

// The hub stands between the link and the main window. Trace lines are meant for its own window
// and are not handed to the inner interface even when no window is attached, while the LED,
// caption and unit calls are.
TEST(CommandLineHub, WithoutAWindowLinesGoNowhereAndOtherCallsPassOn)
{
    CmdLineRig rig;
    RecordingUi inner;
    CommandLineHub hub(inner, test::linkControl(rig.state), rig.dialogs);
    EXPECT_FALSE(hub.isCommandLineOpen());
    hub.addCommandLineLine(QStringLiteral("?AP\r - 1"));
    hub.clearList();
    EXPECT_TRUE(inner.lines.isEmpty());
    hub.setLedBackColor(Led::Green);
    hub.setConnectCaption(QStringLiteral("Disconnect"));
    EXPECT_EQ(inner.led, Led::Green);
    EXPECT_EQ(inner.caption, QStringLiteral("Disconnect"));
    EXPECT_TRUE(hub.fahrenheitChecked());

    const QString path = rig.env.path(QStringLiteral("hub.txt"));
    // The log belongs to the hub and not to the window, so exchanges are written with no window
    // attached.
    ASSERT_TRUE(hub.log().openLog(path));
    hub.writeCommandLineLog(QStringLiteral("?AP\r - 1\r\n"));
    EXPECT_EQ(readAll(path), QByteArray("?AP\r - 1\r\n"));
}

} // namespace
