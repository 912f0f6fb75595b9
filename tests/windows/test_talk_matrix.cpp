// What a person gives while an exchange with a slow unit waits, one row per control that opens a
// box or a dialog or talks to the unit: given through the window system inside an exchange, boxes
// standing modal until a person answers them. A box or dialog stands above no exchange, and the
// cycle goes on under it; a control that talks is carried out whole, nothing refused, and the
// person is told nothing that is not so.
#include "auditfile.h"
#include "busylinkrig.h"
#include "fullviewpage.h"
#include "waits.h"

#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "mainwindow/commandline/commandlineconfigwindow.h"
#include "acquisition/unitruncontrol.h"
#include "link/unitwrite.h"
#include "logging/logfiles.h"
#include "mainwindow/statuswidgets.h"
#include "windows/windowlife.h"
#include "windows/printerchoice.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QFileInfo>
#include <QCheckBox>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace talk_matrix {

QStringList lines(const QList<QByteArray> &raw)
{
    QStringList out;
    for (const QByteArray &l : raw)
        out << QString::fromLatin1(l);
    return out;
}

struct TalkRig : BusyLinkRig {
    int latencyMs = 300;
    bool serial = false;
    std::vector<std::unique_ptr<ExchangeMoment>> moments;

    bool unit() { return serial ? serialUnit() : tcpUnit(); }
    bool slow() { return sim->ok(QStringLiteral("latency %1").arg(latencyMs)); }
    // One whole cycle at the slow pace, and the sample interval after it.
    int cycleMs() const { return int(DefaultPollCycle.size()) * latencyMs + sampleMs(); }
    int sampleMs() const { return 2000; }

    std::string heardSince(qsizetype from) const { return receivedSince(from).join(QLatin1Char(' ')).toStdString(); }
    ExchangeMoment &actInPoll(int atMs, person::Gesture act, const QStringList &heard = {QStringLiteral("=")})
    {
        moments.push_back(std::make_unique<ExchangeMoment>(
            *sim, [](const QString &l) { return DefaultPollCycle.contains(l); }, atMs, *sim, heard));
        moments.back()->fire(std::move(act));
        return *moments.back();
    }
    ExchangeMoment &actIn(ExchangeMoment::Opens opens, person::Gesture act)
    {
        moments.push_back(std::make_unique<ExchangeMoment>(*sim, std::move(opens), latencyMs / 3, *sim,
                                                           QStringList{QStringLiteral("=")}));
        moments.back()->fire(std::move(act));
        return *moments.back();
    }
    bool acted(const ExchangeMoment &m) { return waitFor([&] { return m.acted(); }, 90); }
    std::string told() const
    {
        std::string out;
        for (const auto &m : dialogs.messages())
            out += " [" + m.prompt.toStdString() + "]";
        return out;
    }
    // Whole cycles heard from `from` to `to`: the poll list asked from its first command to its
    // last, a slot asked again (a reply the cycle did not trust) counted once.
    int wholeCycles(qsizetype from, qsizetype to = -1) const
    {
        const QStringList heard = lines(sim->receivedLines().mid(from, to < 0 ? -1 : to - from));
        int whole = 0;
        qsizetype next = 0; // the slot of the cycle under way asked next
        for (const QString &c : heard) {
            if (next > 0 && c == DefaultPollCycle[next - 1])
                continue;
            next = c == DefaultPollCycle[next] ? next + 1 : c == DefaultPollCycle.front() ? 1 : 0;
            if (next == DefaultPollCycle.size()) {
                ++whole;
                next = 0;
            }
        }
        return whole;
    }
    // The longest stretch, on the unit's clock, in which the link stood idle between two commands
    // heard from `from` to `to` (each command's own reply time taken off).
    qint64 longestIdleMs(qsizetype from, qsizetype to) const
    {
        const QList<SimProcess::Received> t = sim->transcript();
        qint64 longest = 0;
        for (qsizetype i = std::max<qsizetype>(from, 1); i < std::min(to, t.size()); ++i)
            longest = std::max(longest, t[i].atMs - t[i - 1].atMs - latencyMs);
        return longest;
    }
};

// The moments a box or a dialog stood, as transcript positions: from its first showing to its
// answer.
struct Standing {
    qsizetype shownAt = -1, goneAt = -1;
};

// Notes when `stands` first held and when it stopped holding again, from the event loop the box
// itself runs. A dialog of the program's own (`dialog`) is looked at for a whole cycle, then closed
// by its close box: the test's own code lies below its loop until then.
class StandWatch {
public:
    StandWatch(TalkRig &rig, std::function<bool()> stands, std::function<QWidget *()> dialog)
        : m_rig(rig), m_stands(std::move(stands)), m_dialog(std::move(dialog))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const bool now = m_stands();
            if (now && m.shownAt < 0) {
                m.shownAt = m_rig.sim->receivedLines().size();
                m_since.start();
            }
            if (!now && m.shownAt >= 0 && m.goneAt < 0)
                m.goneAt = m_rig.sim->receivedLines().size();
            // Closed in the end all the same, so that a dialog that holds the link fails the row
            // rather than hanging it.
            const bool looked = m_rig.wholeCycles(m.shownAt) >= 2 || m_since.elapsed() > deadlineMs(6 * m_rig.cycleMs());
            if (now && m_dialog && !m_closed && looked) {
                m_closed = true;
                if (QWidget *d = m_dialog())
                    person::closeBox(d);
            }
        });
        m_timer.start(5);
    }
    Standing m;

private:
    TalkRig &m_rig;
    std::function<bool()> m_stands;
    std::function<QWidget *()> m_dialog;
    bool m_closed = false;
    QElapsedTimer m_since;
    QTimer m_timer;
};

// ---- Boxes and dialogs stand above no exchange ------------------------------------------------

// What a row gives and what then stands: a scripted box, or a window of the program's own.
struct Opens {
    const char *name;
    // The window the person is in, ready; the row's boxes queued.
    std::function<QPointer<QWidget>(TalkRig &)> ready;
    std::function<person::Gesture(TalkRig &, QWidget *)> gesture;
    // The window that stands, when it is the program's own (null: a scripted box).
    std::function<QWidget *(TalkRig &)> dialog;
    // What holds once the box or dialog is gone.
    std::function<void(TalkRig &, QWidget *)> after;
};

QPointer<QWidget> mainWindow(TalkRig &rig)
{
    QWidget *w = &rig.program->window();
    return rig.present(w) ? w : nullptr;
}

QPointer<QWidget> commandLineConfig(TalkRig &rig)
{
    QPointer<QWidget> w = rig.open(menu::cmdCmdLine, form::AuxCmd);
    return w && rig.present(w) ? w : nullptr;
}

person::Gesture clickOn(QWidget *w, const char *name)
{
    auto *b = w ? w->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    return b ? person::clickGesture(b) : person::Gesture([] {});
}

