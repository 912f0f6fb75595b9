// What a person sees of the link, from across the room: the words beside the LED, the LED, the
// large values (or the state in words where they were) and the windows that show the unit's values
// tell the same state at every moment (live, slow, lost, stopped), from the first cycle the unit
// leaves unanswered; a loss keeps its words until the link is back, and the return says how long
// data were not taken.
#include "auditfile.h"
#include "operatorhands.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "graph/livegraph.h"
#include "graph/paintercanvas.h"
#include "graph/plotwidget.h"
#include "graph/screenmemory.h"
#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "link/linkcondition.h"
#include "link/linkui.h"
#include "link/unitwrite.h"
#include "platform/datetime.h"
#include "windows/linkstatenote.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

void choose(Program &p, MenuItem item) { p.window().action(item)->trigger(); }

// Pixels of the plot's picture in one colour (BGR).
int pixelsOf(Program &p, quint32 bgr)
{
    const QImage &img = p.plot().canvas().image();
    const QRgb want = PainterCanvas::argbOf(bgr);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += row[x] == want;
    }
    return n;
}

// The large air value, in the air trace's colour (no trace is shown), or the state in words in
// the values' place: the words are red as the LED, and the air trace may be red too, so what the
// display holds is asked and its ink counted.
int largeValuePixels(Program &p)
{
    const LiveGraph &g = p.core().graph();
    // Grey while the unit is in standby (its run icon hidden, as after a loss until it is read again).
    return g.largeShown() == LiveGraph::LargeShown::Values
        ? pixelsOf(p, p.state().poll.entries[0].color) + pixelsOf(p, ButtonShadowColor)
        : 0;
}
int largeWordPixels(Program &p)
{
    const LiveGraph &g = p.core().graph();
    return g.largeShown() == LiveGraph::LargeShown::Words ? pixelsOf(p, Led::Red) + pixelsOf(p, Led::DarkRed) : 0;
}

// The windows that show the unit's values, and the one value each greys while it is not current.
struct ValueWindow {
    Form form;
    const char *value;
};
const ValueWindow kValueWindows[] = {
    {form::Setpoints, "lblair"},
    {form::Tune, "lblActual"},
    {form::Alarm, "lstAlarmCondition"},
};

// Watches every sign whenever events run, and keeps the first moment two of them disagree.
class SignWatch {
public:
    explicit SignWatch(Program &p) : m_p(p)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(20);
    }
    void look()
    {
        const LinkState &ls = m_p.state().link;
        const quint32 led = m_p.window().ledFill();
        const QString words = m_p.window().linkStateText();
        QString fault;
        if (led == Led::Green && (ls.LinkLost || ls.CommStopped))
            fault = QStringLiteral("green LED while the link is lost or stopped");
        else if (led == Led::Green && (words.startsWith(QLatin1String("Link lost")) || words.startsWith(QLatin1String("Polling stopped"))))
            fault = QStringLiteral("green LED beside '") + words + QLatin1Char('\'');
        else if (ls.LinkLost && !ls.CommStopped && led != Led::Red)
            fault = QStringLiteral("lost link without the red LED");
        else if (led != Led::Green && runIconShown())
            fault = QStringLiteral("run icon beside '") + words + QLatin1Char('\'');
        else if (ls.CommStopped && (led != Led::DarkRed || !words.startsWith(QLatin1String("Polling stopped"))))
            fault = QStringLiteral("stopped polling shown as '") + words + QLatin1Char('\'');
        else if (led != Led::Green && (words.isEmpty() || words.startsWith(QLatin1String("Link back"))))
            fault = QStringLiteral("red LED beside '") + words + QLatin1Char('\'');
        else if (!(m_drawn = m_drawn || (led == Led::Green && largeValuePixels(m_p) > 0)))
            ; // the values not drawn yet since the program started
        else if (led == Led::Green && largeValuePixels(m_p) == 0)
            fault = QStringLiteral("large values gone while the LED is green, beside '") + words + QLatin1Char('\'');
        else if (led == Led::Green && largeWordPixels(m_p) > 0)
            fault = QStringLiteral("the state in large words while the LED is green");
        else if (led != Led::Green && largeValuePixels(m_p) > 0)
            fault = QStringLiteral("large values while the LED is not green");
        else if (led != Led::Green && largeWordPixels(m_p) == 0)
            fault = QStringLiteral("nothing where the large values were while the LED is not green");
        for (const ValueWindow &vw : kValueWindows) {
            QWidget *w = m_p.forms().form(vw.form);
            if (!w || !fault.isEmpty())
                continue;
            const auto *note = w->findChild<LinkStateNote *>();
            const auto *value = w->findChild<QWidget *>(QLatin1String(vw.value));
            if (!note || !value)
                fault = formName(vw.form) + QStringLiteral(" has no sign of the link");
            else if (note->saysNotCurrent() != (led != Led::Green) || value->isEnabled() != (led == Led::Green))
                fault = formName(vw.form) + (note->saysNotCurrent() ? QStringLiteral(" says not current") : QStringLiteral(" says current")) +
                    QStringLiteral(" beside '") + words + QLatin1Char('\'');
        }
        ++m_looks;
        if (!fault.isEmpty() && m_first.isEmpty())
            m_first = fault;
    }
    bool runIconShown() const
    {
        for (const char *name : {"imgON", "imgOFF"})
            if (const auto *icon = m_p.window().findChild<QWidget *>(QLatin1String(name)); icon && icon->isVisible())
                return true;
        return false;
    }
    int looks() const { return m_looks; }
    QString firstFault() const { return m_first; }

