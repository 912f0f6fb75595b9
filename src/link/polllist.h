#pragma once
// The poll list: which variables each polling cycle reads, under which label and trace colour,
// its built-in default and its place in the settings store.
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace kv {

struct PollList;
struct PollEntry;
class SettingsStore;
class Dialogs;

// The Graph-menu items of the poll slots (`mnupv`), implemented by the main window.
class PollMenu {
public:
    virtual ~PollMenu() = default;
    virtual void setPollItemCaption(int slot, const QString &caption) = 0;
    virtual void setPollItemVisible(int slot, bool visible) = 0;
};

struct DefaultPollSlot {
    const char *command; // without its CR
    const char *label;
    quint32 color;       // BGR, red in the low byte
};
// Slots 0..20; slot 21 has no default.
inline constexpr int DefaultPollSlots = 21;
inline constexpr int DefaultPVCount = 7;
inline constexpr std::array<DefaultPollSlot, DefaultPollSlots> DefaultPollList{{
    {"?AP", "Air Temperature", 0x0000FF},
    {"?RP", "Relative Humidity", 0x63BA45},
    {"?WP", "Water Temperature", 0xFF0000},
    {"?AO", "Air Output", 0x0093FF},
    {"?WS", "Water Set Point", 0x800000},
    {"?WO", "Water Output", 0xE21DBB},
    {"?AS", "Air Set Point", 0x0000AA},
    {"?RS", "RH Set Point", 0x008000},
    {"?XP", "Auxiliary Temperature", 0xDFCE06},
    {"?XS", "Auxiliary Set Point", 0x959500},
    {"?XO", "Auxiliary Output", 0xFFC06A},
    {"?RO", "Dryer Output", 0xEFA0ED},
    {"?DO", "Damper Output", 0x008080},
    {"?MA", "Manual Adjust", 0x00495B},
    {"?DP", "Dew Point", 0x0AD8C8},
    {"?SG 0 00.33 00.10", "Air Sigma", 0xC6C6FF},
    {"?SG 1 00.33 00.50", "RH Sigma", 0xCCFFCC},
    {"?MM 000E", "Status monitor", 0x5F5F5F},
    {"?AM 104C;hex2dec/100-30.0", "Slave Air Temp", 0xFF00FF},
    {"?AM 1055;hex2dec/100-30.0", "Slave Air SP", 0x950095},
    {"?AM 1051;hex2dec*100/65536", "Slave Air Output", 0x40CFFF},
}};

// Told once when a stored list held rows that cannot be polled; %1 lists their slots.
inline const QString StoredRowsRefusedText = QStringLiteral(
    "The stored command line holds commands that would change the unit, send a second command or "
    "hold characters the unit's commands never hold (rows %1). Those rows were replaced by their "
    "default commands.");

// The one writer of the program's PollList: the core hands it the writable list, and every
// edit (the command-line editor, the unit's control mode, a viewed file's columns, sensor
// calibration) is one of its methods. Works on the settings store and (when the main window
// exists) its Graph menu.
class PollListKeeper {
public:
    PollListKeeper(PollList &list, SettingsStore &store, Dialogs &dialogs, PollMenu *menu = nullptr);
    void setMenu(PollMenu *menu) { m_menu = menu; }

    const PollList &list() const { return m_list; }
    // Rows 0..size-1 become the list in use.
    void setRows(const std::vector<PollEntry> &rows);
    // A command ends in its CR.
    void setCommand(int slot, const QString &command);
    void setLabel(int slot, const QString &label);
    void setLastSlot(int slot);

    void SetDefaultPollList();
    void SavePollList();
    void LoadPollList();
    // Start-up: the stored list when "CmdLineAltered" is set and the operator accepts it,
    // otherwise the default list.
    void CheckCommandLineAltered();
    // Brings the Graph menu in line with the list: slots 0..PVCount shown with their labels.
    void RefreshMenu();

private:
    void hideUnusedItems();
    void setDefaultRow(int slot);

    PollList &m_list;
    SettingsStore &m_store;
    Dialogs &m_dialogs;
    PollMenu *m_menu;
};

// A poll label as text: removes the first "&", then the first "<" up to and including the first
// ">" after it.
QString &RemoveLblTags(QString &text);

} // namespace kv
