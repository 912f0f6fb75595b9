// What the operator and an unattended run see of the link, through the real windows against the
// simulated chamber over TCP, with input given as a person gives it (through the window system):
//  - a click during a poll exchange, at 250 ms reply latency: from the click to its command on the
//    wire, beside the time of one exchange (goal: at most one exchange + 50 ms);
//  - a box left standing: the longest time between two polling cycles while it stands, beside the
//    sample interval (goal: the interval + 50 ms). Times are the chamber's, from its transcript;
//  - keys typed into a box while a poll exchange waits, at 500 ms latency, over TCP and over a
//    serial line: from each key to the box painted showing it (goal: p99 at most 50 ms);
//  - Ctrl+D during a poll cycle at 500 ms latency: from the key to Current Data painted on screen
//    (goal: at most 100 ms), and its 15 set points all read, none refused, within the time of those
//    exchanges and one more;
//  - F12 while the cycle's memory read waits 1.4 s for its reply, over TCP and over a serial line:
//    from the key to the command-line window painted on screen (goal: at most 100 ms);
//  - an entry committed while the cycle pauses before asking a spiked slot again: from the keys to
//    its write on the wire (goal: at most one exchange + 50 ms);
//  - Cancel in the port window while it probes serial ports where nothing answers: from the click
//    to the scan's end, beside the time of one probe (goal: at most one probe + 50 ms);
//  - F5 during a poll cycle at 500 ms latency: from the key to Tune painted on screen (goal: at
//    most 100 ms), every one of its values read afterwards;
//  - Esc in Tune during a poll exchange at 1500 ms latency: from the key to the window closed,
//    beside the time of that exchange (goal: at most one exchange + 50 ms).
#include "link/controllerlink.h"
#include "core/programcore.h"
#include "unattendedrig.h"
#include "busylinkrig.h"
#include "benchsupport.h"
#include "widgetwatch.h"

#include "mainwindow/port/portwindow.h"
#include "program/programwindow.h"
#include "windows/leavecommitedit.h"
#include "windows/windowlife.h"

#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

using namespace kv;
using namespace kv::test;

namespace {

bool smokeRun() { return qEnvironmentVariableIntValue("KELM_BENCH_SMOKE") != 0; }

constexpr int LatencyMs = 250;
// A slow line: a serial port bridged over a busy network.
constexpr int SlowLatencyMs = 500;

// This process's monotonic clock in ms, the same on every thread.
double nowMs()
{
    static const auto epoch = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto rank = qsizetype(std::ceil(p * double(v.size()))) - 1;
    return v[size_t(std::clamp<qsizetype>(rank, 0, qsizetype(v.size()) - 1))];
}

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double d : v)
        sum += d;
    return v.empty() ? -1 : sum / double(v.size());
}

void bringForward(QWidget *w)
{
    w->show();
    w->raise();
    w->activateWindow();
    QApplication::setActiveWindow(w);
}

// The program started (on TCP, or on a serial line), the window `menuItem` opens brought forward
// and the person in its box `name` once the box shows the unit's value; null, the benchmark
// skipped, when any of it fails.
QPointer<LeaveCommitEdit> startInBox(benchmark::State &st, UnattendedRig &rig, MenuItem menuItem, Form form,
                                     const char *name, const char *notShown, QPointer<QWidget> &w, bool serial = false)
{
    if (!rig.startOn(serial)) {
        st.SkipWithError("the program did not start");
        return nullptr;
    }
    w = rig.open(menuItem, form);
    QPointer<LeaveCommitEdit> box = w ? w->findChild<LeaveCommitEdit *>(QString::fromLatin1(name)) : nullptr;
    if (!box || !rig.waitFor([&] { return !box->text().isEmpty() && WindowLife::of(w)->running() == 0; }, 15)) {
        st.SkipWithError(notShown);
        return nullptr;
    }
    if (!rig.settle()) {
        st.SkipWithError(notShown);
        return nullptr;
    }
    bringForward(w);
    box->setFocus(Qt::MouseFocusReason);
    return box;
}

// The median time from a poll command to the command after it since `fromMs`: one exchange at
// the unit's latency then. What a person gave goes out between two poll exchanges, so the command
// after it need not be the cycle's.
double exchangeMs(const SimProcess &sim, qint64 fromMs)
{
    std::vector<qint64> d;
    const QList<SimProcess::Received> t = sim.transcript();
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t[i].atMs >= fromMs && DefaultPollCycle.contains(QString::fromLatin1(t[i].line)))
            d.push_back(t[i + 1].atMs - t[i].atMs);
    }
    if (d.empty())
        return -1;
    std::nth_element(d.begin(), d.begin() + qsizetype(d.size() / 2), d.end());
    return double(d[d.size() / 2]);
}

