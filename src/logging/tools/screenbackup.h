#pragma once
// "&Backup Screen Data": the samples still in screen memory become a new log file, which logging
// then carries on, so data gathered before logging was started is kept.
#include "link/door.h"
#include "platform/hookset.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace kv {

struct UnitIdentity;
struct LogFileState;
struct Services;
class LogFiles;
class AuditLogger;
class ScreenMemory;

// The data lines of a backup: the time of each sample of variable 0, then variables 0..7 with
// "--.--" for a sample that holds nothing. Outputs (variables 3 and 5) are written "000.0".
QString ScreenBackupLines(const ScreenMemory &memory);

class ScreenDataBackup {
public:
    struct Hooks {
        // The graph's notes, inserted into the new file at their times.
        std::function<void(const QString &path)> insertNotes;
        std::function<void(bool)> setBusy; // hourglass pointer

        QStringList missing() const
        {
            return hooks::unset<Hooks>({{"insertNotes", bool(insertNotes)}, {"setBusy", bool(setBusy)}});
        }
    };
    struct Parts {
        const UnitIdentity &unit; // its serial names the copy
        LogFileState &files;
        Services &services;
        LogFiles &logs;
        AuditLogger &audit;
        const ScreenMemory &memory;
    };
    ScreenDataBackup(const Parts &parts, Hooks hooks);

    void BackupScreenData();

private:
    QString askPath();
    // The label read, then the file written from screen memory and logging carried on in it.
    QCoro::Task<> writeBackup(Door door, QString path);
    void setBusy(bool busy);
    void fileError(const QString &error);

    Parts m_p;
    Hooks m_hooks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kv
