#pragma once
// The program-wide state that several windows share. One ProgramState is owned by the program
// (and a fresh one by every test); nothing here is global. Each struct belongs to the part of the
// program named in its comment, which may add members it needs.
#include <QString>
#include <array>

namespace kv {

inline constexpr int PollSlots = 22;
inline constexpr QChar DC1(0x11);
inline constexpr const char *MissingValue = "--.--";

// Controller link (endpoints, transaction, command routine).
struct LinkState {
    QString CommPort = QStringLiteral("0"); // COM number, or an IPv4 address; "0" = none chosen
    QString Reply;                          // value of the last command
    QString CurrentMnemonic;
    bool ReplyInFahrenheit = false;         // Reply is a temperature shown in Fahrenheit
    bool LinkOK = false;
    bool LinkLost = false;
    bool LinkRestored = false;
    bool CommStopped = false;
    bool LongOperation = false;
    bool ReadOnlyMode = false;
    double TermDelay = 1.0; // seconds, base of the reply time-out
    std::array<bool, 2> NoticeShown{false, false};
    bool DisReEnable = false;
    bool CommTrace = false;
    int LinkFailures = 0;
    bool CommandBusy = false;
    int RefusedAsBusy = 0;         // commands refused because another exchange held the link
    int PortChanges = 0;           // endpoints opened: a cycle that sees it change polls no further
    double LastRefusalTime = 0;    // date serial
    qint64 LastTraceTimeMs = -1;   // monotonic; -1 = never
    // What the operator is shown of data not taken (link/linkcondition.h). Date serials, 0 = none.
    double LastAnswerTime = 0;     // the last exchange the unit answered
    double LostAt = 0;             // the link was declared lost; 0 while it answers
    double StoppedAt = 0;          // the operator stopped polling; 0 while polling runs
    double NoDataSince = 0;        // the last answer before the loss or the stop; 0 while data are taken
    double ResumedAt = 0;          // the first answer after the last loss or stop
    double NoDataSeconds = 0;      // how long data were not taken before ResumedAt
    bool ResumedFromStop = false;  // that stretch was a stop, not a loss
    int DataStops = 0;             // stretches of data not taken begun so far: what follows one is a new trace
    qint64 LastLateReplyMs = -1;   // monotonic: a reply last came after its time-out; -1 = never
};

// Who the unit is (unit identification); written through UnitRecord.
struct UnitIdentity {
    QString UnitSN;
    QString PanelVersion;
    QString BoardVersion; // "0" or empty without a board
    QString BoardSN;
    QString ControlMode;  // "Rh Cascade Mode", "Two Temperature Mode", "Dryer Mode", "Slow Damper Mode", "Temp Only Mode"
    QString ProgramMode;  // "Programmable" or "Steady State"
    bool CMSupport = false;
    bool TOFlag2005 = false;
    bool CMSupportAlarms = false; // CMSupport(1): alarms enabled in panel byte B614
    bool BoardPresent = false;    // the board answered its probe of word 1001
    QString LastUnitSN;           // the serial identified last
    bool IdentifyRunning = false;
};

// One slot of the poll list: command (optionally ";" + formula) ending in CR, label, trace colour.
struct PollEntry {
    QString command;
    QString label;
    quint32 color = 0; // BGR, red in the low byte
};

// What each polling cycle reads: written only through PollListKeeper (link/polllist.h).
struct PollList {
    std::array<PollEntry, PollSlots> entries; // not "slots": Qt reserves that word
    int PVCount = 7; // index of the last slot in use
};

// Each slot's value from the last sample: written only by the polling path (the command routine
// and the polling loop), which the core hands the writable struct.
struct SampleValues {
    std::array<QString, PollSlots> PVValue; // current value as text, "--.--" when missing
};

// Which slots are drawn: written only by the graph (`LiveGraph` and its variable menu).
struct ShownTraces {
    std::array<bool, PollSlots> PVShown{};
};

// Graph scales (graph coordinates), the graph's own.
struct GraphScale {
    double TempUpper = 80;
    double TempLower = 10;
    double MinorDiv = 1;
    double RHUpper = 100;
    double RHLower = 0;
    double TimeLine = 20.0 / 60.0;     // hours across the graph
    double TimeDivision = 1.0 / 60.0;  // hours per grid step
    double SampleTime = 10;            // seconds
    double FileResolution = 1.0;
    quint32 DarkColor = 0xBFBFBC;
    quint32 LightColor = 0xEFEFF2;
    std::array<int, PollSlots> PVAxis{};
    double GraphStart = 0; // date serial; 0 = the live window has not started
    double GraphEnd = 0;
};

// The logged-in user and the folders the login sets up; written through the login's UserSession.
struct UserState {
    QString CurrentUser;
    int UserLevel = 0; // -1 after a logout, 0 before the first login, else 0..3
    double SessionTime = 0;
    double SessionExpires = 0;
    QString DataPath;
    QString AuditFile;
    std::array<QString, 4> UserAccess;  // rights word of each level, 8 hex digits
    std::array<bool, 32> UserRights{};   // flags of the level last applied
    double PasswordExpiration = 0;       // days a password stays valid; 0 = never expires
    int ATRegen = 0;                     // new audit files: 0 never, 1 monthly, 2 yearly
};

// Per loop slot (Air 0, Rh 1, Water 2, Aux 8, Damper 12): set point, band, rate, derivative, manual adjust.
struct SetPointEntry {
    QString SetPoint, ControlBand, IntegrationRate, Derivative, ManualAdjust;
};
struct SetPointTable {
    std::array<SetPointEntry, 13> loops;
};

struct EmailSettings {
    std::array<QString, 5> ToAddress, ToName;
    std::array<bool, 5> EmailFlg{}, AlmEmailFlg{};
    QString FromName, FromAddress, ServerName, SMTPUsername, SMTPPassword;
    int MaxEmailCount = 0;
    double AlarmEmailFrequency = 0;
};

struct Schedule {
    double ScheduleOnTime = 1.0; // time of day; 1.0 = not set
    double ScheduleOffTime = 1.0;
};

namespace test {
struct StateAccess;
}

// One program-wide state. `link` is read by everyone and written only by its owner, the link:
// the core hands the writable struct to the link's parts when it builds them (`ControllerLink`,
// `CommandRoutine`, `LinkControl`), the settings table loads it, and nothing else can reach it,
// so a write from anywhere else does not compile. `user` likewise: its owner is the login's
// `UserSession` (link/usersession.h), which the core makes on it.
struct ProgramState {
private:
    LinkState m_link;
    GraphScale m_scale;
    UserState m_user;
    Schedule m_schedule;
    PollList m_poll;
    SampleValues m_values;
    ShownTraces m_shown;
    UnitIdentity m_unit;
    friend class ProgramCore;
    friend class SettingsIO;
    friend struct test::StateAccess;

public:
    ProgramState() = default;
    ProgramState(const ProgramState &) = delete;
    ProgramState &operator=(const ProgramState &) = delete;

    const LinkState &link = m_link;
    // Written only through `UnitRecord` (link/unitrecord.h), which the core makes on it.
    const UnitIdentity &unit = m_unit;
    // Written only by their owners, each handed its writable part by the core: the list by
    // `PollListKeeper`, the values by the polling path, the traces shown by the graph.
    const PollList &poll = m_poll;
    const SampleValues &values = m_values;
    const ShownTraces &shown = m_shown;
    // Written only by the graph (`LiveGraph`), which the core hands the writable struct.
    const GraphScale &scale = m_scale;
    const UserState &user = m_user;
    SetPointTable setPoints;
    EmailSettings email;
    // Written only through `ScheduleTimes` (link/scheduletimes.h), which the core makes on it.
    const Schedule &schedule = m_schedule;
    QString StatusWord, PrevStatusWord; // SWITCH16 text
};

} // namespace kv
