// The mail sender on its own: one mail at a time in the order queued, results on the caller's
// thread only when the gate allows, bounded give-up, and attachments as they were when queued.
#include "link/hostprober.h"
#include "platform/clock.h"
#include "platform/eventpump.h"
#include "platform/mailsender.h"
#include "platform/smtpmailer.h"
#include "smtpsink.h"
#include "testenv.h"
#include "waits.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

using namespace kv;
using namespace kv::test;

namespace {

// Holds every send until released (or cancelled), and notes how many ran at once.
class HeldTransport : public MailTransport {
public:
    MailResult send(const MailMessage &m, const MailLimits &, MailCancel &cancel) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = false;
        }
        cancel.setWaker([this] {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_wake.notify_all();
        });
        MailResult result;
        {
            std::unique_lock lock(m_mutex);
            const int running = ++m_running;
            mostAtOnce = std::max(mostAtOnce.load(), running);
            m_order << m.subject;
            onThread = QThread::currentThread();
            m_wake.wait(lock, [&] { return m_released > 0 || m_stopped; });
            --m_running;
            if (m_stopped) {
                result = {false, QStringLiteral("stopped"), true};
            } else {
                --m_released;
                result = {m.subject != QLatin1String("refused"), m.subject};
            }
        }
        cancel.setWaker({});
        return result;
    }
    void release(int n = 1)
    {
        {
            std::lock_guard lock(m_mutex);
            m_released += n;
        }
        m_wake.notify_all();
    }
    QStringList order()
    {
        std::lock_guard lock(m_mutex);
        return m_order;
    }
    std::atomic<int> mostAtOnce{0};
    std::atomic<QThread *> onThread{nullptr};

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_running = 0;
    int m_released = 0;
    bool m_stopped = false;
    QStringList m_order;
};

MailSender::Job job(const QString &subject, QStringList &outcomes)
{
    MailSender::Job j;
    j.message.subject = subject;
    j.done = [&outcomes](const MailResult &r) {
        outcomes << (r.ok ? QStringLiteral("ok ") : r.abandoned ? QStringLiteral("abandoned ") : QStringLiteral("failed "))
                        + r.explanation;
    };
    return j;
}

struct SenderRig {
    SystemClock clock;
    QtEventPump pump{clock};
    HeldTransport transport;
    MailSender sender{transport, pump};
    QStringList outcomes;
};

TEST(MailSender, OneMailAtATimeInOrderWithResultsOnTheCallersThreadWhenTheLinkIsFree)
{
    SenderRig r;
    r.sender.setDeliveryGate([] { return EventPump::linkTaken(); });
    auto exchange = std::make_optional<EventPump::TakeLink>();
    for (const char *s : {"first", "refused", "third"})
        r.sender.queue(job(QLatin1String(s), r.outcomes));
    EXPECT_EQ(r.sender.pending(), 3);
    r.transport.release(3);
    // All three have gone out and come back, but nothing is told while an exchange holds the link.
    ASSERT_TRUE(r.pump.waitUntil([&] { return r.sender.held() == 3; }, 10.0));
    EXPECT_TRUE(r.outcomes.isEmpty());
    EXPECT_EQ(r.sender.pending(), 3);
    exchange.reset(); // the link comes free: nothing else asks the sender to look again
    ASSERT_TRUE(r.pump.waitUntil([&] { return r.sender.pending() == 0; }, 10.0));
    EXPECT_EQ(r.outcomes, (QStringList{"ok first", "failed refused", "ok third"}));
    EXPECT_EQ(r.transport.order(), (QStringList{"first", "refused", "third"}));
    EXPECT_EQ(r.transport.mostAtOnce.load(), 1);
    EXPECT_NE(r.transport.onThread.load(), QThread::currentThread());
}

