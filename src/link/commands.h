#pragma once
// The controller's command vocabulary: how every command the program sends is spelled, and how
// its answer reads. Builders return the text ready for SendCommand (ending in CR); parsers take
// the value SendCommand leaves in Reply and refuse anything that is not the expected form.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace kv::cmd {

inline constexpr QChar CR(u'\r');

// ---- Generic forms ----------------------------------------------------------------------------
// A value or argument that could change what the unit receives (a CR, LF, "=" or ";", which the
// command routine reads as a formula) or is not printable ASCII makes the builder return "".
bool IsWireSafe(const QString &text);
QString Query(const QString &mnemonic);                             // "?AP"
QString Query(const QString &mnemonic, const QString &argument);    // "?PR 05"
QString Write(const QString &mnemonic, const QString &value);       // "=AS 23.5"
QString Action(const QString &mnemonic);                            // "=GO"

// ---- Loop families ----------------------------------------------------------------------------
enum class Loop : char { Air = 'A', Rh = 'R', Water = 'W', Aux = 'X', Damper = 'D' };
enum class Term : char { Process = 'P', SetPoint = 'S', Output = 'O', Band = 'H', Rate = 'R', Derivative = 'D' };

// The damper has only output, band and rate ("DP" is the computed dew point).
bool LoopTermExists(Loop loop, Term term);
bool TermIsWritable(Term term); // S, H, R, D
QString Mnemonic(Loop loop, Term term); // "AS"; "" for a combination that does not exist
int SetPointSlot(Loop loop);            // Air 0, Rh 1, Water 2, Aux 8, Damper 12
QString QueryLoop(Loop loop, Term term);
// Writes a set point ("00.0"), band or rate ("00.00") or derivative ("000"); "" for a term that
// cannot be written or a value that is no finite number.
QString WriteLoop(Loop loop, Term term, double value);
QString FormatLoopValue(Term term, double value);
// The RH derivative as the set-point table poll asks for it in Dryer Mode (with a trailing blank).
QString QueryRhDerivativeDryer();

// ---- Manual adjust ----------------------------------------------------------------------------
// Panels below firmware 503m keep the air manual adjust in panel word B7CF (hundredths).
bool ManualAdjustInPanelWord(const QString &panelVersion);
QString QueryManualAdjust(const QString &panelVersion);
QString WriteManualAdjust(const QString &panelVersion, double value);
std::optional<double> ParseManualAdjust(const QString &panelVersion, const QString &reply);

// ---- Modes and run state ----------------------------------------------------------------------
enum class ControlModeId { RhCascade, TwoTemperature, Dryer, SlowDamper, TempOnly };
QString ControlModeCode(ControlModeId m); // "RC", "TT", "DY", "SD", "TO"
QString ControlModeName(ControlModeId m); // "Rh Cascade Mode", ...
std::optional<ControlModeId> ControlModeFromCode(const QString &reply);
std::optional<ControlModeId> ControlModeFromName(const QString &name);
QString QueryControlMode();                   // "?CM"
QString SwitchControlMode(ControlModeId m);   // "=RC" ... "=TO" (never the computed "?SD")

inline constexpr const char *ProgrammableCode = "PG";
inline constexpr const char *SteadyStateCode = "SS";
inline constexpr const char *ProgrammableName = "Programmable";
inline constexpr const char *SteadyStateName = "Steady State";
QString QueryProgramMode();                   // "?SM"
QString SwitchProgramMode(bool programmable); // "=PG" / "=SS"
// "Programmable" / "Steady State" for "PG" / "SS"; nullopt for anything else.
std::optional<QString> ProgramModeName(const QString &reply);

QString QueryRunState();  // "?OO"
QString ToggleRunState(); // "=OO"; its answer carries the new state
std::optional<bool> ParseRunState(const QString &reply); // "ON" true, "OFF" false