// The program window's Run button clicked at moments spread over a poll exchange; its "=GO" or
// "=ST" is timed on the chamber's clock from the click.
void BM_ClickDuringPollToWire(benchmark::State &st)
{
    UnattendedRig rig;
    if (!rig.startProgrammable()
        || !rig.waitFor([&] { return rig.program->window().isItemEnabled(menu::cmdProgram); }, 15)) {
        st.SkipWithError("the program did not start on a programmable unit");
        return;
    }
    auto *pw = qobject_cast<ProgramWindow *>(rig.open(menu::cmdProgram, form::Program).data());
    if (!pw || !rig.waitFor([&] { return pw->loaded(); }, 30)) {
        st.SkipWithError("the program window did not open");
        return;
    }
    if (!rig.settle()) {
        st.SkipWithError("the program window's reads never ended");
        return;
    }
    QPointer<QPushButton> run = pw->findChild<QPushButton *>(QStringLiteral("cmdgo"));
    if (!run) {
        st.SkipWithError("no Run button");
        return;
    }
    pw->activateWindow();
    QApplication::setActiveWindow(pw);
    rig.sim->ok(QStringLiteral("latency %1").arg(LatencyMs));
    const qint64 slowFrom = rig.sim->clockMs();

    std::vector<double> delays;
    int k = 0;
    for (auto _ : st) {
        const int offsetMs = (k++ % 6) * 40; // 0..200 ms into the exchange
        qint64 clickedAt = -1;
        rig.duringPollExchange([&rig, run, offsetMs, &clickedAt] {
            QTimer::singleShot(offsetMs, run, [&rig, run, &clickedAt] {
                clickedAt = rig.sim->clockMs();
                person::click(run);
            });
        });
        qint64 sentAt = -1;
        const bool sent = rig.waitFor([&] {
            if (clickedAt < 0)
                return false;
            sentAt = std::max(rig.firstAfter("=GO", clickedAt), rig.firstAfter("=ST", clickedAt));
            return sentAt >= 0;
        }, 30);
        if (!sent) {
            st.SkipWithError("the click's command never reached the unit");
            return;
        }
        const double ms = double(sentAt - clickedAt);
        st.SetIterationTime(ms / 1000.0);
        delays.push_back(ms);
        // The window's handler is over before the next click.
        if (!rig.waitFor([&] { return WindowLife::of(pw)->running() == 0 && EventPump::waitingWork() == 0; }, 30)) {
            st.SkipWithError("the window's handler never ended");
            return;
        }
    }
    const double exchange = exchangeMs(*rig.sim, slowFrom);
    st.counters["exchange_ms"] = exchange;
    st.counters["click_to_wire_max_ms"] = *std::max_element(delays.begin(), delays.end());
    double sum = 0;
    for (double d : delays)
        sum += d;
    st.counters["click_to_wire_mean_ms"] = sum / double(delays.size());
    st.counters["latency_ms"] = LatencyMs;
}
BENCHMARK(BM_ClickDuringPollToWire)->UseManualTime()->Iterations(smokeRun() ? 2 : 12)->Unit(benchmark::kMillisecond);

