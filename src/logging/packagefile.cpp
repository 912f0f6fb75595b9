#include "logging/packagefile.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace kv {

namespace {

constexpr qint64 PieceBytes = 1024 * 1024;

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// One entry as the package's central directory lists it. Only its name is taken from there: the
// sizes it states are the package author's word, and no bound rests on them.
struct PackedEntry {
    QByteArray name; // as stored
};

// The bytes of the package at an offset, from a file or from memory.
class PackageBytes {
public:
    virtual ~PackageBytes() = default;
    virtual qint64 size() const = 0;
    // Exactly `n` bytes at `at`, or empty.
    virtual QByteArray at(qint64 at, qint64 n) = 0;
};

class FileBytes : public PackageBytes {
public:
    explicit FileBytes(QFile &f) : m_f(f) {}
    qint64 size() const override { return m_f.size(); }
    QByteArray at(qint64 at, qint64 n) override
    {
        if (at < 0 || n < 0 || at > size() - n || !m_f.seek(at))
            return {};
        QByteArray b = m_f.read(n);
        return b.size() == n ? b : QByteArray();
    }

private:
    QFile &m_f;
};

class MemoryBytes : public PackageBytes {
public:
    explicit MemoryBytes(QByteArrayView b) : m_b(b) {}
    qint64 size() const override { return m_b.size(); }
    QByteArray at(qint64 at, qint64 n) override
    {
        if (at < 0 || n < 0 || at > size() - n)
            return {};
        return m_b.sliced(qsizetype(at), qsizetype(n)).toByteArray();
    }

private:
    QByteArrayView m_b;
};

quint64 le(const QByteArray &b, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// The central directory's entries; nothing when the package has none that reads. A directory
// larger than this is no package of data files.
constexpr qint64 MaxDirectoryBytes = 16 * 1024 * 1024;

std::optional<std::vector<PackedEntry>> readDirectory(PackageBytes &p)
{
    constexpr qint64 EndRecord = 22, MaxComment = 0xFFFF;
    const qint64 size = p.size();
    if (size < EndRecord)
        return std::nullopt;
    const qint64 tailAt = std::max<qint64>(0, size - EndRecord - MaxComment);
    const QByteArray tail = p.at(tailAt, size - tailAt);
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || tail.size() - end < EndRecord)
        return std::nullopt;
    quint64 count = le(tail, end + 10, 2);
    quint64 dirSize = le(tail, end + 12, 4);
    quint64 dirAt = le(tail, end + 16, 4);
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirAt == 0xFFFFFFFF) {
        // The zip64 end record, found through its locator just before the end record.
        const qint64 locatorAt = tailAt + end - 20;
        const QByteArray locator = p.at(locatorAt, 20);
        if (locator.size() != 20 || !locator.startsWith("PK\x06\x07"))
            return std::nullopt;
        const QByteArray end64 = p.at(qint64(std::min<quint64>(le(locator, 8, 8), quint64(size))), 56);
        if (end64.size() != 56 || !end64.startsWith("PK\x06\x06"))
            return std::nullopt;
        count = le(end64, 32, 8);
        dirSize = le(end64, 40, 8);
        dirAt = le(end64, 48, 8);
    }
    if (dirSize > quint64(MaxDirectoryBytes) || dirAt > quint64(size) || dirSize > quint64(size) - dirAt)
        return std::nullopt;
    const QByteArray dir = p.at(qint64(dirAt), qint64(dirSize));
    if (qint64(dir.size()) != qint64(dirSize))
        return std::nullopt;
    std::vector<PackedEntry> entries;
    qsizetype at = 0;
    for (quint64 i = 0; i < count; ++i) {
        constexpr qsizetype Fixed = 46;
        if (dir.size() - at < Fixed || !QByteArrayView(dir).sliced(at, 4).startsWith("PK\x01\x02"))
            return std::nullopt;
        const qsizetype nameLen = qsizetype(le(dir, at + 28, 2));
        const qsizetype extraLen = qsizetype(le(dir, at + 30, 2));
        const qsizetype commentLen = qsizetype(le(dir, at + 32, 2));
        if (dir.size() - at - Fixed < nameLen + extraLen + commentLen)
            return std::nullopt;
        PackedEntry e;
        e.name = dir.mid(at + Fixed, nameLen);
        entries.push_back(std::move(e));
        at += Fixed + nameLen + extraLen + commentLen;
    }
    return entries;
}

// Whether the directory lists the entry libarchive calls `inside`.
bool listed(const std::vector<PackedEntry> &dir, const QString &inside)
{
    return std::any_of(dir.begin(), dir.end(), [&inside](const PackedEntry &e) {
        return QString::fromUtf8(e.name) == inside || QString::fromLatin1(e.name) == inside;
    });
}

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

