// Opening files into the graph (plain, enciphered, older format, CSV, packages, broken files)
// and closing logs and views.
#include "logging/logformat.h"
#include "testtext.h"
#include "logging/logrecords.h"
#include "logrig.h"
#include "handmadezip.h"
#include "hostilefiles.h"
#include "logging/packagefile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <functional>
#include <thread>

#include <sys/resource.h>

using namespace kv;
using namespace kv::test;

namespace {


struct Written {
    double time;
    QString first; // values[0]: the first value, or the note text with its stars
    QString second;
};

// Logs `count` samples ten seconds apart through the writer, with one note inserted between
// them the way the graph's note insertion does, and closes the log.
QString writeLog(LogRig &rig, bool enciphered, int count, std::vector<Written> &expected)
{
    rig.files.FileEncryption = enciphered;
    const QString p = rig.path(enciphered ? QStringLiteral("run.log") : QStringLiteral("run.txt"));
    rig.dialogs.queueFileName(p);
    rig.window.onPollingCycle = [&rig] { (void)rig.logs.AppendLogRecord(rig.clock.now()); };
    const double labelTime = rig.clock.now();
    rig.logs.StartLogging();
    rig.window.onPollingCycle = nullptr;
    expected.push_back({labelTime, {}, {}});
    expected.push_back({labelTime, QStringLiteral("22.50"), QStringLiteral("45.10")});
    for (int i = 1; i < count; ++i) {
        rig.clock.advanceSeconds(10);
        writableValues(rig.state).PVValue[0] = QString::number(20 + i * 0.25, 'f', 2);
        writableValues(rig.state).PVValue[1] = i % 3 ? QStringLiteral("45.10") : QStringLiteral("--.--");
        (void)rig.logs.AppendLogRecord(rig.clock.now());
        expected.push_back({rig.clock.now(), rig.state.values.PVValue[0], rig.state.values.PVValue[1]});
    }
    // The note goes after the fourth sample.
    const auto log = rig.logs.ReadLogText(p);
    const double noteTime = expected[4].time + 5.0 / 86400.0;
    const qsizetype at = log->text.indexOf(FormatLogTime(expected[5].time));
    rig.logs.ReplaceLogText(p, log->text.left(at) + BuildNoteLine(noteTime, QStringLiteral("door\r\nopened")) + CRLF + log->text.mid(at),
                            log->enciphered);
    expected.insert(expected.begin() + 5, {noteTime, QStringLiteral("*door\r\nopened*"), expected[4].second});
    rig.logs.CloseLogFile();
    rig.audit.entries.clear();
    return p;
}

void chooseColumns(LogRig &rig, std::vector<int> columns, int last)
{
    rig.window.onChooseColumns = [&rig, columns, last] {
        rig.files.FileVar = {};
        for (int c : columns)
            rig.files.FileVar[size_t(c)] = true;
        rig.files.FilePVCount = last;
    };
}

// A password-protected zip package as the units' software writes them (ZipCrypto), holding
// `file` under its own name.
bool pack(const QString &package, const QString &file, const QString &password)
{
    const QByteArray data = readAll(file);
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK
        && archive_write_set_passphrase(a, password.toUtf8().constData()) == ARCHIVE_OK
        && archive_write_open_filename(a, QFile::encodeName(package).constData()) == ARCHIVE_OK;
    if (ok) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, QFile::encodeName(QFileInfo(file).fileName()).constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, data.size());
        ok = archive_write_header(a, e) == ARCHIVE_OK && archive_write_data(a, data.constData(), size_t(data.size())) == data.size();
        archive_entry_free(e);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Watches every process's command line while it lives, for a text that must show on none.
class CommandLineWatch {
public:
    explicit CommandLineWatch(QByteArray secret) : m_secret(std::move(secret))
    {
        m_thread = std::thread([this] {
            do {
                for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                    QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
                    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(m_secret))
                        m_seen = true;
                }
            } while (!m_stop);
        });
    }
    // True when some command line held the text.
    bool stop()
    {
        m_stop = true;
        m_thread.join();
        return m_seen;
    }

private:
    QByteArray m_secret;
    std::atomic<bool> m_stop{false}, m_seen{false};
    std::thread m_thread;
};

// A log started into `name` in the rig's folder, with the audit entries of its start dropped.
QString loggingInto(LogRig &rig, const QString &name)
{
    const QString p = rig.path(name);
    rig.dialogs.queueFileName(p);
    rig.logs.StartLogging();
    rig.audit.entries.clear();
    return p;
}

} // namespace

