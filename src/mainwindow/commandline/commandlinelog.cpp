/*
 * Copies the link's exchanges to a text file the operator chooses. StartLog settles the path and
 * hands it to openLog, writeText appends to the file, and stopLog ends the log. The open file is
 * itself the running state: openLog refuses while it is open, writeText ignores text while it is
 * closed, and confirmStopOnClose asks only when there is something to stop.
 */
#include "mainwindow/commandline/commandlinelog.h"

#include "platform/dialogs.h"
#include "platform/wholefile.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "link/unitnames.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

CommandLineLog::CommandLineLog(LinkControl link, Dialogs &dialogs) : m_link(link), m_dialogs(dialogs) {}

CommandLineLog::~CommandLineLog() { stopLog(); }

QString CommandLineLog::DefaultLogFileName(const QString &unitSN, const QDateTime &when)
{
    // A refused serial becomes empty text, so the name then starts "CLLog _".
    const QString sn = IsSafeUnitName(unitSN) ? unitSN : QString();
    // Fixed digits, not the locale's: the name must be the same on every system.
    return QStringLiteral("CLLog ") + sn + QLatin1Char('_') + when.toString(QStringLiteral("MM-dd-yy_HHmm"))
        + QStringLiteral(".txt");
}

QString CommandLineLog::StartLog(const QString &unitSN, const QDateTime &now, const QString &folder)
{
    const QString suggested = QDir(folder).filePath(DefaultLogFileName(unitSN, now));
    QString path;
    for (;;) {
        path = m_dialogs.saveFileName(QStringLiteral("Log"), suggested, QString::fromLatin1(CommandLineLogFilter));
        if (path.isEmpty())
            return {};
        if (!QFileInfo::exists(path))
            break;
        // Only the answer No goes round again. Nothing is erased here: openLog truncates the file.
        if (MsgBoxDestructive(m_dialogs, path + QStringLiteral(" already exists.\rWould you like to replace it?"),
                   int(Msg::YesNo) | Msg::Exclamation, QStringLiteral("Log to File"))
            != Msg::No)
            break;
    }
    return openLog(path) ? path : QString();
}

bool CommandLineLog::openLog(const QString &path)
{
    if (m_file.isOpen()) {
        MsgBox(m_dialogs, QStringLiteral("File already open"), int(Msg::OkOnly) | Msg::Exclamation,
               QStringLiteral("File Error"));
        return false;
    }
    m_file.setFileName(path);
    if (!OpenOwnerOnly(m_file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        MsgBox(m_dialogs, m_file.errorString(), int(Msg::OkOnly) | Msg::Exclamation, QStringLiteral("File Error"));
        return false;
    }
    // The trace goes on only once the file is open, so a failed open leaves the link's trace
    // alone.
    m_link.setTrace(true);
    return true;
}

void CommandLineLog::stopLog()
{
    // Also reached from the destructor, perhaps with no file open, so the close is conditional.
    m_link.setTrace(false);
    if (m_file.isOpen())
        m_file.close();
}

void CommandLineLog::writeText(const QString &text)
{
    if (!m_file.isOpen())
        return;
    // One byte per character: text outside Latin-1 does not survive.
    m_file.write(text.toLatin1());
    // A crash or power cut mid-test must not take the exchanges with it.
    m_file.flush();
}

bool CommandLineLog::confirmStopOnClose()
{
    if (!m_file.isOpen())
        return true;
    if (MsgBoxDestructive(m_dialogs, QStringLiteral("Command line log will stop now"), int(Msg::OkCancel)) != Msg::Ok)
        return false;
    stopLog();
    return true;
}

} // namespace kv
