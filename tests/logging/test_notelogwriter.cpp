// A saved note put into the log being written: at its place, in the log's own form, with logging
// going on in the same file; a log that cannot be read is left alone.
#include "logrig.h"
#include "platform/datetime.h"
#include "logging/logformat.h"
#include "logging/notelogwriter.h"

#include "diskfull.h"
#include "waits.h"
#include "platform/eventpump.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct WriterRig : LogRig {
    WriterRig() : writer(logs, files, services) {}

    // Logging into `name` with data lines 10 s apart.
    void logLines(const QString &name, int lines)
    {
        ASSERT_TRUE(logs.LogToFile(path(name), QString()));
        for (int i = 0; i < lines; ++i) {
            clock.advanceSeconds(10);
            ASSERT_EQ(logs.AppendLogRecord(clock.now()), AppendResult::Written);
        }
    }
    NoteLogWriter writer;
};

TEST(NoteLogWriter, NoteLandsAtItsTimeInEitherFormAndLoggingGoesOn)
{
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        WriterRig r;
        r.files.FileEncryption = enciphered;
        const QString name = enciphered ? QStringLiteral("run.log") : QStringLiteral("run.txt");
        r.logLines(name, 6);
        const double noteTime = FormatNoteTime(RigStart + 25 / 86400.0).toDouble();

        EXPECT_TRUE(r.writer.InsertNoteInFile(QStringLiteral("door\r\nopened"), noteTime, r.path(name)));
        EXPECT_TRUE(r.files.filelog);
        EXPECT_EQ(r.files.FileName, r.path(name));
        EXPECT_TRUE(r.timer.isEnabled());
        EXPECT_DOUBLE_EQ(r.files.LogStartTime, roundToSecond(r.clock.now()));
        EXPECT_EQ(readAll(r.path(name)).startsWith('x'), enciphered);

        r.clock.advanceSeconds(10);
        ASSERT_EQ(r.logs.AppendLogRecord(r.clock.now()), AppendResult::Written);
        const QStringList lines = r.plainText(r.path(name)).split(CRLF);
        const qsizetype at = lines.indexOf(FormatNoteTime(noteTime) + QStringLiteral(" *door"));
        ASSERT_GT(at, 0) << r.plainText(r.path(name)).toStdString();
        EXPECT_EQ(lines[at + 1], QStringLiteral("opened*"));
        EXPECT_TRUE(lines[at - 1].startsWith(FormatLogTime(RigStart + 20 / 86400.0)));
        EXPECT_TRUE(lines[at + 2].startsWith(FormatLogTime(RigStart + 30 / 86400.0)));
        EXPECT_TRUE(lines[lines.size() - 2].startsWith(FormatLogTime(r.clock.now()))) << "the new line comes last";
        EXPECT_TRUE(lines.last().isEmpty());
    }
}

TEST(NoteLogWriter, AnEmptyOrMissingLogIsLeftAlone)
{
    WriterRig r;
    const QString empty = r.path(QStringLiteral("empty.txt"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    r.timer.setEnabled(false);
    EXPECT_FALSE(r.writer.InsertNoteInFile(QStringLiteral("n"), RigStart, empty));
    EXPECT_EQ(QFile(empty).size(), 0);
    EXPECT_TRUE(r.timer.isEnabled()) << "polling goes on";
    EXPECT_TRUE(r.dialogs.messages().empty());

    const QString missing = r.path(QStringLiteral("gone.txt"));
    EXPECT_FALSE(r.writer.InsertNoteInFile(QStringLiteral("n"), RigStart, missing));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(r.dialogs.messages().size(), 1u);
    EXPECT_TRUE(r.timer.isEnabled());
}

TEST(NoteLogWriter, ALogThatCannotBeRewrittenKeepsLogging)
{
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        WriterRig r;
        r.files.FileEncryption = enciphered;
        const QString name = enciphered ? QStringLiteral("full.log") : QStringLiteral("full.txt");
        r.logLines(name, 4);
        const QString path = r.path(name);
        const QByteArray before = readAll(path);
        {
            DiskFull full(before.size());
            EXPECT_FALSE(r.writer.InsertNoteInFile(QStringLiteral("door"), RigStart + 15 / 86400.0, path));
            EXPECT_EQ(r.dialogs.messages().size(), 1u) << "one message, not one per step";
            EXPECT_EQ(readAll(path), before);
            EXPECT_TRUE(r.files.filelog);
            EXPECT_EQ(r.files.FileName, path);
            EXPECT_TRUE(r.timer.isEnabled());
            r.clock.advanceSeconds(10);
            EXPECT_NE(r.logs.AppendLogRecord(r.clock.now()), AppendResult::Written);
        }
        r.clock.advanceSeconds(10);
        ASSERT_EQ(r.logs.AppendLogRecord(r.clock.now()), AppendResult::Written) << "logging goes on once there is room";
        const QString text = r.plainText(path);
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(r.cipher.decipherWhole(before))));
        EXPECT_TRUE(text.endsWith(CRLF)) << text.toStdString();
        EXPECT_TRUE(text.split(CRLF).at(text.split(CRLF).size() - 2).startsWith(FormatLogTime(r.clock.now())));
    }
}

// An alarm's note that the polling cycle places, into a log the disk cannot take: no box stands
// inside the cycle (it would hold sampling and logging), and the one told after the cycle names
// the file.
TEST(NoteLogWriter, AFailureInsideTheCycleIsToldAfterItAndNamesTheFile)
{
    WriterRig r;
    r.logLines(QStringLiteral("alarm.txt"), 4);
    const QString path = r.path(QStringLiteral("alarm.txt"));
    const QByteArray before = readAll(path);
    DiskFull full(before.size());
    {
        const EventPump::TakeLink cycle;
        EXPECT_FALSE(r.writer.InsertNoteInFile(QStringLiteral("ALARM"), RigStart + 15 / 86400.0, path));
        ASSERT_TRUE(loopTurned(r.fakePump));
        EXPECT_TRUE(r.dialogs.messages().empty()) << "a box inside the cycle";
    }
    ASSERT_TRUE(queuedWorkRan());
    ASSERT_EQ(r.dialogs.messages().size(), 1u);
    EXPECT_TRUE(r.dialogs.messages().front().prompt.contains(QStringLiteral("alarm.txt")))
        << r.dialogs.messages().front().prompt.toStdString();
    EXPECT_EQ(readAll(path), before);
}

} // namespace
