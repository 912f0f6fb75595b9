#pragma once
// What the rest of the program reads of the log files: whether a log is written or a file viewed,
// the file's name, and automatic logging. The log files own these (LogFileState is one); a window
// or the unit row holds a const reference, so there is no copy to fall behind.
#include <QString>

namespace kv {

struct LogFileFacts {
    bool filelog = false;  // a log is being written
    bool FileOpen = false; // a file is shown in the graph instead of the live data
    QString FileName;      // dlg1.FileName: the log being written or the file viewed; empty for neither
    bool AutoGenEnable = false;
};

} // namespace kv
