#pragma once
// Unpacking ".zip" data packages in this process (libarchive) into a private temporary folder.
// The package password never leaves the process: no extractor is started, so it shows on no
// command line.
#include <QString>

namespace kv {

class PackageExtractor {
public:
    struct Result {
        bool started = false; // the package could be opened as a zip archive
        QString error;        // why it could not be opened or read to its end
        int exitCode = -1;    // 0 when every file came out whole
    };
    // Extracts every file of `package` without folder names into `folder`, replacing files of
    // the same name there; a file that cannot be read whole (a wrong password) is removed.
    Result extract(const QString &package, const QString &password, const QString &folder) const;
};

} // namespace kv
