/*
 * Runs posted jobs on one writer thread per queue, in batches. Posting appends under the lock and
 * wakes the writer, which swaps out the whole backlog, runs it unlocked, then runs the pass's
 * closing work. Two running totals, posted and finished, let a flush wait for the jobs posted
 * before it.
 */
#include "platform/durablequeue.h"

#include <algorithm>
#include <set>

namespace kv {

namespace {

std::mutex s_queuesLock;
std::set<DurableQueue *> s_queues;

} // namespace

void DurableQueue::Pass::finally(const QString &key, std::function<void()> work)
{
    const auto same = [&key](const auto &entry) { return entry.first == key; };
    if (std::none_of(m_finally.begin(), m_finally.end(), same))
        m_finally.emplace_back(key, std::move(work));
}

DurableQueue::DurableQueue(std::size_t capacity) : m_capacity(std::max<std::size_t>(1, capacity))
{
    m_thread = std::thread([this] { run(); });
    const std::lock_guard lock(s_queuesLock);
    s_queues.insert(this);
}

DurableQueue::~DurableQueue()
{
    {
        const std::lock_guard lock(s_queuesLock);
        // Unregistering comes first: flushAll holds the same lock throughout, so it never reaches
        // a queue being torn down.
        s_queues.erase(this);
    }
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool DurableQueue::tryPost(Job job)
{
    {
        const std::lock_guard lock(m_lock);
        // Jobs the writer has already swapped out no longer take up room.
        if (m_jobs.size() >= m_capacity)
            return false;
        m_jobs.push_back(std::move(job));
        ++m_posted;
    }
    m_wake.notify_all();
    return true;
}

void DurableQueue::post(Job job)
{
    {
        const std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
        ++m_posted;
    }
    m_wake.notify_all();
}

void DurableQueue::flush()
{
    // The writer would wait forever here, since its own pass must end first.
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    std::unique_lock lock(m_lock);
    // With 5 posted and 3 finished, the wait ends at 5 or more; later posts don't move the target.
    const unsigned long long target = m_posted;
    m_done.wait(lock, [&] { return m_finished >= target; });
}

void DurableQueue::flushAll()
{
    const std::lock_guard lock(s_queuesLock);
    for (DurableQueue *q : s_queues)
        q->flush();
}

void DurableQueue::run()
{
    for (;;) {
        std::deque<Job> jobs;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, and everything handed in is written
            jobs.swap(m_jobs);
        }
        Pass pass;
        for (Job &job : jobs)
            job(pass);
        for (auto &[key, work] : pass.m_finally)
            work();
        {
            const std::lock_guard lock(m_lock);
            // Raised before the closing work, this would let a flush return too early.
            m_finished += jobs.size();
        }
        m_done.notify_all();
    }
}

} // namespace kv
