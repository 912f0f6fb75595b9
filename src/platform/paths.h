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
// Creates a folder (and parents) readable by the owner only.
bool makePrivateDir(const QString &path);

} // namespace kv
