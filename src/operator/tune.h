#pragma once
// The Tune window's logic: one control loop at a time, its set point and tuning terms, the air
// manual adjust, and the loop's control statistics (live, or over a picked sample set). The
// window shows TuneView and forwards the operator's actions here.
#include "platform/hookset.h"
#include "operator/operatorparts.h"
#include "operator/tunestats.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kv {

class LiveSampleSource;

enum class TuneLoop { Air = 0, Water, Rh, Aux, Damper };
enum class TuneBox { SetPoint = 0, Band, Rate, Derivative, ManualAdjust };
inline constexpr int TuneBoxCount = 5;

// What the Tune window needs of the graph and the log files for picked statistics.
struct TunePickHooks {
    // Starts the graph's sample-set pick and returns; `picked` is told the pair the operator
    // clicked, later, if ever. Optional: unset where there is no graph, and picking does nothing.
    std::function<void(std::function<void(const PickedSet &)> picked)> startPick;
    // Ends a pick under way with nothing picked (the window closes). Optional as startPick.
    std::function<void()> endPick;
    // Hides the graph's pick marks lnX(5) and lnX(6).
    std::function<void()> hidePickMarks;
    // A log file is being viewed, and its text (deciphered, the file untouched).
    std::function<bool()> fileOpen;
    std::function<std::optional<QByteArray>()> viewedLogText;
    // Any variable drawn (FileVar while viewing a file, else PVShown).
    std::function<bool()> anyVariableShown;

    QStringList missing() const
    {
        return hooks::unset<TunePickHooks>({
            {"startPick", bool(startPick), hooks::Optional}, {"endPick", bool(endPick), hooks::Optional},
            {"hidePickMarks", bool(hidePickMarks)},
            {"fileOpen", bool(fileOpen)}, {"viewedLogText", bool(viewedLogText)},
            {"anyVariableShown", bool(anyVariableShown)}
        });
    }
};

// What the window reads from the unit once it is on screen, each read awaited: the control mode
// first, then the set-point table query by query.
struct TuneReads {
    std::function<QCoro::Task<>()> controlMode;
    // Reads query `next` of the set-point table; the index of the one after it, or -1 when none is left.
    std::function<QCoro::Task<int>(int next)> setPoint;

    bool set() const { return controlMode && setPoint; }
};

enum class Door;
enum class WriteOutcome;

// A term of a loop as the person entered it, judged before anything goes out.
struct TuneWrite {
    TuneBox box = TuneBox::SetPoint;
    TuneLoop loop = TuneLoop::Air;
    int slot = 0;
    QString command;
    QString shown;      // the box's text while the value is on its way
    QString old;        // the table's value before
    double typed = 0;
    QString panelVersion; // the manual adjust's read-back depends on it
    // The value a term's cell takes once the unit confirmed, from its reply (the manual adjust's
    // is the value read back).
    QString taken(const QString &reply) const;
    QString auditEntry(const QString &taken) const;
};

// How a write ended: its outcome, the value the unit confirmed, and the unit's value read again
// when it was not confirmed (nothing when no whole answer came).
struct TuneWriteEnd {
    WriteOutcome outcome{};
    QString taken;
    std::optional<QString> unitValue;
};

struct TuneView {
    QString caption;
    TuneLoop loop = TuneLoop::Air;
    bool damperVisible = false; // optDamper
    bool manualAdjustVisible = false; // txtMA, lblMAlbl
    std::array<QString, TuneBoxCount> text;
    std::array<bool, TuneBoxCount> read{true, true, true, true, true}; // false: the table has no value yet
    std::array<bool, TuneBoxCount> enabled{true, true, true, true, true};
    bool derivativeWhite = true; // the unit answers "?CM"
    std::array<QString, 3> units;  // lblunit 1 (set point), 2 (actual), 3 (band)
    QString actual;
    // Statistics.
    tunestats::Labels stats;
    QString ntime = QStringLiteral("1.00 hour");
    int ntimeValue = tunestats::NtimeDefault;
    int toleranceIndex = 2;
    quint32 statsColor = 0; // BGR; button face for the damper
    bool statsColorButtonFace = false;
    bool pick = false; // chkPick
    QString sampleStart;
    bool sampleStartVisible = false;
    bool refreshTimerOn = true; // Timertune
};

class TuneController {
public:
    TuneController(OperatorParts parts, const LiveSampleSource *samples, TunePickHooks hooks);

    const TuneView &view() const { return m_view; }
    int loopSlot() const { return m_slot; }

    void load();
    void selectLoop(TuneLoop loop);
    // Timertune, every SampleTime seconds.
    void refresh();
    // One of the window's opening reads is over: the control mode and the table as they now are.
    void unitRead();

    void boxFocused(TuneBox box, const QString &text);
    void keyTyped();
    // Esc backed out of an entry: the set-point table is read again.
    void entryDropped();
    // Enter, or the box losing the focus: the entry judged and written, waiting below the caller.
    void commit(TuneBox box, const QString &text);
    // The entry judged, as the box shows it now: nothing when nothing goes out (the box then
    // shows what it should). A write it yields holds its box for itself until `written` or
    // `writeDropped`: the table read meanwhile is not shown over it, and the same entry given
    // again sends nothing.
    std::optional<TuneWrite> entry(TuneBox box, const QString &text);
    // Sends `w` through `door` and reads the unit's value again when it was not confirmed;
    // recorded at once when confirmed, otherwise the operator is told. `stands` says whether the
    // box's window and session are still there to show a value read again. Every argument is
    // taken by value: awaited, the caller may be gone by the end.
    static QCoro::Task<TuneWriteEnd> carryOut(Door door, OperatorParts p, TuneWrite w, std::function<bool()> stands);
    // The write's end shown: confirmed, the table holds the value; otherwise the unit's.
    void written(const TuneWrite &w, const TuneWriteEnd &end);
    // The write ended after its window's session did: only the box is given back.
    void writeDropped(const TuneWrite &w);

    // Statistics controls.
    void Clear_Labels();
    void setNtime(int value);          // vsbNtime
    void setHours(int value);          // vsbHours
    void chooseTolerance(int index);   // cmbtolerance
    void setPickChecked(bool checked); // chkPick clicked
    // cmdPick: starts the pick and returns; `shown` once the picked statistics are in the view.
    void pickPoints(std::function<void()> shown = {});
    void CalcPickedStdDev(bool reusePick, std::function<void()> shown = {});

    void unload();
    // The user's rights changed while the window stands.
    void rightsChanged();

private:
    void updateEnabling();
    void liveStatistics();
    void pickedStatistics();
    std::optional<TuneWrite> manualAdjustEntry(const QString &text);
    int &writing(TuneLoop loop, TuneBox box) { return m_writing[size_t(loop)][size_t(box)]; }
    QString caption() const;
    bool mode(int id) const;

    OperatorParts m_p;
    const LiveSampleSource *m_samples;
    TunePickHooks m_hooks;
    TuneView m_view;
    int m_slot = 0;
    std::array<QString, TuneBoxCount> m_focusText;
    std::array<std::array<int, TuneBoxCount>, 5> m_writing{}; // writes under way, by loop and box
    std::array<double, 22> m_tolerance{};
    std::optional<PickedSet> m_picked;
};

} // namespace kv