const std::vector<Opens> &opens()
{
    static const std::vector<Opens> table{
        {"GraphPropertiesByF2", mainWindow,
         [](TalkRig &, QWidget *w) { return person::keyGesture(w, Qt::Key_F2); },
         [](TalkRig &rig) { return rig.program->forms().form(form::GraphProperties); }, nullptr},
        {"PrintByCtrlP", mainWindow,
         [](TalkRig &, QWidget *w) { return person::keyGesture(w, Qt::Key_P, Qt::ControlModifier); },
         [](TalkRig &rig) { return rig.program->forms().form(form::Print); }, nullptr},
        {"ExitQuestionByTheCloseBox",
         [](TalkRig &rig) {
             rig.store("chkClosePrompt", "1");
             rig.dialogs.queueAnswer(Msg::No, 2 * rig.cycleMs());
             return mainWindow(rig);
         },
         [](TalkRig &, QWidget *w) { return person::closeBoxGesture(w); }, nullptr,
         [](TalkRig &rig, QWidget *w) {
             EXPECT_TRUE(w && w->isVisible()) << "the program ended although the person said No";
             EXPECT_EQ(rig.exits + rig.quits, 0);
             EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Are you sure you want to exit?")), 1) << rig.told();
         }},
        {"BackupScreenDataByCtrlB",
         [](TalkRig &rig) {
             rig.dialogs.queueAnswer(Msg::Ok, 2 * rig.cycleMs());
             rig.dialogs.queueFileName(rig.env.path(QStringLiteral("backup.txt")));
             return mainWindow(rig);
         },
         [](TalkRig &, QWidget *w) { return person::keyGesture(w, Qt::Key_B, Qt::ControlModifier); }, nullptr,
         [](TalkRig &rig, QWidget *) {
             const QString path = rig.env.path(QStringLiteral("backup.txt"));
             ASSERT_TRUE(rig.waitFor([&] { return QFile::exists(path); }, 60)) << rig.told();
             ASSERT_TRUE(rig.settle());
             const auto text = rig.program->core().logs().ReadLogText(path);
             ASSERT_TRUE(text);
             EXPECT_TRUE(text->text.contains(QStringLiteral("Unit SN: 3160527"))) << text->text.left(400).toStdString();
             for (const char *sp : {"air sp: ", "wat sp: ", "rh sp: "}) {
                 const qsizetype at = text->text.indexOf(QLatin1String(sp));
                 ASSERT_GE(at, 0) << sp;
                 EXPECT_FALSE(text->text.mid(at + qsizetype(strlen(sp))).startsWith(QLatin1String("\r")))
                     << "a blank set point: " << text->text.mid(at, 40).toStdString();
             }
         }},
        // Clear All changes what the cycle records: its question stands above no exchange, and what
        // it empties is emptied once.
        {"ClearAllByShiftDel",
         [](TalkRig &rig) {
             rig.dialogs.queueAnswer(Msg::Yes, 2 * rig.cycleMs());
             return mainWindow(rig);
         },
         [](TalkRig &, QWidget *w) { return person::keyGesture(w, Qt::Key_Delete, Qt::ShiftModifier); }, nullptr,
         [](TalkRig &rig, QWidget *) {
             EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("clear all screen memory")), 1) << rig.told();
         }},
        {"AuditTrailOpen",
         [](TalkRig &rig) {
             QPointer<QWidget> w = rig.open(menu::cmdATLog, form::AuditLog);
             return w && rig.present(w) ? w : nullptr;
         },
         [](TalkRig &, QWidget *w) { return person::keyGesture(w, Qt::Key_O, Qt::ControlModifier); }, nullptr,
         [](TalkRig &rig, QWidget *) {
             const auto &r = rig.dialogs.records();
             EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const auto &x) { return x.kind == QLatin1String("open"); }), 1);
         }},
        {"CommandLineSaveIncomplete",
         [](TalkRig &rig) {
             QPointer<QWidget> w = commandLineConfig(rig);
             auto *cw = qobject_cast<CommandLineConfigWindow *>(w.data());
             if (!cw || !cw->txtCmdLbl(0))
                 return QPointer<QWidget>();
             cw->txtCmdLbl(0)->clear();
             return w;
         },
         [](TalkRig &, QWidget *w) { return clickOn(w, "cmdSave"); }, nullptr,
         [](TalkRig &rig, QWidget *) {
             EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("All commands must be populated.")), 1) << rig.told();
         }},
        {"CommandLineWindowLog",
         [](TalkRig &rig) {
             rig.program->window().action(menu::cmdCommandLine)->trigger();
             if (!rig.waitFor([&] { return rig.program->forms().IsFormLoaded(form::CommandLine); }, 15))
                 return QPointer<QWidget>();
             QPointer<QWidget> w = rig.program->forms().form(form::CommandLine);
             return w && rig.present(w) ? w : nullptr;
         },
         [](TalkRig &, QWidget *w) {
             auto *bar = w->findChild<QMenuBar *>();
             QAction *log = w->findChild<QAction *>(QStringLiteral("cmdLog"));
             return bar && log ? person::clickGesture(bar, bar->actionGeometry(log).center()) : person::Gesture([] {});
         },
         nullptr,
         [](TalkRig &rig, QWidget *) {
             const auto &r = rig.dialogs.records();
             EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const auto &x) { return x.kind == QLatin1String("save"); }), 1);
         }},
    };
    return table;
}

struct OpensCase {
    const Opens *row;
    int latencyMs;
    bool serial = false;
};

void PrintTo(const OpensCase &c, std::ostream *os)
{
    *os << c.row->name << " at " << c.latencyMs << " ms" << (c.serial ? " over serial" : "");
}

class BoxGivenInAnExchange : public ::testing::TestWithParam<OpensCase> {};

// The box or dialog opens once the exchange is over, never above it; while it stands, whole
// cycles go on under it, the link never idle longer than the sample interval.
TEST_P(BoxGivenInAnExchange, StandsAboveNoExchangeAndTheCycleGoesOnUnderIt)
{
    const Opens &row = *GetParam().row;
    TalkRig rig;
    rig.latencyMs = GetParam().latencyMs;
    rig.serial = GetParam().serial;
    rig.store("chkClosePrompt", "0");
    rig.store("TermDelay", QString::number(std::max(1.0, rig.latencyMs * 3 / 1000.0)));
    // A person reads the box for three cycles before answering: one whole cycle under it even when a
    // loaded or instrumented build stretches each cycle by half.
    rig.dialogs.answerAfterMs = 3 * rig.cycleMs();
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = row.ready(rig);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.settle());
    const person::Gesture act = row.gesture(rig, w);
    StandWatch watch(rig, [&] {
        if (!row.dialog)
            return rig.dialogs.openBoxes() > 0;
        QWidget *d = row.dialog(rig);
        return d && d->isVisible();
    }, row.dialog ? std::function<QWidget *()>([&] { return row.dialog(rig); }) : nullptr);
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, act);
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return watch.m.shownAt >= 0; }, 60)) << "nothing opened: " << rig.heardSince(from) << rig.told();
    ASSERT_TRUE(rig.waitFor([&] { return watch.m.goneAt >= 0; }, 4 * rig.cycleMs() / 1000.0 + 30))
        << "no cycle went on under it: " << rig.heardSince(watch.m.shownAt);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    ASSERT_TRUE(rig.settle());
    EXPECT_GE(rig.wholeCycles(watch.m.shownAt, watch.m.goneAt), 1)
        << "no whole cycle while it stood: " << rig.receivedSince(watch.m.shownAt).mid(0, watch.m.goneAt - watch.m.shownAt).join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(rig.longestIdleMs(watch.m.shownAt, watch.m.goneAt), rig.sampleMs() + 50)
        << rig.heardSince(watch.m.shownAt);
    if (row.after)
        row.after(rig, w);
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.busyBoxes(), QStringList());
}

// Over TCP at both latencies; over a serial pseudo-terminal, whose wait runs the same events, at
// 300 ms.
std::vector<OpensCase> opensCases()
{
    std::vector<OpensCase> out;
    for (const Opens &r : opens()) {
        for (int l : {300, 1500})
            out.push_back({&r, l});
        out.push_back({&r, 300, true});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, BoxGivenInAnExchange, ::testing::ValuesIn(opensCases()),
                         [](const ::testing::TestParamInfo<OpensCase> &info) {
                             return std::string(info.param.row->name) + (info.param.serial ? "OverSerial" : "") + "_at"
                                    + std::to_string(info.param.latencyMs) + "ms";
                         });

// Graph Properties opened at a step of a cycle stands; Print given during a later cycle opens its
// printer dialog above it once that cycle is over, the cycles go on under both, and each closes by
// its close box. Neither waits on the stack: were the Print held below Graph Properties, or the
// cycle below either, neither dialog would ever close.
TEST(DialogAboveAStep, PrintGivenUnderItOpensAndBothCloseByTheirCloseBoxes)
{
    TalkRig rig;
    rig.store("chkClosePrompt", "0");
    rig.store("TermDelay", "1");
    rig.dialogs.answerAfterMs = 2 * rig.cycleMs();
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> main = mainWindow(rig);
    ASSERT_TRUE(main);
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.slow());
    const auto cycleBegins = [](const QString &l) { return l == DefaultPollCycle.front(); };
    const auto shown = [&rig](Form f) -> QWidget * {
        QWidget *d = rig.program->forms().form(f);
        return d && d->isVisible() ? d : nullptr;
    };

    // Run from the innermost event loop (the dialogs' own): the test's code lies below them.
    enum class Stage { GraphProperties, Printer, Looking, PrinterClosing, GraphPropertiesClosing, Done };
    Stage stage = Stage::GraphProperties;
    const char *stuck = nullptr;
    Standing printer;
    QElapsedTimer since;
    since.start();
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        QWidget *props = shown(form::GraphProperties), *print = shown(form::Print);
        switch (stage) {
        case Stage::GraphProperties:
            if (props) {
                rig.actIn(cycleBegins, person::keyGesture(main, Qt::Key_P, Qt::ControlModifier));
                stage = Stage::Printer;
            }
            break;
        case Stage::Printer:
            if (print) {
                printer.shownAt = rig.sim->receivedLines().size();
                stage = Stage::Looking;
            }
            break;
        case Stage::Looking:
            if (rig.wholeCycles(printer.shownAt) >= 2) {
                person::closeBox(print);
                stage = Stage::PrinterClosing;
            }
            break;
        case Stage::PrinterClosing:
            if (!print) {
                printer.goneAt = rig.sim->receivedLines().size();
                person::closeBox(props);
                stage = Stage::GraphPropertiesClosing;
            }
            break;
        case Stage::GraphPropertiesClosing:
            if (!props)
                stage = Stage::Done;
            break;
        case Stage::Done:
            break;
        }
        // Taken down all the same, so that a dialog that never closes fails the row, not hangs it.
        if (stage != Stage::Done && since.elapsed() > deadlineMs(12 * rig.cycleMs())) {
            static const char *const names[] = {"Graph Properties never opened", "the printer dialog never opened",
                                                "no cycles under the printer dialog", "the printer dialog did not close",
                                                "Graph Properties did not close"};
            stuck = names[int(stage)];
            for (QWidget *d : {print, props})
                if (d)
                    d->hide();
            stage = Stage::Done;
        }
    });
    script.start(5);
    const qsizetype from = rig.sim->receivedLines().size();
    rig.actIn(cycleBegins, person::keyGesture(main, Qt::Key_F2));
    ASSERT_TRUE(rig.waitFor([&] { return stage == Stage::Done; }, 24 * rig.cycleMs() / 1000.0 + 60));
    script.stop();
    EXPECT_EQ(stuck, nullptr) << stuck << ": " << rig.heardSince(from) << rig.told();
    if (stuck)
        return;
    EXPECT_GE(rig.wholeCycles(printer.shownAt, printer.goneAt), 1) << rig.heardSince(printer.shownAt);
    EXPECT_LE(rig.longestIdleMs(printer.shownAt, printer.goneAt), rig.sampleMs() + 50) << rig.heardSince(printer.shownAt);
    // Nothing left waiting, and the cycles go on.
    ASSERT_TRUE(rig.settle());
    const qsizetype after = rig.sim->receivedLines().size();
    EXPECT_TRUE(rig.waitFor([&] { return rig.wholeCycles(after) >= 1; }, 4 * rig.cycleMs() / 1000.0 + 30)) << rig.heardSince(after);
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.busyBoxes(), QStringList());
}