TEST(MailSender, SettleReportsWhatFinishedAndGivesUpTheRestAtItsDeadline)
{
    // The sender waits on a pump of fake time: its deadline is a point on that clock, which a
    // loaded machine cannot move.
    FakeClock clock;
    FakeEventPump pump{clock};
    HeldTransport transport;
    MailSender sender{transport, pump};
    QStringList outcomes;
    sender.queue(job(QStringLiteral("done"), outcomes));
    sender.queue(job(QStringLiteral("stuck"), outcomes));
    sender.queue(job(QStringLiteral("waiting"), outcomes));
    transport.release(1);
    ASSERT_TRUE(waitFor([&] { return transport.order().size() == 2; }));
    const qint64 before = clock.elapsedMs();
    sender.settle(0.5, QStringLiteral("gone"));
    EXPECT_GE(clock.elapsedMs() - before, 500) << "gave up before its deadline";
    EXPECT_LE(clock.elapsedMs() - before, 520) << "waited on past its deadline";
    EXPECT_EQ(outcomes, (QStringList{"ok done", "abandoned gone", "abandoned gone"}));
    EXPECT_EQ(sender.pending(), 0);
    // The stuck send was stopped: a new mail goes out at once.
    sender.queue(job(QStringLiteral("after"), outcomes));
    transport.release(1);
    ASSERT_TRUE(waitFor([&] { return sender.pending() == 0; }));
    EXPECT_EQ(outcomes.last(), QStringLiteral("ok after"));
    EXPECT_EQ(transport.order().last(), QStringLiteral("after"));
}

TEST(MailSender, AStalledServerIsLeftAtOnceWhenGivenUp)
{
    struct Case {
        const char *name;
        SmtpSink::Behaviour behaviour;
    };
    for (const Case &c : {Case{"stalls after greeting", SmtpSink::Behaviour::StallAfterGreeting},
                          Case{"silent", SmtpSink::Behaviour::Silent}}) {
        SCOPED_TRACE(c.name);
        SystemClock clock;
        QtEventPump pump{clock};
        SmtpSink sink;
        sink.behaviour = c.behaviour;
        CurlMailTransport transport;
        QStringList outcomes;
        {
            MailSender sender{transport, pump};
            MailSender::Job j = job(QStringLiteral("x"), outcomes);
            j.message.server = sink.address();
            j.message.fromAddress = QStringLiteral("a@lab.test");
            j.message.recipients = {QStringLiteral("b@lab.test")};
            j.limits = {60, 60, 120};
            sender.queue(std::move(j));
            ASSERT_TRUE(pump.waitUntil([&] { return sink.connections == 1; }, 10.0));
            sender.settle(0, QStringLiteral("gone"));
            EXPECT_EQ(outcomes, QStringList{"abandoned gone"});
            // The send really ended: the server sees the connection go, long before a stage
            // limit (60 s) could have ended it.
            EXPECT_TRUE(pump.waitUntil([&] { return sink.open == 0; }, 20.0)) << "the send went on";
        }
        // Destroying the sender joins its worker, which has nothing left to wait for.
    }
}

