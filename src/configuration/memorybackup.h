#pragma once
// The Memory page without its widgets: panel and board memory copied out to lists and backup
// files and written back, the board's RTD calibration points, and the two memory wipes.
#include "platform/hookset.h"
#include "platform/pollingoff.h"
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {
class AuditLogger;
class CommandChannel;
class ControllerMemory;
struct LinkState;
struct Services;
} // namespace kv

namespace kv::conf {

inline const QString ReadErrorsText = QStringLiteral("There were read errors.  Try again.");
inline const QString ReadCompleteText = QStringLiteral("Read complete.");
inline const QString WriteErrorsText = QStringLiteral("There were write errors.  Try again.");
inline const QString WriteCompleteText = QStringLiteral("Write complete.");
inline const QString RestoreRefusedText =
    QStringLiteral("\rThe unit did not confirm the value of %1; nothing after it was written.");
inline const QString NoDataText = QStringLiteral("No data to write.");
inline const QString BackupStoppedText =
    QStringLiteral("The memory backup was stopped because its window was closed. The unfinished backup file was "
                   "removed; the unit's memory was only read and is unchanged.");
inline const QString RestoreStoppedText =
    QStringLiteral("Writing memory was stopped because its window was closed: %1 of %2 values were written, the "
                   "last at address %3. The other addresses keep the values they had.");
inline const QString BackupFilter = QStringLiteral("Text (*.txt);;All Files (*.*)");
// The reads that answer an access-code byte (2066..2069, B60D..B611) are left out.
inline constexpr int PanelBackupLines = 306;
// A restore row that is not written because it reaches an access code.
inline const QString AccessCodeRowText = QStringLiteral("ACC CODE");
inline constexpr int BoardBackupLast = 0x111F;

// One line of a backup file, as the restore reads it.
struct BackupLine {
    QString address; // four upper-case hex digits
    QString value;   // four hex digits, or empty
    bool error = false; // the backup could not read this address
};
// Parses a whole backup text. A line that is not "XXXX = value" (four hex digits, then after the
// first "=" a value of four hex digits, nothing, or "Error") makes the whole text invalid:
// `problem` then names the line, and the result is nullopt.
std::optional<QList<BackupLine>> ParseBackup(const QString &text, QString *problem);
// Whether a restore of the panel page (else the board page) may write the address: only what
// that page's backup reads.
bool InRestoreRange(const QString &address, bool panel);
// A restore file checked whole before anything is written: parsed as ParseBackup does, every
// address within the page's own range and named once, at least one value to write. Otherwise
// nullopt and `problem` says why.
std::optional<QList<BackupLine>> ParseRestoreFile(const QString &text, bool panel, QString *problem);
// The closing message of a restore: how it went and how many values the unit took.
QString RestoreReport(bool errors, int written, int values);
// True when the panel's read at `address` answers an access-code byte.
bool CarriesAccessCode(const QString &address);
// A row as a list shows it: a value that carries an access-code byte masked.
QString DisplayRow(const QString &row);

struct MemoryHooks {
    std::function<void(double fraction)> progress; // PBandJ, 0..1
    std::function<void(bool)> busyCursor;
    std::function<void(bool on)> programMonitor; // the program window's LongTimer1, when it is open
    // Asked between addresses: true ends the backup or restore there (its window was closed).
    std::function<bool()> stopRequested;

    QStringList missing() const
    {
        return hooks::unset<MemoryHooks>({
            {"progress", bool(progress)}, {"busyCursor", bool(busyCursor)},
            {"programMonitor", bool(programMonitor)}, {"stopRequested", bool(stopRequested)}
        });
    }
};

class MemoryBackup {
public:
    MemoryBackup(CommandChannel &channel, ControllerMemory &memory, const LinkState &link, Services &services,
                 AuditLogger &audit, MemoryHooks hooks);

    // The lists' rows, values in full (the window shows them through DisplayRow).
    QStringList lstReadMM, lstWriteMM, lstReadAM, lstWriteAM, lstReadCal, lstWriteCal;

    void BackupPanelMemory();
    void BackupBoardMemory();
    void RestorePanelMemory();
    void RestoreBoardMemory();
    void ReadCalibrationPoints();
    void StoreCalibrationPoints();
    void ReinitPanelMemory();
    void ReinitBoardMemory();

    QString ReadMMVerified(const QString &address, int count);
    QString ReadAMVerified(int reg);

    // Every operation above ends with the normal pointer, whichever way it returned.
    void operationEnded() { busy(false); }

private:
    // "" when the operator cancelled (or chose no file: `noFile` true).
    std::optional<QString> chooseBackupFile(const QString &title, bool &noFile);
    // The backup file being written, or none when the operator wants the list only.
    struct BackupFile {
        QFile file;
        bool noFile = false;
        bool writeFailed = false;
        std::optional<PollingOff> polling; // from the file's opening until the reading ends
        void writeLine(const QString &line);
    };
    // Asks for the file and opens it; false to stop (cancelled, or a message told why).
    bool openBackupFile(const QString &title, BackupFile &out);
    // Closes the file, lets polling run again and tells how the reading went.
    void finishBackup(BackupFile &out, bool errors);
    bool writeFromRows(const QList<BackupLine> &rows, QStringList &target, bool panel);
    void restore(bool panel);
    void progress(double f);
    bool stopping() const { return m_hooks.stopRequested(); }
    void abandonBackup(BackupFile &out);
    void busy(bool on);

    CommandChannel &m_channel;
    ControllerMemory &m_memory;
    const LinkState &m_ls;
    Services &m_sv;
    AuditLogger &m_audit;
    MemoryHooks m_hooks;
};

} // namespace kv::conf
