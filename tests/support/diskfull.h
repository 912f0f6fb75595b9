#pragma once
// Disks that misbehave. DiskFull: every file of this process stops growing at `bytes` (root
// ignores file modes; a size limit binds everyone), and writes past it fail. FullDiskLayer and
// SlowDiskLayer stand where the program's durable appends meet the device (DiskLayerOverride):
// a device that runs out of room part way through a line, one whose syncs take their time.
#include "platform/wholefile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/resource.h>

namespace kv::test {

class DiskFull {
public:
    explicit DiskFull(long long bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit r = m_old;
        r.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~DiskFull() { setrlimit(RLIMIT_FSIZE, &m_old); }
    DiskFull(const DiskFull &) = delete;
    DiskFull &operator=(const DiskFull &) = delete;

private:
    rlimit m_old{};
};

// A device with `room` bytes left: a write takes what fits, and the next one fails as a full
// device does (ENOSPC), or as `err` says. makeRoom() frees more.
class FullDiskLayer : public DiskLayer {
public:
    explicit FullDiskLayer(long long room, int err = ENOSPC) : m_room(room), m_err(err) {}
    long long write(int fd, const char *data, long long size) override
    {
        const std::lock_guard lock(m_lock);
        if (m_room <= 0) {
            errno = m_err;
            return -1;
        }
        const long long n = DiskLayer::write(fd, data, std::min(size, m_room));
        if (n > 0)
            m_room -= n;
        return n;
    }
    void makeRoom(long long bytes)
    {
        const std::lock_guard lock(m_lock);
        m_room += bytes;
    }

private:
    std::mutex m_lock;
    long long m_room;
    int m_err;
};

// A device each of whose syncs takes `ms` (a network share, a failing stick), for whichever
// thread syncs. Counts the syncs under way and done.
class SlowDiskLayer : public DiskLayer {
public:
    explicit SlowDiskLayer(int ms) : m_ms(ms) {}
    ~SlowDiskLayer() override { release(); }
    int datasync(int fd) override
    {
        {
            std::unique_lock lock(m_lock);
            ++m_syncing;
            m_cv.wait_for(lock, std::chrono::milliseconds(m_ms), [this] { return m_released; });
            --m_syncing;
            ++m_done;
        }
        return DiskLayer::datasync(fd);
    }
    int syncing() const
    {
        const std::lock_guard lock(m_lock);
        return m_syncing;
    }
    int done() const
    {
        const std::lock_guard lock(m_lock);
        return m_done;
    }
    // The device is quick again.
    void release()
    {
        {
            const std::lock_guard lock(m_lock);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    int m_ms;
    int m_syncing = 0, m_done = 0;
    bool m_released = false;
};

} // namespace kv::test
