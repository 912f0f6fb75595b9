#include "platform/boundedfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

QString systemError(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

const QString NotAFileText = QStringLiteral("This is not a file.");

// The descriptor of the regular file at `path`, or -1 with the outcome. Its type is looked at
// before it is opened (opening a device may act on it) and again on what was opened (it may
// have been swapped between the two). O_NONBLOCK: a FIFO put in its place is not waited on.
int openRegular(const QString &path, FileRead &r)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int e = errno;
        r.outcome = e == ENOENT || e == ENOTDIR ? FileRead::NotFound : FileRead::NotOpened;
        r.error = systemError(e);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        r.outcome = FileRead::NotAFile;
        r.error = NotAFileText;
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        r.outcome = e == ENOENT ? FileRead::NotFound : FileRead::NotOpened;
        r.error = systemError(e);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.outcome = FileRead::NotAFile;
        r.error = NotAFileText;
        return -1;
    }
    return fd;
}

// Holds the pieces in one array, sized once from what the file states when that is within the cap.
class WholeSink : public FileSink {
public:
    explicit WholeSink(qint64 cap) : m_cap(cap) {}
    void begin(qint64 statedSize) override
    {
        if (statedSize > 0)
            m_bytes.reserve(qsizetype(std::min(statedSize, m_cap)));
    }
    void piece(QByteArrayView bytes) override { m_bytes.append(bytes); }
    QByteArray take() { return std::move(m_bytes); }

private:
    qint64 m_cap;
    QByteArray m_bytes;
};

} // namespace

FileRead ReadFileInto(const QString &path, qint64 cap, FileSink &sink)
{
    FileRead r;
    const int fd = openRegular(path, r);
    if (fd < 0)
        return r;
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        r.outcome = FileRead::NotOpened;
        r.error = f.errorString();
        return r;
    }
    const qint64 stated = f.size();
    if (stated > cap) {
        r.outcome = FileRead::TooLarge;
        return r;
    }
    sink.begin(stated);
    QByteArray buf(qsizetype(std::min(FilePieceBytes, cap + 1)), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // Never more than one byte past the cap, whatever the file stated or has become.
        const qint64 want = std::min<qint64>(buf.size(), cap + 1 - total);
        const qint64 n = f.read(buf.data(), want);
        if (n < 0) {
            r.outcome = FileRead::Failed;
            r.error = f.errorString();
            return r;
        }
        if (n == 0)
            break;
        total += n;
        if (total > cap) { // it grew while it was read, or stated less than it holds
            r.outcome = FileRead::TooLarge;
            return r;
        }
        sink.piece(QByteArrayView(buf.constData(), qsizetype(n)));
    }
    r.outcome = total == 0 ? FileRead::Empty : FileRead::Read;
    return r;
}

std::optional<QByteArray> ReadWholeFile(const QString &path, qint64 cap, FileRead *read)
{
    WholeSink sink(cap);
    const FileRead r = ReadFileInto(path, cap, sink);
    if (read)
        *read = r;
    if (!r.ok())
        return std::nullopt;
    return sink.take();
}

bool OpenRegularFile(QFile &file, const QString &path, QString *error)
{
    FileRead r;
    const int fd = openRegular(path, r);
    if (fd < 0) {
        if (error)
            *error = r.error;
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace kv
