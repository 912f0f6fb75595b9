#include "mainwindow/sessionnaming.h"

#include "link/logfilefacts.h"
#include "platform/appinfo.h"
#include "windows/mainwindowstate.h"

namespace kv {

QString sessionNameForEditing(const QString &sessionName)
{
    if (sessionName.contains(QLatin1Char('[')) && sessionName.size() >= 2)
        return sessionName.mid(1, sessionName.size() - 2);
    return sessionName;
}

QString sessionNameFromText(const QString &text)
{
    return text.isEmpty() ? QString() : QLatin1Char('[') + text + QLatin1Char(']');
}

QString mainCaption(const MainWindowState &s, const LogFileFacts &files)
{
    QString c = s.SessionName + QLatin1Char(' ') + QString::fromLatin1(AppTitle);
    // A closed file may leave its name behind; only a file in use belongs in the caption.
    if ((files.filelog || files.FileOpen) && !files.FileName.isEmpty())
        c += QLatin1Char(' ') + files.FileName;
    return c;
}

} // namespace kv