// ---- Controls that talk ------------------------------------------------------------------------

struct Talks {
    const char *name;
    bool serial;
    std::function<QPointer<QWidget>(TalkRig &)> ready;
    std::function<person::Gesture(TalkRig &, QWidget *)> gesture;
    // What reached the unit and what the window shows once the action is over.
    std::function<void(TalkRig &, QWidget *, qsizetype from)> check;
};

QPointer<conf::ConfigWindow> configureTavik(TalkRig &rig)
{
    QPointer<conf::ConfigWindow> cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
    if (!cw || !rig.waitFor([&] { return cw && !cw->controller().IsLoading; }, 30) || !rig.settle(cw) || !rig.present(cw))
        return nullptr;
    return cw;
}

// The full view shows the unit's values, none left at the defaults of a refused read.
void fullViewShowsTheUnit(TalkRig &rig, QWidget *w, qsizetype from)
{
    auto *cw = qobject_cast<conf::ConfigWindow *>(w);
    ASSERT_TRUE(cw);
    ASSERT_TRUE(rig.waitFor([&] { return cw->fullViewShown(); }, 60)) << rig.heardSince(from);
    // The pages' reads wait for the link like any work: over once nothing waits or runs.
    ASSERT_TRUE(actionsSettled(120 * 1000));
    ASSERT_TRUE(rig.waitFor([&] { return !cw->pages().IsLoading && WindowLife::of(cw)->running() == 0; }, 60))
        << rig.heardSince(from);
    EXPECT_EQ(cw->pages().values.dewPointSwitch, QStringLiteral("12.50"));
}

// Every cycle heard since `from` asks one poll list whole: `before` or `after`, never part of each.
void everyCycleOneList(TalkRig &rig, qsizetype from, const QStringList &before, const QStringList &after)
{
    // A command sent again for want of an answer (a loaded machine answers late) is one step.
    QStringList heard = rig.receivedSince(from);
    heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
    const qsizetype length = before.size();
    bool sawAfter = false;
    for (qsizetype at = heard.indexOf(before.front()); at >= 0;) {
        const qsizetype next = heard.indexOf(before.front(), at + 1);
        const QStringList cycle = heard.mid(at, length);
        if (next >= 0 || cycle.size() == length) {
            EXPECT_TRUE(cycle == before || cycle == after) << "a cycle of two lists: " << cycle.join(QLatin1Char(' ')).toStdString();
            sawAfter |= cycle == after;
        }
        at = next;
    }
    EXPECT_TRUE(sawAfter) << "the new list was never asked: " << rig.heardSince(from);
}

const QStringList DefaultPolls = DefaultPollCycle.mid(0, 8);
const QStringList AuxInThirdSlot = [] {
    QStringList l = DefaultPolls;
    l[2] = QStringLiteral("?XP");
    return l;
}();

// The command-line configuration open, its third row asking the aux value instead.
QPointer<QWidget> auxInTheThirdRow(TalkRig &rig)
{
    QPointer<QWidget> w = commandLineConfig(rig);
    auto *cw = qobject_cast<CommandLineConfigWindow *>(w.data());
    if (!cw || !cw->cmbCmd(2))
        return nullptr;
    cw->cmbCmd(2)->setEditText(QStringLiteral("?XP"));
    return w;
}

person::Gesture hashKey(QWidget *w)
{
    QWidget *focused = QApplication::focusWidget();
    return person::keyGesture(focused && w->isAncestorOf(focused) ? focused : w, Qt::Key_NumberSign, Qt::NoModifier,
                              QStringLiteral("#"));
}

person::Gesture serialDoubleClick(QWidget *w)
{
    auto *serial = w->findChild<QLabel *>(QStringLiteral("lblSerial"));
    return serial ? person::then(person::clickGesture(serial), person::secondClickGesture(serial)) : person::Gesture([] {});
}

// Configure Tavik with two of the three hidden gestures that open its full view given already.
QPointer<QWidget> twoGesturesGiven(TalkRig &rig, person::Gesture (*gesture)(QWidget *))
{
    // A dew-point switch that is not a page's default (12.50): a read left undone shows 00.00.
    if (!rig.sim->ok(QStringLiteral("mm 2004 04E2")))
        return nullptr;
    QPointer<conf::ConfigWindow> cw = configureTavik(rig);
    if (!cw)
        return nullptr;
    for (int i = 0; i < 2; ++i) {
        gesture(cw)();
        if (!loopTurned(rig.pump, 10))
            return nullptr;
    }
    return cw && !cw->fullViewShown() ? QPointer<QWidget>(cw.data()) : nullptr;
}

// ---- Select Port over TCP, a unit behind a serial port too ---------------------------------------

QListWidget *portList(QWidget *w) { return w ? w->findChild<QListWidget *>(QStringLiteral("List1")) : nullptr; }

QString portRow(QWidget *w, const QString &prefix)
{
    QListWidget *list = portList(w);
    for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->text().startsWith(prefix))
            return list->item(i)->text();
    return {};
}

// Polling the unit over TCP, a second unit behind COM 4, and Select Port open on the lists its
// first scan found.
QPointer<QWidget> portWindowOverTcp(TalkRig &rig)
{
    if (!rig.secondSerialUnit(4) || !rig.other->ok(QStringLiteral("serial 7654321")))
        return nullptr;
    QPointer<QWidget> w = rig.open(menu::cmdPort, form::Port);
    if (!w || !rig.waitFor([&] { return !portRow(w, QStringLiteral("COM 4- ")).isEmpty(); }, 60) || !rig.settle(w) ||
        !rig.present(w))
        return nullptr;
    return w;
}

// The cycles heard since `from`, each from its first command to the next cycle's: every one asks
// the poll list once, whole, in order (the last may be under way), with nothing of its own asked
// twice and nothing else between its commands.
void everyCycleWhole(TalkRig &rig, qsizetype from)
{
    const QStringList heard = rig.receivedSince(from);
    qsizetype at = heard.indexOf(DefaultPollCycle.front());
    ASSERT_GE(at, 0) << rig.heardSince(from);
    while (at >= 0) {
        const qsizetype next = heard.indexOf(DefaultPollCycle.front(), at + 1);
        const QStringList cycle = heard.mid(at, next < 0 ? -1 : next - at);
        const QStringList expected = DefaultPollCycle.mid(0, next < 0 ? cycle.size() : DefaultPollCycle.size());
        // A cycle runs whole; what comes between two cycles (a window's own reads) is not part of it.
        EXPECT_EQ(cycle.mid(0, expected.size()), expected)
            << "a cycle cut short or asked again: " << cycle.join(QLatin1Char(' ')).toStdString();
        at = next;
    }
}

