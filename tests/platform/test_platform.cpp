#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "diskfull.h"
#include "platform/eventpump.h"
#include "platform/msgbox.h"
#include "platform/settingsstore.h"
#include "testenv.h"
#include "platform/wholefile.h"
#include "platform/durablequeue.h"
#include "waits.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <sys/stat.h>
#include <condition_variable>
#include <coroutine>
#include <cstring>
#include <functional>
#include <optional>
#include <mutex>
#include <gtest/gtest.h>

using namespace kv;

TEST(DateSerial, RoundTripsAndFormats)
{
    const QDateTime dt(QDate(2026, 12, 14), QTime(12, 0, 0));
    const double s = toDateSerial(dt);
    EXPECT_DOUBLE_EQ(s, 46370.5);
    EXPECT_EQ(fromDateSerial(s), dt);
    EXPECT_EQ(formatDateSerial(s), QStringLiteral("46370.500000"));
    EXPECT_EQ(formatDateSerial(0.25), QStringLiteral("00000.250000"));
    // 23:59:59.9995 must not become a time of 24:00 on the same day.
    const QDateTime late = fromDateSerial(46370.0 + 0.99999999999);
    EXPECT_EQ(late.date(), QDate(2026, 12, 15));
}

TEST(SettingsStore, MatchesKeysWithoutCaseAndWritesGeneral)
{
    test::TestEnv env;
    const QString ini = env.path(QStringLiteral("s.ini"));
    {
        SettingsStore s(ini);
        s.save(QStringLiteral("ChkCelsius"), QStringLiteral("True"));
        s.save(QStringLiteral("chkcelsius"), QStringLiteral("False")); // same entry
        s.saveNumber(QStringLiteral("timeline"), 1.0 / 3.0);
        s.save(QStringLiteral("Size"), QStringLiteral("3"), QStringLiteral("Other"));
    }
    SettingsStore s(ini);
    EXPECT_EQ(s.get(QStringLiteral("CHKCELSIUS")), QStringLiteral("False"));
    EXPECT_EQ(s.keys().size(), 2);
    EXPECT_EQ(s.get(QStringLiteral("timeline")), QStringLiteral("0.3333333"));
    EXPECT_EQ(s.get(QStringLiteral("size"), QStringLiteral("other")), QStringLiteral("3"));
    EXPECT_EQ(s.get(QStringLiteral("missing")), QString());
    const QByteArray text = test::readAll(ini);
    EXPECT_TRUE(text.startsWith("[General]")) << text.constData();
    s.deleteSection();
    EXPECT_TRUE(s.keys().isEmpty());
    EXPECT_EQ(s.get(QStringLiteral("size"), QStringLiteral("Other")), QStringLiteral("3"));
}

namespace {
unsigned modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}
} // namespace

