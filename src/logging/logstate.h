#pragma once
// The main window's file variables: what is logged or viewed, and the opened file's text and read
// cursor. One object, owned by the program and handed to the parts that log, view, draw or read
// files (a test builds a fresh one).
#include "link/logfilefacts.h"
#include "link/programstate.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace kv {

// Fields of the record last read. They point into LogFileState::CurrentFile and are valid only
// until that text changes; whoever replaces CurrentFile resets them (LogFileState::setCurrentFile).
using RecordValueArray = std::array<QLatin1StringView, PollSlots>;

// The facts others read (filelog, FileOpen, FileName, AutoGenEnable) are its base: one place.
struct LogFileState : LogFileFacts {
    QString InitDir;       // dlg1.InitDir: the automatic-log folder while automatic logging runs
    QString PrevPath;      // start folder of the Save dialog
    bool FileEncryption = false; // new logs are written enciphered (".log")
    double LogStartTime = 0;     // date serial, when logging into the current file started or resumed
    qint64 LogStartMs = 0;       // the same on the program's clock: a cycle begun before it is no line of it

    // The file view.
    // The opened file's whole text, deciphered, as its bytes: log files are 8-bit text, one
    // Latin-1 character a byte, and held so a large file costs its own size, not twice that.
    QByteArray CurrentFile;
    double Filex = 0;    // 1-based read position in CurrentFile; 0 counts as 1
    std::array<bool, PollSlots> FileVar{};
    int FilePVCount = 0; // index of the file's last value column
    RecordValueArray RecordValues{};
    double FileStartTime = 0, FileEndTime = 0;
    float FileSpanHours = 0;
    QString LastOpenedFile;
    bool HMIConvertPending = false;
    bool AllVariablesToggle = false;

    void setCurrentFile(QByteArray text)
    {
        RecordValues = {};
        CurrentFile = std::move(text);
    }
};

} // namespace kv