// A notice left standing: 0 the Tune window's "did not confirm" after a write the unit left
// unanswered, 1 the same in Current Data committed while a poll exchange held the link.
void BM_CycleGapWhileBoxStands(benchmark::State &st)
{
    const bool duringPoll = st.range(0) != 0;
    const int seconds = smokeRun() ? 6 : 20;
    for (auto _ : st) {
        UnattendedRig rig;
        rig.standing.match = WriteNotConfirmedNotice;
        rig.standing.seconds = seconds;
        const bool up = duringPoll ? rig.commitUnanswered(menu::cmdsetpoints, form::Setpoints, "txtair", "=AS*", true)
                                   : rig.commitUnanswered(menu::cmdtune, form::Tune, "txtP", "=AH*", false);
        if (!up || !rig.watchFor(seconds)) {
            st.SkipWithError("the box was not shown");
            return;
        }
        // While it stands: what the window goes on to do once it is answered is its own exchange.
        const qint64 gap = rig.longestGap(rig.standing.openedAtMs, rig.standing.answeredAtMs);
        st.SetIterationTime(double(gap) / 1000.0);
        st.counters["longest_gap_ms"] = double(gap);
        st.counters["interval_ms"] = rig.program->state().scale.SampleTime * 1000.0;
        st.counters["cycles"] = rig.cyclesBetween(rig.standing.openedAtMs, rig.standing.answeredAtMs);
        st.counters["stood_s"] = double(rig.standing.answeredAtMs - rig.standing.openedAtMs) / 1000.0;
    }
}
BENCHMARK(BM_CycleGapWhileBoxStands)->Arg(0)->Arg(1)->ArgName("during_poll")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Digits typed into Current Data's air set point while a poll exchange waits for the unit, a burst
// of them spread over the exchange; each is timed from the key to the box painted showing it.
// Esc then puts back the unit's value, and nothing is written. 0 over TCP, 1 over a serial line.
void BM_KeyToScreenDuringExchange(benchmark::State &st)
{
    const bool serial = st.range(0) != 0;
    UnattendedRig rig;
    QPointer<QWidget> w;
    QPointer<LeaveCommitEdit> box = startInBox(st, rig, menu::cmdsetpoints, form::Setpoints, "txtair",
                                               "Current Data did not show the set point", w, serial);
    if (!box)
        return;

    const QString digits = QStringLiteral("123456");
    constexpr int KeyGapMs = 70; // six keys over 350 ms of a 500 ms exchange
    std::vector<double> givenAt, shownAt;
    bool fastAgain = false;
    // The box shows the first k keys of the burst once its text is their digits (the first key
    // types over the selected value).
    WidgetWatch watch(box, QEvent::Paint, [&](QWidget *) {
        const QString t = box->text();
        for (size_t k = 0; k < givenAt.size(); ++k)
            if (shownAt[k] < 0 && givenAt[k] >= 0 && qsizetype(k) < t.size() && t == digits.left(t.size()))
                shownAt[k] = nowMs();
        // The burst measured: the rest of the cycle need not crawl.
        if (!shownAt.empty() && shownAt.back() >= 0 && !std::exchange(fastAgain, true))
            QTimer::singleShot(0, box, [&rig] { rig.sim->ok(QStringLiteral("latency 0")); });
    });
    std::vector<double> delays;
    for (auto _ : st) {
        givenAt.assign(size_t(digits.size()), -1);
        shownAt.assign(size_t(digits.size()), -1);
        fastAgain = false;
        rig.sim->ok(QStringLiteral("latency %1").arg(SlowLatencyMs));
        box->selectAll();
        rig.duringPollExchange([&] {
            for (qsizetype k = 0; k < digits.size(); ++k)
                QTimer::singleShot(int(k) * KeyGapMs, box, [&, k] {
                    givenAt[size_t(k)] = nowMs();
                    person::key(box, Qt::Key_0 + digits.at(k).digitValue(), Qt::NoModifier, digits.mid(k, 1));
                });
        });
        if (!rig.waitFor([&] { return box && shownAt.back() >= 0; }, 30)) {
            st.SkipWithError("the keys never showed in the box");
            return;
        }
        double worst = 0;
        for (size_t k = 0; k < shownAt.size(); ++k) {
            delays.push_back(shownAt[k] - givenAt[k]);
            worst = std::max(worst, delays.back());
        }
        st.SetIterationTime(worst / 1000.0);
        person::key(box, Qt::Key_Escape);
        if (!rig.waitFor([&] { return box && !box->hasEntry() && box->text() == box->unitValue(); }, 30)) {
            st.SkipWithError("Esc did not put back the unit's value");
            return;
        }
    }
    st.counters["key_to_screen_p99_ms"] = percentile(delays, 0.99);
    st.counters["key_to_screen_max_ms"] = *std::max_element(delays.begin(), delays.end());
    st.counters["key_to_screen_mean_ms"] = mean(delays);
    st.counters["keys"] = double(delays.size());
    st.counters["latency_ms"] = SlowLatencyMs;
}
BENCHMARK(BM_KeyToScreenDuringExchange)->Arg(0)->Arg(1)->ArgName("serial")->UseManualTime()->Iterations(smokeRun() ? 1 : 20)->Unit(benchmark::kMillisecond);

// Once the window `form` asked for at `keyAt` is painted (`shownAt`), the time between is the
// iteration's; then the window is closed with its close box, its reads over, before the next key.
// False, the benchmark skipped, when it never came or did not close.
bool shownThenClosed(benchmark::State &st, UnattendedRig &rig, Form form, const double &shownAt,
                     const std::function<double()> &keyAt, std::vector<double> &delays, const std::string &what)
{
    if (!rig.waitFor([&] { return shownAt >= 0; }, 60)) {
        st.SkipWithError((what + " never came on screen").c_str());
        return false;
    }
    delays.push_back(shownAt - keyAt());
    st.SetIterationTime(delays.back() / 1000.0);
    QPointer<QWidget> shown = rig.program->forms().form(form);
    if (!rig.waitFor([&] { return !shown || WindowLife::of(shown)->running() == 0; }, 60)) {
        st.SkipWithError("the window's handler never ended");
        return false;
    }
    if (shown)
        person::closeBox(shown);
    if (!rig.waitFor([&] { return !shown || !shown->isVisible(); }, 60)) {
        st.SkipWithError((what + " did not close").c_str());
        return false;
    }
    if (!rig.settle()) {
        st.SkipWithError("the queued work never ran");
        return false;
    }
    return true;
}

