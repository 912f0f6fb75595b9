#pragma once
// Files the program writes that hold unit memory, settings or logs: the owner's alone.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

class QFile;

namespace kv {

inline constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes `bytes` as the whole new content of `path` in one step: a temporary file beside it,
// flushed and checked, then renamed over the old one. The file is the owner's alone, also when
// it replaces one that others could read. On any failure (a full disk among them) the old file
// stays as it was and `error` holds the reason.
[[nodiscard]] bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Opens `file` for writing (`mode` holds WriteOnly or ReadWrite): a file it creates is the
// owner's alone from its first byte, and one it empties (Truncate) becomes so.
[[nodiscard]] bool OpenOwnerOnly(QFile &file, QIODevice::OpenMode mode);

// Puts what was written to the open `file` on the device before it returns, so a power cut
// keeps it (fdatasync). False, with the reason in `error`, when the device did not take it.
[[nodiscard]] bool SyncToDevice(QFileDevice &file, QString *error = nullptr);
// Puts the entries of `folder` on the device: a file just made in it, or renamed into it, is
// found there after a power cut. A file system that cannot sync a folder keeps its own order.
void SyncFolder(const QString &folder);
// The folder of `path`, synced as SyncFolder does.
void SyncFolderOf(const QString &path);

// The calls a durable append makes on the device. A test puts a double in their place
// (DiskLayerOverride) to give the program a full or a slow disk.
class DiskLayer {
public:
    virtual ~DiskLayer() = default;
    // As ::write: the bytes taken, or -1 with errno set.
    virtual long long write(int fd, const char *data, long long size);
    // As ::fdatasync.
    virtual int datasync(int fd);
};
DiskLayer &CurrentDiskLayer();

// While one is alive, every durable append and sync of this process goes through `layer`.
class DiskLayerOverride {
public:
    explicit DiskLayerOverride(DiskLayer &layer);
    ~DiskLayerOverride();
    DiskLayerOverride(const DiskLayerOverride &) = delete;
    DiskLayerOverride &operator=(const DiskLayerOverride &) = delete;

private:
    DiskLayer *m_previous;
};

// Why a write failed, in words for the operator: "disk full" for a full device, else the system's.
QString WriteFailureText(int err);

// Appends `bytes` at the end of the open file `fd`, whose length is `sizeBefore`, whole or not at
// all: after a failure the file is cut back to `sizeBefore`, so no part of a line stays to be
// glued to the next. Not synced. False with the reason in `error`.
[[nodiscard]] bool AppendWhole(int fd, const QByteArray &bytes, long long sizeBefore, QString *error);

// While one is alive, the syncs made by this process (tests): each file's path as it was opened,
// each folder's path with "/" appended.
class DeviceSyncRecord {
public:
    DeviceSyncRecord();
    ~DeviceSyncRecord();
    DeviceSyncRecord(const DeviceSyncRecord &) = delete;
    DeviceSyncRecord &operator=(const DeviceSyncRecord &) = delete;
    QStringList synced() const;
    void clear();
};

} // namespace kv
