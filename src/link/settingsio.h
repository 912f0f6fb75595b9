#pragma once
// What the program remembers between runs: the bulk load at start-up and save at exit through
// the settings store, and the graph-settings file the operator saves and opens by name.
#include "link/programstate.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kv {

class SettingsStore;
// The mail password a "SMTPPassword" setting holds: sealed (sealedsecret.h), or in the older
// enciphered or plain forms; empty when a sealed one cannot be opened.
QString MailPasswordFromSetting(const SettingsStore &store, const QString &stored);

class SettingsStore;
class UnitSettingsSaver;

// Check marks of the main window's menu items, as designed until a load changes them.
struct MenuMarks {
    bool cmdPoll = true;     // "Poll For Alarm"
    bool cmdPollx = false;   // "Poll for Auxiliary"
    bool cmdPollDry = false; // "Poll For Dryer"
    bool cmdThick = false;   // "&Heavy Lines"
    bool cmdLargeAR = false; // "&Large Variable Display"
    bool cmdCelsius = true;
    bool cmdFahrenheit = false;
};

// Main window state and place in twips. A load sets what the store holds and leaves the rest
// unset (window as designed); before a save the main window fills in where it is now.
struct WindowPlacement {
    int WindowState = 2; // 0 normal, 1 minimised, 2 maximised (the designed state)
    std::optional<double> Top, Left, Width, Height;
};

// Values of the main window and its neighbours that the settings keep. The main window fills
// them before SaveSettings and applies them after LoadSettings.
struct MainWindowSettings {
    bool PromptOn = false; // ask at start-up whether to start logging
    MenuMarks marks;
    double iFontSize = 6.5;
    double FormHeight = 0; // 0 = taken at the first layout
    WindowPlacement placement;
    double ScreenHeight = 0; // twips, set before loading; 0 = not known
    bool CmdLineShown = false;
    std::optional<double> CmdLineTop, CmdLineLeft;
    bool SegNotes = false;
    bool FindAllTaviks = false;
    bool SpikeFilter = true;
    bool FileEncryption = false;
    bool FwspAlm = false;
    QString PrevPath;
};

struct SettingsLoadResult {
    bool defaultsApplied = false;
    QString problem; // what stopped the reading, for a message; empty when all was read
};

class SettingsIO {
public:
    static constexpr int GraphFileLines = 19;
    // A graph-settings file is a few short lines: a larger file is no such file.
    static constexpr qint64 MaxGraphFileBytes = 64 * 1024;
    static constexpr double DefaultFontSize = 6.5;

    // unitSaver may be null (nothing to record, e.g. in tools).
    SettingsIO(SettingsStore &store, ProgramState &state, MainWindowSettings &main,
               UnitSettingsSaver *unitSaver = nullptr);

    // Empty name: from the store, in its three stages; a missing or unreadable key of the first
    // stage applies the defaults. Otherwise from the graph-settings file of that name.
    SettingsLoadResult LoadSettings(const QString &FileName);
    // Empty name: to the store. Otherwise the graph-settings file (replaced whole). Either way the
    // unit's row is recorded first and "PrevPath" saved last. False, with the reason, when the
    // store or the file could not be written.
    bool SaveSettings(const QString &FileName, QString *error = nullptr);
    // Removes every key of section "General". Empty when done, else what kept the store from
    // being written (a section that does not exist is no failure).
    QString DeleteAllSettings();

    // The defaults step: graph scales, port, prompt, grid colours and font size.
    void ApplyDefaults();
    // The 19 lines of the graph-settings file, each ending CR LF, then one more CR LF.
    QByteArray graphSettingsText() const;

    // Date-times in the store: a date serial written "00000.000000"; read back from that, any
    // number, or a date/time in the locale's short or long forms.
    static QString dateTimeText(double dateSerial);
    static std::optional<double> parseDateTime(const QString &text);
    // A loaded sample interval is whole seconds within 2..600; anything else gives 10.
    static double sanitizeSampleTime(double seconds);

private:
    SettingsLoadResult loadFromStore();
    SettingsLoadResult loadFromFile(const QString &fileName);
    void loadStageTwo();
    bool saveToStore(QString *error);
    bool saveToFile(const QString &fileName, QString *error);
    bool savePrevPath(QString *error);

    SettingsStore &m_store;
    ProgramState &m_state;
    LinkState &m_link; // the settings table loads the link's port and read-only switch
    GraphScale &m_scale; // and the graph's scale
    MainWindowSettings &m_main;
    UnitSettingsSaver *m_unitSaver;
};

} // namespace kv