// A window's shortcut pressed in the main window at moments spread over a poll exchange at the slow
// pace; timed from the key to the window's first paint. The window reads `reads` once it shows: on
// the chamber's clock, how long after the key the last of them was answered, how many the unit had
// heard by the paint, and how many were made after the key at the fewest. The window is closed
// before the next press.
struct Shortcut {
    const char *what;
    Form form;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QStringList reads; // in the order the window asks them; the cycle asks some of the same between
};
struct ShortcutFigures {
    std::vector<double> delays;     // key to first paint, ms
    std::vector<double> readDelays; // key to the last read's reply, on the chamber's clock, ms
    double fewestRead = 0;
    double mostBeforeScreen = 0;
    int refused = 0;
};
bool shortcutDuringCycle(benchmark::State &st, const Shortcut &s, ShortcutFigures &f)
{
    UnattendedRig rig;
    if (!rig.startOnTcp()) {
        st.SkipWithError("the program did not start");
        return false;
    }
    if (!rig.settle()) {
        st.SkipWithError("the queued work never ran");
        return false;
    }
    QWidget &main = rig.program->window();
    double keyAt = -1, shownAt = -1;
    qint64 keyAtUnitMs = -1;
    qsizetype heardFrom = 0, heardAtShow = -1;
    WidgetWatch watch(qApp, QEvent::Paint, [&](QWidget *w) {
        if (keyAt < 0 || shownAt >= 0 || w->window() != rig.program->forms().form(s.form) || !w->window()->isVisible())
            return;
        shownAt = nowMs();
        heardAtShow = rig.sim->receivedLines().size();
    });
    // Where in the transcript the unit heard each read after the key (-1: not heard).
    const auto readsSinceKey = [&] {
        std::vector<qsizetype> at(size_t(s.reads.size()), -1);
        const QList<SimProcess::Received> t = rig.sim->transcript();
        size_t next = 0;
        for (qsizetype i = heardFrom; i < t.size() && next < at.size(); ++i)
            if (QString::fromLatin1(t[i].line) == s.reads[qsizetype(next)])
                at[next++] = i;
        return at;
    };
    f.fewestRead = double(s.reads.size());
    const int refusedBefore = rig.program->state().link.RefusedAsBusy;
    int k = 0;
    for (auto _ : st) {
        rig.sim->ok(QStringLiteral("latency %1").arg(SlowLatencyMs));
        bringForward(&main);
        main.setFocus(Qt::ActiveWindowFocusReason);
        keyAt = shownAt = -1;
        heardAtShow = -1;
        const int offsetMs = (k++ % 5) * 90; // 0..360 ms into the exchange
        rig.duringPollExchange([&, offsetMs] {
            QTimer::singleShot(offsetMs, &main, [&] {
                heardFrom = rig.sim->receivedLines().size();
                keyAtUnitMs = rig.sim->clockMs();
                keyAt = nowMs();
                person::key(&main, s.key, s.modifiers);
            });
        });
        const auto allRead = [&] {
            const std::vector<qsizetype> at = readsSinceKey();
            return std::none_of(at.begin(), at.end(), [](qsizetype i) { return i < 0; });
        };
        const bool read = rig.waitFor([&] { return shownAt >= 0 && allRead(); }, 90);
        const std::vector<qsizetype> at = readsSinceKey();
        f.fewestRead = std::min(f.fewestRead, double(std::count_if(at.begin(), at.end(), [](qsizetype i) { return i >= 0; })));
        if (shownAt >= 0)
            f.mostBeforeScreen = std::max(f.mostBeforeScreen, double(std::count_if(at.begin(), at.end(), [&](qsizetype i) {
                                                                    return i >= 0 && i < heardAtShow;
                                                                })));
        if (read) {
            const QList<SimProcess::Received> t = rig.sim->transcript();
            f.readDelays.push_back(double(t[*std::max_element(at.begin(), at.end())].atMs + SlowLatencyMs - keyAtUnitMs));
        }
        rig.sim->ok(QStringLiteral("latency 0"));
        if (!shownThenClosed(st, rig, s.form, shownAt, [&] { return keyAt; }, f.delays, s.what))
            return false;
    }
    f.refused = rig.program->state().link.RefusedAsBusy - refusedBefore;
    return true;
}

void BM_CurrentDataShortcutDuringCycle(benchmark::State &st)
{
    ShortcutFigures f;
    if (!shortcutDuringCycle(st, {"Current Data", form::Setpoints, Qt::Key_D, Qt::ControlModifier, SetPointTableReads}, f))
        return;
    st.counters["shortcut_to_screen_max_ms"] = *std::max_element(f.delays.begin(), f.delays.end());
    st.counters["shortcut_to_screen_mean_ms"] = mean(f.delays);
    st.counters["latency_ms"] = SlowLatencyMs;
    st.counters["setpoints"] = double(SetPointTableReads.size());
    st.counters["setpoints_read_fewest"] = f.fewestRead;
    st.counters["setpoints_refused"] = f.refused;
    st.counters["setpoints_read_max_ms"] = f.readDelays.empty() ? -1 : *std::max_element(f.readDelays.begin(), f.readDelays.end());
}
BENCHMARK(BM_CurrentDataShortcutDuringCycle)->UseManualTime()->Iterations(smokeRun() ? 1 : 10)->Unit(benchmark::kMillisecond);