private:
    Program &m_p;
    QTimer m_timer;
    QString m_first;
    int m_looks = 0;
    bool m_drawn = false;
};

// The longest stretch between two samples of the air value from sample `from` on, in seconds.
double longestHole(const ScreenMemory &mem, int from)
{
    double longest = 0;
    for (int k = std::max(from, 2); k <= mem.liveCount(0); ++k)
        longest = std::max(longest, (mem.liveTime(0, k) - mem.liveTime(0, k - 1)) * 86400.0);
    return longest;
}

struct SignRig {
    SignRig()
    {
        EXPECT_TRUE(rig.tcpUnit()) << rig.sim->error().toStdString();
        rig.store({{"largear", "True"}});
        rig.dialogs.defaultAnswer = Msg::Yes;
    }
    Program &start()
    {
        EXPECT_TRUE(rig.start());
        return *rig.program;
    }
    Program &p() { return *rig.program; }
    QString words() { return p().window().linkStateText(); }
    // Live with the large values shown and nothing to say.
    bool live() { return p().state().link.LinkOK && p().window().ledFill() == Led::Green && largeValuePixels(p()) > 0; }
    // Cycles the unit was asked for its air value since now.
    int airReads() const { return int(rig.received().count(QStringLiteral("?AP"))); }

    ProgramRig rig;
};

} // namespace

