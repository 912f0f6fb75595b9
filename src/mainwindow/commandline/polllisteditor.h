#pragma once
// What the "Configure Command Line" window does with the poll list: its rows, the working
// colours, Save and Revert to Default. Kept for the whole run, so a later opening finds the
// colours and the revert flag as they were left.
#include "link/polllist.h"
#include "link/programstate.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace kv {

class AuditLogger;
class Dialogs;
class PollListKeeper;
class SettingsStore;

// What Save needs of the log files and the screen memory.
class PollEditorHost {
public:
    virtual ~PollEditorHost() = default;
    virtual bool isLogging() const = 0;
    virtual void closeLogFile() = 0;            // the main window's Close File
    virtual void copyFirstLiveCount(int slot) = 0; // LiveCount(slot) := LiveCount(0)
};

// The host as three calls, for the composition root.
class PollEditorHooks : public PollEditorHost {
public:
    bool isLogging() const override { return logging && logging(); }
    void closeLogFile() override
    {
        if (closeLog)
            closeLog();
    }
    void copyFirstLiveCount(int slot) override
    {
        if (copyLiveCount)
            copyLiveCount(slot);
    }
    std::function<bool()> logging;
    std::function<void()> closeLog;
    std::function<void(int)> copyLiveCount;
};

// Why a row was refused: it writes to the unit or holds a line break.
QString RefusedRowText(int row, const QString &cmd);

struct PollEditorRow {
    QStringList choices; // the commands of the used usedSlots, without their CR
    int selected = -1;   // the choice that is this row's slot; -1 when the slot is empty
    QString command;
    QString label;
    quint32 color = 0;
};

class PollListEditor {
public:
    static constexpr int MinLastRow = 5;
    static constexpr int MaxLastRow = 20;
    enum class SaveResult { Saved, Declined, Incomplete };

    PollListEditor(PollListKeeper &keeper, SettingsStore &store, Dialogs &dialogs, AuditLogger &audit,
                   PollEditorHost &host);

    // Opening the window: the working colours from the live list; the last row to show.
    int Open();
    static int boundedLastRow(int value);
    // Rows 0..lastRow from the live poll list and the working colours.
    std::vector<PollEditorRow> rows(int lastRow) const;
    // The label of the slot behind a row's list choice.
    QString labelForChoice(int choice) const;
    // A swatch click: the colour dialog; false when cancelled.
    bool pickColor(int row);

    // Rows 0..commands.size()-1 become the live poll list and are stored.
    SaveResult Save(const QStringList &commands, const QStringList &labels);
    // The default list at once; returns the last row to show, or -1 when a log runs and the
    // operator kept it.
    int RevertToDefault();

    std::array<quint32, PollSlots> EditHue{};
    bool DefaultChosen = false;

private:
    QStringList usedCommands(std::vector<int> *usedSlots) const;
    // No log runs, or the operator let the one running close; false when it still runs.
    bool logClosedFirst();

    const PollList &m_list;
    PollListKeeper &m_keeper;
    SettingsStore &m_store;
    Dialogs &m_dialogs;
    AuditLogger &m_audit;
    PollEditorHost &m_host;
};

} // namespace kv
