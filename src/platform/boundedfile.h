#pragma once
// Files the program reads from outside (chosen by the operator, or carried from another site):
// one way in for all of them. Only a regular file is read; a device, a FIFO, a socket or a
// folder is refused without blocking on it. At most `cap` + 1 bytes are read, in pieces,
// whatever the file says its size is: a file that reports no size (/dev/zero, a FIFO, a file
// of /proc) or one that grows while it is read never takes more.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

class QFile;

namespace kv {

// Where the bytes of a file go, piece by piece, as they are read.
class FileSink {
public:
    virtual ~FileSink() = default;
    // Before the first piece: the size the file states, -1 when it states none.
    virtual void begin(qint64 statedSize) = 0;
    virtual void piece(QByteArrayView bytes) = 0;
};

struct FileRead {
    enum Outcome {
        Read,      // every byte went to the sink
        NotFound,  // no such file
        NotAFile,  // a folder, a device, a FIFO, a socket: nothing was read
        NotOpened, // a file that could not be opened (permissions among the causes)
        Empty,     // the file holds nothing
        TooLarge,  // above the cap: nothing (or nothing more) was read
        Failed,    // it could not be read to its end
    };
    Outcome outcome = NotFound;
    QString error; // the reason, for NotAFile, NotOpened and Failed

    bool ok() const { return outcome == Read || outcome == Empty; }
};

// The bytes of each read are at most this many.
inline constexpr qint64 FilePieceBytes = 1024 * 1024;

// Reads the regular file at `path` into `sink`, refused when it holds more than `cap` bytes.
FileRead ReadFileInto(const QString &path, qint64 cap, FileSink &sink);

// The whole of a small file (a program file, a memory backup, a settings file), held once.
// Empty when it was not read; `read` tells why.
std::optional<QByteArray> ReadWholeFile(const QString &path, qint64 cap, FileRead *read = nullptr);

// Opens `file` (named by `path`) for reading only when it is a regular file, for a reader that
// looks at a few bytes of it (the first and the last of a log). A FIFO is never waited on.
[[nodiscard]] bool OpenRegularFile(QFile &file, const QString &path, QString *error = nullptr);

} // namespace kv
