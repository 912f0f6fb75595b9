#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace kv {

namespace {

std::mutex s_recordLock;
QStringList *s_record = nullptr;

void noteSync(const QString &what)
{
    const std::lock_guard lock(s_recordLock);
    if (s_record)
        s_record->append(what);
}

DiskLayer s_systemDisk;
std::atomic<DiskLayer *> s_disk{&s_systemDisk};

} // namespace

long long DiskLayer::write(int fd, const char *data, long long size) { return ::write(fd, data, size_t(size)); }

int DiskLayer::datasync(int fd) { return ::fdatasync(fd); }

DiskLayer &CurrentDiskLayer() { return *s_disk.load(); }

DiskLayerOverride::DiskLayerOverride(DiskLayer &layer) : m_previous(s_disk.exchange(&layer)) {}

DiskLayerOverride::~DiskLayerOverride() { s_disk.store(m_previous); }

QString WriteFailureText(int err)
{
    if (err == ENOSPC || err == EDQUOT)
        return QStringLiteral("disk full");
    if (err == 0)
        return QStringLiteral("the device took no more bytes");
    return QString::fromLocal8Bit(std::strerror(err));
}

bool AppendWhole(int fd, const QByteArray &bytes, long long sizeBefore, QString *error)
{
    DiskLayer &disk = CurrentDiskLayer();
    long long done = 0;
    int err = 0;
    while (done < bytes.size()) {
        errno = 0;
        const long long n = disk.write(fd, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        err = n == 0 ? ENOSPC : errno; // a device that takes nothing and says nothing is full
        break;
    }
    if (done == bytes.size())
        return true;
    // The part that went in would join the next line: take it out again.
    int rc;
    do
        rc = ::ftruncate(fd, off_t(sizeBefore));
    while (rc != 0 && errno == EINTR);
    if (error)
        *error = WriteFailureText(err);
    return false;
}

DeviceSyncRecord::DeviceSyncRecord()
{
    const std::lock_guard lock(s_recordLock);
    s_record = new QStringList;
}

DeviceSyncRecord::~DeviceSyncRecord()
{
    const std::lock_guard lock(s_recordLock);
    delete std::exchange(s_record, nullptr);
}

QStringList DeviceSyncRecord::synced() const
{
    const std::lock_guard lock(s_recordLock);
    return s_record ? *s_record : QStringList();
}

void DeviceSyncRecord::clear()
{
    const std::lock_guard lock(s_recordLock);
    if (s_record)
        s_record->clear();
}

bool SyncToDevice(QFileDevice &file, QString *error)
{
    const int fd = file.handle();
    int rc = -1;
    if (fd >= 0) {
        do
            rc = CurrentDiskLayer().datasync(fd);
        while (rc != 0 && errno == EINTR);
    } else {
        errno = EBADF;
    }
    if (rc != 0) {
        if (error)
            *error = WriteFailureText(errno);
        return false;
    }
    noteSync(file.fileName());
    return true;
}

void SyncFolder(const QString &folder)
{
    // Opened only to be synced: nothing is read from it.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    ::close(fd);
    if (rc == 0)
        noteSync(QDir::cleanPath(folder) + QLatin1Char('/'));
}

void SyncFolderOf(const QString &path) { SyncFolder(QFileInfo(path).absolutePath()); }

bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile out(path);
    const auto fail = [&] {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    };
    // The new file takes the temporary one's permissions, which are set before a byte is in it.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(OwnerOnly))
        return fail();
    // A full disk takes part of the bytes without an error until they are flushed; committed,
    // the cut copy would replace the whole file.
    if (out.write(bytes) != bytes.size() || !out.flush())
        return fail();
    // commit() puts the bytes on the device before the rename; the rename is the folder's.
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool OpenOwnerOnly(QFile &file, QIODevice::OpenMode mode)
{
    if (!file.open(mode, OwnerOnly))
        return false;
    // An existing file keeps its permissions through open(); one written afresh must not.
    if (mode.testFlag(QIODevice::Truncate))
        file.setPermissions(OwnerOnly);
    return true;
}

} // namespace kv
