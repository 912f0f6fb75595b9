#pragma once
// The column choice for a log file opened for viewing (window "frmopen"): which of the file's
// columns the file graph draws, and what the Graph menu calls them. While a file is viewed the
// poll list in memory is the default one; the operator's list waits in the settings store.
#include "platform/hookset.h"
#include "link/programstate.h"
#include "platform/pollingoff.h"

#include <QByteArrayView>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kv {

struct LogFileState;
class PollListKeeper;
class PollMenu;

// The file's columns as its header names them; lastColumn is -1 when the header could not be cut
// out of the text (the window then offers no column).
struct FileColumns {
    int lastColumn = -1;
    std::array<QString, PollSlots> names;
};

// Splits the header line of a log file's text into column names. Fewer than seven columns give
// the two-letter mnemonics of the first seven slots of `operatorList` instead.
FileColumns ReadFileColumns(QByteArrayView currentFile, const PollList &operatorList);

class FileColumnChoice {
public:
    struct Hooks {
        std::function<void(const QString &)> setAllVariablesCaption; // Form1.cmdall

        QStringList missing() const
        {
            return hooks::unset<Hooks>({{"setAllVariablesCaption", bool(setAllVariablesCaption)}});
        }
    };
    FileColumnChoice(LogFileState &files, PollListKeeper &keeper, PollMenu &menu, SampleTimer &timer1, Hooks hooks);

    // Load: reads the header of CurrentFile, swaps in the default poll list and builds the boxes.
    void load();
    // OK: commits the ticks and captions.
    void accept();
    // The window is gone (OK or its close box): polling goes on.
    void unload();
    void allVariablesClicked(bool ticked);   // chkAll
    void airRhWaterClicked(bool ticked);     // chkARW

    int lastColumn() const;
    QString caption(int column) const { return valid(column) ? m_labels[size_t(column)] : QString(); }
    bool checked(int column) const { return valid(column) && m_checked[size_t(column)]; }
    void setChecked(int column, bool on)
    {
        if (valid(column))
            m_checked[size_t(column)] = on;
    }

private:
    static bool valid(int column) { return column >= 0 && column < PollSlots; }

    const PollList &m_poll;
    LogFileState &m_files;
    PollListKeeper &m_keeper;
    PollMenu &m_menu;
    SampleTimer &m_timer1;
    std::optional<PollingOff> m_polling; // from load until unload
    Hooks m_hooks;
    std::array<QString, PollSlots> m_labels;   // FileColLbl
    std::array<bool, PollSlots> m_checked{};   // chkPV
};

} // namespace kv