// F12 pressed in the main window at moments spread over the cycle's memory read while the unit
// takes 1.4 s to answer it; timed from the key to the command-line window's first paint. The
// window is closed again before the next press. 0 over TCP, 1 over a serial line.
void BM_WindowKeyDuringSlowReply(benchmark::State &st)
{
    const bool serial = st.range(0) != 0;
    constexpr int ReplyMs = 1400;
    const QString slowed = QStringLiteral("?MM 000E"); // its time-out outlasts the reply
    UnattendedRig rig;
    if (!rig.startOn(serial)) {
        st.SkipWithError("the program did not start");
        return;
    }
    if (!rig.settle()) {
        st.SkipWithError("the queued work never ran");
        return;
    }
    QWidget &main = rig.program->window();
    const Form form = form::AuxCmd;
    std::atomic<double> keyAt{-1};
    double shownAt = -1;
    WidgetWatch watch(qApp, QEvent::Paint, [&](QWidget *w) {
        if (keyAt < 0 || shownAt >= 0 || w->window() != rig.program->forms().form(form) || !w->window()->isVisible())
            return;
        shownAt = nowMs();
    });
    if (!rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(ReplyMs).arg(slowed))) {
        st.SkipWithError("the chamber took no delay");
        return;
    }
    std::vector<double> delays;
    int k = 0;
    for (auto _ : st) {
        bringForward(&main);
        main.setFocus(Qt::ActiveWindowFocusReason);
        keyAt = -1;
        shownAt = -1;
        const int offsetMs = 50 + (k++ % 5) * 300; // 50..1250 ms into the reply
        // The hand is on a thread of its own: the program's is inside the exchange's wait.
        ExchangeMoment hand(*rig.sim, [slowed](const QString &l) { return l == slowed; }, offsetMs, *rig.sim, {});
        hand.fire([&keyAt, press = person::keyGesture(&main, Qt::Key_F12)] {
            keyAt = nowMs();
            press();
        });
        if (!shownThenClosed(st, rig, form, shownAt, [&] { return keyAt.load(); }, delays, "the command-line window"))
            return;
    }
    rig.sim->ok(QStringLiteral("fault clear"));
    st.counters["window_key_to_screen_max_ms"] = *std::max_element(delays.begin(), delays.end());
    st.counters["window_key_to_screen_mean_ms"] = mean(delays);
    st.counters["reply_ms"] = ReplyMs;
}
BENCHMARK(BM_WindowKeyDuringSlowReply)->Arg(0)->Arg(1)->ArgName("serial")->UseManualTime()->Iterations(smokeRun() ? 1 : 10)->Unit(benchmark::kMillisecond);

// When `prefix` first reached the unit at or after `fromMs`, on its clock; -1 when it did not.
qint64 firstStartingAfter(const SimProcess &sim, const QByteArray &prefix, qint64 fromMs)
{
    for (const SimProcess::Received &r : sim.transcript())
        if (r.atMs >= fromMs && r.line.startsWith(prefix))
            return r.atMs;
    return -1;
}

// Whether a command starting with `first` reached the unit at or after `fromMs` before one
// starting with `second`.
bool wentOutBefore(const SimProcess &sim, const QByteArray &first, const QByteArray &second, qint64 fromMs)
{
    for (const SimProcess::Received &r : sim.transcript())
        if (r.atMs >= fromMs && (r.line.startsWith(first) || r.line.startsWith(second)))
            return r.line.startsWith(first);
    return false;
}

