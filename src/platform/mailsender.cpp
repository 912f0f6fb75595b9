#include "platform/mailsender.h"

#include "platform/eventpump.h"

#include <vector>

#include <cstdlib>
#include <map>

namespace kv {

// Every sender alive in the process. exit() runs the calling thread's thread_local destructors
// before any exit handler, so the guard below joins the workers while the libraries they use are
// still whole, however late those libraries registered their own handlers. exit() called from
// another thread reaches them through the exit handler instead.
struct MailWorkers {
    std::mutex mutex;
    std::map<MailSender *, std::thread::id> senders; // and the thread each was made on

    static MailWorkers &instance()
    {
        static auto *workers = new MailWorkers; // never destroyed: exit handlers still use it
        return *workers;
    }
    static void stop(const std::thread::id *madeOn)
    {
        MailWorkers &w = instance();
        std::lock_guard lock(w.mutex);
        for (const auto &[sender, thread] : w.senders)
            if (!madeOn || thread == *madeOn)
                sender->stopWorker();
    }
    static void stopAll() { stop(nullptr); }
    struct AtThreadExit {
        ~AtThreadExit()
        {
            const std::thread::id self = std::this_thread::get_id();
            stop(&self);
        }
    };
    static void guardThisThread()
    {
        static std::once_flag handler;
        std::call_once(handler, [] { std::atexit(stopAll); });
        thread_local AtThreadExit guard;
        (void)guard;
    }
};

MailSender::MailSender(MailTransport &transport, EventPump &pump, QObject *parent)
    : QObject(parent), m_transport(transport), m_pump(pump)
{
    EventPump::onLinkFree(this, [this] { deliver(); });
    MailWorkers::guardThisThread();
    MailWorkers &workers = MailWorkers::instance();
    std::lock_guard lock(workers.mutex);
    workers.senders.emplace(this, std::this_thread::get_id());
    m_worker = std::thread([this] { run(); });
}

MailSender::~MailSender()
{
    {
        MailWorkers &workers = MailWorkers::instance();
        std::lock_guard lock(workers.mutex);
        workers.senders.erase(this);
    }
    stopWorker();
}

void MailSender::stopWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        if (m_currentCancel)
            m_currentCancel->cancel();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void MailSender::queue(Job job)
{
    const quint64 id = m_nextId++;
    m_waiting.emplace(id, std::move(job.done));
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Work{id, std::move(job.message), job.limits, std::move(job.prepare)});
    }
    m_wake.notify_one();
}

void MailSender::run()
{
    for (;;) {
        Work work;
        auto cancel = std::make_shared<MailCancel>();
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
            m_current = work.id;
            m_currentCancel = cancel;
        }
        if (work.prepare)
            work.prepare(work.message);
        MailResult result = cancel->cancelled() ? MailResult{false, {}, true}
                                                : m_transport.send(work.message, work.limits, *cancel);
        {
            std::lock_guard lock(m_mutex);
            m_current = 0;
            m_currentCancel.reset();
            if (m_stop)
                return;
            m_finished.emplace_back(work.id, std::move(result));
        }
        // Runs on the user-interface thread; dropped with this object if it goes first.
        QMetaObject::invokeMethod(this, [this] { collect(); }, Qt::QueuedConnection);
    }
}

bool MailSender::workerIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.empty() && m_current == 0;
}

void MailSender::collect()
{
    std::deque<std::pair<quint64, MailResult>> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    for (auto &f : finished)
        if (m_waiting.count(f.first)) // not given up meanwhile
            m_ready.push_back(std::move(f));
    deliver();
}

void MailSender::deliver()
{
    // A result's report may run events (a notice); the next waits until it has returned.
    if (m_delivering || m_ready.empty())
        return;
    if (m_busy && m_busy())
        return;
    m_delivering = true;
    while (!m_ready.empty()) {
        auto [id, result] = std::move(m_ready.front());
        m_ready.pop_front();
        report(id, result);
    }
    m_delivering = false;
}

void MailSender::report(quint64 id, const MailResult &result)
{
    const auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return;
    Done done = std::move(it->second);
    m_waiting.erase(it);
    if (done)
        done(result);
}

void MailSender::settle(double seconds, const QString &reason)
{
    if (m_waiting.empty())
        return;
    m_pump.waitUntil([this] { return workerIdle(); }, seconds);

    std::vector<quint64> givenUp;
    {
        std::lock_guard lock(m_mutex);
        for (auto &f : m_finished)
            if (m_waiting.count(f.first))
                m_ready.push_back(std::move(f));
        m_finished.clear();
        if (m_current) {
            givenUp.push_back(m_current);
            m_currentCancel->cancel();
        }
        for (const Work &w : m_queue)
            givenUp.push_back(w.id);
        m_queue.clear();
    }
    m_settling = true;
    while (!m_ready.empty()) {
        auto [id, result] = std::move(m_ready.front());
        m_ready.pop_front();
        report(id, result);
    }
    const MailResult abandoned{false, reason, true};
    for (quint64 id : givenUp)
        report(id, abandoned);
    // Whatever is still owed (a result in flight between the threads) is given up too.
    while (!m_waiting.empty())
        report(m_waiting.begin()->first, abandoned);
    m_settling = false;
}

} // namespace kv