TEST(OpenFile, ALogOpensWithTheSamplesNotesAndLabelItWasWrittenWith)
{
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        LogRig rig;
        rig.channel.replies[QStringLiteral("?AS")] = QStringLiteral("25.0");
        std::vector<Written> expected;
        const QString p = writeLog(rig, enciphered, 12, expected);
        const QByteArray onDisk = readAll(p);
        ASSERT_EQ(LogCipher::isEnciphered(onDisk), enciphered);

        chooseColumns(rig, {0, 1}, 2);
        rig.window.session = QStringLiteral("[S]");
        rig.logs.OpenFile(p);

        EXPECT_EQ(readAll(p), onDisk) << "the file is on disk as it was, enciphered again";
        EXPECT_TRUE(rig.files.FileOpen);
        EXPECT_EQ(rig.files.FileName, p);
        EXPECT_EQ(rig.files.LastOpenedFile, p);
        EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("File opened: ") + p});
        EXPECT_EQ(rig.window.columnChoices, 1);
        EXPECT_EQ(rig.window.caption, QStringLiteral("[S] Kelm Vantrel ") + p);
        EXPECT_TRUE(rig.window.menu.open && !rig.window.menu.save && rig.window.menu.close);
        EXPECT_FALSE(rig.window.liveScrollVisible);
        EXPECT_TRUE(rig.window.checks.value(0) && rig.window.checks.value(1) && !rig.window.checks.value(2));
        EXPECT_TRUE(rig.files.AllVariablesToggle);
        EXPECT_EQ(rig.graph.draws, 1);
        EXPECT_EQ(rig.graph.noteClears, 1);
        EXPECT_FALSE(rig.window.busy);
        EXPECT_NEAR(rig.files.FileStartTime, expected.front().time, 0.6e-6) << "the label block's time";
        EXPECT_NEAR(rig.files.FileEndTime, expected.back().time, 0.6e-6);
        EXPECT_EQ(rig.graph.info.path, p);
        EXPECT_TRUE(rig.graph.info.columns[1]);

        // Every record reads back as written.
        rig.files.Filex = 1;
        for (size_t i = 0; i < expected.size(); ++i) {
            const double t = rig.logs.Get_TimeString();
            ASSERT_NEAR(t, expected[i].time, 0.6e-6) << "record " << i;
            const QString v0 = rig.files.RecordValues[0].toString();
            if (i == 0) {
                EXPECT_TRUE(v0.startsWith(QStringLiteral("*Unit SN: A12345\r\n")));
                EXPECT_TRUE(v0.contains(QStringLiteral("\r\nair sp: 25.0\r\n")));
                continue;
            }
            EXPECT_EQ(v0, expected[i].first) << "record " << i;
            EXPECT_EQ(rig.files.RecordValues[1].toString(), expected[i].second) << "record " << i;
        }
        EXPECT_EQ(rig.logs.Get_TimeString(), 0);
    }
}

// The opened file is held as its bytes: every character the writer can put into a log (one byte
// each, up to 0xFF; anything above becomes "?") reads back as the text it was written from.
TEST(OpenFile, TheHighestEightBitCharactersReadBackAsWritten)
{
    QString note;
    for (char16_t c = 0x80; c <= 0xFF; ++c)
        note.append(QChar(c));
    note += QStringLiteral("\r\n\u20AC end");
    const QString noteRead = QLatin1Char('*') + note.chopped(5) + QStringLiteral("? end*");
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        LogRig rig;
        rig.files.FileEncryption = enciphered;
        const QString p = rig.path(enciphered ? QStringLiteral("high.log") : QStringLiteral("high.txt"));
        rig.dialogs.queueFileName(p);
        rig.logs.StartLogging();
        const double first = rig.clock.now();
        // The program writes no such value now; a log of an older one or from elsewhere holds them.
        writableValues(rig.state).PVValue[0] = QStringLiteral("AA.A");
        writableValues(rig.state).PVValue[1] = QStringLiteral("BBB");
        ASSERT_EQ(rig.logs.AppendLogRecord(first), AppendResult::Written);
        const auto log = rig.logs.ReadLogText(p);
        ASSERT_TRUE(log);
        QString text = log->text;
        ASSERT_EQ(text.count(QStringLiteral(" AA.A BBB")), 1);
        text.replace(QStringLiteral(" AA.A BBB"), QStringLiteral(" \u00FF\u00FE.\u00A1 \u00E9\u00B0C"));
        const double noteTime = first + 5.0 / 86400.0;
        ASSERT_TRUE(rig.logs.ReplaceLogText(p, text + BuildNoteLine(noteTime, note) + CRLF, log->enciphered));
        rig.clock.advanceSeconds(10);
        ASSERT_EQ(rig.logs.AppendLogRecord(rig.clock.now()), AppendResult::Written);
        rig.logs.CloseLogFile();

        chooseColumns(rig, {0, 1}, 1);
        rig.logs.OpenFile(p);
        ASSERT_TRUE(rig.files.FileOpen);
        EXPECT_EQ(rig.files.CurrentFile.size(), readAll(p).size() - (enciphered ? 1 : 0)) << "one byte a character";
        EXPECT_NEAR(rig.files.FileEndTime, rig.clock.now(), 0.6e-6);

        rig.files.Filex = 1;
        ASSERT_GT(rig.logs.Get_TimeString(), 0) << "the label block";
        for (int record = 0; record < 2; ++record) {
            ASSERT_NEAR(rig.logs.Get_TimeString(), record == 0 ? first : noteTime, 0.6e-6);
            if (record == 0) {
                EXPECT_EQ(rig.files.RecordValues[0].toString(), QStringLiteral("\u00FF\u00FE.\u00A1"));
                EXPECT_EQ(rig.files.RecordValues[1].toString(), QStringLiteral("\u00E9\u00B0C"));
            } else {
                EXPECT_EQ(rig.files.RecordValues[0].toString(), noteRead);
            }
        }
    }
}

TEST(OpenFile, ScrollBarSpansTheFileAndKeepsItsPlaceForTheSameFile)
{
    LogRig rig;
    writableScale(rig.state).TimeLine = 0.5;
    const QString a = rig.path(QStringLiteral("a.txt"));
    const QString b = rig.path(QStringLiteral("b.txt"));
    // Two hours of data: the bar's page is a quarter of its range.
    ASSERT_TRUE(writeAll(a, "45123.500000 1 2\r\n45123.541667 1 2\r\n45123.583333 1 2\r\n"));
    ASSERT_TRUE(writeAll(b, "45123.500000 1 2\r\n45123.510000 1 2\r\n"));
    chooseColumns(rig, {0}, 1);
    rig.logs.OpenFile(a);
    EXPECT_TRUE(rig.window.scrollVisible);
    EXPECT_EQ(rig.window.scrollMax, 15000);
    EXPECT_EQ(rig.window.scrollLarge, 5000);
    EXPECT_EQ(rig.window.scrollSmall, 10);
    EXPECT_NEAR(rig.files.FileSpanHours, 2.0f, 1e-4);

    rig.window.scrollValue = 1234;
    rig.logs.OpenFile(a);
    EXPECT_EQ(rig.window.scrollValue, 1234) << "the same file keeps its place";
    EXPECT_EQ(rig.window.columnChoices, 1) << "an open view keeps its column choice";

    rig.logs.OpenFile(b);
    EXPECT_EQ(rig.window.scrollValue, 0) << "another file starts at its beginning";
    EXPECT_FALSE(rig.window.scrollVisible) << "a short file needs no scroll bar";
}

