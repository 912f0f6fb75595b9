// What a person sees of the link, from across the room: the words beside the LED, the LED, the
// large values (or the state in words where they were) and the windows that show the unit's values
// tell the same state at every moment (live, slow, lost, stopped), from the first cycle the unit
// leaves unanswered; a loss keeps its words until the link is back, and the return says how long
// data were not taken.
#include "operatorhands.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "graph/livegraph.h"
#include "graph/paintercanvas.h"
#include "graph/plotwidget.h"
#include "graph/screenmemory.h"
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
        // Two more silent cycles: the words stay as they were.
        const int probes = r.airReads();
        ASSERT_TRUE(r.rig.waitFor([&] { return r.airReads() >= probes + 2; }, 30.0));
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
// unanswered turns the LED red, puts "Link lost" in the strip and where the large values were, and
// greys those windows' values, at one moment and before the loss is declared a cycle later; the
// declaration changes none of it, and the return brings every sign back together.
TEST(LinkSigns, TheFirstUnansweredCycleChangesEverySignAtOnceInEveryWindow)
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
    SignWatch watch(p);

    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("answer off")));
    ASSERT_TRUE(r.rig.waitFor([&] { return p.window().ledFill() != Led::Green; }, 30.0));
    EXPECT_FALSE(p.state().link.LinkLost) << "the signs waited for the declaration";
    const QString lost = QStringLiteral("Link lost ") + longTimeText(stampDateTime(p.state().link.LostAt).time());
    EXPECT_EQ(r.words(), lost);
    EXPECT_GT(largeWordPixels(p), 0);
    EXPECT_EQ(largeValuePixels(p), 0);
    for (const ValueWindow &vw : kValueWindows) {
        SCOPED_TRACE(QString(formName(vw.form)).toStdString());
        const auto *note = p.forms().form(vw.form)->findChild<LinkStateNote *>();
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().startsWith(QLatin1String("Link lost"))) << note->text().toStdString();
    }

    ASSERT_TRUE(r.rig.waitFor([&] { return p.state().link.LinkLost; }, 30.0));
    EXPECT_EQ(r.words(), lost) << "declared, the loss keeps the moment it began";
    ASSERT_TRUE(r.rig.sim->ok(QStringLiteral("answer on")));
    ASSERT_TRUE(r.rig.waitFor([&] { return !p.state().link.LinkLost && r.live(); }, 30.0));
    for (const ValueWindow &vw : kValueWindows)
        EXPECT_FALSE(p.forms().form(vw.form)->findChild<LinkStateNote *>()->isVisible()) << QString(formName(vw.form)).toStdString();
    EXPECT_GT(watch.looks(), 50);
    EXPECT_EQ(watch.firstFault().toStdString(), std::string());
}