// The air temperature read once 50 degrees off: the cycle pauses with the link idle before it
// asks again. Tune's band is typed and entered at moments spread over that pause; its "=AH" is
// timed on the chamber's clock from the keys.
void BM_CommitDuringRequeryPauseToWire(benchmark::State &st)
{
    UnattendedRig rig;
    QPointer<QWidget> w;
    QPointer<LeaveCommitEdit> band = startInBox(st, rig, menu::cmdtune, form::Tune, "txtP", "Tune did not show the band", w);
    if (!band)
        return;
    rig.sim->ok(QStringLiteral("latency %1").arg(LatencyMs));
    const qint64 slowFrom = rig.sim->clockMs();
    const AcquisitionState &acq = rig.program->core().acquisition();
    const auto airReads = [&] { return rig.sim->receivedLines().count("?AP"); };

    std::vector<double> delays;
    int k = 0, insidePause = 0;
    for (auto _ : st) {
        const QString value = k % 2 ? QStringLiteral("5.5") : QStringLiteral("4.5");
        const int offsetMs = (k++ % 6) * 140; // 0..700 ms into the 1 s pause
        qint64 committedAt = -1;
        for (int attempt = 0; committedAt < 0 && attempt < 5; ++attempt) {
            band->selectAll();
            const qsizetype before = airReads();
            bool missed = false, timing = false;
            if (!rig.sim->ok(QStringLiteral("fault spike offset=50 count=1 ?AP"))) {
                st.SkipWithError("the chamber took no spike");
                return;
            }
            // In the pause: the spiked read was answered, the cycle is on, the link is idle and
            // the read has not been asked again.
            const auto inPause = [&] { return acq.IsTalking && !EventPump::linkTaken() && airReads() == before + 1; };
            QTimer hand;
            QObject::connect(&hand, &QTimer::timeout, [&] {
                if (timing || committedAt >= 0 || missed)
                    return;
                if (airReads() > before + 1) {
                    missed = true; // the spike fell on a read outside a cycle, or the pause passed
                    return;
                }
                if (!inPause())
                    return;
                timing = true;
                QTimer::singleShot(offsetMs, band, [&] {
                    if (!inPause()) {
                        missed = true;
                        return;
                    }
                    committedAt = rig.sim->clockMs();
                    person::type(band, value);
                    person::key(band, Qt::Key_Return);
                });
            });
            hand.start(2);
            if (!rig.waitFor([&] { return committedAt >= 0 || missed; }, 30))
                missed = true;
            hand.stop();
            if (!rig.waitFor([&] { return airReads() > before + 1; }, 30)) { // the pause is over
                st.SkipWithError("the air value was never read again");
                return;
            }
        }
        if (committedAt < 0) {
            st.SkipWithError("no commit landed in a re-query pause");
            return;
        }
        qint64 sentAt = -1;
        if (!rig.waitFor([&] { return (sentAt = firstStartingAfter(*rig.sim, "=AH", committedAt)) >= 0; }, 30)) {
            st.SkipWithError("the band's write never reached the unit");
            return;
        }
        delays.push_back(double(sentAt - committedAt));
        st.SetIterationTime(delays.back() / 1000.0);
        if (wentOutBefore(*rig.sim, "=AH", "?AP", committedAt))
            ++insidePause;
        if (!rig.waitFor([&] { return w && WindowLife::of(w)->running() == 0 && EventPump::waitingWork() == 0; }, 30)) {
            st.SkipWithError("the window's handler never ended");
            return;
        }
    }
    st.counters["exchange_ms"] = exchangeMs(*rig.sim, slowFrom);
    st.counters["pause_commit_to_wire_max_ms"] = *std::max_element(delays.begin(), delays.end());
    st.counters["pause_commit_to_wire_mean_ms"] = mean(delays);
    // Written before the cycle asked the spiked slot again: in the pause itself.
    st.counters["written_inside_pause"] = insidePause;
    st.counters["commits"] = double(delays.size());
    st.counters["latency_ms"] = LatencyMs;
    rig.sim->ok(QStringLiteral("latency 0"));
}
BENCHMARK(BM_CommitDuringRequeryPauseToWire)->UseManualTime()->Iterations(smokeRun() ? 1 : 12)->Unit(benchmark::kMillisecond);

// Where a simulator's clock stands against this process's: its transcript's stamps plus this are
// nowMs() times.
double clockOffset(SimProcess &sim)
{
    const double before = nowMs();
    const qint64 at = sim.clockMs();
    return (before + nowMs()) / 2 - double(at);
}

// When each port heard its first probe after the `heardBefore`-th, on this process's clock; -1
// for a port not probed.
std::vector<double> probeTimes(const std::vector<std::unique_ptr<SimProcess>> &ports, const std::vector<double> &offsets,
                               const std::vector<qsizetype> &heardBefore)
{
    std::vector<double> out(ports.size(), -1);
    for (size_t i = 0; i < ports.size(); ++i) {
        qsizetype n = 0;
        for (const SimProcess::Received &r : ports[i]->transcript())
            if (r.line == "?AP" && n++ == heardBefore[i]) {
                out[i] = double(r.atMs) + offsets[i];
                break;
            }
    }
    return out;
}