TEST(OpenFile, WithoutAColumnTheViewDrawsNothingButCanBeClosed)
{
    LogRig rig;
    const QString a = rig.path(QStringLiteral("a.txt"));
    ASSERT_TRUE(writeAll(a, "45123.500000 1 2\r\n"));
    rig.logs.OpenFile(a);
    EXPECT_TRUE(rig.files.FileOpen);
    EXPECT_EQ(rig.graph.draws, 0);
    EXPECT_FALSE(rig.window.scrollVisible);
    EXPECT_TRUE(rig.window.menu.close);
}

TEST(OpenFile, BrokenFilesGiveAMessageAndLeaveTheViewAndTheFileAlone)
{
    struct Case {
        const char *fixture;
        const char *message;
    };
    const Case cases[] = {
        {"empty.log", "The file is empty."},
        {"binary-junk.txt", "holds no log records"},
        {"binary-junk-marker.log", "holds no log records"},
        {"no-records.txt", "holds no log records"},
        {"lf-line-ends.txt", "holds no log records"},
        {"does-not-exist.txt", "The file does not exist."},
        {"", "This is not a file."}, // the fixture folder itself
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        LogRig rig;
        const QString shown = rig.path(QStringLiteral("shown.txt"));
        ASSERT_TRUE(writeAll(shown, "45123.500000 1 2\r\n45123.600000 3 4\r\n"));
        chooseColumns(rig, {0}, 1);
        rig.logs.OpenFile(shown);
        ASSERT_TRUE(rig.files.FileOpen);
        const QByteArray before = rig.files.CurrentFile;
        const int draws = rig.graph.draws;

        // A copy, so a change to the file would show.
        const QString src = fixturePath(QString::fromLatin1(c.fixture));
        QString p = src;
        if (QFileInfo(src).isFile()) {
            p = rig.path(QFileInfo(src).fileName());
            ASSERT_TRUE(QFile::copy(src, p));
        } else if (*c.fixture) {
            p = rig.path(QString::fromLatin1(c.fixture));
        }
        const QByteArray bytes = readAll(p);
        rig.dialogs.clear();
        rig.logs.OpenFile(p);

        const auto msgs = rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_TRUE(msgs[0].prompt.contains(QString::fromLatin1(c.message))) << qPrintable(msgs[0].prompt);
        EXPECT_TRUE(rig.files.FileOpen);
        EXPECT_EQ(rig.files.FileName, shown);
        EXPECT_EQ(rig.files.CurrentFile, before);
        EXPECT_EQ(rig.graph.draws, draws);
        EXPECT_FALSE(rig.window.busy);
        EXPECT_EQ(readAll(p), bytes);
    }
}

TEST(OpenFile, DamagedButReadableFilesOpen)
{
    struct Case {
        const char *fixture;
        int records;
        double end;
    };
    const Case cases[] = {
        {"cut-last-line.txt", 5, 45123.500347},
        {"no-final-line-break.txt", 5, 45123.500347},
        // The last dated line counts for the end even inside a note that never closed.
        {"unclosed-note.txt", 3, 45123.500347},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        LogRig rig;
        chooseColumns(rig, {0, 1, 2}, 2);
        rig.logs.OpenFile(fixturePath(QString::fromLatin1(c.fixture)));
        ASSERT_TRUE(rig.files.FileOpen);
        EXPECT_DOUBLE_EQ(rig.files.FileStartTime, 45123.5);
        EXPECT_DOUBLE_EQ(rig.files.FileEndTime, c.end);
        rig.files.Filex = 1;
        int records = 0;
        while (rig.logs.Get_TimeString() > 0)
            ++records;
        EXPECT_EQ(records, c.records);
    }
}

TEST(OpenFile, AHugeLineIsPassedOver)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("huge-line.txt"));
    QByteArray bytes("45123.500000 1 2\r\n");
    bytes += QByteArray(8 * 1024 * 1024, 'A') + "\r\n";
    bytes += "45123.600000 3 4\r\n";
    bytes += "45123.700000 " + QByteArray(3 * 1024 * 1024, '7') + "\r\n"; // one endless value
    ASSERT_TRUE(writeAll(p, bytes));
    chooseColumns(rig, {0}, 1);
    rig.logs.OpenFile(p);
    ASSERT_TRUE(rig.files.FileOpen);
    EXPECT_DOUBLE_EQ(rig.files.FileEndTime, 45123.7);
    rig.files.Filex = 1;
    EXPECT_DOUBLE_EQ(rig.logs.Get_TimeString(), 45123.5);
    EXPECT_DOUBLE_EQ(rig.logs.Get_TimeString(), 45123.6);
    EXPECT_DOUBLE_EQ(rig.logs.Get_TimeString(), 45123.7);
    EXPECT_EQ(rig.files.RecordValues[0].size(), 3 * 1024 * 1024);
}

