/*
 * Stands between the configuration window and the live poll list. Open loads the working colours,
 * rows() joins them with the live commands and labels for display, and pickColor changes a working
 * colour only. Save checks the edited rows and then replaces the live list, while RevertToDefault
 * puts the default list in at once. Both first have a running log closed, and give up if it stays
 * open. Commands end with CR in the list but are shown without it, so rows() strips it and Save
 * adds it again.
 */
#include "mainwindow/commandline/polllisteditor.h"

#include "link/commandclass.h"
#include "link/settingkeys.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "platform/msgbox.h"
#include "link/polllist.h"
#include "platform/settingsstore.h"

#include <algorithm>

namespace kv {

// The first reason that fits wins: a write, then a line break, and what remains is reported as a
// bad character. Save passes its loop index, so rows count from 0.
QString RefusedRowText(int row, const QString &cmd)
{
    const QString why = IsWriteCommand(cmd)
        ? QStringLiteral("changes the unit (a command with \"=\", or a Modbus frame whose function is no read, "
                         "is a write)")
        : HoldsLineBreak(cmd) ? QStringLiteral("holds a line break, which would send a second command")
                              : QStringLiteral("holds a control character or one outside ASCII, which the unit's "
                                               "commands never hold");
    // What the operator typed, as far as a box can show it.
    QString shown;
    // Control characters and DEL become spaces, and the trim below drops those at either end.
    for (QChar c : cmd)
        shown += c.unicode() < 0x20 || c.unicode() == 0x7F ? QChar(u' ') : c;
    // Command and reason go in through one arg() call, so a "%3" typed in the command is not taken
    // for a place marker.
    return QStringLiteral("Row %1, \"%2\", %3. The command line only reads from the unit; nothing was saved.")
        .arg(row)
        .arg(shown.trimmed(), why);
}

namespace {
QString withoutCR(QString cmd)
{
    // Takes off one CR at most; a command without one comes back unchanged.
    if (cmd.endsWith(QLatin1Char('\r')))
        cmd.chop(1);
    return cmd;
}
} // namespace

PollListEditor::PollListEditor(PollListKeeper &keeper, SettingsStore &store, Dialogs &dialogs, AuditLogger &audit,
                               PollEditorHost &host)
    : m_list(keeper.list()), m_keeper(keeper), m_store(store), m_dialogs(dialogs), m_audit(audit), m_host(host)
{
}

int PollListEditor::Open()
{
    // Overwrites colours picked earlier but never saved.
    for (int s = 0; s < PollSlots; ++s)
        EditHue[size_t(s)] = m_list.entries[size_t(s)].color;
    return boundedLastRow(m_list.PVCount);
}

// Holds the last row within 5 to 20: 3 becomes 5, and 25 becomes 20.
int PollListEditor::boundedLastRow(int value) { return std::clamp(value, MinLastRow, MaxLastRow); }

QStringList PollListEditor::usedCommands(std::vector<int> *usedSlots) const
{
    QStringList out;
    for (int s = 0; s < PollSlots; ++s) {
        const QString &cmd = m_list.entries[size_t(s)].command;
        if (cmd.isEmpty())
            continue;
        // The two lists grow in step, so usedSlots[k] is the slot whose command is out[k].
        out << withoutCR(cmd);
        if (usedSlots)
            usedSlots->push_back(s);
    }
    return out;
}

std::vector<PollEditorRow> PollListEditor::rows(int lastRow) const
{
    lastRow = boundedLastRow(lastRow);
    std::vector<int> usedSlots;
    const QStringList choices = usedCommands(&usedSlots);
    std::vector<PollEditorRow> out;
    for (int i = 0; i <= lastRow; ++i) {
        PollEditorRow row;
        row.choices = choices;
        // An empty slot leaves a gap in the choices: find the row's own slot, not position i.
        const auto it = std::find(usedSlots.begin(), usedSlots.end(), i);
        // With slots 0, 1 and 3 in use, row 3 selects choice 2, while row 2 gets -1 and shows its
        // empty command.
        row.selected = it == usedSlots.end() ? -1 : int(it - usedSlots.begin());
        row.command = withoutCR(m_list.entries[size_t(i)].command);
        row.label = m_list.entries[size_t(i)].label;
        row.color = EditHue[size_t(i)];
        out.push_back(row);
    }
    return out;
}

QString PollListEditor::labelForChoice(int choice) const
{
    std::vector<int> usedSlots;
    usedCommands(&usedSlots);
    // An index outside the used slots gives an empty label. With slots 0, 1 and 3 in use, choice 2
    // reads the label of slot 3.
    if (choice < 0 || choice >= int(usedSlots.size()))
        return {};
    return m_list.entries[size_t(usedSlots[size_t(choice)])].label;
}

bool PollListEditor::pickColor(int row)
{
    if (row < 0 || row >= PollSlots)
        return false;
    const std::optional<quint32> c = m_dialogs.chooseColor(EditHue[size_t(row)]);
    if (!c)
        return false;
    // Only the low 24 bits are kept. The live list gets the colour when Save runs.
    EditHue[size_t(row)] = *c & 0xFFFFFF;
    return true;
}

PollListEditor::SaveResult PollListEditor::Save(const QStringList &commands, const QStringList &labels)
{
    const int lastRow = int(commands.size()) - 1;
    // The last row follows from the number of commands; it must fit the slots, and each command
    // needs its label.
    if (lastRow < 0 || lastRow >= PollSlots || labels.size() != commands.size())
        return SaveResult::Incomplete;

    if (!logClosedFirst())
        return SaveResult::Declined;

    // All rows are checked before the list is touched, so one refused row leaves the whole live
    // list as it was.
    QStringList cleaned;
    for (int i = 0; i <= lastRow; ++i) {
        const QString &cmd = commands[i];
        if (cmd.trimmed().isEmpty() || labels[i].isEmpty()) {
            MsgBox(m_dialogs, QStringLiteral("All commands must be populated."));
            return SaveResult::Incomplete;
        }
        // Every row is sent every sample: it may only read, and only as one command.
        if (!IsPollableCommand(cmd + QLatin1Char('\r'))) {
            MsgBox(m_dialogs, RefusedRowText(i, cmd), int(Msg::OkOnly) | Msg::Exclamation, QStringLiteral("Command Line"));
            return SaveResult::Incomplete;
        }
        // Trimming served only the emptiness test; the command is kept as typed, outer spaces
        // included.
        cleaned << cmd;
    }

    // A longer list gives its added rows a starting live count, copied from slot 0. With PVCount 8
    // and a last row of 10, slots 8, 9 and 10 are set. This must come before setRows, while
    // PVCount is still the old one.
    if (lastRow > m_list.PVCount)
        for (int s = std::max(m_list.PVCount, 0); s <= lastRow; ++s)
            m_host.copyFirstLiveCount(s);
    std::vector<PollEntry> saved;
    for (int i = 0; i <= lastRow; ++i)
        saved.push_back({cleaned[i] + QLatin1Char('\r'), labels[i], EditHue[size_t(i)]});
    m_keeper.setRows(saved);
    m_keeper.SavePollList();
    TimedMsgBox(m_dialogs, QStringLiteral("The command line settings have been saved."), 2, Msg::OkOnly,
                QStringLiteral("Kelm Vantrel"));
    m_store.saveFlag(settingkey::CmdLineAltered, !DefaultChosen);
    m_audit.AuditLog(QStringLiteral("Command line altered: ") + cleaned.join(QStringLiteral(", ")));
    return SaveResult::Saved;
}

bool PollListEditor::logClosedFirst()
{
    // A log's lines are of one list, the one its header names: the log ends before the list
    // changes, asked, closed and recorded as Close File does.
    if (!m_host.isLogging())
        return true;
    if (MsgBoxDestructive(m_dialogs, QStringLiteral("The current log file will have to be closed to change the command line."),
                          int(Msg::OkCancel), QStringLiteral("Command Line"))
        != Msg::Ok)
        return false;
    m_host.closeLogFile();
    // Asks again instead of assuming the close went through: if the log still runs, the caller
    // must leave the list alone.
    return !m_host.isLogging();
}

int PollListEditor::RevertToDefault()
{
    // A negative result tells the window to keep its rows, as nothing has changed.
    if (!logClosedFirst())
        return -1;
    m_keeper.SetDefaultPollList();
    DefaultChosen = true;
    m_store.saveFlag(settingkey::CmdLineAltered, false);
    m_audit.AuditLog(QStringLiteral("Command line reverted to default settings."));
    // Brings the working colours into line with the new list, since rows() takes colours from
    // EditHue. Slots past the default ones keep theirs.
    for (int s = 0; s < DefaultPollSlots; ++s)
        EditHue[size_t(s)] = DefaultPollList[size_t(s)].color;
    return DefaultPVCount;
}

} // namespace kv
