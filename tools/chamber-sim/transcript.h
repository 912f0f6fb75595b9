#pragma once
// What the unit received, line by line, for tests that check order, counts and spacing.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace kv::sim {

struct TranscriptEntry {
    qint64 atMs = 0;    // the unit's monotonic clock
    QString port;       // "tcp", "pty", "default", ...
    QByteArray line;    // without its CR
};

// Non-printable bytes as \xNN (and a backslash as \\), so each entry stays on one line.
QByteArray escapeLine(const QByteArray &raw);
QByteArray unescapeLine(const QByteArray &text);

// "<ms> <port> <escaped line>"
QByteArray formatTranscriptLine(const TranscriptEntry &e);
bool parseTranscriptLine(const QByteArray &text, TranscriptEntry *out);

// Appends entries to a file, flushed line by line so a reader never sees half an entry.
class TranscriptFile {
public:
    bool open(const QString &path, QString *error);
    void append(const TranscriptEntry &e);

private:
    QFile m_file;
};

} // namespace kv::sim
