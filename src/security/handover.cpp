/*
 * Passes a logged-in user from one running copy to the copy it starts. PrepareHandover writes a
 * file with a random token and the user's name and returns a line giving file name and token. The
 * new copy gets that line through ReadHandoverLine and trades it for the user's name in
 * TakeHandover, which unlinks the file before it checks anything. DiscardHandover unlinks the file
 * when no copy took it. parseLine sets the one form of line that both of them accept.
 */
#include "security/handover.h"
#include "platform/constanttime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

const QString HandoverPrefix = QStringLiteral(".handover-");

// Two hex digits for each byte, so 16 gives 32 and 32 gives 64, the lengths parseLine asks for.
// The buffer is filled in four-byte words, so the count must be a multiple of four or the last
// bytes stay unset.
QByteArray randomHexText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return raw.toHex();
}

bool writeWhole(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

struct Parsed {
    QString fileName;
    QByteArray token;
};

std::optional<Parsed> parseLine(const QByteArray &line)
{
    // The pattern lets no slash through, so the name joined to the data folder cannot lead out of
    // it.
    static const QRegularExpression shape(QStringLiteral("^(\\.handover-[0-9a-f]{32}) ([0-9a-f]{64})$"));
    const auto m = shape.match(QString::fromLatin1(line.trimmed()));
    if (!m.hasMatch())
        return std::nullopt;
    return Parsed{m.captured(1), m.captured(2).toLatin1()};
}

} // namespace

QByteArray PrepareHandover(const QString &dataPath, const QString &userName)
{
    // A line break in the name would shift the lines TakeHandover splits the file into, so such a
    // name is refused like an empty one.
    if (userName.isEmpty() || userName.contains(QLatin1Char('\n')))
        return {};
    const QString fileName = HandoverPrefix + QString::fromLatin1(randomHexText(16));
    const QByteArray token = randomHexText(32);
    const QByteArray path = QFile::encodeName(QDir(dataPath).filePath(fileName));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const bool ok = writeWhole(fd, token + '\n' + userName.toUtf8() + '\n');
    ::close(fd);
    if (!ok) {
        ::unlink(path.constData());
        return {};
    }
    return fileName.toLatin1() + ' ' + token + '\n';
}

void DiscardHandover(const QString &dataPath, const QByteArray &line)
{
    if (const auto p = parseLine(line))
        ::unlink(QFile::encodeName(QDir(dataPath).filePath(p->fileName)).constData());
}

QString TakeHandover(const QString &dataPath, const QByteArray &line, const QDateTime &now)
{
    const auto p = parseLine(line);
    if (!p)
        return {};
    const QByteArray path = QFile::encodeName(QDir(dataPath).filePath(p->fileName));
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Used up before anything is believed: a second reader finds nothing.
    ::unlink(path.constData());
    // The open descriptor still reads the unlinked file, and fstat looks at that same file, not at
    // whatever the path names now.
    struct stat st {};
    QByteArray content(4096, Qt::Uninitialized);
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0)
        n = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    if (n <= 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return {};
    // Written at second 1000, the file is good from 995 to 1060; the five seconds allow for a file
    // time slightly ahead of the clock.
    const qint64 age = now.toSecsSinceEpoch() - qint64(st.st_mtime);
    if (age < -5 || age > HandoverLifetimeSeconds)
        return {};
    content.truncate(n);
    const QList<QByteArray> parts = content.split('\n');
    if (parts.size() < 2 || !SameBytesConstantTime(parts[0], p->token))
        return {};
    return QString::fromUtf8(parts[1]).trimmed();
}

QByteArray ReadHandoverLine(int fd, int waitMs)
{
    QByteArray line;
    QDeadlineTimer deadline(waitMs);
    // A whole line is 108 bytes, well under the limit. Each turn waits only for the time that is
    // left, so a sender that writes in small pieces cannot stretch the wait.
    while (line.size() < 256 && !line.contains('\n')) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buf[128];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buf, n);
    }
    const qsizetype end = line.indexOf('\n');
    return end < 0 ? line : line.left(end + 1);
}

} // namespace kv
