// A long run of random operator input against the simulated chamber while its link misbehaves:
// clicks on the enabled controls of the windows on screen, menu commands, shortcuts, typing,
// Esc, close boxes, boxes answered late, all through the window system, with the link's latency
// and faults switched every 20-60 s. Every act goes to a file as it is given, so a failing run
// is given again act by act (KV_RANDOM_REPLAY). The program must not crash or stop turning its
// event loop, write nothing nobody gave, keep sampling while the link is fine, and never begin an
// exchange, a box or a polling-off scope inside another exchange's wait.
//   KV_RANDOM_MINUTES (1), KV_RANDOM_SEED (a fixed one per transport), KV_RANDOM_ACTS (the act
//   file, default random-input-<transport>-<seed>.acts here), KV_RANDOM_REPLAY (an act file to
//   give again); scripts/random-input sets them.
#include "auditfile.h"
#include "person.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "link/audittrail.h"
#include "link/menuitems.h"
#include "windows/windowcatalog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

enum class Transport { Tcp, Serial };

// One act as the file holds it: when (ms on the unit's clock from the run's start), what, on
// which widget (its path of names from its window), and with what.
struct Act {
    qint64 at = 0;
    QString kind;
    QString target;
    QString arg;
};

QString actLine(const Act &a)
{
    auto clean = [](QString s) { return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    return QStringLiteral("%1\t%2\t%3\t%4").arg(a.at).arg(a.kind, clean(a.target), clean(a.arg));
}

std::optional<Act> parseAct(const QString &line)
{
    if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
        return std::nullopt;
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() < 4)
        return std::nullopt;
    return Act{f[0].toLongLong(), f[1], f[2], f.mid(3).join(QLatin1Char('\t'))};
}

// A widget's name among its siblings: its object name, else its class, with its place among
// the siblings of that name.
QString stepName(QWidget *w)
{
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (w->isWindow() || !w->parentWidget())
        return name;
    int index = 0;
    for (QWidget *s : w->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (s == w)
            break;
        const QString n = s->objectName().isEmpty() ? QString::fromLatin1(s->metaObject()->className()) : s->objectName();
        if (n == name)
            ++index;
    }
    return name + QLatin1Char('#') + QString::number(index);
}

QString pathOf(QWidget *w)
{
    QStringList parts;
    for (QWidget *x = w; x; x = x->isWindow() ? nullptr : x->parentWidget())
        parts.prepend(stepName(x));
    return parts.join(QLatin1Char('/'));
}

QWidget *findPath(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || stepName(top) != parts.first())
            continue;
        QWidget *at = top;
        for (qsizetype i = 1; at && i < parts.size(); ++i) {
            QWidget *next = nullptr;
            for (QWidget *c : at->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (stepName(c) == parts[i]) {
                    next = c;
                    break;
                }
            at = next;
        }
        if (at)
            return at;
    }
    return nullptr;
}

