#pragma once
// The program window's copy of the panel's program of timed segments, and the pure rules over
// it: the run order of the segments, the control mode in force in each, the segment record and
// its fields, the program-change byte and the editor's box rules. No window, no link.
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

namespace kv {

inline constexpr int MaxProgramSegments = 61; // segments 0..60

inline const QString ProgramCaption = QStringLiteral("Tavik Program ");
inline const QString RhCascadeName = QStringLiteral("Rh Cascade Mode");
inline const QString TwoTempName = QStringLiteral("Two Temperature Mode");
inline const QString DryerName = QStringLiteral("Dryer Mode");
inline const QString SlowDamperName = QStringLiteral("Slow Damper Mode");
inline const QString TempOnlyName = QStringLiteral("Temp Only Mode");

struct ProgramModel {
    template <typename T>
    using PerSegment = std::array<T, MaxProgramSegments>;

    PerSegment<float> AirSP{};
    PerSegment<float> Ch2SP{};
    PerSegment<float> SegDuration{}; // seconds
    PerSegment<quint8> ProgramChange{};
    PerSegment<int> SegmentMode{};
    // PC side only, never sent to the panel.
    PerSegment<bool> HoldForControl{};
    PerSegment<bool> HoldChannel{}; // false air, true channel 2
    PerSegment<float> HoldTolerance{};
    PerSegment<bool> GoToStandby{};

    int SegmentCount = 39;
    int Start = 0, From = 0, To = 0; // the loop boxes, by segment number

    // The panel's water and RH set-point limits; 0 until read.
    float M_WSP = 0, N_WSP = 0, M_RHSP = 0, N_RHSP = 0;
    // All four came from the panel: only then may they be written back.
    bool LimitsRead = false;

    ProgramModel() { HoldTolerance.fill(1.0f); }
    bool validSegment(int i) const { return i >= 0 && i < SegmentCount; }
    bool anyHoldOrStandby() const;
};

// Two digits, as the segment numbers and the loop boxes show them.
QString TwoDigits(int n);

// ---- Run order ----------------------------------------------------------------------------------
// The segments in the order the program runs them from Start, with the jump after From back to
// To, in increasing index order.
std::vector<int> ProfileWalk(int start, int from, int to, int segmentCount);

// ---- Control modes ------------------------------------------------------------------------------
// Mode code of a control-mode name: 4 RC, 5 TT, 6 DY, 7 SD, 8 TO (only with tempOnlyCounts), else 0.
int ModeCodeOf(const QString &controlMode, bool tempOnlyCounts);
// "=RC", "=TT", "=DY", "=SD" that puts a remembered mode back; "" for Temp Only and anything else.
QString RestoreModeCommand(const QString &rememberedMode);
// The control mode the "?CM" code names; nullopt for anything else.
std::optional<QString> ControlModeFromReply(const QString &reply);
// SegmentMode along the run order; returns the caption of lblCh2 ("Rh sp", or "Wat sp" in TT).
QString ComputeSegmentModes(ProgramModel &m, const QString &controlMode);
// lblCh2 for a segment's mode: "Wat sp" for 5, "Rh sp" for another code, "Ch2 sp" for 0.
QString Ch2Caption(int segmentMode);
// By the mode digit of a program-change byte; "" for an unknown digit.
QString ProgramChangeText(quint8 programChange);

// ---- The segment record -------------------------------------------------------------------------
// Two characters read as a decimal number whose digits are the byte's hex digits ("14" -> 0x14);
// nullopt for anything else (hex letters, blanks, signs).
std::optional<quint8> ReadProgramChange(const QString &twoChars);

// The editor's fields of a 28-character "?PR" value, as the texts stand in it.
struct SegmentBoxes {
    QString hours, minutes, seconds, air, ch2;
    std::optional<quint8> programChange; // nullopt when its two characters are no number
};
// nullopt when the value is not a 28-character segment record with its commas.
std::optional<SegmentBoxes> SegmentBoxesOf(const QString &value);

// The graph's reading of a segment value: each field that cannot be read is nullopt.
struct SegmentValues {
    std::optional<float> air, ch2, duration;
    std::optional<quint8> programChange;
};
SegmentValues SegmentValuesOf(const QString &value);

// Hours, minutes and seconds of a duration in seconds.
struct SplitTime {
    int hours = 0, minutes = 0, seconds = 0;
};
SplitTime SplitDuration(float seconds);
QString DurationText(float seconds); // "hh:mm:ss"

// The "=PR" command (with its CR) from the editor's texts; "" when a text is no number or out of
// what the record can carry.
QString SegmentWriteCommand(int segment, const QString &air, const QString &ch2, const QString &hours,
                            const QString &minutes, const QString &seconds, quint8 programChange);
QString SegmentWriteCommand(int segment, double air, double ch2, int hours, int minutes, int seconds,
                            quint8 programChange);

// ---- Editor rules -------------------------------------------------------------------------------
inline constexpr int MaxSegmentHours = 99;
inline const QString DurationNotice = QStringLiteral("Duration may not exceed 99:59:59");

// The program-change byte after a click on an output box or a mode option.
quint8 WithOutputs(quint8 v, bool out1, bool out2, bool out3);
quint8 WithModeOption(quint8 v, int option); // option 0..5: 0, 4, 5, 6, 7, 8
int ModeOptionOf(quint8 v);                  // option shown for a byte: 0 unless the nibble is 4..8
QString ProgramChangeCaption(quint8 v);      // two upper-case hex digits

// While typing: hours at or above the limit become the limit (*notice set); minutes and seconds
// at 60 or more "59"; text that is no number empties the box.
QString ClampHoursText(const QString &text, bool *notice);
QString ClampMinSecText(const QString &text);
// On leaving a duration box: empty "00", at most 59 for minutes and seconds, two digits.
QString FinishDurationText(const QString &text, bool minutesOrSeconds);
// On leaving a set-point box: "0.00", or "" for text that is no number fitting 16 bits rounded.
QString FinishSetPointText(const QString &text);

// ---- Monitor ------------------------------------------------------------------------------------
// w - t < v < w + t in single precision.
bool WithinTolerance(float value, float setPoint, float tolerance);
// The five-line notes of a hold and of its release (lines joined by CR).
QString HoldNoteText(bool release, bool ch2, float value, float setPoint, float tolerance, int segment);
// "hh:mm:ss" as seconds of a day; nullopt when not a time.
std::optional<int> TimeTextSeconds(const QString &text);

// An audit entry that names a path, cut to at most 100 characters keeping the path's end.
QString PathEntry(const QString &head, const QString &path, int maxPath);

} // namespace kv