void portWindowStillPollsTheTcpUnit(TalkRig &rig, qsizetype from)
{
    EXPECT_EQ(rig.program->state().link.CommPort, rig.sim->address());
    EXPECT_EQ(rig.program->state().unit.UnitSN, QStringLiteral("3160527"));
    const qsizetype now = rig.sim->receivedLines().size();
    ASSERT_TRUE(rig.waitFor([&] { return rig.wholeCycles(now) >= 1; }, 60)) << "polling stopped: " << rig.heardSince(from);
    everyCycleWhole(rig, from);
}

// ---- The Modbus page of Configure Tavik's full view -----------------------------------------------

// The board's Modbus commands 1, 2 and 20, each a command of its own (device, function, slave
// register, board register, options) so that a blank or another command shows.
const char *const BoardCommands[] = {"am 108B 0103", "am 108C 2001", "am 108D 1011", "am 108E 0000",
                                     "am 108F 0210", "am 1090 2002", "am 1091 1012", "am 1092 0001",
                                     "am 10D7 1403", "am 10D8 2020", "am 10D9 1020", "am 10DA 0080"};

QPointer<QWidget> modbusPage(TalkRig &rig)
{
    for (const char *c : BoardCommands)
        if (!rig.sim->ok(QString::fromLatin1(c)))
            return nullptr;
    QPointer<conf::ConfigWindow> cw = configureTavik(rig);
    if (!cw)
        return nullptr;
    if (!showFullViewPage(rig, cw, QStringLiteral("Modbus")))
        return nullptr;
    auto *slave = cw->findChild<QLineEdit *>(QStringLiteral("lblExtReg"));
    if (!slave || !rig.waitFor([&] { return slave->text() == QStringLiteral("2001"); }, 30) || !rig.present(cw))
        return nullptr;
    return QPointer<QWidget>(cw.data());
}

// The page shows command `n` as the board holds it, read once.
void modbusShowsCommand(TalkRig &rig, QWidget *w, qsizetype from, int n)
{
    auto *cw = qobject_cast<conf::ConfigWindow *>(w);
    ASSERT_TRUE(cw);
    const auto word = [n](int k) { return QStringLiteral("?AM %1").arg(0x1087 + 4 * n + k, 4, 16, QLatin1Char('0')).toUpper(); };
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(word(3)); }, 60)) << rig.heardSince(from) << rig.told();
    ASSERT_TRUE(rig.settle(w));
    const QStringList heard = rig.receivedSince(from);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(heard.count(word(k)), 1) << word(k).toStdString() << ": " << rig.heardSince(from);
    EXPECT_EQ(cw->pages().modbus.ModCmdNum, n);
    const auto text = [cw](const char *name) {
        auto *e = cw->findChild<QLineEdit *>(QString::fromLatin1(name));
        return e ? e->text() : QString();
    };
    const QString device = n == 2 ? QStringLiteral("02") : QStringLiteral("14");
    const QString slave = n == 2 ? QStringLiteral("2002") : QStringLiteral("2020");
    EXPECT_EQ(text("lblCmdNum"), QString::number(n));
    EXPECT_EQ(text("lblDvcAddress"), device);
    EXPECT_EQ(text("lblExtReg"), slave);
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(EventPump::waitingWork(), 0) << "the page keeps giving work";
}

const std::vector<Talks> &talks()
{
    static const auto runIcon = [](bool serial) {
        return Talks{
            serial ? "RunIconDoubleClickOverSerial" : "RunIconDoubleClick", serial, mainWindow,
            [](TalkRig &rig, QWidget *) {
                QWidget *icon = rig.program->window().icon(menu::imgON);
                return person::then(person::clickGesture(icon), person::secondClickGesture(icon));
            },
            [](TalkRig &rig, QWidget *, qsizetype from) {
                ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("=OO")); }, 60))
                    << rig.heardSince(from) << rig.told();
                ASSERT_TRUE(rig.settle());
                EXPECT_EQ(rig.dialogs.countMessages(StandbyDisabledNotice), 0) << rig.told();
                EXPECT_TRUE(rig.waitFor([&] { return rig.program->window().isItemVisible(menu::imgOFF); }, 30))
                    << "the standby icon is not shown";
            }};
    };
    static const std::vector<Talks> table{
        runIcon(false),
        runIcon(true),
        {"CommandLineSaveBetweenCycles", false, auxInTheThirdRow,
         [](TalkRig &, QWidget *w) { return clickOn(w, "cmdSave"); },
         [](TalkRig &rig, QWidget *w, qsizetype from) {
             ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).count(QStringLiteral("?XP")) >= 2; }, 90))
                 << rig.heardSince(from) << rig.told();
             ASSERT_TRUE(rig.settle(w));
             everyCycleOneList(rig, from, DefaultPolls, AuxInThirdSlot);
         }},
        {"CommandLineRevertBetweenCycles", false,
         [](TalkRig &rig) {
             QPointer<QWidget> w = auxInTheThirdRow(rig);
             if (!w)
                 return w;
             person::click(w->findChild<QWidget *>(QStringLiteral("cmdSave")));
             const qsizetype from = rig.sim->receivedLines().size();
             if (!rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("?XP")); }, 30) || !rig.settle(w))
                 return QPointer<QWidget>();
             return w;
         },
         [](TalkRig &, QWidget *w) { return clickOn(w, "cmdDefault"); },
         [](TalkRig &rig, QWidget *w, qsizetype from) {
             ASSERT_TRUE(rig.waitFor([&] {
                 const QStringList heard = rig.receivedSince(from);
                 return heard.lastIndexOf(QStringLiteral("?WP")) > heard.lastIndexOf(QStringLiteral("?XP")) + 8;
             }, 90)) << rig.heardSince(from) << rig.told();
             ASSERT_TRUE(rig.settle(w));
             everyCycleOneList(rig, from, AuxInThirdSlot, DefaultPolls);
         }},
        {"CurrentDataByCtrlD", false, mainWindow,
         [](TalkRig &, QWidget *w) { return person::keyGesture(w, Qt::Key_D, Qt::ControlModifier); },
         [](TalkRig &rig, QWidget *, qsizetype from) {
             ASSERT_TRUE(rig.waitFor([&] { return rig.program->forms().IsFormLoaded(form::Setpoints); }, 30));
             QWidget *cd = rig.program->forms().form(form::Setpoints);
             ASSERT_TRUE(rig.settle(cd, 120));
             const QStringList heard = rig.receivedSince(from);
             for (const QString &q : SetPointTableReads)
                 EXPECT_TRUE(heard.contains(q)) << q.toStdString() << " never asked: " << rig.heardSince(from);
             for (QLineEdit *box : cd->findChildren<QLineEdit *>()) {
                 if (box->isVisibleTo(cd) && !box->isReadOnly())
                     EXPECT_FALSE(box->text().isEmpty()) << box->objectName().toStdString() << " is blank";
             }
         }},
        {"ConfigureTavikDryerButton", false,
         [](TalkRig &rig) { return QPointer<QWidget>(configureTavik(rig).data()); },
         [](TalkRig &, QWidget *w) { return clickOn(w, "optDY"); },
         [](TalkRig &rig, QWidget *w, qsizetype from) {
             ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("=DY")); }, 60))
                 << rig.heardSince(from) << rig.told();
             ASSERT_TRUE(rig.settle(w));
             EXPECT_EQ(rig.receivedSince(from).count(QStringLiteral("=DY")), 1) << rig.heardSince(from);
         }},
        {"ConfigureTavikFullViewByThirdHash", false,
         [](TalkRig &rig) { return twoGesturesGiven(rig, hashKey); },
         [](TalkRig &, QWidget *w) { return hashKey(w); }, fullViewShowsTheUnit},
        {"ConfigureTavikFullViewByThirdDoubleClick", false,
         [](TalkRig &rig) { return twoGesturesGiven(rig, serialDoubleClick); },
         [](TalkRig &, QWidget *w) { return serialDoubleClick(w); }, fullViewShowsTheUnit},
        // The scan runs between cycles: the serial unit answers its probe on a link nobody else
        // waits on, and the TCP unit's cycle stands whole.
        {"SelectPortRefreshOverTcp", false, portWindowOverTcp,
         [](TalkRig &, QWidget *w) { return clickOn(w, "cmdRefresh"); },
         [](TalkRig &rig, QWidget *w, qsizetype from) {
             // The window's own scan probed COM 4 once, the refresh's again.
             ASSERT_TRUE(rig.waitFor([&] { return rig.other->receivedLines().count("?AP") >= 2; }, 60))
                 << "the refresh never probed COM 4: " << rig.heardSince(from) << rig.told() << " listed: "
                 << portRow(w, QStringLiteral("COM 4- ")).toStdString() << " COM 4 heard: "
                 << lines(rig.other->receivedLines()).join(QLatin1Char(' ')).toStdString();
             ASSERT_TRUE(rig.settle(w, 120));
             EXPECT_TRUE(portRow(w, QStringLiteral("COM 4- ")).startsWith(QStringLiteral("COM 4- Unit #7654321")))
                 << portRow(w, QStringLiteral("COM 4- ")).toStdString();
             ASSERT_NO_FATAL_FAILURE(portWindowStillPollsTheTcpUnit(rig, from));
             w->close();
         }},
        // Cancel puts the link back between cycles: the reply waited for arrives, the cycle ends
        // whole, and the sample is taken.
        {"SelectPortCancelOverTcp", false, portWindowOverTcp,
         [](TalkRig &, QWidget *w) { return clickOn(w, "cmdCancel"); },
         [](TalkRig &rig, QWidget *w, qsizetype from) {
             ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 60)) << "Cancel was lost";
             ASSERT_TRUE(rig.settle());
             ASSERT_NO_FATAL_FAILURE(portWindowStillPollsTheTcpUnit(rig, from));
         }},
        // Each step reads the command it shows, whole, from the board.
        {"ModbusCommandStepForward", false, [](TalkRig &rig) { return modbusPage(rig); },
         [](TalkRig &, QWidget *w) { return clickOn(w, "cmdCmdForward"); },
         [](TalkRig &rig, QWidget *w, qsizetype from) { modbusShowsCommand(rig, w, from, 2); }},
        {"ModbusCommandStepBack", false, [](TalkRig &rig) { return modbusPage(rig); },
         [](TalkRig &, QWidget *w) { return clickOn(w, "cmdCmdBack"); },
         [](TalkRig &rig, QWidget *w, qsizetype from) { modbusShowsCommand(rig, w, from, 20); }},
    };
    return table;
}