TEST(OpenFile, OlderFormatIsConvertedIntoAnEncipheredCopy)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("old run.txt"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("older-format.txt")), p));
    const QByteArray original = readAll(p);
    chooseColumns(rig, {0}, 4);
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.logs.OpenFile(p);

    const QString copy = rig.path(QStringLiteral("old run Copy.log"));
    const auto msgs = rig.dialogs.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].prompt, p + QStringLiteral(" appears to be of an older Vantrel data format.\n"
                                                 "The file will be copied and converted in the same folder."));
    EXPECT_EQ(msgs[0].title, QStringLiteral("Open"));
    EXPECT_EQ(msgs[0].style, int(Msg::OkCancel) | Msg::Information);
    EXPECT_EQ(readAll(p), original) << "the old file stays as it was";
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(LogCipher::isEnciphered(readAll(copy)));
    EXPECT_EQ(rig.plainText(copy), QString::fromLatin1(rig.files.CurrentFile));
    EXPECT_EQ(rig.files.FileName, copy);
    EXPECT_TRUE(rig.files.FileOpen);
    EXPECT_TRUE(QString::fromLatin1(rig.files.CurrentFile).contains(QStringLiteral(" Converted from ") + p + QLatin1Char('*')));

    // The copy opens again as an ordinary log, without a question.
    rig.dialogs.clear();
    rig.logs.OpenFile(copy);
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_EQ(rig.files.FileName, copy);
}

TEST(OpenFile, DecliningTheConversionChangesNothing)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("old.txt"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("older-format.txt")), p));
    rig.dialogs.queueAnswer(Msg::Cancel);
    rig.logs.OpenFile(p);
    EXPECT_FALSE(rig.files.FileOpen);
    EXPECT_TRUE(rig.files.FileName.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(rig.path(QStringLiteral("old Copy.log"))));
    EXPECT_EQ(rig.window.columnChoices, 0);
}

TEST(OpenFile, CsvDataGoesToTheHmiConversion)
{
    LogRig rig;
    const QByteArray csv("Date,Time,T1,T2\n7/16/2023,09:57:00,1,2\n");
    const QString p = rig.path(QStringLiteral("data.csv"));
    ASSERT_TRUE(writeAll(p, csv));
    rig.logs.OpenFile(p);
    EXPECT_EQ(rig.window.hmiShown, 1);
    EXPECT_TRUE(rig.files.HMIConvertPending);
    EXPECT_FALSE(rig.files.FileOpen);
    EXPECT_EQ(rig.files.FileName, p);
    EXPECT_EQ(rig.files.CurrentFile, csv);
    EXPECT_EQ(rig.window.columnChoices, 0);

    // Upper case is no CSV name: the text is read as a log, and the flag is cleared.
    const QString upper = rig.path(QStringLiteral("data.CSV"));
    ASSERT_TRUE(writeAll(upper, csv));
    rig.logs.OpenFile(upper);
    EXPECT_EQ(rig.window.hmiShown, 1);
    EXPECT_FALSE(rig.files.HMIConvertPending);
}

TEST(OpenFile, APackageIsUnpackedPrivatelyAndKept)
{
    LogRig rig(true);
    const QByteArray csv("Date,Time,T1\n7/16/2023,09:57:00,1\n");
    const QString inner = rig.path(QStringLiteral("data.csv"));
    ASSERT_TRUE(writeAll(inner, csv));
    const QString package = rig.path(QStringLiteral("data.csv.zip"));
    ASSERT_TRUE(pack(package, inner, QStringLiteral("plumtreevalley")));
    ASSERT_TRUE(QFile::remove(inner));

    // The password is on no command line while the package is opened.
    CommandLineWatch watch("plumtreevalley");
    rig.logs.OpenFile(package);
    EXPECT_FALSE(watch.stop());
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_EQ(rig.window.hmiShown, 1);
    EXPECT_EQ(rig.files.CurrentFile, csv);
    EXPECT_EQ(rig.files.FileName, package);
    EXPECT_TRUE(QFileInfo::exists(package)) << "the operator's package is kept";
    EXPECT_FALSE(QFileInfo::exists(inner)) << "nothing is unpacked into the operator's folder";

    // The password is a setting; a wrong one reads nothing, and the reader's reason is told.
    rig.settings.save(QStringLiteral("ZipPassword"), QStringLiteral("wrong"));
    rig.window.hmiShown = 0;
    rig.logs.OpenFile(package);
    EXPECT_EQ(rig.window.hmiShown, 0);
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    const QString told = rig.dialogs.messages()[0].prompt;
    EXPECT_TRUE(told.startsWith(QStringLiteral("data.csv in ") + package + QStringLiteral(" cannot be read: ")));
    EXPECT_TRUE(told.contains(QStringLiteral("passphrase"), Qt::CaseInsensitive)) << told.toStdString();
}

TEST(OpenFile, PackagesThatCannotBeRead)
{
    {
        SCOPED_TRACE("not named after the CSV it holds");
        LogRig rig(true);
        const QString inner = rig.path(QStringLiteral("data.csv"));
        ASSERT_TRUE(writeAll(inner, "a,b\n1,2\n"));
        const QString package = rig.path(QStringLiteral("data.zip"));
        ASSERT_TRUE(pack(package, inner, QStringLiteral("plumtreevalley")));
        rig.logs.OpenFile(package);
        const auto msgs = rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), 2u);
        EXPECT_EQ(msgs[0].prompt, QStringLiteral("CSV File has not been created."));
        EXPECT_EQ(msgs[1].prompt, QStringLiteral("The file does not exist.\n") + rig.path(QStringLiteral("data")));
        EXPECT_FALSE(rig.files.FileOpen);
    }
    {
        SCOPED_TRACE("no zip archive");
        LogRig rig(true);
        const QString package = rig.path(QStringLiteral("x.csv.zip"));
        ASSERT_TRUE(writeAll(package, "PK"));
        rig.logs.OpenFile(package);
        const auto msgs = rig.dialogs.messages();
        ASSERT_GE(msgs.size(), 1u);
        EXPECT_TRUE(msgs[0].prompt.startsWith(QStringLiteral("Unzip7z has encountered the following error: ")));
        EXPECT_GT(msgs[0].prompt.size(), 46);
        EXPECT_EQ(rig.window.hmiShown, 0);
    }
    {
        SCOPED_TRACE(".kelm");
        LogRig rig;
        const QString p = rig.path(QStringLiteral("a.kelm"));
        ASSERT_TRUE(writeAll(p, "whatever"));
        rig.logs.OpenFile(p); // the dialog (scripted: cancelled) is shown first for confirmation
        EXPECT_TRUE(rig.dialogs.messages().empty());
        rig.dialogs.queueFileName(p);
        rig.logs.OpenFile(p);
        const auto msgs = rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_TRUE(msgs[0].prompt.contains(QStringLiteral("KelmDecoder.exe")));
        EXPECT_FALSE(rig.files.FileOpen);
        EXPECT_EQ(readAll(p), QByteArray("whatever"));
    }
}

