#include "logging/packagefile.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace kv {

namespace {

constexpr qint64 PieceBytes = 1024 * 1024;

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

QString archiveError(archive *a, const QString &fallback)
{
    const char *e = archive_error_string(a);
    return e && *e ? QString::fromLocal8Bit(e) : fallback;
}

ArchivePtr newReader(const QString &password)
{
    ArchivePtr a(archive_read_new(), &archive_read_free);
    if (a) {
        archive_read_support_format_zip(a.get());
        if (!password.isEmpty())
            archive_read_add_passphrase(a.get(), password.toUtf8().constData());
    }
    return a;
}

DataRead readOpened(archive *a, const QString &name, qint64 cap, DataSink &sink)
{
    DataRead r;
    archive_entry *entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(a, &entry);
        if (next == ARCHIVE_EOF)
            return r; // NotFound
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            r.outcome = DataRead::Failed;
            r.error = archiveError(a, QStringLiteral("The package cannot be read."));
            return r;
        }
        // Links and folders are never followed or made: only a regular entry is data.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const char *raw = archive_entry_pathname(entry);
        const QString inside = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        if (QFileInfo(QString(inside).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName() != name)
            continue;
        const qint64 stated = archive_entry_size_is_set(entry) ? qint64(archive_entry_size(entry)) : -1;
        if (stated > cap) {
            r.outcome = DataRead::TooLarge;
            return r;
        }
        sink.begin(stated);
        std::unique_ptr<char[]> buf(new char[PieceBytes]);
        qint64 total = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buf.get(), size_t(PieceBytes));
            if (n == 0)
                break;
            if (n < 0) {
                r.outcome = DataRead::Failed;
                r.error = archiveError(a, QStringLiteral("The package cannot be read."));
                return r;
            }
            total += n;
            // A header may state less than the entry holds: the cap counts what comes out.
            if (total > cap) {
                r.outcome = DataRead::TooLarge;
                return r;
            }
            sink.piece(QByteArrayView(buf.get(), qsizetype(n)));
        }
        r.outcome = DataRead::Read;
        return r;
    }
}

} // namespace

QString TooLargeText(const QString &what, qint64 cap)
{
    return QStringLiteral("%1 is larger than %2 MB, more than any data file of the program holds. It was not read.")
        .arg(what)
        .arg(cap / (1024 * 1024));
}

DataRead ReadDataFileInto(const QString &path, qint64 cap, DataSink &sink)
{
    DataRead r;
    const QFileInfo info(path);
    if (!info.exists()) {
        r.outcome = DataRead::NotFound;
        return r;
    }
    if (!info.isFile()) {
        r.outcome = DataRead::NotOpened;
        r.error = QStringLiteral("This is not a file.");
        return r;
    }
    if (info.size() > cap) {
        r.outcome = DataRead::TooLarge;
        return r;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.outcome = DataRead::NotOpened;
        r.error = f.errorString();
        return r;
    }
    sink.begin(f.size());
    QByteArray buf(PieceBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = f.read(buf.data(), buf.size());
        if (n < 0) {
            r.outcome = DataRead::Failed;
            r.error = f.errorString();
            return r;
        }
        if (n == 0)
            break;
        total += n;
        if (total > cap) { // it grew while it was read
            r.outcome = DataRead::TooLarge;
            return r;
        }
        sink.piece(QByteArrayView(buf.constData(), qsizetype(n)));
    }
    r.outcome = total == 0 ? DataRead::Empty : DataRead::Read;
    return r;
}

DataRead PackageReader::readEntry(const QString &package, const QString &password, const QString &name, qint64 cap,
                                  DataSink &sink)
{
    DataRead r;
    ArchivePtr a = newReader(password);
    if (!a) {
        r.outcome = DataRead::NotOpened;
        r.error = QStringLiteral("out of memory");
        return r;
    }
    if (archive_read_open_filename(a.get(), QFile::encodeName(package).constData(), 64 * 1024) != ARCHIVE_OK) {
        r.outcome = DataRead::NotOpened;
        r.error = archiveError(a.get(), QStringLiteral("%1 could not be opened.").arg(package));
        return r;
    }
    return readOpened(a.get(), name, cap, sink);
}

DataRead PackageReader::readEntry(QByteArrayView package, const QString &password, const QString &name, qint64 cap,
                                  DataSink &sink)
{
    DataRead r;
    ArchivePtr a = newReader(password);
    if (!a) {
        r.outcome = DataRead::NotOpened;
        r.error = QStringLiteral("out of memory");
        return r;
    }
    if (archive_read_open_memory(a.get(), package.data(), size_t(package.size())) != ARCHIVE_OK) {
        r.outcome = DataRead::NotOpened;
        r.error = archiveError(a.get(), QStringLiteral("The package could not be opened."));
        return r;
    }
    return readOpened(a.get(), name, cap, sink);
}

} // namespace kv