struct TalksCase {
    const Talks *row;
    int latencyMs;
};

void PrintTo(const TalksCase &c, std::ostream *os) { *os << c.row->name << " at " << c.latencyMs << " ms"; }

class TalkingControlGivenInAnExchange : public ::testing::TestWithParam<TalksCase> {};

// Carried out once the exchange is over: nothing refused, no box of a busy link, nothing false.
TEST_P(TalkingControlGivenInAnExchange, IsCarriedOutWholeWithNothingRefused)
{
    const Talks &row = *GetParam().row;
    TalkRig rig;
    rig.latencyMs = GetParam().latencyMs;
    rig.serial = row.serial;
    rig.store("chkClosePrompt", "0");
    rig.store("TermDelay", QString::number(std::max(1.0, rig.latencyMs * 3 / 1000.0)));
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = row.ready(rig);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.settle(w));
    const person::Gesture act = row.gesture(rig, w);
    rig.dialogs.clear();
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, act);
    ASSERT_TRUE(rig.acted(m));
    row.check(rig, w, from);
    rig.sim->ok(QStringLiteral("latency 0"));
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.busyBoxes(), QStringList());
}

std::vector<TalksCase> talksCases()
{
    std::vector<TalksCase> out;
    for (const Talks &r : talks())
        for (int l : {300, 1500})
            out.push_back({&r, l});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, TalkingControlGivenInAnExchange, ::testing::ValuesIn(talksCases()),
                         [](const ::testing::TestParamInfo<TalksCase> &info) {
                             return std::string(info.param.row->name) + "_at" + std::to_string(info.param.latencyMs) + "ms";
                         });

// ---- Select Port's first scan ------------------------------------------------------------------

bool isSlot(const QList<SimProcess::Received> &t, qsizetype i, qsizetype slot, const QString &unitPort)
{
    return t[i].port == unitPort && QString::fromLatin1(t[i].line) == DefaultPollCycle[slot];
}

// A cycle begins at `i`: its first command on the unit's port, not the scan's probe of that port
// (which asks the serial number next).
bool cycleBegins(const QList<SimProcess::Received> &t, qsizetype i, const QString &unitPort)
{
    return isSlot(t, i, 0, unitPort) && (i + 1 == t.size() || t[i + 1].line != "?MM B600");
}

// What broke into the cycles heard since `from`: each cycle, from its first command to its last,
// asks the poll list whole, in order and each command once, on the unit's own port, and nothing is
// heard on any port between; a cycle's command heard outside a whole cycle belongs to one cut
// short. The last cycle may be under way.
QStringList cyclesBrokenInto(const QList<SimProcess::Received> &t, qsizetype from, const QString &unitPort)
{
    QStringList out;
    const auto heard = [&](qsizetype i) { return QString::fromLatin1(t[i].line) + QLatin1Char('@') + t[i].port; };
    const auto is = [&](qsizetype i, qsizetype slot) { return isSlot(t, i, slot, unitPort); };
    for (qsizetype i = from; i < t.size();) {
        if (cycleBegins(t, i, unitPort)) {
            qsizetype k = 1;
            while (k < DefaultPollCycle.size() && i + k < t.size() && is(i + k, k))
                ++k;
            if (k < DefaultPollCycle.size() && i + k < t.size())
                out << QStringLiteral("after %1: %2").arg(DefaultPollCycle[k - 1], heard(i + k));
            i += k;
            continue;
        }
        if (t[i].port == unitPort && DefaultPollCycle.mid(1).contains(QString::fromLatin1(t[i].line)))
            out << QStringLiteral("outside a whole cycle: ") + heard(i);
        ++i;
    }
    return out;
}

int cyclesBegun(const QList<SimProcess::Received> &t, qsizetype from, const QString &unitPort)
{
    int begun = 0;
    for (qsizetype i = from; i < t.size(); ++i)
        begun += cycleBegins(t, i, unitPort);
    return begun;
}

int dataLines(TalkRig &rig, const QString &path)
{
    const auto text = rig.program->core().logs().ReadLogText(path);
    int lines = 0;
    for (const QString &line : text ? text->text.split(QStringLiteral("\r\n")) : QStringList()) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        lines += f.size() > 1 && f.first().toDouble(&ok) > 0 && ok && !line.contains(QLatin1Char('*'));
    }
    return lines;
}

struct ScanCase {
    bool serial;
    int latencyMs;
};

std::string scanCaseName(const ScanCase &c)
{
    return std::string(c.serial ? "serial_" : "tcp_") + std::to_string(c.latencyMs) + "ms";
}

void PrintTo(const ScanCase &c, std::ostream *os) { *os << scanCaseName(c); }

class SelectPortOpenedInACycle : public ::testing::TestWithParam<ScanCase> {};

