#pragma once
#include <QByteArray>
#include <QString>

namespace kv {

// Writes `bytes` as the whole new content of `path` in one step: a temporary file beside it,
// flushed and checked, then renamed over the old one. On any failure (a full disk among them)
// the old file stays as it was and `error` holds the reason.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace kv