// A package entry or a data file above the cap is refused with a message before a byte of it is
// unpacked or read; the file shown before stays shown as it was. The entry's own header may
// state its size, state none (written as a stream) or state less than it holds.
TEST(OpenFile, PackagesAndFilesAboveTheCapAreRefusedUnread)
{
    constexpr qint64 cap = 64 * 1024;
    struct Case {
        const char *name;
        std::function<QString(LogRig &)> make;                 // the file to open
        std::function<QString(LogRig &, const QString &)> told; // what the operator is told
    };
    const auto tooLarge = [](LogRig &, const QString &path) { return TooLargeText(path, cap); };
    const auto entryTooLarge = [](LogRig &, const QString &package) {
        return TooLargeText(QStringLiteral("data.csv in ") + package, cap);
    };
    const QByteArray zeros(3 * cap, '\0');
    const auto packed = [&](LogRig &rig, bool statedSize) {
        const QString inner = rig.path(QStringLiteral("data.csv"));
        writeAll(inner, zeros);
        const QString package = rig.path(QStringLiteral("data.csv.zip"));
        archive *a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_open_filename(a, QFile::encodeName(package).constData());
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, "data.csv");
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        if (statedSize)
            archive_entry_set_size(e, zeros.size());
        archive_write_header(a, e);
        archive_write_data(a, zeros.constData(), size_t(zeros.size()));
        archive_entry_free(e);
        archive_write_close(a);
        archive_write_free(a);
        QFile::remove(inner);
        return package;
    };
    const Case cases[] = {
        {"entry stating its size", [&](LogRig &rig) { return packed(rig, true); }, entryTooLarge},
        {"entry written as a stream", [&](LogRig &rig) { return packed(rig, false); }, entryTooLarge},
        // The reader stops it where its header says it ends: it never comes out whole.
        {"entry stating less than it holds",
         [](LogRig &rig) {
             const QString p = rig.path(QStringLiteral("data.csv.zip"));
             QFile::copy(QStringLiteral(KV_LOGGING_FIXTURES "/header-states-less-than-it-holds.csv.zip"), p);
             return p;
         },
         [](LogRig &, const QString &package) {
             class Drop : public DataSink {
                 void begin(qint64) override {}
                 void piece(QByteArrayView) override {}
             } drop;
             const DataRead r = PackageReader::readEntry(package, QString(), QStringLiteral("data.csv"), cap, drop);
             EXPECT_EQ(r.outcome, DataRead::Failed);
             return UnreadableEntryText(QStringLiteral("data.csv in ") + package, r.error);
         }},
        {"data file",
         [&](LogRig &rig) {
             const QString p = rig.path(QStringLiteral("huge.txt"));
             writeAll(p, QByteArray("45123.500000 1\r\n").repeated(int(cap / 16) + 1));
             return p;
         },
         tooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogRig rig;
        rig.logs.setDataFileCap(cap);
        const QString shown = rig.path(QStringLiteral("shown.txt"));
        ASSERT_TRUE(writeAll(shown, "45123.500000 1\r\n45123.600000 2\r\n"));
        chooseColumns(rig, {0}, 0);
        rig.logs.OpenFile(shown);
        ASSERT_TRUE(rig.files.FileOpen);
        const QByteArray text = rig.files.CurrentFile;
        const QString path = c.make(rig);
        rig.dialogs.clear();

        rig.logs.OpenFile(path);
        const auto msgs = rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].prompt, c.told(rig, path));
        EXPECT_EQ(rig.files.FileName, shown);
        EXPECT_EQ(rig.files.CurrentFile, text);
        EXPECT_TRUE(rig.files.FileOpen);
        EXPECT_EQ(rig.window.hmiShown, 0);
        EXPECT_FALSE(QFileInfo::exists(rig.path(QStringLiteral("data.csv"))));
    }
}

// The real cap: a file larger than it (sparse, so nothing of it is written) is refused at once.
TEST(OpenFile, FileAboveTheStatedCapIsRefusedWithoutReadingIt)
{
    LogRig rig;
    const QString p = rig.path(QStringLiteral("year.txt"));
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(MaxDataFileBytes + 1));
    }
    rig.logs.OpenFile(p);
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, TooLargeText(p));
    EXPECT_TRUE(rig.dialogs.messages()[0].prompt.contains(QStringLiteral("larger than 1024 MB")));
    EXPECT_FALSE(rig.files.FileOpen);
    EXPECT_TRUE(rig.files.CurrentFile.isEmpty());
    EXPECT_FALSE(rig.logs.ReadLogText(p));
}