QPoint parsePoint(const QString &s)
{
    const QStringList xy = s.split(QLatin1Char(','));
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

// Menu commands and windows that would end the run or move the program off its unit: a person
// at this desk leaves them alone.
bool leftAlone(const QString &name)
{
    for (const MenuItem item : {MenuItem(menu::cmdexit), MenuItem(menu::cmdPort), MenuItem(menu::cmdLogin), MenuItem(menu::cmdUsers)})
        if (name == item.name())
            return true;
    return name == formName(form::Port) || name == formName(form::Login);
}

// What a person types into a box: values that fit, values that do not, and nonsense.
const char *const Typed[] = {"25",   "25.5", "-5",  "0",    "99.9", "150",  "1500", "3", "12:30", "01",
                             "abc",  "",     "1e3", "B602", "0001", " 7 ",  "9999", "-", ".", "55.55555"};

// Keys given to the window in front; shortcuts come from the main window's own commands.
const int Keys[] = {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up,
                    Qt::Key_Down,   Qt::Key_Space,  Qt::Key_Delete};
// The main window's keys that are no menu's: all variables, zoom, the quick view, the gesture.
const char *const GraphKeys[] = {" ", "+", "-", "q", "#", "<"};

class RandomRun {
public:
    RandomRun(ProgramRig &rig, Transport transport, quint32 seed, int minutes, const QString &actsPath,
              const QString &replayPath)
        : m_rig(rig), m_transport(transport), m_seed(seed), m_minutes(minutes), m_rng(seed), m_acts(actsPath)
    {
        if (!replayPath.isEmpty()) {
            QFile f(replayPath);
            if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
                QTextStream in(&f);
                while (!in.atEnd()) {
                    const QString line = in.readLine();
                    // The replay is named by the run it gives again.
                    if (const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^# transport \\w+ seed (\\d+)")).match(line);
                        m.hasMatch())
                        m_seed = m.captured(1).toUInt();
                    if (const auto a = parseAct(line)) {
                        if (a->kind == QLatin1String("answer"))
                            m_replayAnswers << *a;
                        else if (a->kind != QLatin1String("note"))
                            m_replay << *a;
                        if (a->kind == QLatin1String("end"))
                            m_minutes = int((a->at + 59999) / 60000);
                    }
                }
            }
            m_replaying = true;
        }
    }

    quint32 seed() const { return m_seed; }
    int minutes() const { return m_minutes; }

    // Runs the whole time, then lets the last acts and boxes end. False when the act file could
    // not be written.
    bool run()
    {
        if (!m_acts.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return false;
        m_startMs = m_rig.sim->clockMs();
        m_out.setDevice(&m_acts);
        m_out << "# transport " << (m_transport == Transport::Tcp ? "tcp" : "serial") << " seed " << m_seed
              << " minutes " << m_minutes << (m_replaying ? " (replay)" : "") << "\n";
        m_out.flush();
        queueNextAnswer();
        m_nestedBefore = EventPump::nestedExchanges();
        startWatchdog();

        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [this] { heartbeat(); });
        beat.start(250);

        m_endAt = qint64(m_minutes) * 60000;
        if (m_replaying)
            scheduleReplay();
        else {
            nextFaultPhase();
            scheduleAct();
        }
        // The run lasts its given real time on the unit's clock: what it finds is counted, not timed.
        // The time is up in whatever loop runs then (a dialog's own, a box's); the run ends once
        // they have unwound.
        const bool ended = m_rig.waitFor([&] { return m_done && closeWhatStands(); }, m_minutes * 60.0 + 600);
        finish();
        const bool closed = m_rig.waitFor([&] { return closeWhatStands(); }, 120);
        const bool settled = actionsSettled(120000);
        beat.stop();
        stopWatchdog();
        m_endMs = now();
        return ended && closed && settled;
    }

    // The figures and what went wrong.
    struct Findings {
        int acts = 0, samples = 0, writes = 0, ungiven = 0, hangs = 0, tripwire = 0;
        qint64 longestGapFine = 0, longestGapAt = 0, longestGapCommands = 0, longestUnexplained = 0;
        QStringList problems;
    };
    Findings check(const QStringList &auditEntries)
    {
        Findings f;
        f.acts = m_actCount;
        f.hangs = m_hangs;
        f.tripwire = EventPump::nestedExchanges() - m_nestedBefore;
        if (f.tripwire > 0)
            f.problems << QStringLiteral("tripwire: %1, the last %2").arg(f.tripwire).arg(EventPump::lastNestedExchange());
        const QList<SimProcess::Received> t = m_rig.sim->transcript();
        // How much of a stretch without a sample the link was fine for: a gap is judged by that part,
        // so one longer than any fine stretch, or begun in a fault and going on once the link was
        // well, is seen too.
        const auto fineWithin = [&](qint64 from, qint64 to) {
            qint64 fine = 0;
            for (const auto &s : m_fineStretches)
                fine += std::max<qint64>(0, std::min(to, s.second) - std::max(from, s.first));
            return fine;
        };
        const QList<qsizetype> starts = SimProcess::cycleStarts(t, false);
        f.samples = int(starts.size());
        // From each cycle's start to the next; after the last, to the run's end.
        for (qsizetype k = 0; k < starts.size(); ++k) {
            const bool last = k + 1 == starts.size();
            const qint64 a = t[starts[k]].atMs - m_startMs, b = last ? m_endMs : t[starts[k + 1]].atMs - m_startMs;
            const qint64 fine = fineWithin(a, b);
            if (fine <= 0)
                continue;
            // Every exchange heard between the two starts may have taken the longest reply of the
            // phases it spans; what is left over is time nobody talked while a sample was due.
            const qsizetype commands = (last ? t.size() : starts[k + 1]) - starts[k];
            const qint64 exchangeMs = latencyMaxBetween(a, b) + 100;
            const qint64 allowed = qint64(sampleSecondsAt(a, b) * 1000) + exchangeMs * (commands + 1);
            if (fine > f.longestGapFine) {
                f.longestGapFine = fine;
                f.longestGapAt = a;
                f.longestGapCommands = commands;
            }
            f.longestUnexplained = std::max(f.longestUnexplained, fine - allowed + exchangeMs);
            if (fine > allowed)
                f.problems << QStringLiteral("no sample from %1 to %2 ms (%3 ms, %4 ms of it while the link was fine); %5 commands "
                                             "between, allowed %6 ms")
                                  .arg(a).arg(b).arg(b - a).arg(fine).arg(commands).arg(allowed);
        }
        // Writes: each must follow an act, and none may come in a quiet stretch once what was
        // given before it has run, but the program's own documented write-back.
        const int restored = int(std::count_if(auditEntries.begin(), auditEntries.end(), [](const QString &e) {
            return e.startsWith(QLatin1String("Control word restored"));
        }));
        int quietWrites = 0;
        for (const SimProcess::Received &r : t) {
            if (!r.line.startsWith('='))
                continue;
            ++f.writes;
            const qint64 at = r.atMs - m_startMs;
            bool inQuiet = false;
            for (const auto &q : m_quietSettled)
                inQuiet = inQuiet || (at >= q.first && at <= q.second);
            const bool afterAnAct = std::any_of(m_actTimes.begin(), m_actTimes.end(), [at](qint64 a) { return a <= at && at - a < 120000; });
            // The daily schedule the person set toggles the unit at its time, acts or none.
            const bool scheduled = r.line.startsWith("=OO") && std::any_of(m_scheduleSet.begin(), m_scheduleSet.end(), [at](const auto &s) {
                return at >= s.first && (s.second < 0 || at <= s.second);
            });
            if (scheduled)
                continue;
            if (inQuiet)
                ++quietWrites;
            if ((inQuiet && quietWrites > restored) || !afterAnAct) {
                ++f.ungiven;
                f.problems << QStringLiteral("a write nobody gave at %1 ms: %2").arg(at).arg(QString::fromLatin1(r.line));
            }
        }
        return f;
    }

    qint64 startMs() const { return m_startMs; }

private:
    qint64 now() { return m_rig.sim->clockMs() - m_startMs; }

    void record(const Act &a)
    {
        m_out << actLine(a) << "\n";
        m_out.flush();
        if (a.kind != QLatin1String("fault") && a.kind != QLatin1String("phase") && a.kind != QLatin1String("note") &&
            a.kind != QLatin1String("quiet") && a.kind != QLatin1String("end")) {
            ++m_actCount;
            m_actTimes << a.at;
        }
        std::lock_guard<std::mutex> lock(m_lastMutex);
        m_last = actLine(a).toStdString();
    }
    void note(const QString &what) { record({now(), QStringLiteral("note"), {}, what}); }

    int pick(int n) { return n <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(m_rng)); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(int percent) { return pick(100) < percent; }

    // ---- The unit's link: a phase of latency, with or without a fault, every 20-60 s.

    void control(const QString &c)
    {
        record({now(), QStringLiteral("fault"), {}, c});
        if (!m_rig.sim->ok(c))
            note(QStringLiteral("the simulator refused: ") + c);
    }

    void nextFaultPhase()
    {
        if (m_done)
            return;
        const int lo = between(100, 1400), hi = between(lo, 1500);
        const char *const kinds[] = {"fine", "fine", "fine", "silence", "garbage", "drop", "late", "nodc1"};
        const QString kind = QString::fromLatin1(kinds[pick(8)]);
        const int lasts = between(20000, 60000);
        QStringList cmds{QStringLiteral("fault clear"), QStringLiteral("answer on"), QStringLiteral("latency %1 %2").arg(lo).arg(hi)};
        if (kind == QLatin1String("silence"))
            cmds << QStringLiteral("answer off");
        else if (kind == QLatin1String("garbage"))
            cmds << QStringLiteral("fault garbage count=%1").arg(between(1, 6));
        else if (kind == QLatin1String("drop"))
            cmds << (m_transport == Transport::Tcp ? QStringLiteral("tcp drop") : QStringLiteral("pty reopen"));
        else if (kind == QLatin1String("late"))
            cmds << QStringLiteral("fault delay ms=%1 count=%2").arg(between(1600, 4000)).arg(between(1, 3));
        else if (kind == QLatin1String("nodc1"))
            cmds << QStringLiteral("fault nodc1 count=%1").arg(between(1, 4));
        const qint64 at = now();
        record({at, QStringLiteral("phase"), kind, QStringLiteral("%1-%2 for %3").arg(lo).arg(hi).arg(lasts)});
        applyPhase(at, kind, hi, cmds);
        if (kind == QLatin1String("silence"))
            QTimer::singleShot(between(4000, 15000), [this] {
                if (!m_done)
                    control(QStringLiteral("answer on"));
            });
        QTimer::singleShot(lasts, [this] { nextFaultPhase(); });
    }

    void applyPhase(qint64 at, const QString &kind, int latencyMax, const QStringList &cmds)
    {
        if (m_phaseFineSince >= 0)
            m_fineStretches << qMakePair(m_phaseFineSince, at);
        m_phaseFineSince = -1;
        m_latencies << qMakePair(at, latencyMax);
        for (const QString &c : cmds)
            control(c);
        // A fine phase counts once the link has come back from the last fault and a cycle had
        // time to begin on the new latency.
        m_fine = kind == QLatin1String("fine");
        m_fineFrom = at + 4 * latencyMax + (m_lastPhaseFine ? 0 : 15000);
        m_lastPhaseFine = m_fine;
    }

    qint64 latencyMaxAt(qint64 at) const
    {
        qint64 l = 1500;
        for (const auto &p : m_latencies)
            if (p.first <= at)
                l = p.second;
        return l;
    }
    qint64 latencyMaxBetween(qint64 from, qint64 to) const
    {
        qint64 l = latencyMaxAt(from);
        for (const auto &p : m_latencies)
            if (p.first > from && p.first <= to)
                l = std::max(l, p.second);
        return l;
    }
    // The longest sample time in force between the two moments.
    double sampleSecondsAt(qint64 from, qint64 to) const
    {
        double s = 2;
        for (const auto &p : m_sampleTimes)
            if (p.first <= from)
                s = p.second;
        for (const auto &p : m_sampleTimes)
            if (p.first > from && p.first <= to)
                s = std::max(s, p.second);
        return s;
    }

    // ---- Every quarter second: the loop turns, and what the program says of its link.

    // No act and no fault from now on: the unit well again, and every box and dialog closed as a
    // person leaves, what was given run.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = m_done = true;
        const qint64 t = now();
        record({t, QStringLiteral("end"), {}, {}});
        if (m_phaseFineSince >= 0)
            m_fineStretches << qMakePair(m_phaseFineSince, t);
        m_phaseFineSince = -1;
        m_rig.sim->ok(QStringLiteral("fault clear"));
        m_rig.sim->ok(QStringLiteral("answer on"));
        m_fine = false;
    }

    void heartbeat()
    {
        ++m_beat;
        if (m_done || now() >= m_endAt) {
            finish();
            closeWhatStands();
            return;
        }
        const qint64 t = now();
        const ProgramState &st = m_rig.program->state();
        const bool linkWell = st.link.LinkOK && !st.link.LinkLost && !st.link.CommStopped;
        const bool fine = m_fine && linkWell && t >= m_fineFrom;
        if (fine && m_phaseFineSince < 0)
            m_phaseFineSince = t;
        if (!fine && m_phaseFineSince >= 0) {
            m_fineStretches << qMakePair(m_phaseFineSince, t);
            m_phaseFineSince = -1;
        }
        const bool scheduleSet = st.schedule.ScheduleOnTime < 1 || st.schedule.ScheduleOffTime < 1;
        if (scheduleSet && (m_scheduleSet.isEmpty() || m_scheduleSet.last().second >= 0))
            m_scheduleSet << qMakePair(t, qint64(-1));
        else if (!scheduleSet && !m_scheduleSet.isEmpty() && m_scheduleSet.last().second < 0)
            m_scheduleSet.last().second = t;
        const double sample = st.scale.SampleTime > 0 ? st.scale.SampleTime : 2.0;
        if (m_sampleTimes.isEmpty() || m_sampleTimes.last().second != sample)
            m_sampleTimes << qMakePair(t, sample);
        if (EventPump::nestedExchanges() != m_nestedSeen) {
            m_nestedSeen = EventPump::nestedExchanges();
            note(QStringLiteral("tripwire: ") + EventPump::lastNestedExchange());
        }
        // A quiet stretch counts from the moment what was given before it has run and no box stands.
        if (m_quietUntil > t && m_quietSettledFrom < 0 && EventPump::waitingWork() == 0 && !EventPump::actionRuns() &&
            m_standing == 0 && m_rig.dialogs.openBoxes() == 0)
            m_quietSettledFrom = t + 2 * latencyMaxAt(t) + 500;
    }

    // ---- The watchdog: the event loop must turn.

    void startWatchdog()
    {
        const int limit = int(deadlineSeconds(30));
        m_watchdog = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_watchMutex);
            int still = 0, seen = m_beat.load();
            while (!m_watchStop) {
                m_watchCv.wait_for(lock, std::chrono::seconds(1));
                const int b = m_beat.load();
                still = b == seen ? still + 1 : 0;
                seen = b;
                if (still >= limit && !m_watchStop) {
                    std::string last;
                    {
                        std::lock_guard<std::mutex> l(m_lastMutex);
                        last = m_last;
                    }
                    std::fprintf(stderr, "HANG: the event loop has not turned for %d s; the last act: %s\n", still, last.c_str());
                    std::fflush(stderr);
                    std::abort();
                }
            }
        });
    }
    void stopWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_watchMutex);
            m_watchStop = true;
        }
        m_watchCv.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
    }

    // ---- Boxes: each stands as long as its person leaves it, then Return or Esc.

    void queueNextAnswer()
    {
        m_rig.dialogs.queueAnswer([this](const MessageBoxRequest &r) {
            queueNextAnswer();
            return answerBox(r);
        });
    }

    int answerBox(const MessageBoxRequest &r)
    {
        bool escape = false;
        int ms = 0;
        if (m_replaying) {
            const Act a = m_replayAnswers.isEmpty() ? Act{0, {}, {}, QStringLiteral("return 1000")} : m_replayAnswers.takeFirst();
            escape = a.arg.startsWith(QLatin1String("escape"));
            ms = a.arg.section(QLatin1Char(' '), 1).toInt();
        }
        else if (m_done) {
            // Leaving: Esc, unless the same box comes back (Esc keeps a closing window open).
            escape = !m_leavingAnswered.contains(r.prompt);
            m_leavingAnswered << r.prompt;
            ms = 200;
        }
        else {
            escape = chance(50);
            ms = chance(20) ? between(50, 400) : between(400, 9000);
        }
        // An answer is an act: a quiet stretch counts again once what it gave has run.
        if (m_quietSettledFrom >= 0 && now() < m_quietUntil)
            m_quietSettled << qMakePair(m_quietSettledFrom, now());
        m_quietSettledFrom = -1;
        record({now(), QStringLiteral("answer"), r.prompt.left(70), QStringLiteral("%1 %2").arg(escape ? "escape" : "return").arg(ms)});
        stand(ms);
        return escape ? escapeAnswerOf(r) : returnAnswerOf(r);
    }

    // A box is an application-modal window on top for as long as it stands.
    void stand(int ms)
    {
        ++m_standing;
        QWindow box;
        box.setModality(Qt::ApplicationModal);
        box.show();
        QEventLoop loop;
        // Answered, it leaves the screen at once; its loop returns once those above it have.
        QTimer::singleShot(ms, &box, &QWindow::hide);
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        --m_standing;
    }

    // ---- Acts.

    void scheduleAct()
    {
        if (m_done)
            return;
        const bool popup = QApplication::activePopupWidget() != nullptr;
        QTimer::singleShot(popup ? between(150, 900) : between(150, 2500), [this] {
            if (m_done)
                return;
            const qint64 t = now();
            if (t >= m_nextQuietAt && m_quietUntil < t && !QApplication::activePopupWidget()) {
                const int lasts = between(15000, 25000);
                m_quietUntil = t + lasts;
                m_quietSettledFrom = -1;
                m_nextQuietAt = m_quietUntil + between(60000, 150000);
                record({t, QStringLiteral("quiet"), {}, QString::number(lasts)});
                QTimer::singleShot(lasts, [this] {
                    if (m_quietSettledFrom >= 0)
                        m_quietSettled << qMakePair(m_quietSettledFrom, now());
                    scheduleAct();
                });
                return;
            }
            randomAct();
            scheduleAct();
        });
    }

    void scheduleReplay()
    {
        if (m_replay.isEmpty()) {
            m_done = true;
            return;
        }
        const qint64 wait = std::max<qint64>(0, m_replay.first().at - now());
        QTimer::singleShot(int(std::min<qint64>(wait, 1000)), [this] {
            if (m_done)
                return;
            while (!m_replay.isEmpty() && m_replay.first().at <= now()) {
                const Act a = m_replay.takeFirst();
                if (a.kind == QLatin1String("end")) {
                    m_done = true;
                    return;
                }
                give(a);
            }
            scheduleReplay();
        });
    }

    // The visible windows a person may act on: a modal dialog most of the time, when one stands.
    QList<QWidget *> windows() const
    {
        QList<QWidget *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->isMinimized() && !qobject_cast<QMenu *>(w) && w->windowHandle() && w->width() > 1 &&
                w->windowType() != Qt::ToolTip)
                out << w;
        return out;
    }

    static bool actable(QWidget *c)
    {
        if (!c->isVisible() || !c->isEnabled() || c->width() < 3 || c->height() < 3)
            return false;
        for (QWidget *p = c->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<QMenuBar *>(p))
                return false;
        if (qobject_cast<QMenuBar *>(c))
            return false;
        if (auto *v = c->parentWidget() ? qobject_cast<QAbstractItemView *>(c->parentWidget()) : nullptr)
            return c == v->viewport();
        if (qobject_cast<QAbstractButton *>(c) || qobject_cast<QComboBox *>(c) || qobject_cast<QAbstractSpinBox *>(c) ||
            qobject_cast<QLineEdit *>(c) || qobject_cast<QTabBar *>(c) || qobject_cast<QAbstractSlider *>(c))
            return true;
        // Labels, pictures and the plot: some answer a click or a double click.
        return !c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_")) &&
               c->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
    }

    QPoint spotIn(QWidget *c)
    {
        if (auto *bar = qobject_cast<QTabBar *>(c); bar && bar->count() > 0)
            return bar->tabRect(pick(bar->count())).center();
        if (qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c))
            return c->rect().center();
        return QPoint(between(1, c->width() - 2), between(1, c->height() - 2));
    }

    void randomAct()
    {
        // A person who gets nowhere in a menu clicks somewhere else.
        QWidget *popup = QApplication::activePopupWidget();
        m_popupActs = popup ? m_popupActs + 1 : 0;
        if (popup && m_popupActs > 8)
            m_popupActs = 0;
        else if (popup) {
            if (chance(20))
                return act({now(), QStringLiteral("key"), pathOf(popup), QString::number(Qt::Key_Escape)});
            if (auto *m = qobject_cast<QMenu *>(popup)) {
                QList<QAction *> items;
                for (QAction *a : m->actions())
                    if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !leftAlone(a->objectName()))
                        items << a;
                if (items.isEmpty())
                    return act({now(), QStringLiteral("key"), pathOf(popup), QString::number(Qt::Key_Escape)});
                QAction *a = items[pick(int(items.size()))];
                return act({now(), QStringLiteral("menuitem"), {}, a->objectName().isEmpty() ? a->text() : a->objectName()});
            }
            return act({now(), QStringLiteral("popupclick"), {},
                        QStringLiteral("%1,%2").arg(between(2, std::max(3, popup->width() - 3))).arg(between(2, std::max(3, popup->height() - 3)))});
        }
        const QList<QWidget *> wins = windows();
        if (wins.isEmpty())
            return;
        QWidget *modal = QApplication::activeModalWidget();
        QWidget *win = modal && chance(80) ? modal : wins[pick(int(wins.size()))];
        QWidget *main = &m_rig.program->window();
        if (leftAlone(win->objectName())) // not a window for this desk: away with it
            return act({now(), QStringLiteral("close"), pathOf(win), {}});
        QList<QWidget *> controls;
        for (QWidget *c : win->findChildren<QWidget *>())
            if (actable(c))
                controls << c;
        const int roll = pick(100);
        if (roll < 30 && !controls.isEmpty()) {
            QWidget *c = controls[pick(int(controls.size()))];
            const QPoint at = spotIn(c);
            return act({now(), chance(12) ? QStringLiteral("dclick") : QStringLiteral("click"), pathOf(c),
                        QStringLiteral("%1,%2").arg(at.x()).arg(at.y())});
        }
        if (roll < 44) {
            QList<QWidget *> boxes;
            for (QWidget *c : controls)
                if (qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractSpinBox *>(c))
                    boxes << c;
            if (!boxes.isEmpty())
                return act({now(), QStringLiteral("type"), pathOf(boxes[pick(int(boxes.size()))]),
                            QString::fromLatin1(Typed[pick(int(std::size(Typed)))])});
        }
        if (roll < 52)
            return act({now(), QStringLiteral("key"), pathOf(win), QString::number(Keys[pick(int(std::size(Keys)))])});
        if (roll < 66) {
            QStringList keys;
            for (QAction *a : main->findChildren<QAction *>())
                if (!a->shortcut().isEmpty() && !leftAlone(a->objectName()))
                    keys << a->shortcut().toString(QKeySequence::PortableText);
            for (const char *k : GraphKeys)
                keys << QString::fromLatin1(k);
            // Mostly to the main window; now and then to a tool window in front.
            QWidget *to = chance(70) ? main : win;
            return act({now(), QStringLiteral("shortcut"), pathOf(to), keys[pick(int(keys.size()))]});
        }
        if (roll < 86) {
            QList<QAction *> tops;
            for (QAction *a : static_cast<QMainWindow *>(main)->menuBar()->actions())
                if (a->isVisible() && a->isEnabled() && a->menu())
                    tops << a;
            if (!tops.isEmpty())
                return act({now(), QStringLiteral("menu"), {}, tops[pick(int(tops.size()))]->text()});
        }
        if (roll < 94 && win != main)
            return act({now(), QStringLiteral("close"), pathOf(win), {}});
        if (roll < 97)
            return act({now(), QStringLiteral("activate"), pathOf(win), {}});
        act({now(), QStringLiteral("file"), {}, QStringLiteral("random-%1.txt").arg(m_actCount)});
    }

    void act(const Act &a)
    {
        record(a);
        give(a);
    }

    // Gives one act through the window system; what no longer stands is noted and skipped.
    void give(const Act &a)
    {
        if (a.kind == QLatin1String("fault")) {
            if (!m_rig.sim->ok(a.arg))
                note(QStringLiteral("the simulator refused: ") + a.arg);
            return;
        }
        if (a.kind == QLatin1String("phase")) {
            const int hi = a.arg.section(QLatin1Char('-'), 1, 1).section(QLatin1Char(' '), 0, 0).toInt();
            applyPhase(now(), a.target, hi, {});
            return;
        }
        if (a.kind == QLatin1String("quiet")) {
            const qint64 t = now();
            m_quietUntil = t + a.arg.toInt();
            m_quietSettledFrom = -1;
            QTimer::singleShot(a.arg.toInt(), [this] {
                if (m_quietSettledFrom >= 0)
                    m_quietSettled << qMakePair(m_quietSettledFrom, now());
            });
            return;
        }
        if (m_replaying && a.kind != QLatin1String("note"))
            record(a);
        if (a.kind == QLatin1String("file")) {
            // In the run's own folder, which a replay has too.
            m_rig.dialogs.queueFileName(m_rig.env.path(a.arg));
            return;
        }
        if (a.kind == QLatin1String("menu")) {
            auto *bar = static_cast<QMainWindow *>(&m_rig.program->window())->menuBar();
            for (QAction *top : bar->actions())
                if (top->text() == a.arg && top->isVisible())
                    return person::click(bar, bar->actionGeometry(top).center());
            return note(QStringLiteral("no menu ") + a.arg);
        }
        if (a.kind == QLatin1String("menuitem") || a.kind == QLatin1String("popupclick")) {
            QWidget *popup = QApplication::activePopupWidget();
            if (!popup)
                return note(QStringLiteral("no popup for ") + a.arg);
            if (a.kind == QLatin1String("popupclick"))
                return person::click(popup, parsePoint(a.arg));
            if (auto *m = qobject_cast<QMenu *>(popup))
                for (QAction *item : m->actions())
                    if (item->objectName() == a.arg || (item->objectName().isEmpty() && item->text() == a.arg))
                        return person::click(m, m->actionGeometry(item).center());
            return note(QStringLiteral("no item ") + a.arg);
        }
        QWidget *w = findPath(a.target);
        if (!w)
            return note(QStringLiteral("gone: ") + a.target);
        if (a.kind == QLatin1String("click"))
            person::click(w, parsePoint(a.arg));
        else if (a.kind == QLatin1String("dclick"))
            person::doubleClick(w, parsePoint(a.arg));
        else if (a.kind == QLatin1String("type")) {
            person::click(w);
            person::type(w, a.arg);
        }
        else if (a.kind == QLatin1String("key"))
            person::key(w, a.arg.toInt());
        else if (a.kind == QLatin1String("shortcut")) {
            const QKeySequence seq(a.arg, QKeySequence::PortableText);
            if (seq.isEmpty())
                return;
            const QKeyCombination k = seq[0];
            const QString text = k.keyboardModifiers() == Qt::NoModifier && a.arg.size() == 1 ? a.arg : QString();
            person::key(w, int(k.key()), k.keyboardModifiers(), text);
        }
        else if (a.kind == QLatin1String("close"))
            person::closeBox(w);
        else if (a.kind == QLatin1String("activate"))
            person::activateGesture(w)();
    }

    // At the end: popups and dialogs closed as a person leaves; true once none stands.
    bool closeWhatStands()
    {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            person::key(popup, Qt::Key_Escape);
            return false;
        }
        if (QWidget *modal = QApplication::activeModalWidget()) {
            person::closeBox(modal);
            return false;
        }
        // A window that waits for its person (Graph Properties) holds its loop until it closes.
        for (QWidget *w : windows())
            if (w != &m_rig.program->window()) {
                person::closeBox(w);
                return false;
            }
        return m_standing == 0 && m_rig.dialogs.openBoxes() == 0;
    }

    ProgramRig &m_rig;
    Transport m_transport;
    quint32 m_seed;
    int m_minutes;
    std::mt19937 m_rng;
    QFile m_acts;
    QTextStream m_out;
    bool m_replaying = false;
    QList<Act> m_replay, m_replayAnswers;
    QSet<QString> m_leavingAnswered;
    bool m_done = false, m_finished = false;
    qint64 m_endAt = 0;
    qint64 m_startMs = 0, m_endMs = 0;
    int m_popupActs = 0;
    int m_actCount = 0, m_hangs = 0, m_standing = 0, m_nestedBefore = 0, m_nestedSeen = 0;
    QList<qint64> m_actTimes;
    // The link: phases (from, longest reply), stretches in which it was fine, the sample time.
    QList<QPair<qint64, qint64>> m_latencies, m_fineStretches, m_quietSettled;
    // When a daily schedule was set (to -1: still set).
    QList<QPair<qint64, qint64>> m_scheduleSet;
    QList<QPair<qint64, double>> m_sampleTimes;
    bool m_fine = false, m_lastPhaseFine = false;
    qint64 m_fineFrom = 0, m_phaseFineSince = -1;
    qint64 m_nextQuietAt = 25000, m_quietUntil = -1, m_quietSettledFrom = -1;
    // The watchdog.
    std::atomic<int> m_beat{0};
    std::thread m_watchdog;
    std::mutex m_watchMutex, m_lastMutex;
    std::condition_variable m_watchCv;
    bool m_watchStop = false;
    std::string m_last;
};