// Communication Port chosen from its menu inside an exchange of the cycle: the window's first scan
// opens and probes the serial ports and puts the unit's port back, so it runs between two cycles.
// Over TCP the unit answers behind a serial port too, so that the probe is heard in the same
// transcript as the cycle.
TEST_P(SelectPortOpenedInACycle, ItsFirstScanRunsBetweenTwoCyclesAndNoSampleIsLost)
{
    const ScanCase c = GetParam();
    TalkRig rig;
    rig.latencyMs = c.latencyMs;
    rig.store("chkClosePrompt", "0");
    rig.store("TermDelay", QString::number(std::max(1.0, rig.latencyMs * 3 / 1000.0)));
    const QString unitPort = c.serial ? QStringLiteral("pty") : QStringLiteral("tcp");
    if (c.serial) {
        ASSERT_TRUE(rig.serialUnit(3));
    } else {
        SimProcess::Options o;
        o.ptyLink = TalkRig::comPath(4);
        rig.sim = std::make_unique<SimProcess>(o);
        ASSERT_TRUE(rig.sim->isReady()) << rig.sim->error().toStdString();
        rig.store(BaseSettings(rig.sim->address()));
    }
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QPointer<QWidget> w = mainWindow(rig);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.settle());
    const QString logPath = rig.env.path(QStringLiteral("scan.txt"));
    // The log's first cycle runs as it begins.
    const qsizetype logFrom = rig.sim->transcript().size();
    ASSERT_TRUE(p.core().logs().LogToFile(logPath, QString()));

    // The person opens the Configure menu, then chooses Communication Port inside an exchange.
    auto *bar = p.window().findChild<QMenuBar *>();
    QAction *configure = p.window().action(menu::mnuConfigure);
    QAction *item = p.window().action(menu::cmdPort);
    ASSERT_TRUE(bar && configure && configure->menu() && item);
    QMenu *menu = configure->menu();
    person::click(bar, bar->actionGeometry(configure).center());
    ASSERT_TRUE(rig.waitFor([&] { return menu->isVisible(); }, 10));
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->transcript().size();
    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, person::clickGesture(menu, menu->actionGeometry(item).center()));
    ASSERT_TRUE(rig.acted(m));

    const QString row = c.serial ? QStringLiteral("COM 3- ") : QStringLiteral("COM 4- ");
    ASSERT_TRUE(rig.waitFor([&] { return !portRow(p.forms().form(form::Port), row).isEmpty(); }, 120))
        << rig.heardSince(from) << rig.told();
    QPointer<QWidget> port = p.forms().form(form::Port);
    ASSERT_TRUE(rig.settle(port, 120));
    EXPECT_TRUE(portRow(port, row).startsWith(row + QStringLiteral("Unit #3160527"))) << portRow(port, row).toStdString();
    const qsizetype scanned = rig.sim->receivedLines().size();
    ASSERT_TRUE(rig.waitFor([&] { return rig.wholeCycles(scanned) >= 2; }, 4 * rig.cycleMs() / 1000.0))
        << "polling did not go on: " << rig.heardSince(scanned);

    const QStringList broken = cyclesBrokenInto(rig.sim->transcript(), from, unitPort);
    EXPECT_TRUE(broken.isEmpty()) << "heard inside a cycle: " << broken.join(QStringLiteral("; ")).toStdString()
                                  << "\nheard: " << rig.heardSince(from);
    EXPECT_TRUE(rig.receivedSince(from).contains(QStringLiteral("?MM B600"))) << "the scan probed nothing";
    // Every cycle begun since the log began has its data line.
    EXPECT_TRUE(rig.waitFor([&] { return dataLines(rig, logPath) == cyclesBegun(rig.sim->transcript(), logFrom, unitPort); },
                            3 * rig.cycleMs() / 1000.0))
        << dataLines(rig, logPath) << " data lines for " << cyclesBegun(rig.sim->transcript(), logFrom, unitPort)
        << " cycles begun: " << rig.heardSince(from);
    rig.sim->ok(QStringLiteral("latency 0"));
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    person::closeBox(port);
    EXPECT_TRUE(rig.waitFor([&] { return !port || !port->isVisible(); }, 60));
}

INSTANTIATE_TEST_SUITE_P(Links, SelectPortOpenedInACycle,
                         ::testing::Values(ScanCase{false, 300}, ScanCase{false, 1500}, ScanCase{true, 300},
                                           ScanCase{true, 1500}),
                         [](const ::testing::TestParamInfo<ScanCase> &info) { return scanCaseName(info.param); });

// ---- A menu's item chosen inside an exchange ----------------------------------------------------

// What a person does next who sees the menu still standing after a choice: the menu is closed
// as the platform closes it when an item is chosen, and the choice is carried out all the same.
struct AfterChoice {
    const char *name;
    bool byReturn; // the item lit and Return pressed, else clicked
    std::function<void(TalkRig &, QMenu *)> give;
};

class MenuChoiceInAnExchange : public ::testing::TestWithParam<AfterChoice> {};

// Connect chosen while an exchange waits: the click waited for the link with the menu left
// standing, so another item of the menu that opens a window at once, Esc or a click beside it
// closed the menu first, and the held click then fell on a menu no longer there.
TEST_P(MenuChoiceInAnExchange, TheMenuClosesAtTheChoiceAndTheChoiceRuns)
{
    TalkRig rig;
    rig.latencyMs = 1000;
    rig.store("TermDelay", "3");
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.settle());
    const QString auditPath = p.core().audit().currentFilePath();
    auto *bar = p.window().findChild<QMenuBar *>();
    QAction *configure = p.window().action(menu::mnuConfigure);
    QAction *item = p.window().action(menu::cmdConnect);
    ASSERT_TRUE(bar && configure && configure->menu() && item);
    QMenu *menu = configure->menu();
    const AfterChoice next = GetParam();
    person::click(bar, bar->actionGeometry(configure).center());
    ASSERT_TRUE(rig.waitFor([&] { return menu->isVisible(); }, 10));
    if (next.byReturn) {
        person::hoverGesture(menu, menu->actionGeometry(item).center())();
        ASSERT_TRUE(rig.waitFor([&] { return menu->activeAction() == item; }, 10));
    }
    ASSERT_TRUE(rig.slow());

    // The choice, and a third of a reply later, in the same exchange, what the person does on
    // seeing the screen then.
    ExchangeMoment &chosen = rig.actInPoll(rig.latencyMs / 3, next.byReturn ? person::keyGesture(menu, Qt::Key_Return)
                                                                             : person::clickGesture(menu, menu->actionGeometry(item).center()));
    bool stood = false;
    ExchangeMoment &looked = rig.actInPoll(2 * rig.latencyMs / 3, [&rig, &stood, menu, next] {
        QMetaObject::invokeMethod(
            qApp,
            [&rig, &stood, menu, next] {
                stood = menu->isVisible();
                if (stood)
                    next.give(rig, menu);
            },
            Qt::QueuedConnection);
    });
    ASSERT_TRUE(rig.acted(chosen));
    ASSERT_TRUE(rig.acted(looked));
    ASSERT_TRUE(rig.waitFor([&] { return p.state().link.CommStopped; }, 60))
        << "the choice was lost; the menu stood after it: " << stood;
    EXPECT_FALSE(stood) << "the menu stood after the person chose an item in it";
    ASSERT_TRUE(actionsSettled());
    EXPECT_EQ(AuditFileEntries(auditPath).count(QStringLiteral("Communication manually disabled.")), 1);
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuChoiceInAnExchange,
    ::testing::Values(
        AfterChoice{"AnotherItemThatOpensAWindow", false,
                    [](TalkRig &rig, QMenu *menu) {
                        QAction *tavik = rig.program->window().action(menu::cmdTavik);
                        person::click(menu, menu->actionGeometry(tavik).center());
                    }},
        AfterChoice{"Esc", false, [](TalkRig &, QMenu *menu) { person::key(menu, Qt::Key_Escape); }},
        AfterChoice{"AClickBeside", false,
                    [](TalkRig &rig, QMenu *) {
                        QWidget *surface = rig.program->window().findChild<QWidget *>(QStringLiteral("Form1Surface"));
                        person::click(surface, surface->rect().center());
                    }},
        AfterChoice{"ReturnThenEsc", true, [](TalkRig &, QMenu *menu) { person::key(menu, Qt::Key_Escape); }}),
    [](const ::testing::TestParamInfo<AfterChoice> &info) { return std::string(info.param.name); });

// ---- What the cycle records changes between cycles --------------------------------------------

class LogGivenInACycle : public ::testing::TestWithParam<int> {};

// Ctrl+S given after a cycle read the air temperature, its save dialog answered late: the new
// log's first data line was read after the log began. The unit's air value changes the moment the
// log's file is there, so a line begun before it shows the old value.
TEST_P(LogGivenInACycle, TheFirstDataLineIsReadAfterTheLogBegan)
{
    TalkRig rig;
    rig.latencyMs = GetParam();
    rig.store("chkClosePrompt", "0");
    rig.store("TermDelay", QString::number(std::max(1.0, rig.latencyMs * 3 / 1000.0)));
    rig.dialogs.answerAfterMs = rig.cycleMs();
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("value AP 11.1")));
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = mainWindow(rig);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.settle());
    const QString path = rig.env.path(QStringLiteral("new.txt"));
    rig.dialogs.queueFileName(path);
    // On every pass of the event loop, the program's waits' included.
    bool changed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!changed && QFile::exists(path))
            changed = rig.sim->ok(QStringLiteral("value AP 33.3"));
    });
    watch.start(0);
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    ExchangeMoment &m = rig.actIn([](const QString &l) { return l == QLatin1String("?WP"); },
                                  person::keyGesture(w, Qt::Key_S, Qt::ControlModifier));
    ASSERT_TRUE(rig.acted(m));
    const auto firstLine = [&]() -> QString {
        const auto text = rig.program->core().logs().ReadLogText(path);
        if (!text)
            return {};
        for (const QString &line : text->text.split(QStringLiteral("\r\n"))) {
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool ok = false;
            if (f.size() > 1 && f.first().toDouble(&ok) > 0 && ok && !line.contains(QLatin1Char('*')))
                return line;
        }
        return {};
    };
    ASSERT_TRUE(rig.waitFor([&] { return !firstLine().isEmpty(); }, 120)) << rig.heardSince(from) << rig.told();
    watch.stop();
    ASSERT_TRUE(changed);
    const QString line = firstLine();
    EXPECT_NEAR(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1).toDouble(), 33.3, 0.05)
        << "read before the log began: " << line.toStdString();
    rig.sim->ok(QStringLiteral("latency 0"));
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Latencies, LogGivenInACycle, ::testing::Values(300, 1500),
                         [](const ::testing::TestParamInfo<int> &info) { return "at" + std::to_string(info.param) + "ms"; });