// Every reader of data files from outside (the file view, the text of a log for the source
// viewer, the notes and the mail, the cipher, a package) refuses a device, a FIFO, a folder and a
// file above its cap with its message, reads nothing of it and never waits on it.
TEST(OpenFile, FilesThatAreNoDataFilesAreRefusedByEveryReader)
{
    constexpr qint64 cap = 64 * 1024;
    LogRig rig;
    rig.logs.setDataFileCap(cap);
    HostileFiles hostile(rig.dir(), cap);
    for (const HostileFile &h : hostile.files()) {
        SCOPED_TRACE(h.what);
        const bool large = QFileInfo(h.path).isFile() && !QFileInfo(h.path).isSymLink();
        const QString why = large ? TooLargeText(h.path, cap) : QStringLiteral("This is not a file.\n") + h.path;
        rig.dialogs.clear();
        rig.logs.OpenFile(h.path);
        const auto msgs = rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].prompt, why);
        EXPECT_FALSE(rig.files.FileOpen);
        EXPECT_TRUE(rig.files.CurrentFile.isEmpty());

        QString error;
        EXPECT_FALSE(rig.logs.ReadLogText(h.path, &error));
        EXPECT_EQ(error, large ? TooLargeText(h.path) : QStringLiteral("This is not a file."));
        // The cipher takes only ".log" names: the same file under one. (Its cap is the program's
        // own, far above this one.)
        if (!large) {
            const QString asLog = rig.path(QStringLiteral("as.log"));
            QFile::remove(asLog);
            ASSERT_TRUE(QFile::link(h.path, asLog));
            EXPECT_FALSE(rig.logs.EnCrypt(asLog));
        }
    }
    // A package path that is no file is refused the same way.
    const QString fifo = hostile.files()[1].path;
    const QString package = fifo + QStringLiteral(".zip");
    ASSERT_TRUE(QFile::rename(fifo, package));
    rig.dialogs.clear();
    rig.logs.OpenFile(package);
    const auto msgs = rig.dialogs.messages();
    ASSERT_GE(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].prompt, QStringLiteral("Unzip7z has encountered the following error: This is not a file."));
    EXPECT_FALSE(rig.files.FileOpen);
    EXPECT_FALSE(hostile.fifoWaitedOn());
}

// An entry that unpacks to more than a hundred times its packed size is refused before a byte of
// it is unpacked, though it is well under the cap; one packed as a log packs is read.
TEST(OpenFile, AnEntryPackedTooTightlyIsRefusedUnpacked)
{
    const auto packTo = [](const QString &package, const QByteArray &data) {
        archive *a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_set_format_option(a, "zip", "compression", "deflate");
        bool ok = archive_write_open_filename(a, QFile::encodeName(package).constData()) == ARCHIVE_OK;
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, "data.csv");
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, data.size());
        ok = ok && archive_write_header(a, e) == ARCHIVE_OK
            && archive_write_data(a, data.constData(), size_t(data.size())) == data.size();
        archive_entry_free(e);
        ok = archive_write_close(a) == ARCHIVE_OK && ok;
        archive_write_free(a);
        return ok;
    };
    class Count : public DataSink {
    public:
        void begin(qint64) override { ++begun; }
        void piece(QByteArrayView b) override { bytes += b.size(); }
        int begun = 0;
        qint64 bytes = 0;
    };
    LogRig rig;
    const QString package = rig.path(QStringLiteral("data.csv.zip"));
    ASSERT_TRUE(packTo(package, QByteArray(8 * 1024 * 1024, '\0')));
    Count sink;
    const DataRead r = PackageReader::readEntry(package, QString(), QStringLiteral("data.csv"), MaxDataFileBytes, sink);
    EXPECT_EQ(r.outcome, DataRead::Overpacked);
    EXPECT_EQ(sink.begun, 0);
    EXPECT_EQ(sink.bytes, 0);

    rig.logs.OpenFile(package);
    const auto msgs = rig.dialogs.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].prompt, OverpackedText(QStringLiteral("data.csv in ") + package));
    EXPECT_EQ(rig.window.hmiShown, 0);

    // Data lines with their changing values pack far less tightly.
    QByteArray csv("Date,Time,T1\n");
    for (int i = 0; csv.size() < 2 * 1024 * 1024; ++i)
        csv += "7/16/2023,09:" + QByteArray::number(10 + i / 60 % 50) + ":" + QByteArray::number(10 + i % 50) + ","
            + QByteArray::number(20 + (i * 7919) % 1000 / 100.0, 'f', 2) + "\n";
    ASSERT_TRUE(QFile::remove(package));
    ASSERT_TRUE(packTo(package, csv));
    Count read;
    EXPECT_EQ(PackageReader::readEntry(package, QString(), QStringLiteral("data.csv"), MaxDataFileBytes, read).outcome,
              DataRead::Read);
    EXPECT_EQ(read.bytes, csv.size());
}