void randomInput(Transport transport, quint32 fixedSeed)
{
    bool ok = false;
    int minutes = qEnvironmentVariableIntValue("KV_RANDOM_MINUTES", &ok);
    if (!ok || minutes <= 0)
        minutes = 1;
    quint32 seed = quint32(qEnvironmentVariable("KV_RANDOM_SEED").toUInt(&ok));
    if (!ok)
        seed = fixedSeed;
    const QString name = transport == Transport::Tcp ? QStringLiteral("tcp") : QStringLiteral("serial");
    QString actsPath = qEnvironmentVariable("KV_RANDOM_ACTS");
    if (actsPath.isEmpty())
        actsPath = QDir::current().absoluteFilePath(QStringLiteral("random-input-%1-%2.acts").arg(name).arg(seed));
    const QString replay = qEnvironmentVariable("KV_RANDOM_REPLAY");

    ProgramRig rig;
    if (transport == Transport::Tcp) {
        ASSERT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
    }
    else
        ASSERT_TRUE(rig.serialUnit()) << rig.sim->error().toStdString();
    // Replies of up to 1.5 s are a slow link, not a lost one: the time-outs grow with it.
    rig.store(QStringLiteral("TermDelay"), QStringLiteral("4.5"));
    ASSERT_TRUE(rig.start());
    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditBefore = AuditFileEntries(auditPath).size();

    RandomRun run(rig, transport, seed, minutes, actsPath, replay);
    const bool ended = run.run();
    const RandomRun::Findings f = run.check(AuditFileEntries(auditPath).mid(auditBefore));
    const QString figures = QStringLiteral("random input over %1, seed %2, %3 min: acts %4, samples %5, longest gap while fine %6 ms "
                                           "(from %13 ms, %14 commands in it; unexplained %7 ms), writes %8 (ungiven %9), crashes 0, "
                                           "hangs %10, tripwire %11; acts in %12")
                                .arg(name).arg(run.seed()).arg(run.minutes()).arg(f.acts).arg(f.samples).arg(f.longestGapFine)
                                .arg(f.longestUnexplained).arg(f.writes).arg(f.ungiven).arg(f.hangs).arg(f.tripwire).arg(actsPath).arg(f.longestGapAt)
                                .arg(f.longestGapCommands);
    std::printf("%s\n", qPrintable(figures));
    std::fflush(stdout);
    QFile fig(actsPath + QStringLiteral(".figures"));
    if (fig.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        fig.write(figures.toUtf8() + "\n" + f.problems.join(QLatin1Char('\n')).toUtf8() + "\n");
    EXPECT_TRUE(ended) << "the run did not end: a box or dialog stands, or what was given never ran";
    EXPECT_TRUE(f.problems.isEmpty()) << f.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(f.samples, 0);
    // The tripwire is counted above with the act it followed; the listener would count it again.
    kv::test::allowNestedExchanges();
}

TEST(RandomInput, OverTcp) { randomInput(Transport::Tcp, 4711); }

TEST(RandomInput, OverSerial) { randomInput(Transport::Serial, 2718); }

} // namespace
