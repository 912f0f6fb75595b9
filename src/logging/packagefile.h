#pragma once
// Unpacking ".zip" data packages with the 7z extractor, started with an argument list (never a
// shell line) into a private temporary folder.
#include <QString>

namespace kv {

class EventPump;

class PackageExtractor {
public:
    // `program` is the extractor to start, found on PATH unless it is a path.
    explicit PackageExtractor(EventPump &pump, QString program = QStringLiteral("7z"));

    struct Result {
        bool started = false;
        QString error;    // why it could not be started or did not finish
        int exitCode = -1;
    };
    // Extracts every file of `package` without folder names into `folder`, answering every
    // question with yes. Waits for the extractor to end, pumping events meanwhile.
    Result extract(const QString &package, const QString &password, const QString &folder, double timeoutSeconds = 300) const;

    const QString &program() const { return m_program; }

private:
    EventPump &m_pump;
    QString m_program;
};

} // namespace kv
