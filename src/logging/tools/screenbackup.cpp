#include "logging/tools/screenbackup.h"

#include "platform/clock.h"
#include "link/conversions.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "logging/documentsfolder.h"
#include "link/linkinterfaces.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "link/programstate.h"
#include "graph/screenmemory.h"
#include "link/services.h"
#include "platform/eventpump.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace kv {

namespace {
const QString BackupTitle = QStringLiteral("Backup Screen Data");
} // namespace

QString ScreenBackupLines(const ScreenMemory &memory)
{
    QString out;
    const int count = memory.liveCount(0);
    out.reserve(count * 60);
    const SampleSeries &first = memory.series(0);
    for (int s = 1; s <= count; ++s) {
        if (s > 1 && first.startsTrace(s)) {
            // Data were not taken between these samples: the backup says so as the log did.
            out += FormatDecimal(memory.liveTime(0, s - 1), 1, 6);
            for (int v = 0; v <= 7; ++v)
                out += QLatin1Char(' ') + QLatin1String(MissingValue);
            out += CRLF;
        }
        out += FormatDecimal(memory.liveTime(0, s), 1, 6);
        for (int v = 0; v <= 7; ++v) {
            out += QLatin1Char(' ');
            if (!memory.holdsValue(v, s))
                out += QLatin1String(MissingValue);
            else if (v == 3 || v == 5)
                out += FormatDecimal(memory.liveValue(v, s), 3, 1);
            else
                out += FormatDecimal(memory.liveValue(v, s), 2, 2);
        }
        out += CRLF;
    }
    return out;
}

ScreenDataBackup::ScreenDataBackup(const Parts &parts, Hooks hooks) : m_p(parts), m_hooks(std::move(hooks))
{
    hooks::report("ScreenDataBackup", m_hooks.missing());
}

void ScreenDataBackup::setBusy(bool busy)
{
    m_hooks.setBusy(busy);
}

void ScreenDataBackup::fileError(const QString &error)
{
    setBusy(false);
    MsgBox(m_p.services.dialogs, QStringLiteral("Error ") + error, int(Msg::OkOnly) | Msg::Exclamation,
           QStringLiteral("File Error"));
}

QString ScreenDataBackup::askPath()
{
    const bool cipher = m_p.files.FileEncryption;
    const QString name = ProposedLogName(m_p.unit.UnitSN, fromDateSerial(m_p.services.clock.now()), cipher);
    const QString logs = QStringLiteral("Log Files (*.log)");
    const QString all = QStringLiteral("All Files (*)");
    // The filter of the file's kind comes first, so the dialog starts on it.
    const QString filter = cipher ? logs + QStringLiteral(";;") + all : all + QStringLiteral(";;") + logs;
    QString folder = m_p.files.PrevPath.isEmpty() ? GetFilePath(CSIDL_PERSONAL) : m_p.files.PrevPath;
    const QString proposed = folder.isEmpty() ? name : QDir(folder).filePath(name);
    for (;;) {
        const QString path = m_p.services.dialogs.saveFileName(BackupTitle, proposed, filter);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return path;
        if (MsgBoxDestructive(m_p.services.dialogs, path + QStringLiteral(" already exists.\rWould you like to replace it?"),
                   int(Msg::YesNo) | Msg::Exclamation, QStringLiteral("Save Settings"))
            == Msg::Yes)
            return path;
    }
}

void ScreenDataBackup::BackupScreenData()
{
    Dialogs &dialogs = m_p.services.dialogs;
    if (m_p.files.FileOpen) {
        if (MsgBoxDestructive(dialogs, QStringLiteral("The current file must be closed. Would you like to close the file now?"),
                   int(Msg::OkCancel) | Msg::Information, BackupTitle)
            != Msg::Ok)
            return;
        m_p.logs.CloseLogFile();
    }
    if (MsgBoxDestructive(dialogs,
               QStringLiteral("This feature will save only the data that has been saved\rin the display buffer.  "
                              "Previous data may be lost."),
               int(Msg::OkCancel) | Msg::Information, BackupTitle)
        != Msg::Ok)
        return;
    // A running log keeps its path until the backup is written: a cancel leaves it logging.
    const QString path = askPath();
    if (path.isEmpty())
        return;
    m_p.audit.AuditLog(CutPathEntry(QStringLiteral("Screen data backup: "), path));
    setBusy(true);
    // A person's backup awaits its label's reads with the event loop at its top.
    writeBackup(EventPump::inPersonsOwnCode() ? Door::Awaited : Door::Bridge, path);
}

QCoro::Task<> ScreenDataBackup::writeBackup(Door door, QString path)
{
    // Awaited, the backup stays the person's action to its last step: what they give meanwhile
    // (a close, another backup) runs after it.
    std::optional<EventPump::AwaitedAction> action;
    if (door == Door::Awaited)
        action.emplace();
    const std::weak_ptr<bool> alive = m_alive;
    const QString label = co_await m_p.logs.readLogLabel(door);
    if (alive.expired())
        co_return;
    if (action)
        co_await action->goOn();
    if (alive.expired() || m_p.services.pump.shuttingDown())
        co_return;
    QString head = label + m_p.logs.GetLogHeader();
    // The label block is dated at the oldest sample of variable 0, not at this moment.
    const qsizetype star = head.indexOf(QLatin1Char('*'));
    if (star >= 1 && m_p.memory.liveCount(0) > 0)
        head = FormatLogTime(m_p.memory.liveTime(0, 1)) + head.mid(star - 1);
    const QString text = head + CRLF + ScreenBackupLines(m_p.memory);

    // Written whole and in the form the name asks for, so the file is never part plain, part
    // enciphered; the log lines that follow are appended in the file's own form.
    const bool enciphered = path.endsWith(QLatin1String("LOG"), Qt::CaseInsensitive);
    if (m_p.files.filelog)
        m_p.logs.CloseLogFile();
    QString error;
    if (!m_p.logs.ReplaceLogText(path, text, enciphered, &error)) {
        fileError(error);
        co_return;
    }
    if (!m_p.logs.LogToFile(path, QStringLiteral("APPEND"))) {
        setBusy(false);
        co_return;
    }
    m_hooks.insertNotes(path);
    setBusy(false);
}

} // namespace kv
