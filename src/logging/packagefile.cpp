#include "logging/packagefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace kv {

PackageExtractor::Result PackageExtractor::extract(const QString &package, const QString &password,
                                                   const QString &folder) const
{
    Result r;
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
    if (!a) {
        r.error = QStringLiteral("out of memory");
        return r;
    }
    archive_read_support_format_zip(a.get());
    if (!password.isEmpty())
        archive_read_add_passphrase(a.get(), password.toUtf8().constData());
    if (archive_read_open_filename(a.get(), QFile::encodeName(package).constData(), 64 * 1024) != ARCHIVE_OK) {
        r.error = QString::fromLocal8Bit(archive_error_string(a.get()));
        if (r.error.isEmpty())
            r.error = QStringLiteral("%1 could not be opened.").arg(package);
        return r;
    }
    r.started = true;
    r.exitCode = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(a.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            r.error = QString::fromLocal8Bit(archive_error_string(a.get()));
            r.exitCode = 2;
            break;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const QString inside = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
        // Folder names are dropped: nothing lands outside `folder`, whatever the package names.
        const QString name = QFileInfo(QString(inside).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QString target = QDir(folder).filePath(name);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner)) {
            r.error = out.errorString();
            r.exitCode = 2;
            continue;
        }
        char buf[64 * 1024];
        bool whole = true;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
            if (n == 0)
                break;
            if (n < 0 || out.write(buf, n) != n) {
                whole = false;
                r.error = n < 0 ? QString::fromLocal8Bit(archive_error_string(a.get())) : out.errorString();
                break;
            }
        }
        out.close();
        if (!whole) {
            QFile::remove(target); // a half-extracted file is no data
            r.exitCode = 2;
        }
    }
    return r;
}

} // namespace kv