// The unit falls silent twice in one session: the question comes once, the words each time, and
// each return says how long data were not taken.
TEST(LinkSigns, EveryLossIsShownInWordsUntilTheLinkIsBackAndItsReturnSaysForHowLong)
{
    SignRig r;
    Program &p = r.start();
    SignWatch watch(p);
    ASSERT_TRUE(r.rig.waitFor([&] { return r.live(); }, 20.0));
    EXPECT_EQ(r.words(), QString());

    for (int loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        const ScreenMemory &mem = p.core().graph().screenMemory();
        const int before = mem.liveCount(0);
        ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("answer off")));
        ASSERT_TRUE(r.rig.waitFor([&] { return p.state().link.LinkLost; }, 30.0));
        const QString lost = QStringLiteral("Link lost ") + longTimeText(stampDateTime(p.state().link.LostAt).time());
        EXPECT_TRUE(r.rig.waitFor([&] { return r.words() == lost; }, 5.0)) << r.words().toStdString();
        EXPECT_EQ(p.window().ledFill(), Led::Red);
        EXPECT_EQ(p.window().ledBorder(), Led::DarkRed);
        EXPECT_TRUE(r.rig.waitFor([&] { return largeValuePixels(p) == 0; }, 5.0)) << "the large values go";
        // Two more silent cycles, by the program's clock (a silent probe is sent more than once):
        // the words stay as they were.
        const int probes = r.airReads();
        const double lostAt = p.state().link.LostAt;
        const double twoCycles = 2.5 * p.state().scale.SampleTime / 86400.0;
        ASSERT_TRUE(r.rig.waitFor([&] { return r.airReads() >= probes + 2 && p.services().clock.now() >= lostAt + twoCycles; }, 30.0));
        EXPECT_EQ(r.words(), lost);
        EXPECT_EQ(largeValuePixels(p), 0);

        ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("answer on")));
        ASSERT_TRUE(r.rig.waitFor([&] { return !p.state().link.LinkLost && r.live(); }, 30.0));
        const LinkState &ls = p.state().link;
        const QString back = QStringLiteral("Link back ") + longTimeText(stampDateTime(ls.ResumedAt).time()) +
            QStringLiteral(", no data for ") + durationText(ls.NoDataSeconds);
        EXPECT_EQ(r.words(), back);
        // The time said is the hole the samples show, give or take a cycle.
        ASSERT_TRUE(r.rig.waitFor([&] { return mem.liveTime(0, mem.liveCount(0)) >= ls.ResumedAt - 1.5 / 86400.0; }, 10.0));
        const double hole = longestHole(mem, before);
        EXPECT_NEAR(ls.NoDataSeconds, hole, p.state().scale.SampleTime + 1.0) << r.words().toStdString();
        EXPECT_GT(ls.NoDataSeconds, 2 * p.state().scale.SampleTime);
    }
    EXPECT_EQ(r.rig.dialogs.countMessages(LinkLostQuestion), 1) << "the question is asked once a session";
    EXPECT_EQ(watch.firstFault().toStdString(), std::string());
}

// Stopped by the operator (F4): said in words with the dark-red LED, no large values; started
// again, the return says how long.
TEST(LinkSigns, StoppedPollingIsSaidInWordsAndItsEndSaysForHowLong)
{
    SignRig r;
    Program &p = r.start();
    SignWatch watch(p);
    ASSERT_TRUE(r.rig.waitFor([&] { return r.live(); }, 20.0));

    choose(p, menu::cmdConnect);
    ASSERT_TRUE(r.rig.waitFor([&] { return p.state().link.CommStopped; }, 10.0));
    EXPECT_TRUE(r.rig.waitFor([&] { return r.words().startsWith(QLatin1String("Polling stopped ")); }, 5.0))
        << r.words().toStdString();
    EXPECT_EQ(p.window().ledFill(), Led::DarkRed);
    EXPECT_EQ(p.window().ledBorder(), Led::DarkRed);
    EXPECT_TRUE(r.rig.waitFor([&] { return largeValuePixels(p) == 0; }, 5.0));
    const QLabel *label = p.window().lblLinkState();
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->font().bold());
    EXPECT_GE(label->font().pointSizeF(), 11.0) << "read from across the room";
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0x80, 0, 0));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));

    // A few seconds without data, by the program's own clock.
    const double stoppedAt = p.state().link.StoppedAt;
    ASSERT_TRUE(r.rig.waitFor([&] { return p.services().clock.now() >= stoppedAt + 3.0 / 86400.0; }, 10.0));
    choose(p, menu::cmdConnect);
    ASSERT_TRUE(r.rig.waitFor([&] { return r.live(); }, 20.0));
    const LinkState &ls = p.state().link;
    EXPECT_EQ(r.words(), QStringLiteral("Polling again ") + longTimeText(stampDateTime(ls.ResumedAt).time()) +
                             QStringLiteral(", no data for ") + durationText(ls.NoDataSeconds));
    EXPECT_GE(ls.NoDataSeconds, 3);
    // The words change colour with the state, however many answers in a row said the same.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0x70, 0));
    EXPECT_EQ(label->palette().color(QPalette::Window), p.window().palette().color(QPalette::Window));
    EXPECT_EQ(watch.firstFault().toStdString(), std::string());
}