// No size a package states lets more of an entry out than a hundred times the package's own
// size: its central directory, its local header or both may state any packed or unpacked size.
// The bytes that reach the sink are counted; where the two headers disagree the reader's own
// warning refuses the entry, and the operator reads it.
TEST(OpenFile, APackageThatStatesFalseSizesUnpacksNoMoreThanItsBound)
{
    class Count : public DataSink {
    public:
        void begin(qint64) override {}
        void piece(QByteArrayView b) override { bytes += b.size(); }
        qint64 bytes = 0;
    };
    const QByteArray zeros(1024 * 1024, '\0');
    constexpr qint64 Repeats = 16; // 16 MB of zero bytes pack to some 16 KB
    const qint64 Far = 1000 * 1000 * 1000;
    struct Case {
        const char *what;
        ZipStated local, central;
        bool disagree; // the two headers state different sizes
    };
    const Case cases[] = {
        {"honest", {}, {}, false},
        {"directory states a large packed size", {}, {Far / 50, -1}, true},
        {"local header states a large packed size", {Far / 50, -1}, {}, true},
        {"both state a large packed size", {Far / 50, -1}, {Far / 50, -1}, false},
        {"both state a large packed size and a small unpacked one", {Far / 50, 1000}, {Far / 50, 1000}, false},
        {"directory states a small unpacked size", {}, {-1, 1000}, true},
        {"both state a small unpacked size", {-1, 1000}, {-1, 1000}, false},
    };
    LogRig rig;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray zip = HandmadeZip("data.csv", zeros, Repeats, c.local, c.central);
        const qint64 bound = zip.size() * MaxPackingRatio;
        ASSERT_LT(bound, Repeats * zeros.size());
        Count inMemory;
        const DataRead m = PackageReader::readEntry(QByteArrayView(zip), QString(), QStringLiteral("data.csv"), MaxDataFileBytes, inMemory);
        EXPECT_NE(m.outcome, DataRead::Read);
        EXPECT_LE(inMemory.bytes, bound);

        const QString package = rig.path(QStringLiteral("data.csv.zip"));
        QFile::remove(package);
        ASSERT_TRUE(writeAll(package, zip));
        Count onDisk;
        const DataRead d = PackageReader::readEntry(package, QString(), QStringLiteral("data.csv"), MaxDataFileBytes, onDisk);
        EXPECT_EQ(d.outcome, m.outcome);
        EXPECT_LE(onDisk.bytes, bound);
        if (c.disagree) {
            EXPECT_EQ(d.outcome, DataRead::Failed);
            EXPECT_FALSE(d.error.isEmpty());
        }

        rig.dialogs.clear();
        rig.logs.OpenFile(package);
        const auto msgs = rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), 1u);
        const QString entry = QStringLiteral("data.csv in ") + package;
        EXPECT_EQ(msgs[0].prompt, d.outcome == DataRead::Overpacked ? OverpackedText(entry) : UnreadableEntryText(entry, d.error));
        EXPECT_EQ(rig.window.hmiShown, 0);
    }

    // Data packed as data packs are read when the headers agree, and refused with the reader's
    // reason when they do not.
    QByteArray csv("Date,Time,T1\n");
    for (int i = 0; csv.size() < 256 * 1024; ++i)
        csv += "7/16/2023,09:" + QByteArray::number(10 + i / 60 % 50) + ":" + QByteArray::number(10 + i % 50) + ","
            + QByteArray::number(20 + (i * 7919) % 1000 / 100.0, 'f', 2) + "\n";
    Count honest;
    const QByteArray honestZip = HandmadeZip("data.csv", csv, 1);
    EXPECT_EQ(PackageReader::readEntry(QByteArrayView(honestZip), QString(), QStringLiteral("data.csv"), MaxDataFileBytes,
                                       honest).outcome,
              DataRead::Read);
    EXPECT_EQ(honest.bytes, csv.size());
    Count lying;
    const QByteArray lyingZip = HandmadeZip("data.csv", csv, 1, {}, {20000000, -1});
    const DataRead r = PackageReader::readEntry(QByteArrayView(lyingZip), QString(), QStringLiteral("data.csv"),
                                                MaxDataFileBytes, lying);
    EXPECT_EQ(r.outcome, DataRead::Failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("20000000"))) << r.error.toStdString();
}

#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
// A large log, plain or enciphered, is read piece by piece into its text: the process holds the
// file's bytes once and a piece, never two bytes a character or a second copy beside it.
TEST(OpenFile, ALargeLogCostsItsSizeAndNoSecondCopy)
{
    constexpr qint64 size = 48 * 1024 * 1024;
    // The kernel's high-water mark of this process, reset before each open.
    const auto peakBytes = [] {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        return qint64(-1);
    };
    const auto resetPeak = [] {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
    };
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        LogRig rig;
        const QString p = rig.path(enciphered ? QStringLiteral("large.log") : QStringLiteral("large.txt"));
        {
            const QByteArray line("45123.500000 23.45 45.10 20.10 35.00 20.00 40.00 25.00 50.00\r\n");
            QByteArray text;
            text.reserve(size + 1024 * 1024);
            while (text.size() < size)
                text += line;
            ASSERT_TRUE(writeAll(p, enciphered ? rig.cipher.encipherWhole(text) : text));
        }
        const qint64 textSize = QFileInfo(p).size() - (enciphered ? 1 : 0);
        chooseColumns(rig, {0}, 0);
        ASSERT_TRUE(resetPeak());
        const qint64 before = peakBytes();
        rig.logs.OpenFile(p);
        const qint64 grown = peakBytes() - before;
        ASSERT_TRUE(rig.files.FileOpen);
        ASSERT_EQ(rig.files.CurrentFile.size(), textSize);
        EXPECT_LT(grown, textSize * 6 / 5) << grown / 1048576 << " MB for a file of " << textSize / 1048576 << " MB";
    }
}
#endif

TEST(OpenFile, RefusedWhileALogIsWritten)
{
    LogRig rig;
    rig.files.filelog = true;
    rig.files.FileName = rig.path(QStringLiteral("live.txt"));
    const QString other = rig.path(QStringLiteral("other.txt"));
    ASSERT_TRUE(writeAll(other, "45123.500000 1\r\n"));
    rig.logs.OpenFile(other);
    EXPECT_EQ(rig.files.FileName, rig.path(QStringLiteral("live.txt")));
    EXPECT_FALSE(rig.files.FileOpen);
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_TRUE(rig.audit.entries.isEmpty());
}

TEST(OpenFile, DialogCancelChangesNothingAndLongPathsAreCut)
{
    LogRig rig;
    rig.logs.OpenFile(QString());
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    EXPECT_FALSE(rig.files.FileOpen);

    QString p = rig.dir() + QLatin1Char('/');
    p += QString(110 - p.size(), QLatin1Char('f')) + QStringLiteral(".txt");
    ASSERT_TRUE(writeAll(p, "45123.500000 1\r\n"));
    rig.dialogs.queueFileName(p);
    rig.logs.OpenFile(QString());
    ASSERT_EQ(rig.audit.entries.size(), 1);
    EXPECT_EQ(rig.audit.entries[0], QStringLiteral("File opened: ~") + p.right(86));
    EXPECT_TRUE(rig.dialogs.filters.value(0).startsWith(QStringLiteral("Text")));
}

