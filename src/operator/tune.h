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
    void commit(TuneBox box, const QString &text);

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
    void commitManualAdjust(const QString &text);
    QString caption() const;
    bool mode(int id) const;

    OperatorParts m_p;
    const LiveSampleSource *m_samples;
    TunePickHooks m_hooks;
    TuneView m_view;
    int m_slot = 0;
    std::array<QString, TuneBoxCount> m_focusText;
    std::array<double, 22> m_tolerance{};
    std::optional<PickedSet> m_picked;
};

} // namespace kv