// Replies later than their time-out: the unit answers on the repeats, so the link is live but
// slow; the LED stays green, the values stay, the words say "Slow replies", and a set point typed
// meanwhile is sent, not refused as if the link were lost.
TEST(LinkSigns, RepliesLaterThanTheTimeOutReadAsSlowEverywhere)
{
    SignRig r;
    Program &p = r.start();
    SignWatch watch(p);
    ASSERT_TRUE(r.rig.waitFor([&] { return r.live(); }, 20.0));
    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("latency 600")));
    ASSERT_TRUE(r.rig.waitFor([&] { return r.words() == QLatin1String("Slow replies"); }, 40.0)) << r.words().toStdString();
    EXPECT_EQ(p.window().lblLinkState()->palette().color(QPalette::Window), QColor(0xFF, 0xC0, 0x40));
    EXPECT_EQ(p.window().ledFill(), Led::Green);
    EXPECT_GT(largeValuePixels(p), 0);

    choose(p, menu::cmdsetpoints);
    QWidget *cd = nullptr;
    ASSERT_TRUE(r.rig.waitFor([&] { return (cd = p.forms().form(form::Setpoints)) != nullptr; }, 10.0));
    auto *air = cd->findChild<QLineEdit *>(QStringLiteral("txtair"));
    ASSERT_TRUE(air);
    ASSERT_TRUE(r.rig.waitFor([&] { return !air->text().isEmpty(); }, 60.0));
    person::activateGesture(cd)();
    person::delivered();
    air->setFocus(Qt::MouseFocusReason);
    air->selectAll();
    hands::keys(air, QStringLiteral("31"));
    hands::key(air, Qt::Key_Return);
    ASSERT_TRUE(r.rig.waitFor([&] { return r.rig.received().contains(QStringLiteral("=AS 31.0")); }, 60.0))
        << "the set point went out";
    ASSERT_TRUE(r.rig.waitFor([&] { return r.rig.dialogs.openBoxes() == 0; }, 30.0));
    EXPECT_EQ(r.rig.dialogs.countMessages(QStringLiteral("Nothing was sent")), 0);
    hands::closeBox(cd);

    // Prompt replies again: slow no longer, one cycle after the last late one. (A loaded machine
    // may have lost the link meanwhile; then its return is said instead.)
    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("latency 10")));
    EXPECT_TRUE(r.rig.waitFor([&] { return r.live() && (r.words().isEmpty() || r.words().startsWith(QLatin1String("Link back "))); }, 60.0))
        << r.words().toStdString();
    EXPECT_EQ(watch.firstFault().toStdString(), std::string());
}

// Replies so late (1.5 s) that they land in the next command's exchange: the link comes and goes.
// Whatever it reads as at a moment, the LED, the words and the flags a write is judged by read
// the same, through the lost-link question and after it.
TEST(LinkSigns, ALinkThatComesAndGoesShowsOneStateAtEveryMoment)
{
    SignRig r;
    Program &p = r.start();
    SignWatch watch(p);
    ASSERT_TRUE(r.rig.waitFor([&] { return r.live(); }, 20.0));
    r.rig.dialogs.answerAfterMs = 3000; // the operator reads the question first
    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("latency 1500")));
    const int probes = r.airReads();
    ASSERT_TRUE(r.rig.waitFor([&] { return r.airReads() >= probes + 12; }, 120.0));
    EXPECT_EQ(watch.firstFault().toStdString(), std::string());
    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("latency 10")));
    EXPECT_TRUE(r.rig.waitFor([&] { return r.live() && !r.words().startsWith(QLatin1String("Link lost")); }, 60.0))
        << r.words().toStdString();
}

