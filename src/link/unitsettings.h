#pragma once
// The connected unit's row in the user database: a record of its last graph settings, shown
// variables, automatic-log state and log folder. Nothing reads it back.
#include "link/logfilefacts.h"
#include "link/programstate.h"

#include <QString>

namespace kv {

// The roll-over schedule the automatic-log code keeps; the row records it beside the log files'
// own facts (whether automatic logging is on, the log's name, whether it is written).
struct UnitLogState {
    int AutoGenDay = 0;          // days between roll-overs
    double AutoGenTime = 0;      // date serial: time of day of the roll-over
    double AutoGenRollTime = 0;  // date serial of the next roll-over
    int AutoGenCounter = 0;
};

struct UnitSettingsRow {
    QString graphproperties;
    QString displayvariables;
    bool AutoGenEnable = false;
    int AutoGenDay = 0;
    double AutoGenTime = 0;
    double AutoGenRollTime = 0;
    int AutoGenCounter = 0;
    QString LogPath;
    bool logging = false;
};

// "upper;lower;minor;rhupper;rhlower;sample;division;timeline", the last two in minutes.
QString GraphPropertiesText(const GraphScale &scale);
// Two-digit slot numbers of the shown variables, each followed by ";" ("00;01;05;").
QString DisplayVariablesText(const PollList &poll, const ShownTraces &shown);
// The folder part of a file name, with its final "/"; empty when it has none.
QString LogPathOf(const QString &fileName);
UnitSettingsRow BuildUnitSettingsRow(const GraphScale &scale, const PollList &poll, const ShownTraces &shown,
                                     const UnitLogState &log, const LogFileFacts &files);

// Updates the first row of table users whose Username is unitSN. The roll-over fields are
// written only while automatic generation is on, so the row keeps the last ones. Nothing is
// written (false) when the database or the row does not exist, or when unitSN is not a safe name.
bool WriteUnitSettingsRow(const QString &dataPath, const QString &unitSN, const UnitSettingsRow &row);

class UnitSettingsSaver {
public:
    virtual ~UnitSettingsSaver() = default;
    virtual void SaveUnitSettings() = 0;
};

// The saver the program uses: the row from the shared state, failures passed over in silence.
class UnitSettingsWriter : public UnitSettingsSaver {
public:
    UnitSettingsWriter(const ProgramState &state, const UnitLogState &log, const LogFileFacts &files)
        : m_state(state), m_log(log), m_files(files)
    {
    }
    void SaveUnitSettings() override;

private:
    const ProgramState &m_state;
    const UnitLogState &m_log;
    const LogFileFacts &m_files;
};

} // namespace kv
