/*
 * Derives the per-user settings file and data folder from Qt's standard locations. Asking for the
 * data path also creates that folder; the settings and ports folders are merely named.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv {

static const char *kFolder = "kelm-vantrel";

QString settingsFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + QLatin1String(kFolder) + QStringLiteral("/settings.ini");
}

bool makePrivateDir(const QString &path)
{
    QDir d(path);
    if (!d.exists() && !QDir().mkpath(path))
        return false;
    // Runs for a folder that already existed too, so wider permissions are narrowed again; parents
    // made by mkpath are not touched.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString dataPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString p = base + QLatin1Char('/') + QLatin1String(kFolder);
    makePrivateDir(p);
    return p;
}

QString portsFolder() { return dataPath() + QStringLiteral("/ports"); }

QString documentsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString nearestExistingFolder(const QString &folder)
{
    QString f = folder;
    while (!f.isEmpty() && !QFileInfo(f).isDir()) {
        const QString up = QFileInfo(f).absolutePath();
        // The root is its own parent, so the climb stops there instead of looping.
        if (up == f)
            break;
        f = up;
    }
    return f;
}

} // namespace kv