TEST(MailSender, StageLimitsEndAHungServerAsAFailure)
{
    struct Case {
        const char *name;
        SmtpSink::Behaviour behaviour;
        MailLimits limits; // only the stage that hangs is short
    };
    const Case cases[] = {
        {"no greeting", SmtpSink::Behaviour::Silent, {1, 60, 120}},
        {"no reply to a command", SmtpSink::Behaviour::StallAfterGreeting, {60, 1, 120}},
        {"no reply to the message", SmtpSink::Behaviour::StallAfterData, {60, 1, 120}},
        {"whole mail too slow", SmtpSink::Behaviour::Slow, {60, 60, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SystemClock clock;
        QtEventPump pump{clock};
        SmtpSink sink;
        sink.behaviour = c.behaviour;
        sink.replyDelayMs = 400;
        CurlMailTransport transport;
        MailSender sender{transport, pump};
        QStringList outcomes;
        MailSender::Job j = job(QStringLiteral("x"), outcomes);
        j.message.server = sink.address();
        j.message.fromAddress = QStringLiteral("a@lab.test");
        j.message.recipients = {QStringLiteral("b@lab.test")};
        j.limits = c.limits;
        sender.queue(std::move(j));
        // Ended by the short stage: the others (60 s) would outlast this deadline.
        ASSERT_TRUE(pump.waitUntil([&] { return sender.pending() == 0; }, 20.0));
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_TRUE(outcomes[0].startsWith(QLatin1String("failed "))) << outcomes[0].toStdString();
    }
}

TEST(FileSnapshot, KeepsTheBytesTheFileHadWhenTaken)
{
    TestEnv env;
    const QString path = env.path(QStringLiteral("log.txt"));
    const auto write = [&](const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile f(path);
        ASSERT_TRUE(f.open(mode));
        f.write(bytes);
    };
    write("45123.5 1.00\r\n", QIODevice::WriteOnly);
    const auto snap = FileSnapshot::take(path);
    ASSERT_TRUE(snap);
    write("45123.6 2.0", QIODevice::Append); // a line being written
    QByteArray got(64, '\0');
    ASSERT_EQ(snap->readAt(0, got.data(), got.size()), 14);
    EXPECT_EQ(got.left(14), QByteArray("45123.5 1.00\r\n"));

    // Replaced under its name (a note inserted): the snapshot still reads the old file.
    const QString other = env.path(QStringLiteral("new.txt"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("something else entirely\r\n");
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    ASSERT_EQ(snap->readAt(8, got.data(), 4), 4);
    EXPECT_EQ(got.left(4), QByteArray("1.00"));

    QString why;
    EXPECT_FALSE(FileSnapshot::take(env.path(QStringLiteral("missing.txt")), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(FileSnapshot::take(env.path(QString())));
}

} // namespace

namespace {

// A library the worker uses whose exit handler was registered after the sender started, as a
// library first used by the worker registers its own: its teardown is felt by whoever is still
// using it.
std::atomic<bool> libraryTornDown{false};
std::mutex sendEndedMutex;
std::condition_variable sendEndedWake;
bool sendEnded = false;

class LibraryUsingTransport : public MailTransport {
public:
    MailResult send(const MailMessage &m, const MailLimits &limits, MailCancel &cancel) override
    {
        MailResult r = m_curl.send(m, limits, cancel);
        if (libraryTornDown)
            std::abort(); // what the worker met on the way out: a library torn down under it
        {
            std::lock_guard lock(sendEndedMutex);
            sendEnded = true;
        }
        sendEndedWake.notify_all();
        return r;
    }

private:
    CurlMailTransport m_curl;
};

void tearTheLibraryDown()
{
    libraryTornDown = true;
    // A teardown takes its time; a worker still running meets it meanwhile.
    std::unique_lock lock(sendEndedMutex);
    sendEndedWake.wait_for(lock, std::chrono::seconds(20), [] { return sendEnded; });
}

// A mail server on loopback that takes the connection and never says a word.
int silentServer(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(fd, 4) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return -1;
    port = ntohs(a.sin_port);
    return fd;
}

// What the window system's plugin does when the display goes: exit() on the main thread, while a
// mail is under way (its worker has looked up this computer's name and waits for the server).
[[noreturn]] void exitDuringAMail()
{
    quint16 port = 0;
    const int server = silentServer(port);
    if (server < 0)
        std::_Exit(3);
    SystemClock clock;
    QtEventPump pump{clock};
    auto *transport = new LibraryUsingTransport;
    auto *sender = new MailSender(*transport, pump);
    MailSender::Job j;
    j.message.server = QStringLiteral("127.0.0.1:") + QString::number(port);
    j.message.fromAddress = QStringLiteral("a@lab.test");
    j.message.recipients = {QStringLiteral("b@lab.test")};
    j.limits = {2, 2, 5};
    j.prepare = [](MailMessage &m) { m.body = GetIPFromHostName(GetLocalHostName()); };
    sender->queue(std::move(j));
    pollfd connected{server, POLLIN, 0};
    if (::poll(&connected, 1, 10000) != 1)
        std::_Exit(4);
    std::atexit(tearTheLibraryDown);
    std::exit(1);
}

} // namespace

TEST(MailSenderDeathTest, ExitFromTheMainThreadDuringAMailEndsWithItsStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitDuringAMail(), ::testing::ExitedWithCode(1), "");
}