TEST(SettingsStore, FileIsOwnerOnlyFromTheStart)
{
    test::TestEnv env;
    const mode_t before = ::umask(022);
    const QString fresh = env.path(QStringLiteral("fresh.ini"));
    const QString loose = env.path(QStringLiteral("loose.ini"));
    test::writeAll(loose, "[General]\nkey=1\n");
    QFile::setPermissions(loose, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    {
        SettingsStore s(fresh);
        EXPECT_EQ(modeOf(fresh), 0600u);
        s.save(QStringLiteral("EmailPassword"), QStringLiteral("x"));
        s.sync();
        SettingsStore t(loose);
        EXPECT_EQ(t.get(QStringLiteral("key")), "1");
    }
    ::umask(before);
    for (const QString &path : {fresh, loose}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(modeOf(path), 0600u);
    }
}

TEST(SettingsStore, ParsesFlagsAndNumbers)
{
    struct Case { const char *text; std::optional<bool> flag; std::optional<double> number; };
    const Case cases[] = {
        {"True", true, std::nullopt}, {"false", false, std::nullopt}, {"-1", true, -1.0},
        {"0", false, 0.0}, {"", std::nullopt, std::nullopt}, {"abc", std::nullopt, std::nullopt},
        {" 2.5 ", true, 2.5}, {"nan", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SettingsStore::parseFlag(QString::fromLatin1(c.text)), c.flag) << c.text;
        EXPECT_EQ(SettingsStore::parseNumber(QString::fromLatin1(c.text)), c.number) << c.text;
    }
}

TEST(EventPump, WaitPumpsOnlyAboveFiftyMilliseconds)
{
    SystemClock clock;
    QtEventPump pump(clock);
    for (double secs : {0.05, 0.25}) {
        bool fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        const qint64 t0 = clock.elapsedMs();
        pump.Wait(secs);
        EXPECT_GT(clock.elapsedMs() - t0, static_cast<qint64>(secs * 1000) - 1);
        EXPECT_EQ(fired, secs > 0.05) << secs;
        pump.pumpOnce(); // leave no timer behind for the next case
    }
}

TEST(EventPump, WaitUntilReturnsOnConditionAndOnShutdown)
{
    FakeClock clock;
    FakeEventPump pump(clock, 10);
    int n = 0;
    pump.addHook([&] { ++n; });
    EXPECT_TRUE(pump.waitUntil([&] { return n >= 3; }, 5.0));
    EXPECT_FALSE(pump.waitUntil([] { return false; }, 0.1));
    EXPECT_GE(clock.elapsedMs(), 100);
    pump.beginShutdown();
    const qint64 before = clock.elapsedMs();
    EXPECT_FALSE(pump.waitUntil([] { return false; }, 100.0));
    EXPECT_EQ(clock.elapsedMs(), before);
}

namespace {
// A routine as the program's are: it runs until it suspends, and its frame goes when it ends.
struct Routine {
    struct promise_type {
        promise_type() { ++live; }
        ~promise_type() { --live; }
        Routine get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    static inline int live = 0;
};
} // namespace

TEST(EventPump, TheEndResumesEveryRoutineSuspendedOnItWithoutABox)
{
    ScriptedDialogs dialogs;
    QStringList ended;
    {
        // An exchange holds the link: the turns wait.
        const EventPump::TakeLink exchange;
        [](QStringList &ended, Dialogs &d) -> Routine {
            co_await EventPump::OwnTurn{};
            ended << QStringLiteral("turn");
            MsgBox(d, QStringLiteral("The write was not confirmed."));
            // What it awaits after the end has come, it has at once.
            co_await EventPump::OwnTurn{};
            ended << QStringLiteral("turn after the end");
        }(ended, dialogs);
        [](QStringList &ended) -> Routine {
            co_await EventPump::CycleTurn{};
            ended << QStringLiteral("cycle's turn");
        }(ended);
        [](QStringList &ended) -> Routine {
            co_await EventPump::Pause{60 * 60 * 1000};
            ended << QStringLiteral("pause");
            co_await EventPump::Pause{60 * 60 * 1000};
            ended << QStringLiteral("pause after the end");
        }(ended);
        ASSERT_EQ(Routine::live, 3);
        ASSERT_EQ(EventPump::suspendedRoutines(), 3);
        EventPump::endSuspended();
    }
    EXPECT_EQ(Routine::live, 0) << "a frame was left suspended";
    EXPECT_EQ(EventPump::suspendedRoutines(), 0);
    EXPECT_EQ(ended.join(QLatin1Char('|')),
              QStringLiteral("turn|turn after the end|cycle's turn|pause|pause after the end"));
    EXPECT_TRUE(dialogs.messages().empty()) << "the end showed a box";
    EXPECT_FALSE(EventPump::ending());
}

TEST(ScriptedDialogs, TimedBoxLeftAloneAnswersOneAfterItsTime)
{
    FakeClock clock;
    ScriptedDialogs d(&clock);
    MessageBoxRequest r{QStringLiteral("Continue?"), Msg::YesNoCancel, {}, 10, {}};
    EXPECT_EQ(d.messageBox(r), Msg::Ok);
    EXPECT_EQ(clock.elapsedMs(), 10000);
    EXPECT_EQ(d.messages().front().title, QStringLiteral("Kelm Vantrel"));
    d.queueAnswer(Msg::Cancel);
    EXPECT_EQ(d.messageBox(r), Msg::Cancel);
}

// A whole-file write either replaces the file or leaves it as it was, also on a full disk.
TEST(WholeFile, AFullDiskLeavesTheOldFileWhole)
{
    kv::test::TestEnv env;
    const QString path = env.path(QStringLiteral("whole.txt"));
    const QByteArray old(300, 'a'), longer(400, 'b');
    ASSERT_TRUE(WriteWholeFile(path, old));
    {
        kv::test::DiskFull full(old.size());
        QString error;
        EXPECT_FALSE(WriteWholeFile(path, longer, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    f.close();
    const DeviceSyncRecord syncs;
    ASSERT_TRUE(WriteWholeFile(path, longer));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), longer);
    // The renamed file is what the folder names after a power cut.
    EXPECT_EQ(syncs.synced(), QStringList{QFileInfo(path).absolutePath() + QLatin1Char('/')});
}

// Files holding unit memory, settings or logs are the owner's alone however they are written:
// made whole, opened afresh over one others could read, appended to from nothing, made only when
// new. Under the usual umask a plain write would leave them readable by everyone.
TEST(OwnerOnlyFiles, EveryWayOfWritingMakesTheFileTheOwnersAlone)
{
    const auto opened = [](QIODevice::OpenMode mode) {
        return [mode](const QString &path) {
            QFile f(path);
            return OpenOwnerOnly(f, mode) && f.write("x") == 1;
        };
    };
    const struct {
        const char *name;
        bool existedReadable;
        std::function<bool(const QString &)> write;
    } cases[] = {
        {"whole file, new", false, [](const QString &p) { return WriteWholeFile(p, "x"); }},
        {"whole file over one others could read", true, [](const QString &p) { return WriteWholeFile(p, "x"); }},
        {"opened afresh, new", false, opened(QIODevice::WriteOnly | QIODevice::Truncate)},
        {"opened afresh over one others could read", true, opened(QIODevice::WriteOnly | QIODevice::Truncate)},
        {"appended to from nothing", false, opened(QIODevice::ReadWrite | QIODevice::Append)},
        {"made only when new", false, opened(QIODevice::WriteOnly | QIODevice::NewOnly)},
    };
    const mode_t oldMask = ::umask(022);
    kv::test::TestEnv env;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.path(QStringLiteral("file%1").arg(++n));
        if (c.existedReadable) {
            ASSERT_TRUE(kv::test::writeAll(path, "older"));
            ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        ASSERT_TRUE(c.write(path));
        EXPECT_TRUE(kv::test::IsOwnerOnly(path));
    }
    ::umask(oldMask);
}

TEST(FlowingPrompt, JoinsBreaksInsideASentenceOnly)
{
    const struct {
        const char *name, *prompt, *shown;
    } cases[] = {
        {"break inside a sentence", "Tuning values and set points \r\nmay not be monitored.",
         "Tuning values and set points may not be monitored."},
        {"bare line feed", "Would you like to\nclear it?", "Would you like to clear it?"},
        {"after a full stop", "Settings changed.\r\nSave them?", "Settings changed.\r\nSave them?"},
        {"after a colon", "Folder:\r\n/tmp/x", "Folder:\r\n/tmp/x"},
        {"empty line between paragraphs", "One\r\n\r\nTwo", "One\r\n\r\nTwo"},
        {"break at the end", "Done \r\n", "Done \r\n"},
        {"no break", "Plain text", "Plain text"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FlowingPrompt(QString::fromLatin1(c.prompt)), QString::fromLatin1(c.shown)) << c.name;
}

TEST(QtDialogs, TheBoxShowsASentenceWithoutItsHardBreak)
{
    QtDialogs dialogs;
    QString shown;
    // A notice is shown, not modal: found among the windows.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                shown = box->text();
                // Its time runs out now: nothing here needs the second waited through.
                if (auto *t = box->findChild<QTimer *>(QLatin1String(BoxTimeOutName)))
                    t->start(0);
            }
    });
    MessageBoxRequest req;
    req.prompt = QStringLiteral("There is currently no connection to the Tavik.  Tuning values and set points \r\n"
                                "may not be monitored or changed until connection is established.");
    req.title = QStringLiteral("No Connection");
    req.timeoutSeconds = 1;
    EXPECT_EQ(dialogs.messageBox(req), Msg::Ok);
    EXPECT_EQ(shown, QStringLiteral("There is currently no connection to the Tavik.  Tuning values and set points may "
                                    "not be monitored or changed until connection is established."));
}

// A log-out closes every box that waits for an answer as its Esc answers, and a box answered
// after it answers so too; a notice that closes itself is left to its time.
TEST(QtDialogs, TheSessionsEndClosesTheStandingBoxAsItsEscape)
{
    struct Case {
        const char *name;
        int style;
        int escape;
    };
    const Case cases[] = {
        {"Yes/No", Msg::YesNo, Msg::No},
        {"OK/Cancel", Msg::OkCancel, Msg::Cancel},
        {"Yes/No/Cancel", Msg::YesNoCancel, Msg::Cancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QtDialogs dialogs;
        bool ended = false;
        QTimer::singleShot(0, [&] {
            dialogs.endSession();
            ended = true;
        });
        MessageBoxRequest req;
        req.prompt = QStringLiteral("Are you sure?");
        req.style = c.style;
        EXPECT_EQ(dialogs.messageBox(req), c.escape);
        EXPECT_TRUE(ended);
    }
    {
        SCOPED_TRACE("a file dialog");
        QtDialogs dialogs;
        QTimer::singleShot(0, [&] { dialogs.endSession(); });
        EXPECT_TRUE(dialogs.saveFileName(QStringLiteral("Save"), QString(), QStringLiteral("Text (*.txt)")).isEmpty());
    }
}

// A question asked to stand returns at once: the box stands window-modal, and its answer reaches
// the asker when the person gives it, or as its Esc when the session ends under it.
TEST(QtDialogs, AQuestionAskedToStandIsAnsweredWhenThePersonAnswers)
{
    for (const bool sessionEnds : {false, true}) {
        SCOPED_TRACE(sessionEnds ? "the session ends" : "Yes clicked");
        QWidget owner;
        owner.show();
        QtDialogs dialogs(&owner);
        MessageBoxRequest req;
        req.prompt = QStringLiteral("Are you sure you want to exit?");
        req.style = Msg::YesNo;
        std::optional<int> answer;
        dialogs.askLater(req, [&answer](int a) { answer = a; });
        EXPECT_FALSE(answer) << "answered before the person saw it";
        QMessageBox *box = nullptr;
        ASSERT_TRUE(kv::test::waitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    box = b;
            return box != nullptr;
        }));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        if (sessionEnds) {
            dialogs.endSession();
        } else {
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            ASSERT_TRUE(yes);
            yes->click();
        }
        ASSERT_TRUE(kv::test::waitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, sessionEnds ? int(Msg::No) : int(Msg::Yes));
    }
}

