#pragma once
// Files the program writes that hold unit memory, settings or logs: the owner's alone.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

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

} // namespace kv
