#pragma once
#include <QString>

namespace kv {

// Where the program keeps things (see README): settings in <config>/kelm-vantrel/settings.ini,
// data (user database, audit trail, ports/) in <data>/kelm-vantrel/.
QString settingsFilePath();
// Created with mode 0700 when missing.
QString dataPath();
QString portsFolder();
QString documentsPath();
// The folder itself when it exists, else its nearest parent that does: an account without a
// Documents folder is offered its home instead of a name that cannot be saved to.
QString nearestExistingFolder(const QString &folder);
// Creates a folder (and parents) readable by the owner only.
bool makePrivateDir(const QString &path);

} // namespace kv