// Serial ports where nothing answers, the unit itself on TCP. The port window is opened and
// Cancel clicked at moments spread over the probe of the third port; timed from the click to the
// scan's end. One probe is the time from one port's probe to the next's.
void BM_CancelDuringScanOfSilentPorts(benchmark::State &st)
{
    const int portCount = smokeRun() ? 4 : 25;
    const size_t cancelAt = smokeRun() ? 1 : 2;
    UnattendedRig rig;
    std::vector<std::unique_ptr<SimProcess>> ports;
    std::vector<double> offsets;
    for (int n = 1; n <= portCount; ++n) {
        SimProcess::Options o;
        o.tcp = false;
        o.ptyLink = ProgramRig::comPath(n);
        ports.push_back(std::make_unique<SimProcess>(o));
        if (!ports.back()->isReady() || !ports.back()->ok(QStringLiteral("answer off"))) {
            st.SkipWithError("a silent port could not be made");
            return;
        }
        offsets.push_back(clockOffset(*ports.back()));
    }
    if (!rig.startOnTcp()) {
        st.SkipWithError("the program did not start");
        return;
    }
    if (!rig.settle()) {
        st.SkipWithError("the queued work never ran");
        return;
    }
    const Form form = form::Port;
    std::vector<double> delays, probes;
    int k = 0;
    double probedAfterCancel = 0;
    for (auto _ : st) {
        const int offsetMs = 50 + (k++ % 4) * 100; // 50..350 ms into the probe
        std::vector<qsizetype> heardBefore;
        for (const auto &port : ports)
            heardBefore.push_back(port->receivedLines().count("?AP"));
        rig.program->window().action(menu::cmdPort)->trigger();
        QPointer<PortWindow> pw = qobject_cast<PortWindow *>(rig.program->forms().form(form));
        QPushButton *cancel = pw ? pw->findChild<QPushButton *>(QStringLiteral("cmdCancel")) : nullptr;
        if (!cancel || !pw->isVisible()) {
            st.SkipWithError("the port window did not open");
            return;
        }
        bringForward(pw);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The hand is on a thread of its own: the program's may be inside a probe's wait.
        std::atomic<double> clickedAt{-1};
        ExchangeMoment hand(*ports[cancelAt], [](const QString &l) { return l == QLatin1String("?AP"); }, offsetMs,
                            *ports.back(), {QStringLiteral("?AP")});
        hand.fire([&clickedAt, click = person::clickGesture(cancel)] {
            clickedAt = nowMs();
            click();
        });
        // The scan's end, seen from the event loop the scan returns to.
        double endAt = -1;
        QTimer end;
        QObject::connect(&end, &QTimer::timeout, [&] {
            if (endAt < 0 && clickedAt >= 0 && (!pw || !pw->selector().scanning()))
                endAt = nowMs();
        });
        end.start(1);
        const bool ended = rig.waitFor([&] { return endAt >= 0; }, 150);
        end.stop();
        if (!ended) {
            st.SkipWithError("the scan did not end");
            return;
        }
        delays.push_back(endAt - clickedAt);
        st.SetIterationTime(delays.back() / 1000.0);
        const std::vector<double> probedAt = probeTimes(ports, offsets, heardBefore);
        for (size_t i = 0; i < cancelAt; ++i)
            if (probedAt[i] >= 0 && probedAt[i + 1] >= 0)
                probes.push_back(probedAt[i + 1] - probedAt[i]);
        probedAfterCancel = std::max(probedAfterCancel, double(std::count_if(probedAt.begin(), probedAt.end(), [&](double t) {
                                                               return t > clickedAt;
                                                           })));
        // The window gone and the link back on the unit before the next scan.
        if (!rig.waitFor([&] { return !rig.program->forms().IsFormLoaded(form) && EventPump::waitingWork() == 0 &&
                                      rig.sv.timer1.isEnabled(); }, 60)) {
            st.SkipWithError("the port window did not go after Cancel");
            return;
        }
        if (!rig.settle()) {
            st.SkipWithError("the queued work never ran");
            return;
        }
    }
    std::nth_element(probes.begin(), probes.begin() + qsizetype(probes.size() / 2), probes.end());
    st.counters["probe_ms"] = probes.empty() ? -1 : probes[probes.size() / 2];
    st.counters["cancel_to_end_max_ms"] = *std::max_element(delays.begin(), delays.end());
    st.counters["cancel_to_end_mean_ms"] = mean(delays);
    st.counters["ports"] = portCount;
    st.counters["ports_probed_after_cancel"] = probedAfterCancel;
}
BENCHMARK(BM_CancelDuringScanOfSilentPorts)->UseManualTime()->Iterations(smokeRun() ? 1 : 8)->Unit(benchmark::kMillisecond);

// F5: Tune reads the control mode, then its set points, once it shows.
void BM_TuneShortcutDuringCycle(benchmark::State &st)
{
    const QStringList reads = QStringList{QStringLiteral("?CM")} + SetPointTableReads;
    ShortcutFigures f;
    if (!shortcutDuringCycle(st, {"Tune", form::Tune, Qt::Key_F5, Qt::NoModifier, reads}, f))
        return;
    st.counters["tune_key_to_screen_max_ms"] = *std::max_element(f.delays.begin(), f.delays.end());
    st.counters["tune_key_to_screen_mean_ms"] = mean(f.delays);
    st.counters["latency_ms"] = SlowLatencyMs;
    st.counters["tune_reads"] = double(reads.size());
    st.counters["tune_reads_fewest"] = f.fewestRead;
    st.counters["tune_reads_before_screen_max"] = f.mostBeforeScreen;
}
BENCHMARK(BM_TuneShortcutDuringCycle)->UseManualTime()->Iterations(smokeRun() ? 1 : 5)->Unit(benchmark::kMillisecond);