// ---- Should a nested exchange still happen ----------------------------------------------------

// Another exchange holds the link when the run icon is double-clicked (the way in is one the gate
// does not know): the standby read is refused, and the person is told that the link was taken,
// never that standby is disabled; the command-line trace names the command that did not go out.
TEST(RefusedAsNested, ThePersonIsToldTheLinkWasTakenAndTheTraceSaysSo)
{
    TalkRig rig;
    rig.store("chkClosePrompt", "0");
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    // The trace is on: the command-line window logs to a file.
    const QString trace = rig.env.path(QStringLiteral("trace.txt"));
    p.window().action(menu::cmdCommandLine)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::CommandLine); }, 15));
    QWidget *cl = p.forms().form(form::CommandLine);
    auto *log = cl->findChild<QAction *>(QStringLiteral("cmdLog"));
    ASSERT_TRUE(log);
    rig.dialogs.answerAfterMs = 0;
    rig.dialogs.queueFileName(trace);
    log->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.state().link.CommTrace; }, 15));
    ASSERT_TRUE(rig.settle());
    QWidget *icon = p.window().icon(menu::imgON);
    ASSERT_TRUE(icon && icon->isVisible());
    ASSERT_TRUE(rig.present(&p.window()));
    const qsizetype from = rig.sim->receivedLines().size();
    rig.dialogs.clear();

    LinkHolder holder(p);
    holder.start();
    person::doubleClick(icon);
    ASSERT_TRUE(rig.waitFor([&] { return p.state().link.RefusedAsBusy > 0; }, 15));
    ASSERT_TRUE(rig.waitFor([&] { return !rig.dialogs.messages().empty(); }, 15));
    holder.release();
    ASSERT_TRUE(actionsSettled());

    EXPECT_EQ(rig.dialogs.countMessages(StandbyDisabledNotice), 0) << rig.told();
    EXPECT_EQ(rig.dialogs.countMessages(LinkBusyNotice), 1) << rig.told();
    EXPECT_FALSE(rig.receivedSince(from).contains(QStringLiteral("=OO"))) << rig.heardSince(from);
    EXPECT_TRUE(icon->isVisible()) << "the run icon went although nothing was asked";
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList traced = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(), [](const QString &l) {
        return l.contains(QStringLiteral("?MM B628")) && l.contains(QStringLiteral("not sent: the link was taken"));
    })) << traced.join(QLatin1Char('|')).right(400).toStdString();
}

// ---- Dialogs a person answers in their own time ------------------------------------------------

struct AnsweredRig : TalkRig {
    QString pdf, log;
    double timeLineBefore = 0, savedBefore = 0;
    int valueBefore = 0;
    QWidget *shown(Form f) const
    {
        QWidget *d = program->forms().form(f);
        return d && d->isVisible() ? d : nullptr;
    }
};

QWidget *childOf(QWidget *w, const char *name) { return w ? w->findChild<QWidget *>(QLatin1String(name)) : nullptr; }

// A dialog of the program's the person answers: how it is opened from the main window, what the
// person changes in it, its OK, and what shows that an answer was carried out.
struct Answered {
    const char *name;
    Form form;
    // What opening it needs first (a file to open, the printer's file name).
    std::function<void(AnsweredRig &)> prepare;
    int key;
    Qt::KeyboardModifiers mods;
    // The change a person makes in it, and whether the dialog shows it.
    std::function<void(AnsweredRig &, QWidget *)> change;
    std::function<bool(AnsweredRig &, QWidget *)> changed;
    const char *ok;
    // The answer given with OK carried out, with what the dialog showed.
    std::function<bool(AnsweredRig &)> applied;
    // Anything of the answer carried out (after its close box: nothing should be).
    std::function<bool(AnsweredRig &)> anyApplied;
    // The cycle goes on while it stands (the file's columns hold the polling by their own rule).
    bool pollsUnderIt;
    // The other dialog opened while this one stands.
    Form other;
    int otherKey;
    Qt::KeyboardModifiers otherMods;
};

QScrollBar *timeLineBar(QWidget *d) { return qobject_cast<QScrollBar *>(childOf(d, "hsbtimeline")); }

const std::vector<Answered> &answeredDialogs()
{
    static const std::vector<Answered> table{
        {"GraphProperties", form::GraphProperties,
         [](AnsweredRig &r) {
             r.timeLineBefore = r.program->state().scale.TimeLine;
             r.savedBefore = r.program->mainState().SavedTimeLine;
         },
         Qt::Key_F2, Qt::NoModifier,
         // One step of the time line's right arrow.
         [](AnsweredRig &r, QWidget *d) {
             QScrollBar *bar = timeLineBar(d);
             r.valueBefore = bar ? bar->value() : 0;
             if (bar)
                 person::click(bar, QPoint(bar->width() - 4, bar->height() / 2));
         },
         [](AnsweredRig &r, QWidget *d) { return timeLineBar(d) && timeLineBar(d)->value() != r.valueBefore; },
         "cmdset",
         [](AnsweredRig &r) {
             const double now = r.program->state().scale.TimeLine;
             return now != r.timeLineBefore && r.program->mainState().SavedTimeLine == now;
         },
         [](AnsweredRig &r) {
             return r.program->state().scale.TimeLine != r.timeLineBefore || r.program->mainState().SavedTimeLine != r.savedBefore;
         },
         true, form::Print, Qt::Key_P, Qt::ControlModifier},
        {"Print", form::Print,
         [](AnsweredRig &r) {
             r.pdf = r.env.path(QStringLiteral("graph.pdf"));
             r.program->mainState().CurrentPrinter = QString::fromLatin1(PdfFileEntry);
             r.dialogs.queueFileName(r.pdf);
         },
         Qt::Key_P, Qt::ControlModifier,
         [](AnsweredRig &, QWidget *d) { person::click(childOf(d, "chkIncludeSessionName")); },
         [](AnsweredRig &, QWidget *d) {
             auto *b = qobject_cast<QCheckBox *>(childOf(d, "chkIncludeSessionName"));
             return b && !b->isChecked();
         },
         "cmdSet",
         [](AnsweredRig &r) { return QFileInfo(r.pdf).size() > 0 && r.dialogs.countMessages(QStringLiteral("Printing to ")) == 1; },
         [](AnsweredRig &r) { return QFile::exists(r.pdf) || r.dialogs.countMessages(QStringLiteral("Printing to ")) > 0; },
         true, form::GraphProperties, Qt::Key_F2, Qt::NoModifier},
        {"FileColumns", form::OpenLog,
         [](AnsweredRig &r) {
             r.log = r.env.path(QStringLiteral("run.txt"));
             QFile f(r.log);
             if (f.open(QIODevice::WriteOnly))
                 f.write("45123.500000 *Unit T1*\r\n\r\nTime         AP    RP    WP    AO    WS    WO    AS    \r\n"
                         "45123.500000 22.50 45.10 21.00 10.0 20.00 05.0 23.00\r\n"
                         "45123.500116 22.60 45.20 21.00 10.0 20.00 05.0 23.00\r\n");
             r.dialogs.queueFileName(r.log);
         },
         Qt::Key_O, Qt::ControlModifier,
         [](AnsweredRig &, QWidget *d) { person::click(childOf(d, "chkPV1")); },
         [](AnsweredRig &, QWidget *d) {
             auto *b = qobject_cast<QCheckBox *>(childOf(d, "chkPV1"));
             return b && b->isChecked();
         },
         "Command1",
         [](AnsweredRig &r) {
             const auto &files = r.program->core().files();
             return files.FileOpen && files.FileVar[1] && files.FileName == r.log;
         },
         [](AnsweredRig &r) { return r.program->core().files().FileVar[1]; },
         false, form::GraphProperties, Qt::Key_F2, Qt::NoModifier},
    };
    return table;
}

struct AnsweredCase {
    const Answered *row;
    bool serial;
};

