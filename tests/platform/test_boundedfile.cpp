#include "platform/boundedfile.h"
#include "hostilefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

class Collect : public FileSink {
public:
    void begin(qint64 stated) override { this->stated = stated; }
    void piece(QByteArrayView bytes) override
    {
        received += bytes.size();
        if (onPiece)
            onPiece();
    }
    qint64 stated = -2;
    qint64 received = 0;
    std::function<void()> onPiece;
};

} // namespace

// Whatever the path names, the reader either refuses it at once or stops one byte past the cap:
// nothing of a device, a FIFO or a folder reaches the sink, and a FIFO is not waited on.
TEST(BoundedFile, AnythingButARegularFileWithinTheCapIsRefusedUnread)
{
    QTemporaryDir dir;
    constexpr qint64 cap = 3 * FilePieceBytes;
    HostileFiles hostile(dir.path(), cap);
    for (const HostileFile &h : hostile.files()) {
        SCOPED_TRACE(h.what);
        Collect sink;
        const FileRead r = ReadFileInto(h.path, cap, sink);
        const bool regular = QFileInfo(h.path).isFile() && !QFileInfo(h.path).isSymLink();
        EXPECT_EQ(r.outcome, regular ? FileRead::TooLarge : FileRead::NotAFile);
        EXPECT_EQ(sink.received, 0);
        EXPECT_FALSE(r.ok());
        if (!regular)
            EXPECT_EQ(r.error, QStringLiteral("This is not a file."));

        FileRead whole;
        EXPECT_FALSE(ReadWholeFile(h.path, cap, &whole));
        EXPECT_EQ(whole.outcome, r.outcome);
        QFile f;
        if (!regular)
            EXPECT_FALSE(OpenRegularFile(f, h.path));
    }
    EXPECT_FALSE(hostile.fifoWaitedOn());
}

TEST(BoundedFile, ReadsWhatTheFileHoldsWhateverItsStatedSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("at-cap.txt"));
    constexpr qint64 cap = FilePieceBytes + 10;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(qsizetype(cap), 'x')), cap);
    }
    FileRead r;
    const auto bytes = ReadWholeFile(path, cap, &r);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(r.outcome, FileRead::Read);
    EXPECT_EQ(bytes->size(), cap);

    // A file of /proc states no size: it is read to its end all the same.
    const auto status = ReadWholeFile(QStringLiteral("/proc/self/status"), 1 << 20, &r);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith("Name:"));

    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_TRUE(ReadWholeFile(empty, cap, &r));
    EXPECT_EQ(r.outcome, FileRead::Empty);
    EXPECT_FALSE(ReadWholeFile(dir.filePath(QStringLiteral("none.txt")), cap, &r));
    EXPECT_EQ(r.outcome, FileRead::NotFound);
}

// A file under the cap when it is opened that grows while it is read is cut off one byte past
// the cap: what it stated at the start does not bound it.
TEST(BoundedFile, AFileGrowingWhileReadStopsOneBytePastTheCap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("growing.txt"));
    constexpr qint64 cap = 3 * FilePieceBytes;
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ASSERT_EQ(writer.write(QByteArray(qsizetype(cap / 2), 'a')), cap / 2);
    Collect sink;
    // Each piece read, the writer adds more than was taken.
    sink.onPiece = [&] { writer.write(QByteArray(qsizetype(2 * FilePieceBytes), 'b')); };
    const FileRead r = ReadFileInto(path, cap, sink);
    EXPECT_EQ(r.outcome, FileRead::TooLarge);
    EXPECT_EQ(sink.stated, cap / 2);
    EXPECT_LE(sink.received, cap);
    EXPECT_GT(QFileInfo(path).size(), cap + 1);
}