// The unit falls silent with Current Data, Tune and Alarms open. The first cycle it leaves
// unanswered is the moment of the loss: the LED turns red, "Link lost" stands in the strip and
// where the large values were, those windows grey their values, the run icon goes and the question
// is up, all at one look; the audit entry bears the time the strip shows. The return brings every
// sign back together.
TEST(LinkSigns, ALossChangesEverySignAskAndRecordsAtOneMoment)
{
    SignRig r;
    Program &p = r.start();
    ASSERT_TRUE(r.rig.waitFor([&] { return r.live(); }, 20.0));
    for (const ValueWindow &vw : kValueWindows)
        p.forms().showForm(vw.form);
    const auto shown = [&] {
        for (const ValueWindow &vw : kValueWindows)
            if (!p.forms().form(vw.form) || !p.forms().form(vw.form)->isVisible())
                return false;
        return true;
    };
    ASSERT_TRUE(r.rig.waitFor(shown, 20.0));
    // Their first reads done: a cycle has passed since.
    const int opened = r.airReads();
    ASSERT_TRUE(r.rig.waitFor([&] { return r.airReads() >= opened + 2 && r.live(); }, 30.0));
    QWidget *running = p.window().findChild<QWidget *>(QStringLiteral("imgON"));
    QWidget *standby = p.window().findChild<QWidget *>(QStringLiteral("imgOFF"));
    ASSERT_TRUE(running && standby);
    ASSERT_TRUE(running->isVisible()) << "the unit runs";
    const QString auditPath = p.core().audit().currentFilePath();
    const qsizetype auditBefore = AuditFileEntries(auditPath).size();
    SignWatch watch(p);

    // What the screen shows at the first look that has the LED red.
    struct Look {
        bool taken = false, declared = false, runIcon = false, asked = false, largeWords = false;
        QString words;
        QStringList windows;
    } first;
    QTimer looker;
    QObject::connect(&looker, &QTimer::timeout, [&] {
        if (first.taken || p.window().ledFill() == Led::Green)
            return;
        first.taken = true;
        first.declared = p.state().link.LinkLost;
        first.runIcon = running->isVisible() || standby->isVisible();
        first.asked = r.rig.dialogs.countMessages(LinkLostQuestion) == 1;
        first.words = r.words();
        first.largeWords = largeWordPixels(p) > 0;
        for (const ValueWindow &vw : kValueWindows) {
            const auto *note = p.forms().form(vw.form)->findChild<LinkStateNote *>();
            if (!note || !note->isVisible() || !note->text().startsWith(QLatin1String("Link lost")))
                first.windows << formName(vw.form);
        }
    });
    looker.start(10);
    r.rig.dialogs.answerAfterMs = 3000; // the operator reads the question first

    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("answer off")));
    ASSERT_TRUE(r.rig.waitFor([&] { return first.taken; }, 30.0));
    const QString lost = QStringLiteral("Link lost ") + longTimeText(stampDateTime(p.state().link.LostAt).time());
    EXPECT_TRUE(first.declared) << "the signs ran ahead of the declaration";
    EXPECT_FALSE(first.runIcon) << "the run icon stayed beside the red LED";
    EXPECT_TRUE(first.asked) << "the question came later than the signs";
    EXPECT_EQ(first.words, lost);
    EXPECT_TRUE(first.largeWords);
    EXPECT_TRUE(first.windows.isEmpty()) << first.windows.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(largeValuePixels(p), 0);

    // The audit entry of the loss bears the moment the strip shows.
    QStringList entries, dates;
    ASSERT_TRUE(r.rig.waitFor([&] {
        entries = AuditFileEntries(auditPath).mid(auditBefore);
        return entries.contains(LinkLostEntry);
    }, 10.0));
    dates = AuditFileEntries(auditPath, QStringLiteral("LogDate")).mid(auditBefore);
    const qsizetype at = entries.indexOf(LinkLostEntry);
    ASSERT_LT(at, dates.size());
    const QDateTime audited = QDateTime::fromString(dates.at(at), Qt::ISODate);
    ASSERT_TRUE(audited.isValid()) << dates.at(at).toStdString();
    EXPECT_EQ(QStringLiteral("Link lost ") + longTimeText(audited.time()), lost) << dates.at(at).toStdString();

    // Declared once: later cycles change none of it.
    const int probes = r.airReads();
    ASSERT_TRUE(r.rig.waitFor([&] { return r.airReads() >= probes + 2; }, 30.0));
    EXPECT_EQ(r.words(), lost);
    EXPECT_EQ(r.rig.dialogs.countMessages(LinkLostQuestion), 1);
    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("answer on")));
    ASSERT_TRUE(r.rig.waitFor([&] { return !p.state().link.LinkLost && r.live(); }, 30.0));
    for (const ValueWindow &vw : kValueWindows)
        EXPECT_FALSE(p.forms().form(vw.form)->findChild<LinkStateNote *>()->isVisible()) << QString(formName(vw.form)).toStdString();
    EXPECT_GT(watch.looks(), 50);
    EXPECT_EQ(watch.firstFault().toStdString(), std::string());
}

