#include "logging/notelogwriter.h"
#include <QDir>
#include <QCoreApplication>
#include "platform/eventpump.h"

#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "logging/logfiles.h"
#include "logging/logstate.h"
#include "logging/notelines.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

#include <QFileInfo>

namespace kv {

NoteLogWriter::NoteLogWriter(LogFiles &logs, LogFileState &files, Services &services)
    : m_logs(logs), m_files(files), m_sv(services)
{
}

void NoteLogWriter::tell(const QString &fileName, const QString &error)
{
    const QString text = QStringLiteral("The note could not be written into %1.\r").arg(QDir::toNativeSeparators(fileName)) + error;
    // A note the polling cycle places (an alarm's) is told after the cycle: a box inside it would
    // hold sampling and logging until it is answered. The clock's awaited cycle runs its end in a
    // turn of the windows' own work.
    if (EventPump::linkTaken() || EventPump::clockTalks() || EventPump::inOwnWorksCode()) {
        Dialogs &dialogs = m_sv.dialogs;
        EventPump::queueOwnWork(QCoreApplication::instance(), [&dialogs, text] {
            MsgBox(dialogs, text, int(Msg::OkOnly) | int(Msg::Exclamation));
        });
        return;
    }
    MsgBox(m_sv.dialogs, text, int(Msg::OkOnly) | int(Msg::Exclamation));
}

bool NoteLogWriter::InsertNoteInFile(const QString &text, double time, const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    if (m_busy)
        m_busy(true);
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    const auto finish = [this, &polling](bool ok) {
        polling.startPolling();
        if (m_busy)
            m_busy(false);
        return ok;
    };

    QString error;
    const std::optional<LogFiles::LogText> log = m_logs.ReadLogText(fileName, &error);
    if (!log) {
        // An empty log is no failure: there is simply nothing to place the note in.
        const QFileInfo info(fileName);
        if (!(info.isFile() && info.size() == 0))
            tell(fileName, error);
        return finish(false);
    }
    if (log->text.isEmpty())
        return finish(false);

    const double now = roundToSecond(m_sv.clock.now());
    const QString updated = InsertNoteLine(log->text, time, text, m_files.LogStartTime, now);
    // An enciphered log stays enciphered; a plain one whose name ends in "log" is enciphered now.
    const bool encipher = log->enciphered || fileName.right(3).compare(QLatin1String("log"), Qt::CaseInsensitive) == 0;
    if (!m_logs.ReplaceLogText(fileName, updated, encipher, &error)) {
        // The log is as it was and logging never stopped: the next data lines go on into it
        // as soon as the file takes them again.
        tell(fileName, error);
        return finish(false);
    }
    m_logs.CloseLogFile(LogFiles::LogClose::ReopenedAtOnce);
    m_logs.LogToFile(fileName, QStringLiteral("APPEND"));
    return finish(true);
}

} // namespace kv