TEST(ScriptedDialogs, AnAnswerGivenAfterTheSessionsEndIsItsEscape)
{
    ScriptedDialogs dialogs;
    // The person answers Yes, but only after the session ended under the box.
    dialogs.queueAnswer([&](const MessageBoxRequest &) {
        dialogs.endSession();
        return int(Msg::Yes);
    });
    MessageBoxRequest req;
    req.prompt = QStringLiteral("Are you sure you wish to quit logging?");
    req.style = Msg::YesNo;
    EXPECT_EQ(dialogs.messageBox(req), Msg::No);
    // The next session's boxes answer as given.
    dialogs.queueAnswer(Msg::Yes);
    EXPECT_EQ(dialogs.messageBox(req), Msg::Yes);
}

// An append the device cannot take whole leaves nothing of it: the file goes back to its length
// before, and the reason is said in words ("disk full" for a full device, the system's otherwise).
TEST(WholeFile, AnAppendTheDeviceCannotTakeLeavesNoPartOfIt)
{
    struct Case {
        const char *name;
        long long room; // bytes the device still takes
        int err;
        QString said;
    };
    const std::vector<Case> cases{
        {"full part way through", 7, ENOSPC, QStringLiteral("disk full")},
        {"full from the first byte", 0, ENOSPC, QStringLiteral("disk full")},
        {"over quota", 3, EDQUOT, QStringLiteral("disk full")},
        {"failing device", 5, EIO, QString::fromLocal8Bit(std::strerror(EIO))},
    };
    kv::test::TestEnv env;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.path(QStringLiteral("append.txt"));
        ASSERT_TRUE(WriteWholeFile(path, "first line\r\n"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered));
        QString error;
        {
            kv::test::FullDiskLayer disk(c.room, c.err);
            const DiskLayerOverride over(disk);
            EXPECT_FALSE(AppendWhole(f.handle(), "second line\r\n", f.size(), &error));
        }
        EXPECT_EQ(error, c.said);
        EXPECT_NE(error, QStringLiteral("Unknown error"));
        EXPECT_TRUE(AppendWhole(f.handle(), "third line\r\n", f.size(), &error));
        f.close();
        EXPECT_EQ(kv::test::readAll(path), QByteArray("first line\r\nthird line\r\n"));
    }
}