TEST(CloseFileOrLog, WhileLogging)
{
    struct Case {
        const char *name;
        bool autoGen;
        int answer;
        bool closed;
        bool pollListReloaded;
    };
    const Case cases[] = {
        {"No keeps the log", false, Msg::No, false, false},
        {"Yes closes it", false, Msg::Yes, true, true},
        {"automatic logging refuses", true, Msg::Ok, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogRig rig;
        const QString p = loggingInto(rig, QStringLiteral("live.txt"));
        ASSERT_TRUE(rig.files.filelog);
        rig.files.AutoGenEnable = c.autoGen;
        writableShown(rig.state).PVShown[1] = true;
        rig.timer.setEnabled(false);
        if (!c.autoGen)
            rig.dialogs.queueAnswer(c.answer);
        const double before = rig.clock.now();

        rig.logs.CloseFileOrLog();

        const auto msgs = rig.dialogs.messages();
        ASSERT_EQ(msgs.size(), 1u);
        if (c.autoGen) {
            EXPECT_EQ(msgs[0].prompt, QStringLiteral("Log autogeneration is enabled.  Log files must be closed from the Autogeneration window."));
            EXPECT_EQ(msgs[0].timeoutSeconds, 20);
            EXPECT_EQ(msgs[0].style, int(Msg::Information));
            EXPECT_GE(rig.clock.now() - before, 19.0 / 86400) << "the notice closes by itself";
        } else {
            EXPECT_EQ(msgs[0].prompt, QStringLiteral("Are you sure you wish to quit logging?"));
            EXPECT_EQ(msgs[0].style, int(Msg::YesNo));
        }
        EXPECT_EQ(rig.files.filelog, !c.closed);
        EXPECT_EQ(rig.audit.entries, c.closed ? QStringList{QStringLiteral("Log closed: ") + p} : QStringList());
        EXPECT_EQ(rig.window.pollListLoads, c.pollListReloaded ? 1 : 0);
        EXPECT_TRUE(rig.state.shown.PVShown[1]) << "closing a log leaves the graph's variables";
        EXPECT_FALSE(rig.graph.hiddenUpTo.has_value()) << "nor asks the graph to hide them";
        if (c.closed) {
            EXPECT_TRUE(rig.files.FileName.isEmpty());
            EXPECT_TRUE(rig.window.menu.open && rig.window.menu.save && !rig.window.menu.close);
            EXPECT_EQ(rig.window.caption, QStringLiteral(" Kelm Vantrel"));
            EXPECT_TRUE(rig.timer.isEnabled());
            EXPECT_EQ(rig.graph.grids, 0);
        }
    }
}

// Whatever ends a log without the Close File command (Clear All, a poll-list change, the
// roll-over, the screen backup, automatic logging) records it as Close File does; a log closed
// only to be reopened at once (a note put into it) records nothing.
TEST(CloseFileOrLog, EveryWayALogEndsIsRecordedAsCloseFileRecordsIt)
{
    struct Case {
        const char *name;
        LogFiles::LogClose how;
        bool recorded;
    };
    const Case cases[] = {
        {"ended", LogFiles::LogClose::Ends, true},
        {"reopened at once", LogFiles::LogClose::ReopenedAtOnce, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogRig rig;
        const QString p = loggingInto(rig, QStringLiteral("ended.txt"));
        ASSERT_TRUE(rig.files.filelog);
        rig.logs.CloseLogFile(c.how);
        EXPECT_FALSE(rig.files.filelog);
        EXPECT_EQ(rig.audit.entries, c.recorded ? QStringList{QStringLiteral("Log closed: ") + p} : QStringList());
        rig.logs.CloseLogFile();
        EXPECT_EQ(rig.audit.entries.size(), c.recorded ? 1 : 0) << "nothing ends twice";
    }
}

TEST(CloseFileOrLog, ClosingAViewedFileResetsTheGraph)
{
    LogRig rig;
    QString p = rig.dir() + QLatin1Char('/');
    p += QString(100 - p.size() - 4, QLatin1Char('v')) + QStringLiteral(".txt");
    ASSERT_EQ(p.size(), 100);
    ASSERT_TRUE(writeAll(p, "45123.500000 1\r\n"));
    chooseColumns(rig, {0}, 0);
    rig.logs.OpenFile(p);
    ASSERT_TRUE(rig.files.FileOpen);
    rig.audit.entries.clear();
    writableShown(rig.state).PVShown = {};
    writableShown(rig.state).PVShown[0] = writableShown(rig.state).PVShown[2] = true;
    rig.window.session = QStringLiteral("[S]");

    rig.logs.CloseFileOrLog();

    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_EQ(rig.audit.entries, QStringList{QStringLiteral("File closed: ~") + p.right(86)});
    EXPECT_FALSE(rig.files.FileOpen);
    EXPECT_TRUE(rig.files.CurrentFile.isEmpty());
    EXPECT_EQ(rig.files.Filex, 0);
    EXPECT_FALSE(rig.logs.AnyVariableShown());
    EXPECT_FALSE(rig.window.checks.value(2, true));
    EXPECT_EQ(rig.window.allCaption, QStringLiteral("All &Variables"));
    EXPECT_EQ(rig.graph.hiddenUpTo, std::optional<int>(rig.state.poll.PVCount)) << "the graph hides every slot in use";
    EXPECT_EQ(rig.graph.viewsEnded, 1) << "the live window starts afresh";
    EXPECT_EQ(rig.graph.grids, 1);
    EXPECT_EQ(rig.graph.noteBoxHidden, 1);
    EXPECT_GE(rig.graph.endFlagClears, 1);
    EXPECT_FALSE(rig.window.scrollVisible);
    EXPECT_EQ(rig.window.caption, QStringLiteral("[S] Kelm Vantrel"));
    EXPECT_EQ(rig.window.pollListLoads, 1);
    EXPECT_TRUE(rig.files.FileVar[0]) << "the file's column choice stays";
}
