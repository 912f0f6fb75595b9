#pragma once
// The command-line log file: the TCP exchanges copied to a text file while LinkState::CommTrace.
#include "link/linkcontrol.h"

#include <QDateTime>
#include <QFile>
#include <QString>

namespace kv {

struct LinkState;
class Dialogs;

inline constexpr auto CommandLineLogFilter = "Log Files (*.log);;Text (*.txt);;All Files (*)";

class CommandLineLog {
public:
    CommandLineLog(LinkControl link, Dialogs &dialogs);
    ~CommandLineLog();
    CommandLineLog(const CommandLineLog &) = delete;
    CommandLineLog &operator=(const CommandLineLog &) = delete;

    // "CLLog " + serial + "_MM-dd-yy_hhmm.txt"; a serial unfit for a file name is left out.
    static QString DefaultLogFileName(const QString &unitSN, const QDateTime &when);

    // The menu's "Log": asks for the file (re-asking while an existing one is not to be replaced)
    // and starts the log. Returns the log's path, or empty when none was started.
    QString StartLog(const QString &unitSN, const QDateTime &now, const QString &folder);
    // Creates (or replaces) the file and starts the log; on failure "File Error" is shown and the
    // state stays as it was.
    bool openLog(const QString &path);
    void stopLog();
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }

    // Text from the link, its lines already ending with CR LF.
    void writeText(const QString &text);

    // Closing the window: asks whether the log may stop. True when the log is stopped (or none
    // was open), so the window counts as no longer shown.
    bool confirmStopOnClose();

private:
    LinkControl m_link;
    Dialogs &m_dialogs;
    QFile m_file;
};

} // namespace kv
