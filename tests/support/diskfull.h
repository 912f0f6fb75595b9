#pragma once
// A disk that takes no more bytes: every file of this process stops growing at `bytes` (root
// ignores file modes; a size limit binds everyone). Writes past it fail as on a full disk.
#include <csignal>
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

} // namespace kv::test
