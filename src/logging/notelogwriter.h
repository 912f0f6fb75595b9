#pragma once
// Puts a saved note into the log being written, at the place its time calls for, also when the
// log is enciphered. The file is read and deciphered in memory and replaced in one step, so a
// failure leaves the log as it was; logging resumes into it either way.
#include <QString>
#include <functional>

namespace kv {

struct LogFileState;
struct Services;
class LogFiles;

class NoteLogWriter {
public:
    NoteLogWriter(LogFiles &logs, LogFileState &files, Services &services);

    // Hourglass pointer on and off.
    void setBusyHook(std::function<void(bool)> busy) { m_busy = std::move(busy); }

    // False when the note could not be written (the note then stays on the graph only).
    bool InsertNoteInFile(const QString &text, double time, const QString &fileName);

private:
    // Why a note did not reach `fileName`, told now or, inside a polling cycle, after it.
    void tell(const QString &fileName, const QString &error);

    LogFiles &m_logs;
    LogFileState &m_files;
    Services &m_sv;
    std::function<void(bool)> m_busy;
};

} // namespace kv
