#include "desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace kv {

bool QtDesktop::openDocument(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDesktop::startNewInstance()
{
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

bool QtDesktop::startProgram(const QString &program, const QStringList &args)
{
    return QProcess::startDetached(program, args);
}

} // namespace kv
