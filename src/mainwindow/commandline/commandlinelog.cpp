#include "mainwindow/commandline/commandlinelog.h"

#include "platform/dialogs.h"
#include "link/programstate.h"
#include "link/unitnames.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

CommandLineLog::CommandLineLog(LinkState &link, Dialogs &dialogs) : m_link(link), m_dialogs(dialogs) {}

CommandLineLog::~CommandLineLog() { stopLog(); }

QString CommandLineLog::DefaultLogFileName(const QString &unitSN, const QDateTime &when)
{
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
        MessageBoxRequest box;
        box.prompt = path + QStringLiteral(" already exists.\rWould you like to replace it?");
        box.style = int(Msg::YesNo) | Msg::Exclamation;
        box.title = QStringLiteral("Log to File");
        if (m_dialogs.messageBox(box) != Msg::No)
            break;
    }
    return openLog(path) ? path : QString();
}

bool CommandLineLog::openLog(const QString &path)
{
    if (m_file.isOpen()) {
        fileError(QStringLiteral("File already open"));
        return false;
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fileError(m_file.errorString());
        return false;
    }
    m_link.CommTrace = true;
    return true;
}

void CommandLineLog::stopLog()
{
    m_link.CommTrace = false;
    if (m_file.isOpen())
        m_file.close();
}

void CommandLineLog::writeText(const QString &text)
{
    if (!m_file.isOpen())
        return;
    m_file.write(text.toLatin1());
    // A crash or power cut mid-test must not take the exchanges with it.
    m_file.flush();
}

bool CommandLineLog::confirmStopOnClose()
{
    if (!m_file.isOpen())
        return true;
    MessageBoxRequest box;
    box.prompt = QStringLiteral("Command line log will stop now");
    box.style = int(Msg::OkCancel);
    if (m_dialogs.messageBox(box) != Msg::Ok)
        return false;
    stopLog();
    return true;
}

void CommandLineLog::fileError(const QString &text)
{
    MessageBoxRequest box;
    box.prompt = text;
    box.style = int(Msg::OkOnly) | Msg::Exclamation;
    box.title = QStringLiteral("File Error");
    m_dialogs.messageBox(box);
}

} // namespace kv
