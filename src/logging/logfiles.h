#pragma once
// The main window's log-file operations: starting and writing a log, the cipher's file steps,
// opening a file into the graph, reading its records, and closing either. The windows reach in
// through LogWindow and FileGraph; the unit through CommandChannel and PanelAccess.
#include "link/linkcontrol.h"
#include "logging/logcipher.h"
#include "logging/logformat.h"
#include "logging/logstate.h"
#include "logging/logwindow.h"
#include "logging/packagefile.h"
#include "link/door.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace kv {

struct ProgramState;
struct Services;
class CommandChannel;
class AuditLogger;
class DurableQueue;

// The title of every box that says a log file could not be written; its text is the system's reason.
inline const QString LogFileErrorTitle = QStringLiteral("File Error");

enum class [[nodiscard]] AppendResult {
    Written,
    PathLost, // the folder is gone (a lost network drive): the line is dropped
    Failed,   // any other failure: the line is dropped
};

class LogFiles {
public:
    struct Parts {
        ProgramState &state;
        LogFileState &files;
        Services &services;
        CommandChannel &channel;
        LinkControl link;
        AuditLogger &audit;
        const LogCipher &cipher;
        LogWindow &window;
        FileGraph &graph;
        PanelAccess &panel;
        // The thread that puts data lines on the device; none: they are written by the caller.
        DurableQueue *writes = nullptr;
    };
    explicit LogFiles(const Parts &parts);
    ~LogFiles();

    // --- Writing a log ---
    // "&Log to File": LogToFile with both arguments empty.
    void StartLogging();
    // Starts logging into NewFileName (empty: the operator picks it), or with WriteMode "APPEND"
    // (any case) resumes logging into it without question, label or header. True when logging.
    bool LogToFile(const QString &NewFileName, const QString &WriteMode);
    // Appends LString in the file's own form: a plain file gets it and a line end; an enciphered
    // one (first byte "x") gets its bytes enciphered at their place, the caller adding the line
    // end. An empty or missing file takes the form FileEncryption gives.
    AppendResult LPrint(const QString &LPrintFileName, const QString &LString);
    // The polling cycle's data line: the time, then PVValue(0..PVCount), with exactly one line end
    // in either form. Nothing while no log runs. Written before this returns.
    AppendResult AppendLogRecord(double time);
    // Data not taken from `from` on (a loss, a stop, a cycle that failed, an earlier session's
    // end, lines that could not be written): the log gets one record of missing values there, no
    // earlier than its last line, and every reader parts its traces at it. Said again before the
    // next data line, it adds nothing; a record that could not be written goes before that line,
    // which is not written while the record cannot be.
    void DataNotTakenFrom(double from);
    // The same line handed to the writer thread: `report` runs on this thread while `context`
    // lives, once the line is on the device or has failed, with the operator's notice (the file
    // and the cause) when it failed. Without a writer thread it runs before this returns.
    using DataLineReport = std::function<void(AppendResult, const QString &notice)>;
    void AppendLogRecord(double time, QObject *context, DataLineReport report);
    // Why the last data line written by the caller was not: the system's text, empty when it was.
    const QString &dataLineError() const { return m_dataLineError; }
    // Returns once every data line handed to the writer thread is on the device or has failed.
    void flushWrites() const;
    // Reads the unit's identity and settings into the label block (with its time and the empty
    // line behind it). Polling is paused meanwhile.
    // Through the bridge.
    void GetLogLabel(QString &temp);
    // The same through the door given: awaited, each read suspends and the reads stay one moment
    // (no cycle between them; a person's start keeps what they give meanwhile after it).
    QCoro::Task<QString> readLogLabel(Door door);
    QString GetLogHeader() const;

    // --- Cipher steps and reading data files ---
    bool EnCrypt(const QString &fileName) const { return m_cipher.EnCrypt(fileName); }
    // Reads a data file's whole text, deciphered, into FileDestination; WasChanged tells whether
    // it was enciphered. A ".zip" package is unpacked first (FileName then names the file it was
    // expected to hold) and CSV data sets HMIConvertPending. False, with a message shown and
    // FileDestination unchanged, when nothing could be read.
    bool DeCrypt(QString &FileName, QByteArray &FileDestination, bool &WasChanged);

    // A log's text deciphered in memory, the file untouched (the note insertion reads with this).
    struct LogText {
        QString text;
        bool enciphered = false;
    };
    std::optional<LogText> ReadLogText(const QString &path, QString *error = nullptr) const;
    // Replaces a log's whole text in one step, enciphered or plain as asked; on failure the old
    // file stays as it was.
    bool ReplaceLogText(const QString &path, const QString &text, bool enciphered, QString *error = nullptr) const;

    // --- Viewing a file ---
    // asNewFile: the column choice of a newly opened file also while another one is viewed. With
    // a column choice the file is shown once the person has answered it.
    void OpenFile(const QString &FileInMind, bool asNewFile = false);
    double Get_TimeString();
    bool AnyFileVariable() const;
    bool AnyVariableShown() const;

    // --- Closing ---
    void CloseFileOrLog();
    // Ends the log or the view without a question. A log or view that ends is recorded in the
    // audit trail as Close File records it; a log closed only to be reopened at once is not.
    enum class LogClose { Ends, ReopenedAtOnce };
    void CloseLogFile(LogClose how = LogClose::Ends);


    QString mainCaption() const;

    // The largest data file or package entry read (MaxDataFileBytes; tests set a smaller one).
    void setDataFileCap(qint64 bytes) { m_dataFileCap = bytes; }

private:
    QCoro::Task<bool> beginLog(Door door, QString NewFileName, QString WriteMode);
    bool readDataFile(QString &FileName, QByteArray &FileDestination, bool &WasChanged, bool plainOnDisk);
    QString askSavePath();
    void logStartFailed(const QString &reason);
    bool endsWithLineEnd(const QString &path) const;
    AppendResult appendText(const QString &path, const QString &text, bool lineEndAlways, QString *error = nullptr);
    QString zipPassword() const;
    // flushWrites() when lines for `path` may still wait for the writer.
    void flushWritesTo(const QString &path) const;
    QString openDialog(const QString &proposed);
    // The file read into CurrentFile, its columns chosen, on view.
    void showOpenedFile(const QString &path);
    // FileOpen is written only here, so the graph hears of every change.
    void setFileOpen(bool open);

    ProgramState &m_state;
    LogFileState &m_files;
    Services &m_services;
    CommandChannel &m_channel;
    LinkControl m_link;
    AuditLogger &m_audit;
    const LogCipher &m_cipher;
    LogWindow &m_window;
    QString m_dataLineError;
    RecordStamps m_stamps; // of the log being written
    // A record of data not taken is the last line handed on: another would say nothing new.
    bool m_gapWritten = false;
    // The next line's stamp, taken as the line is handed on: stamps rise whatever the disk does.
    RecordStamps::Line stamped(double time, const QString &values);
    // Hands a stamped line to the writer (on this thread when there is none).
    void post(const RecordStamps::Line &line, QObject *context, DataLineReport report);
    FileGraph &m_graph;
    PanelAccess &m_panel;
    qint64 m_dataFileCap = MaxDataFileBytes;
    DurableQueue *m_writes;
    QString m_queuedPath; // the file the writer was last handed a line for
    // What the writer keeps between lines: lines awaiting their sync, data not taken.
    struct Writer;
    std::unique_ptr<Writer> m_writer;
    // Gone with this object: an awaited routine that resumes after it touches nothing of it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// What the operator is told when data lines could not be written to `path`.
QString DataLineNotice(const QString &path, const QString &cause);

} // namespace kv