// `packageBytes` is the package's own size, as it lies on disk or in memory: the one size of it
// that no field of it can state otherwise.
DataRead readOpened(archive *a, const std::vector<PackedEntry> &dir, qint64 packageBytes, const QString &name,
                    qint64 cap, DataSink &sink)
{
    DataRead r;
    const auto refuse = [&r, a](DataRead::Outcome outcome) {
        r.outcome = outcome;
        if (outcome == DataRead::Failed)
            r.error = archiveError(a, QStringLiteral("The package cannot be read."));
        return r;
    };
    // Deflate packs a log five to ten to one; what unpacks to a hundred times the whole package
    // and more is made to fill memory, not to be read.
    const qint64 bound = std::min<qint64>(cap, std::min<qint64>(packageBytes, cap) * MaxPackingRatio);
    archive_entry *entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(a, &entry);
        if (next == ARCHIVE_EOF)
            return r; // NotFound
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
            return refuse(DataRead::Failed);
        // Links and folders are never followed or made: only a regular entry is data.
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const char *raw = archive_entry_pathname(entry);
        const QString inside = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        if (QFileInfo(QString(inside).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName() != name)
            continue;
        // A warning is the reader finding the package at odds with itself (a directory and a
        // header that disagree on a size among them): which of the two is true, nothing tells.
        if (next == ARCHIVE_WARN)
            return refuse(DataRead::Failed);
        if (!listed(dir, inside)) {
            r.outcome = DataRead::Failed;
            r.error = QStringLiteral("The package's directory does not list %1.").arg(inside);
            return r;
        }
        // A stated size may refuse an entry early, never let more of it in.
        const qint64 stated = archive_entry_size_is_set(entry) ? qint64(archive_entry_size(entry)) : -1;
        if (stated > cap)
            return refuse(DataRead::TooLarge);
        if (stated > bound)
            return refuse(DataRead::Overpacked);
        sink.begin(stated);
        std::unique_ptr<char[]> buf(new char[PieceBytes]);
        qint64 total = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buf.get(), size_t(PieceBytes));
            if (n == 0)
                break;
            if (n < 0)
                return refuse(DataRead::Failed);
            // The bounds count what comes out of the inflater.
            total += n;
            if (total > cap)
                return refuse(DataRead::TooLarge);
            if (total > bound)
                return refuse(DataRead::Overpacked);
            // More than the headers state is a package at odds with itself too; refused here, it
            // never grows the text past what was reserved for it.
            if (stated >= 0 && total > stated) {
                r.outcome = DataRead::Failed;
                r.error = QStringLiteral("it holds more than the %1 bytes its headers state").arg(stated);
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

QString OverpackedText(const QString &what)
{
    return QStringLiteral("%1 cannot be read: it unpacks to more than %2 times its packed size, which no data file "
                          "does. It was not unpacked.")
        .arg(what)
        .arg(MaxPackingRatio);
}

QString UnreadableEntryText(const QString &what, const QString &why)
{
    QString reason = why.trimmed();
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return QStringLiteral("%1 cannot be read: %2 It was not unpacked.").arg(what, reason);
}

DataRead ReadDataFileInto(const QString &path, qint64 cap, DataSink &sink)
{
    const FileRead f = ReadFileInto(path, cap, sink);
    DataRead r;
    r.error = f.error;
    switch (f.outcome) {
    case FileRead::Read: r.outcome = DataRead::Read; break;
    case FileRead::NotFound: r.outcome = DataRead::NotFound; break;
    case FileRead::NotAFile:
    case FileRead::NotOpened: r.outcome = DataRead::NotOpened; break;
    case FileRead::Empty: r.outcome = DataRead::Empty; break;
    case FileRead::TooLarge: r.outcome = DataRead::TooLarge; break;
    case FileRead::Failed: r.outcome = DataRead::Failed; break;
    }
    return r;
}

DataRead PackageReader::readEntry(const QString &package, const QString &password, const QString &name, qint64 cap,
                                  DataSink &sink)
{
    DataRead r;
    // Made before the reader, so it is closed after the reader that uses its descriptor is freed.
    QFile f;
    QString error;
    if (!OpenRegularFile(f, package, &error)) {
        r.outcome = QFileInfo::exists(package) ? DataRead::NotOpened : DataRead::NotFound;
        r.error = error;
        return r;
    }
    FileBytes bytes(f);
    const std::optional<std::vector<PackedEntry>> dir = readDirectory(bytes);
    if (!dir) {
        r.outcome = DataRead::NotOpened;
        r.error = QStringLiteral("%1 is not a package that can be read.").arg(package);
        return r;
    }
    ArchivePtr a = newReader(password);
    if (!a) {
        r.outcome = DataRead::NotOpened;
        r.error = QStringLiteral("out of memory");
        return r;
    }
    // libarchive reads the same descriptor: what was looked at is what is unpacked.
    if (::lseek(f.handle(), 0, SEEK_SET) != 0 || archive_read_open_fd(a.get(), f.handle(), 64 * 1024) != ARCHIVE_OK) {
        r.outcome = DataRead::NotOpened;
        r.error = archiveError(a.get(), QStringLiteral("%1 could not be opened.").arg(package));
        return r;
    }
    return readOpened(a.get(), *dir, bytes.size(), name, cap, sink);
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
    MemoryBytes bytes(package);
    const std::optional<std::vector<PackedEntry>> dir = readDirectory(bytes);
    if (!dir) {
        r.outcome = DataRead::NotOpened;
        r.error = QStringLiteral("This is not a package that can be read.");
        return r;
    }
    if (archive_read_open_memory(a.get(), package.data(), size_t(package.size())) != ARCHIVE_OK) {
        r.outcome = DataRead::NotOpened;
        r.error = archiveError(a.get(), QStringLiteral("The package could not be opened."));
        return r;
    }
    return readOpened(a.get(), *dir, bytes.size(), name, cap, sink);
}

} // namespace kv