// Large values switched off (the menu's mark, as many operators keep it): a lost link still stands
// in words as large as the values would be where they would stand, and goes with the return.
TEST(LinkSigns, WithLargeValuesOffALossStillStandsInLargeWords)
{
    SignRig r;
    r.rig.store({{"largear", "False"}});
    Program &p = r.start();
    ASSERT_FALSE(p.window().action(menu::cmdLargeAR)->isChecked());
    const LiveGraph &g = p.core().graph();
    ASSERT_TRUE(r.rig.waitFor([&] { return p.state().link.LinkOK && p.window().ledFill() == Led::Green; }, 20.0));
    const int cycles = r.airReads();
    ASSERT_TRUE(r.rig.waitFor([&] { return r.airReads() >= cycles + 1; }, 20.0));
    EXPECT_EQ(g.largeShown(), LiveGraph::LargeShown::Nothing) << "no values while they are off";

    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("answer off")));
    ASSERT_TRUE(r.rig.waitFor([&] { return p.state().link.LinkLost; }, 30.0));
    EXPECT_TRUE(r.rig.waitFor([&] { return g.largeShown() == LiveGraph::LargeShown::Words && largeWordPixels(p) > 0; }, 5.0))
        << "a loss not seen from across the room";
    // As tall as the large values: the canvas wrote the words at their size.
    EXPECT_GE(largeWordPixels(p), 200);

    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("answer on")));
    ASSERT_TRUE(r.rig.waitFor([&] { return !p.state().link.LinkLost && p.window().ledFill() == Led::Green; }, 30.0));
    EXPECT_TRUE(r.rig.waitFor([&] { return g.largeShown() == LiveGraph::LargeShown::Nothing && largeWordPixels(p) == 0; }, 5.0));
}

// Polling stopped and started again (F4), then a slow spell, then prompt replies: the strip says
// each state while it is the newest and never brings back an older one; the slow spell ends with
// the first cycle of prompt replies.
TEST(LinkSigns, TheStripShowsTheNewestStateOnlyAndASlowSpellEndsWithIt)
{
    SignRig r;
    Program &p = r.start();
    SignWatch watch(p);
    ASSERT_TRUE(r.rig.waitFor([&] { return r.live(); }, 20.0));
    choose(p, menu::cmdConnect);
    ASSERT_TRUE(r.rig.waitFor([&] { return p.state().link.CommStopped; }, 10.0));
    choose(p, menu::cmdConnect);
    ASSERT_TRUE(r.rig.waitFor([&] { return r.live() && r.words().startsWith(QLatin1String("Polling again ")); }, 20.0))
        << r.words().toStdString();

    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("latency 600")));
    ASSERT_TRUE(r.rig.waitFor([&] { return r.words() == QLatin1String("Slow replies"); }, 40.0)) << r.words().toStdString();
    // Let the spell last a few cycles.
    const int slow = r.airReads();
    ASSERT_TRUE(r.rig.waitFor([&] { return r.airReads() >= slow + 2; }, 40.0));
    ASSERT_EQ(r.words(), QLatin1String("Slow replies"));

    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("latency 10")));
    const int prompt = r.airReads();
    // Whatever the strip says next is the newest state; a loaded machine may have lost the link
    // meanwhile, and then its return is what it says.
    ASSERT_TRUE(r.rig.waitFor([&] { return r.words() != QLatin1String("Slow replies"); }, 30.0));
    EXPECT_LE(r.airReads(), prompt + 1) << "the slow spell outlived the first cycle of prompt replies";
    EXPECT_TRUE(r.words().isEmpty() || r.words().startsWith(QLatin1String("Link back "))) << r.words().toStdString();
    // A few cycles on: still nothing older comes back.
    const int after = r.airReads();
    ASSERT_TRUE(r.rig.waitFor([&] { return r.airReads() >= after + 3; }, 30.0));
    EXPECT_FALSE(r.words().startsWith(QLatin1String("Polling again"))) << r.words().toStdString();
    EXPECT_EQ(watch.firstFault().toStdString(), std::string());
}