// Esc pressed in Tune at moments spread over a poll exchange with a unit that takes 1.5 s to
// answer; timed from the key to the window hidden. One exchange is the span, on the chamber's
// clock, from the poll command under way at the key to the next command the unit heard.
void BM_EscClosesToolWindowDuringExchange(benchmark::State &st)
{
    constexpr int ExchangeLatencyMs = 1500;
    UnattendedRig rig;
    // Time-outs that outlast the slow replies: each poll exchange is one reply long.
    if (!rig.tcpUnit()) {
        st.SkipWithError("the chamber did not start");
        return;
    }
    rig.store("TermDelay", "5");
    if (!rig.start()) {
        st.SkipWithError("the program did not start");
        return;
    }
    if (!rig.settle()) {
        st.SkipWithError("the queued work never ran");
        return;
    }
    const Form form = form::Tune;
    double keyAt = -1, closedAt = -1;
    QPointer<QWidget> w;
    WidgetWatch watch(qApp, QEvent::Hide, [&](QWidget *h) {
        if (keyAt >= 0 && closedAt < 0 && h == w)
            closedAt = nowMs();
    });
    std::vector<double> delays, exchanges;
    int k = 0;
    for (auto _ : st) {
        rig.sim->ok(QStringLiteral("latency 0"));
        w = rig.open(menu::cmdtune, form);
        // Tune's own reads are over: they await the link's owner, which no queued work shows.
        ControllerLink &link = rig.program->core().link();
        const auto readsOver = [&] {
            return EventPump::waitingWork() == 0 && !link.exchangeInFlight() && link.exchangesQueued() == 0;
        };
        if (!w || !rig.waitFor([&] { return WindowLife::of(w)->running() == 0; }, 60) || !rig.waitFor(readsOver, 60)) {
            st.SkipWithError("Tune did not open");
            return;
        }
        bringForward(w);
        QWidget *focused = QApplication::focusWidget();
        QPointer<QWidget> target = focused && w->isAncestorOf(focused) ? focused : w.data();
        keyAt = closedAt = -1;
        rig.sim->ok(QStringLiteral("latency %1").arg(ExchangeLatencyMs));
        const int offsetMs = (k++ % 5) * 250; // 0..1000 ms into the exchange
        rig.duringPollExchange([&, offsetMs, target] {
            QTimer::singleShot(offsetMs, w, [&, target] {
                keyAt = nowMs();
                rig.inputGivenAtMs = rig.sim->clockMs();
                if (target)
                    person::key(target, Qt::Key_Escape);
            });
        });
        if (!rig.waitFor([&] { return closedAt >= 0; }, 60)) {
            st.SkipWithError("Esc did not close Tune");
            return;
        }
        delays.push_back(closedAt - keyAt);
        st.SetIterationTime(delays.back() / 1000.0);
        rig.sim->ok(QStringLiteral("latency 0"));
        // The exchange the key came in ends with its reply, after the window closed: its span is
        // known once the unit has heard the next command.
        const auto heardAfterKey = [&] {
            const QList<SimProcess::Received> t = rig.sim->transcript();
            return !t.isEmpty() && t.back().atMs > rig.inputGivenAtMs;
        };
        if (!rig.waitFor([&] { return !rig.program->forms().IsFormLoaded(form); }, 30) || !rig.waitFor(heardAfterKey, 30)
            || !rig.settle()) {
            st.SkipWithError("the queued work never ran");
            return;
        }
        // The exchange the key came in: from the last command heard before it to the next one.
        const QList<SimProcess::Received> t = rig.sim->transcript();
        for (qsizetype i = t.size() - 1; i > 0; --i)
            if (t[i - 1].atMs <= rig.inputGivenAtMs && t[i].atMs > rig.inputGivenAtMs) {
                exchanges.push_back(double(t[i].atMs - t[i - 1].atMs));
                break;
            }
    }
    std::nth_element(exchanges.begin(), exchanges.begin() + qsizetype(exchanges.size() / 2), exchanges.end());
    st.counters["esc_to_closed_max_ms"] = *std::max_element(delays.begin(), delays.end());
    st.counters["esc_to_closed_mean_ms"] = mean(delays);
    st.counters["exchange_ms"] = exchanges.empty() ? -1 : exchanges[exchanges.size() / 2];
    st.counters["latency_ms"] = ExchangeLatencyMs;
}
BENCHMARK(BM_EscClosesToolWindowDuringExchange)->UseManualTime()->Iterations(smokeRun() ? 1 : 10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return kv::bench::runOffscreenBenchmarks(argc, argv); }
