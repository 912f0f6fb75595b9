#pragma once
// Records that must reach the device (data lines, audit entries) are put there by one thread of
// their own, in the order they were handed in, so that a slow disk holds that thread and never the
// one that samples and draws. A record counts as written only once its job has reported so.
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

class DurableQueue {
public:
    // One run of the writer over every job waiting: what the jobs owe the device (one sync per
    // file, one commit per database) is paid once at the end of the pass, in first-asked order.
    class Pass {
    public:
        // `work` runs after the pass's jobs; a second call with the same key adds nothing.
        void finally(const QString &key, std::function<void()> work);

    private:
        friend class DurableQueue;
        std::vector<std::pair<QString, std::function<void()>>> m_finally;
    };
    using Job = std::function<void(Pass &)>;

    // `capacity`: how many jobs tryPost lets wait.
    explicit DurableQueue(std::size_t capacity = DefaultCapacity);
    // Writes everything handed in, then ends the thread.
    ~DurableQueue();
    DurableQueue(const DurableQueue &) = delete;
    DurableQueue &operator=(const DurableQueue &) = delete;

    // False, and nothing queued, when `capacity` jobs are waiting already.
    [[nodiscard]] bool tryPost(Job job);
    // Always taken: for records that may not be dropped.
    void post(Job job);
    // Returns once every job posted before has run and its pass ended. On the writer's own thread
    // (a job that flushes) it returns at once.
    void flush();
    // flush() of every queue of this process: before the program (or a test) reads a file its
    // writer may still be writing.
    static void flushAll();

    static constexpr std::size_t DefaultCapacity = 512;

private:
    void run();

    std::size_t m_capacity;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::deque<Job> m_jobs;
    unsigned long long m_posted = 0, m_finished = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kv