// ---- Program segments, loop and run ---------------------------------------------------------
struct Segment {
    int number = 0;
    double airSetPoint = 0;
    double ch2SetPoint = 0;
    int hours = 0, minutes = 0, seconds = 0;
    quint8 programChange = 0;
};
QString QuerySegment(int segment); // "?PR 05"
// "=PR nn aa.a cc.c HH:MM:SS bb"; when the text holds a "-" the blank before bb is left out.
QString WriteSegment(const Segment &s);
// The segment record ("07,-05.50, 15.25,01:02:03,1F"), read by its five comma-separated fields;
// nullopt when a field is missing, extra or not of its kind.
std::optional<Segment> ParseSegment(const QString &reply);

struct ProgramLoop {
    int start = 0, from = 0, to = 0;
};
QString QueryProgramLoop(); // "?LU"
QString WriteProgramLoop(const ProgramLoop &l); // "=LUP SS FF TT"
std::optional<ProgramLoop> ParseProgramLoop(const QString &reply);

struct ProgramStatus {
    bool running = false;
    int segment = -1;  // -1 when the answer carries none
    QString time;      // eight characters after the ","; "" when absent
};
QString QueryProgramStatus(); // "?SY"
std::optional<ProgramStatus> ParseProgramStatus(const QString &reply);

QString ProgramGo();       // "=GO"
QString ProgramStop();     // "=ST"
QString ProgramInit();     // "=IN"
QString NextSegment();     // "=NS"
QString PreviousSegment(); // "=PS"
QString ClearSegmentMode(); // "=CS"
QString AlarmsOff();       // "=AT"

// ---- Memory and resets ------------------------------------------------------------------------
QString QueryPanelWord(const QString &addr);                    // "?MM 000E"; "" when malformed
QString WritePanelWord(const QString &addr, const QString &hex); // 2, 4 or 8 hex digits
QString QueryBoardWord(int addr);                               // "?AM 104C"
QString WriteBoardWord(int addr, const QString &hex);           // four hex digits
QString BoardMemoryReinit(); // "=AM 1083 0080"
QString BoardReset();        // "=AM"
QString PanelMemoryErase();  // "=IE"
QString PanelReset();        // "=SR"

// A word of either memory by the address as given (four hex digits, either case), and a value of
// any length in hex digits as given: the memory pages, the register editor and the advanced
// settings write the texts they were handed. "" for an address or value of any other form.
enum class Memory { Panel, Board };
QString QueryMemory(Memory m, const QString &addr);                   // "?MM B600" / "?AM 104C"
QString WriteMemory(Memory m, const QString &addr, const QString &hex); // "=MM B612 0080"

// ---- Computed commands (answered by the command routine, never sent) --------------------------
inline constexpr const char *DewPointQuery = "?DP";
bool IsComputedCommand(const QString &cmd); // "?DP", "?SD", "?SG"
QString StdDevQuery(int slot, double spanHours);                    // "?SD 0 00.33"
QString SigmaQuery(int slot, double spanHours, double tolerance);   // "?SG 0 00.33 00.10"

// ---- Fixed sequences --------------------------------------------------------------------------
// The start-up link test after the first answered "?AP" (answers not kept), before "?AP" again.
QStringList LinkCheckQueries();
// An item of the self-test list (a mnemonic and its argument, "PR 00") asked for, and written back
// with the value the unit gave. The write is built for its masking and its report even when the
// value is no plain value; the self-test sends it only when the value `IsWireSafe`.
QString QueryItem(const QString &item);                       // "?PR 00"
QString WriteItem(const QString &item, const QString &value); // "=PR 00 ..."
// The mnemonics of the configuration window's command self-test, in its order.
inline constexpr const char *SelfTestList =
    "AP,AS,AO,AH,AR,AD,MA,WP,WS,WO,WH,WR,WD,RP,RS,RO,RH,RR,RD,DO,DH,DR,GO,ST,NS,PS,LU,PR 00,IN,SY,CM,SM,OO,XP,XS,XO,XH,XR,XD,";

} // namespace kv::cmd
