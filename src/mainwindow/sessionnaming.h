#pragma once
// The session name shown in brackets before the program title, and the main caption built from it.
#include <QString>

namespace kv {

struct LogFileFacts;
struct MainWindowState;

// The name as the Name Session box shows it: without its brackets.
QString sessionNameForEditing(const QString &sessionName);
// "[" + text + "]", or "" for an empty text.
QString sessionNameFromText(const QString &text);
// Session name, a blank, the title, and a blank and the file while one is logged or viewed.
QString mainCaption(const MainWindowState &s, const LogFileFacts &files);

} // namespace kv
