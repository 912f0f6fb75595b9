#pragma once
// A folder that takes no new entry while its files stay writable: a file in it grows, but nothing
// can be created or renamed there (a rewrite through a file beside it fails). Made read-only for
// an ordinary user; for root, whom modes do not bind, made immutable.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::test {

class LockedFolder {
public:
    explicit LockedFolder(const QString &folder) : m_path(QFile::encodeName(folder))
    {
        if (::geteuid() != 0) {
            m_locked = ::chmod(m_path.constData(), 0555) == 0;
            return;
        }
        m_locked = setImmutable(true);
    }
    ~LockedFolder() { unlock(); }
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

    // False where the system lets neither be done (no right to set the flag): the test says so.
    bool locked() const { return m_locked; }
    void unlock()
    {
        if (!std::exchange(m_locked, false))
            return;
        if (::geteuid() != 0)
            ::chmod(m_path.constData(), 0700);
        else
            setImmutable(false);
    }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QByteArray m_path;
    bool m_locked = false;
};

} // namespace kv::test