void PrintTo(const AnsweredCase &c, std::ostream *os) { *os << c.row->name << (c.serial ? " over serial" : " over TCP"); }

// A script run from whatever event loop is innermost (a dialog's wait, once, lay below the test's
// own code): each step acts once its condition holds, and a step that waits too long stops the
// script with its name, so that a dialog that holds the rest fails the row rather than hangs it.
class Script {
public:
    struct Step {
        const char *waitsFor;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // `takeDown`: closes what stands once a step never comes, so that code below it returns.
    Script(std::vector<Step> steps, int stepMs, std::function<void()> takeDown)
        : m_steps(std::move(steps)), m_stepMs(stepMs), m_takeDown(std::move(takeDown))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
        m_since.start();
        m_timer.start(5);
    }
    bool done() const { return m_at >= m_steps.size() || m_stuck; }
    const char *stuck() const { return m_stuck; }

private:
    void turn()
    {
        while (!done() && m_steps[m_at].ready()) {
            if (m_steps[m_at].act)
                m_steps[m_at].act();
            ++m_at;
            m_since.restart();
        }
        if (!done() && m_since.elapsed() > deadlineMs(m_stepMs)) {
            m_stuck = m_steps[m_at].waitsFor;
            m_timer.stop();
            m_takeDown();
        }
        if (done())
            m_timer.stop();
    }
    std::vector<Step> m_steps;
    int m_stepMs;
    std::function<void()> m_takeDown;
    size_t m_at = 0;
    const char *m_stuck = nullptr;
    QElapsedTimer m_since;
    QTimer m_timer;
};

class DialogAnswered : public ::testing::TestWithParam<AnsweredCase> {
protected:
    void SetUp() override
    {
        rig.serial = GetParam().serial;
        rig.store("chkClosePrompt", "0");
        rig.store("TermDelay", "1");
        // A person reads each box a while before answering it.
        rig.dialogs.answerAfterMs = 700;
        ASSERT_TRUE(rig.unit());
        ASSERT_TRUE(rig.start());
        main = &rig.program->window();
        ASSERT_TRUE(rig.present(main));
        ASSERT_TRUE(rig.settle());
        GetParam().row->prepare(rig);
        ASSERT_TRUE(rig.slow());
    }
    // The dialog opened by its key inside a poll exchange of the slow unit.
    void openInAnExchange()
    {
        const Answered &row = *GetParam().row;
        rig.actInPoll(rig.latencyMs / 3, person::then(person::activateGesture(main), person::keyGesture(main, row.key, row.mods)));
    }
    std::string heard() const { return rig.heardSince(from) + rig.told(); }

    AnsweredRig rig;
    QPointer<QWidget> main;
    qsizetype from = 0;
};

// The dialog opened inside an exchange stands while the cycle goes on under it, with nothing of the
// command that opened it left running; the other dialog opens above it; its OK, given while the
// other still stands, is carried out then with what it showed, not once the other has gone.
TEST_P(DialogAnswered, ItsOkIsCarriedOutWhileAnotherStands)
{
    const Answered &row = *GetParam().row;
    from = rig.sim->receivedLines().size();
    Standing stood;
    bool appliedUnderTheOther = false;
    QWidget *d = nullptr;
    Script script(
        {{"the dialog to open", [&] { return (d = rig.shown(row.form)) != nullptr; },
          [&] {
              stood.shownAt = rig.sim->receivedLines().size();
              row.change(rig, d);
          }},
         {"the change to show", [&] { return row.changed(rig, d); }, nullptr},
         {"a whole cycle under it", [&] { return !row.pollsUnderIt || rig.wholeCycles(stood.shownAt) >= 1; }, nullptr},
         // Between two cycles nothing runs: the command that opened it is over, not waiting below it.
         {"a moment with nothing running under it",
          [&] { return rig.shown(row.form) && !EventPump::linkTaken() && !EventPump::actionRuns(); },
          [&] { person::then(person::activateGesture(main), person::keyGesture(main, row.otherKey, row.otherMods))(); }},
         {"the other dialog to open", [&] { return rig.shown(row.other) != nullptr; },
          [&] { person::click(childOf(d, row.ok)); }},
         {"its answer carried out while the other stands", [&] { return row.applied(rig); },
          [&] {
              appliedUnderTheOther = rig.shown(row.other) != nullptr;
              stood.goneAt = rig.sim->receivedLines().size();
              person::closeBox(rig.shown(row.other));
          }},
         {"the other dialog to close", [&] { return !rig.shown(row.other) && !rig.shown(row.form); }, nullptr}},
        8 * rig.cycleMs(), [&] {
            for (const Form f : {row.other, row.form})
                if (QWidget *w = rig.shown(f))
                    w->hide();
        });
    openInAnExchange();
    ASSERT_TRUE(rig.waitFor([&] { return script.done(); }, 60 * rig.cycleMs() / 1000.0 + 60));
    ASSERT_EQ(script.stuck(), nullptr) << "waited for " << script.stuck() << ": " << heard();
    EXPECT_TRUE(appliedUnderTheOther) << "carried out only once the other dialog had gone";
    if (row.pollsUnderIt) {
        EXPECT_GE(rig.wholeCycles(stood.shownAt, stood.goneAt), 1) << heard();
        EXPECT_LE(rig.longestIdleMs(stood.shownAt, stood.goneAt), rig.sampleMs() + 50) << heard();
    }
    // Nothing left waiting, and the cycles go on.
    ASSERT_TRUE(rig.settle());
    const qsizetype after = rig.sim->receivedLines().size();
    EXPECT_TRUE(rig.waitFor([&] { return rig.wholeCycles(after) >= 1; }, 4 * rig.cycleMs() / 1000.0 + 30)) << heard();
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.busyBoxes(), QStringList());
}

// Closed by its close box after a change, the dialog carries out nothing of it; opened again, the
// main window's close box ends the program with it standing, and nothing of it is carried out.
TEST_P(DialogAnswered, ItsCloseBoxCarriesOutNothingAndTheProgramEndsWithItStanding)
{
    const Answered &row = *GetParam().row;
    from = rig.sim->receivedLines().size();
    QWidget *d = nullptr;
    bool closedCarriedOut = false;
    Script script(
        {{"the dialog to open", [&] { return (d = rig.shown(row.form)) != nullptr; }, [&] { row.change(rig, d); }},
         {"the change to show", [&] { return row.changed(rig, d); }, [&] { person::closeBox(d); }},
         {"the dialog to close and its answer to run",
          [&] { return !rig.shown(row.form) && EventPump::waitingWork() == 0 && !EventPump::actionRuns(); },
          [&] {
              closedCarriedOut = row.anyApplied(rig);
              // The columns' close box still shows the file: its view is closed to ask again.
              if (rig.program->core().files().FileOpen)
                  rig.program->window().action(menu::cmdclose)->trigger();
          }},
         {"the file view to close", [&] { return !rig.program->core().files().FileOpen; },
          [&] {
              row.prepare(rig);
              person::then(person::activateGesture(main), person::keyGesture(main, row.key, row.mods))();
          }},
         {"the dialog to open again", [&] { return (d = rig.shown(row.form)) != nullptr; },
          [&] {
              row.change(rig, d);
              person::closeBox(main);
          }},
         {"the program to end", [&] { return rig.quits + rig.exits > 0; }, nullptr}},
        8 * rig.cycleMs(), [&] {
            if (QWidget *w = rig.shown(row.form))
                w->hide();
        });
    openInAnExchange();
    // The program's own waits return at once once it ends: the test waits on the event loop.
    ASSERT_TRUE(waitFor([&] { return script.done(); }, 60 * rig.cycleMs() + 60000));
    ASSERT_EQ(script.stuck(), nullptr) << "waited for " << script.stuck() << ": " << heard();
    EXPECT_FALSE(closedCarriedOut) << "the close box carried out the change";
    EXPECT_EQ(rig.quits + rig.exits, 1);
    EXPECT_FALSE(main && main->isVisible()) << "the main window stayed";
    EXPECT_FALSE(row.form == form::Print && row.anyApplied(rig)) << "printed at the end";
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.busyBoxes(), QStringList());
}

std::vector<AnsweredCase> answeredCases()
{
    std::vector<AnsweredCase> out;
    for (const Answered &r : answeredDialogs())
        for (bool serial : {false, true})
            out.push_back({&r, serial});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, DialogAnswered, ::testing::ValuesIn(answeredCases()),
                         [](const ::testing::TestParamInfo<AnsweredCase> &info) {
                             return std::string(info.param.row->name) + (info.param.serial ? "_serial" : "_tcp");
                         });

} // namespace talk_matrix
