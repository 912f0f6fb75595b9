#pragma once
// Data files as the program reads them: whole files and ".zip" packages, both with a stated cap.
// Packages are read in this process (libarchive), straight into memory: the package password
// never shows on a command line and nothing is unpacked to disk. A file or entry above the cap is
// refused before a byte of it is read or unpacked.
#include "platform/boundedfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kv {

// Far above a year of samples (a year of the default poll list every 10 s is about 200 MB of
// log), far below what would exhaust the memory of the machine the text is held in.
inline constexpr qint64 MaxDataFileBytes = qint64(1024) * 1024 * 1024;

// A package entry that unpacks to more than this many times the package's own size is refused.
inline constexpr qint64 MaxPackingRatio = 100;

// Why a file or a package entry was not read: larger than the cap.
QString TooLargeText(const QString &what, qint64 cap = MaxDataFileBytes);
// Why a package entry was not read: packed too tightly to be data.
QString OverpackedText(const QString &what);
// Why a package entry was not read: the package reader's own reason.
QString UnreadableEntryText(const QString &what, const QString &why);

// Where the bytes of a file or an entry go, piece by piece, as they are read.
using DataSink = FileSink;

struct DataRead {
    enum Outcome {
        Read,      // every byte went to the sink
        NotOpened, // not a package (or not a file) that could be opened
        NotFound,  // no such file, or no entry of that name
        Empty,     // the file holds nothing
        TooLarge,  // above the cap: nothing (or nothing more) was read
        Overpacked, // a package entry that unpacks to more than MaxPackingRatio times the package
        Failed,    // it could not be read to its end, or the package is at odds with itself (a wrong
                   // package password among the causes)
    };
    Outcome outcome = NotFound;
    QString error; // the reason, for NotOpened and Failed
};

// A regular file, read in pieces through the one reader of outside files: refused when larger
// than `cap`; anything but a regular file is NotOpened.
DataRead ReadDataFileInto(const QString &path, qint64 cap, DataSink &sink);

class PackageReader {
public:
    // The first regular entry of the package whose file name (folder names dropped) is `name`.
    // No size the package states raises a bound: the bytes are counted as they are unpacked,
    // against `cap` and MaxPackingRatio times the package's own size, and the entry is refused
    // once they pass either (at once when its stated size already does). A warning of the reader
    // on the entry (its directory and its header disagree), or more bytes than its headers state,
    // refuses it with the reason.
    // Other entries are skipped unpacked.
    static DataRead readEntry(const QString &package, const QString &password, const QString &name, qint64 cap,
                              DataSink &sink);
    // The same for a package held in memory.
    static DataRead readEntry(QByteArrayView package, const QString &password, const QString &name, qint64 cap,
                              DataSink &sink);
};

} // namespace kv