// Jobs run in the order handed in, each pass pays its finishing work once per key after its jobs,
// flush() waits for everything handed in before, and a full queue refuses rather than waits.
TEST(DurableQueue, KeepsOrderPaysEachSyncOncePerPassAndRefusesWhenFull)
{
    std::mutex lock;
    std::condition_variable cv;
    bool open = false, inside = false;
    QStringList done;
    const auto note = [&](const QString &what) {
        const std::lock_guard l(lock);
        done << what;
    };
    DurableQueue q(3);
    // The first job holds the writer, as a slow device would, until the test lets it go.
    ASSERT_TRUE(q.tryPost([&](DurableQueue::Pass &) {
        std::unique_lock l(lock);
        inside = true;
        cv.wait(l, [&] { return open; });
        done << QStringLiteral("held");
    }));
    ASSERT_TRUE(kv::test::waitFor([&] {
        const std::lock_guard l(lock);
        return inside;
    }));
    ASSERT_TRUE(q.tryPost([&](DurableQueue::Pass &pass) {
        note(QStringLiteral("a"));
        pass.finally(QStringLiteral("f"), [&] { note(QStringLiteral("sync f")); });
    }));
    ASSERT_TRUE(q.tryPost([&](DurableQueue::Pass &pass) {
        note(QStringLiteral("b"));
        pass.finally(QStringLiteral("f"), [&] { note(QStringLiteral("sync f again")); });
        pass.finally(QStringLiteral("g"), [&] { note(QStringLiteral("sync g")); });
    }));
    // Three wait: the fourth is refused; a record that may not be dropped is taken all the same.
    ASSERT_TRUE(q.tryPost([&](DurableQueue::Pass &) { note(QStringLiteral("c")); }));
    EXPECT_FALSE(q.tryPost([&](DurableQueue::Pass &) { note(QStringLiteral("refused")); }));
    q.post([&](DurableQueue::Pass &) { note(QStringLiteral("kept")); });
    {
        const std::lock_guard l(lock);
        open = true;
    }
    cv.notify_all();
    q.flush();
    const std::lock_guard l(lock);
    EXPECT_EQ(done, (QStringList{"held", "a", "b", "c", "kept", "sync f", "sync g"}));
}
