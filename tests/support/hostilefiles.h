#pragma once
// Files from outside that are no data file of the program: a device that never ends, a FIFO
// that no one writes (opening it for reading would wait for ever), a folder, a link to a
// device, and a regular file one byte above a reader's cap. Every reader of outside files runs
// this table and must refuse each one, with its message, without waiting on it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::test {

struct HostileFile {
    const char *what;
    QString path;
};

class HostileFiles {
public:
    // Made in `folder`; the last one is a regular file of `cap` + 1 bytes named `name`.
    HostileFiles(const QString &folder, qint64 cap, const QString &name = QStringLiteral("above-cap.txt"))
    {
        const QDir dir(folder);
        const QString fifo = dir.filePath(QStringLiteral("fifo.txt"));
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        m_fifo = fifo;
        const QString folderPath = dir.filePath(QStringLiteral("folder.txt"));
        dir.mkpath(folderPath);
        const QString link = dir.filePath(QStringLiteral("zero-link.txt"));
        QFile::link(QStringLiteral("/dev/zero"), link);
        const QString big = dir.filePath(name);
        {
            QFile f(big);
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(qsizetype(cap + 1), 'A'));
        }
        m_files = {{"a device (/dev/zero)", QStringLiteral("/dev/zero")},
                   {"a FIFO no one writes", fifo},
                   {"a folder", folderPath},
                   {"a link to a device", link},
                   {"a file one byte above the cap", big}};
        // A reader that opens the FIFO and waits on it is let go after a while, so the test
        // fails on what it sees instead of hanging; `fifoWaitedOn` tells.
        m_guard = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_stop.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; }))
                return;
            m_waited = true;
            const int fd = ::open(QFile::encodeName(m_fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~HostileFiles()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_all();
        m_guard.join();
    }
    HostileFiles(const HostileFiles &) = delete;
    HostileFiles &operator=(const HostileFiles &) = delete;

    const std::vector<HostileFile> &files() const { return m_files; }
    bool fifoWaitedOn() const { return m_waited; }

private:
    std::vector<HostileFile> m_files;
    QString m_fifo;
    std::thread m_guard;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    std::atomic<bool> m_waited{false};
};

} // namespace kv::test
