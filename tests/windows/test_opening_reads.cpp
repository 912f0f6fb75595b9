// F5 puts Tune on screen at once over a slow unit: its values fill in as each of its reads is
// answered, Esc or the close box closes it within the exchange under way, and the reads it had
// not sent yet are never sent.
#include "busylinkrig.h"
#include "waits.h"

#include "link/menuitems.h"
#include "windows/windowlife.h"

#include <QApplication>
#include <QLineEdit>
#include "link/controllerlink.h"

#include <gtest/gtest.h>

#include <map>

using namespace kv;
using namespace kv::test;

namespace {

struct TuneCase {
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const TuneCase &c, std::ostream *os) { *os << c.latencyMs << " ms"; }

class TuneOpensAtOnce : public ::testing::TestWithParam<TuneCase> {};

// What Tune reads as it opens, after the control mode.
bool isTuneRead(const QString &line) { return line == QLatin1String("?SM") || SetPointTableReads.contains(line); }

// The lines of `heard` that are Tune's reads.
QStringList tuneReads(const QStringList &heard)
{
    QStringList out;
    for (const QString &l : heard)
        if (isTuneRead(l))
            out << l;
    return out;
}

// Notes what the unit had heard, and what the band box showed, when Tune first shows.
class ShowWatch : public QObject {
public:
    ShowWatch(BusyLinkRig &rig, qsizetype from) : m_rig(rig), m_from(from) { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }
    bool shown() const { return m_shown; }
    QStringList heardAtShow() const { return m_heard; }
    QString bandAtShow() const { return m_band; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!m_shown && e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()
            && o->objectName() == formName(form::Tune)) {
            m_shown = true;
            m_heard = m_rig.receivedSince(m_from);
            if (auto *band = o->findChild<QLineEdit *>(QStringLiteral("txtP")))
                m_band = band->text();
        }
        return false;
    }

private:
    BusyLinkRig &m_rig;
    qsizetype m_from;
    bool m_shown = false;
    QStringList m_heard;
    QString m_band;
};

// The program on the case's link, the first cycles over, the clock out of the way: only the window
// talks.
[[nodiscard]] bool startQuiet(BusyLinkRig &rig, const TuneCase &c, const char *termDelay)
{
    if (!rig.unitOn(c.over))
        return false;
    rig.store("TermDelay", termDelay);
    rig.store("sample", "600");
    return rig.start() && rig.firstCyclesOver() && rig.sim->ok(QStringLiteral("latency 60"));
}

// F5 pressed in the main window, as a person presses it.
[[nodiscard]] bool pressF5(BusyLinkRig &rig)
{
    QWidget &main = rig.program->window();
    if (!rig.present(&main))
        return false;
    person::key(&main, Qt::Key_F5);
    return true;
}

QPointer<QWidget> tuneWindow(BusyLinkRig &rig)
{
    return rig.program->forms().IsFormLoaded(form::Tune) ? rig.program->forms().form(form::Tune) : nullptr;
}

const char *termDelayFor(int latencyMs) { return latencyMs <= 300 ? "1" : "5"; }

// F5 given, and Tune on screen before the band (`?AH`) was read.
void openTuneBeforeTheBand(BusyLinkRig &rig, ShowWatch &watch, QPointer<QWidget> &w)
{
    ASSERT_TRUE(pressF5(rig));
    ASSERT_TRUE(rig.waitFor([&] { return watch.shown(); }, 60)) << "Tune never showed";
    w = tuneWindow(rig);
    ASSERT_TRUE(w);
    ASSERT_FALSE(watch.heardAtShow().contains(QStringLiteral("?AH"))) << "on screen only after the band was read";
}

} // namespace

// Tune is on screen while its first read still waits for the unit; the band read afterwards shows.
TEST_P(TuneOpensAtOnce, OnScreenBeforeItsFirstReply)
{
    const TuneCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(startQuiet(rig, c, termDelayFor(c.latencyMs)));
    // The unit's band differs from the one start-up read: the box shows it once read again.
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("value AH 7.25")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 ?CM").arg(c.latencyMs)));
    const qsizetype from = rig.sim->receivedLines().size();
    const std::map<QString, int> pumpedBefore = ControllerLink::pumpedAwaits();
    ShowWatch watch(rig, from);
    ASSERT_TRUE(pressF5(rig));
    ASSERT_TRUE(rig.waitFor([&] { return watch.shown(); }, 60)) << "Tune never showed";
    EXPECT_EQ(tuneReads(watch.heardAtShow()), QStringList()) << "on screen only after these reads were answered";
    EXPECT_NE(watch.bandAtShow(), QStringLiteral("7.25"));
    QPointer<QWidget> w = tuneWindow(rig);
    ASSERT_TRUE(w);
    auto *band = w->findChild<QLineEdit *>(QStringLiteral("txtP"));
    ASSERT_TRUE(band);
    EXPECT_TRUE(rig.waitFor([&] { return band->text() == QLatin1String("7.25"); }, 30))
        << "the band read shows " << band->text().toStdString();
    ASSERT_TRUE(rig.settle(w));
    for (const char *name : {"txtsetpoint", "txtP", "txtI", "txtD"}) {
        auto *box = w->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->text().isEmpty()) << name << " never filled";
    }
    EXPECT_EQ(tuneReads(rig.receivedSince(from)).size(), SetPointTableReads.size() + 1) << "each read once";
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(ControllerLink::pumpedAwaits(), pumpedBefore) << "a read waited with the event loop nested below it";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

// Esc while a read waits for the unit: Tune closes once that exchange is over, and the reads after
// it never go out.
TEST_P(TuneOpensAtOnce, EscDuringTheReadsClosesIt)
{
    const TuneCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(startQuiet(rig, c, termDelayFor(c.latencyMs)));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 ?AH").arg(c.latencyMs)));
    const qsizetype from = rig.sim->receivedLines().size();
    ShowWatch watch(rig, from);
    QPointer<QWidget> w;
    ASSERT_NO_FATAL_FAILURE(openTuneBeforeTheBand(rig, watch, w));
    ASSERT_TRUE(rig.present(w));
    QWidget *focused = QApplication::focusWidget();
    QWidget *target = focused && w->isAncestorOf(focused) ? focused : w.data();
    ExchangeMoment esc(*rig.sim, [](const QString &l) { return l == QLatin1String("?AH"); }, 0, *rig.sim,
                       {QStringLiteral("?AR")});
    esc.fire(person::keyGesture(target, Qt::Key_Escape));
    ASSERT_TRUE(rig.waitFor([&] { return esc.acted(); }, 30)) << "the band was never read";
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "Esc left Tune open";
    EXPECT_FALSE(esc.reached()) << "a read went out after Esc before Tune closed";
    ASSERT_TRUE(rig.settle());
    const QStringList reads = tuneReads(rig.receivedSince(from));
    ASSERT_TRUE(reads.contains(QStringLiteral("?AH")));
    EXPECT_EQ(reads.last(), QStringLiteral("?AH")) << "read after the close: " << reads.join(' ').toStdString();
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

// The close box while a read's reply is slower than its time-out: the reply lands after Tune has
// gone and is nobody's answer. Tune opened again reads every value afresh and right.
TEST_P(TuneOpensAtOnce, ALateReplyChangesNothing)
{
    const TuneCase c = GetParam();
    BusyLinkRig rig;
    // A time-out well below the unit's slow reply.
    ASSERT_TRUE(startQuiet(rig, c, c.latencyMs <= 300 ? "0.5" : "1"));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("value AH 6.50")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay count=1 ms=%1 ?AH").arg(c.latencyMs)));
    const qsizetype from = rig.sim->receivedLines().size();
    ShowWatch watch(rig, from);
    QPointer<QWidget> w;
    ASSERT_NO_FATAL_FAILURE(openTuneBeforeTheBand(rig, watch, w));
    ExchangeMoment closing(*rig.sim, [](const QString &l) { return l == QLatin1String("?AH"); }, 0, *rig.sim,
                           {QStringLiteral("?AR")});
    closing.fire(person::closeBoxGesture(w));
    ASSERT_TRUE(rig.waitFor([&] { return closing.acted(); }, 30)) << "the band was never read";
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "the close box left Tune open";
    ASSERT_TRUE(rig.settle());
    // The slow reply has come by the unit's clock.
    const QList<SimProcess::Received> t = rig.sim->transcript();
    qint64 askedAt = -1;
    for (const SimProcess::Received &r : t)
        if (r.line == "?AH")
            askedAt = r.atMs;
    ASSERT_GE(askedAt, 0);
    ASSERT_TRUE(rig.waitFor([&] { return rig.sim->clockMs() > askedAt + c.latencyMs + 100; }, 30));
    ASSERT_TRUE(queuedWorkRan());
    EXPECT_FALSE(tuneWindow(rig)) << "Tune came back";
    const QStringList reads = tuneReads(rig.receivedSince(from));
    EXPECT_FALSE(reads.contains(QStringLiteral("?AR"))) << "read after the close: " << reads.join(' ').toStdString();

    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ShowWatch again(rig, rig.sim->receivedLines().size());
    ASSERT_TRUE(pressF5(rig));
    ASSERT_TRUE(rig.waitFor([&] { return again.shown(); }, 60)) << "Tune never showed again";
    QPointer<QWidget> w2 = tuneWindow(rig);
    ASSERT_TRUE(w2);
    ASSERT_TRUE(rig.settle(w2));
    auto *band = w2->findChild<QLineEdit *>(QStringLiteral("txtP"));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->text(), QStringLiteral("6.50"));
    EXPECT_TRUE(w2->windowTitle().endsWith(rig.program->state().unit.ControlMode));
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, TuneOpensAtOnce,
                         ::testing::Values(TuneCase{300, BusyLinkRig::Transport::Tcp},
                                           TuneCase{300, BusyLinkRig::Transport::Serial},
                                           TuneCase{1500, BusyLinkRig::Transport::Tcp},
                                           TuneCase{1500, BusyLinkRig::Transport::Serial}),
                         [](const ::testing::TestParamInfo<TuneCase> &info) {
                             return std::string(info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial")
                                 + "_at" + std::to_string(info.param.latencyMs) + "ms";
                         });

namespace {

// A window whose opening reads await the link's owner, and a box those reads fill.
struct AwaitedOpening {
    const char *name;
    MenuItem item;
    Form form;
    const char *box;
};

// Every window moved onto the owner gets a row: opened through its menu item on a quiet link, it
// fills its box, and none of its reads waits with the event loop nested below it.
const AwaitedOpening AwaitedOpenings[] = {
    {"Tune", menu::cmdtune, form::Tune, "txtP"},
    {"Alarms", menu::cmdAlarm, form::Alarm, "txtAirUpperLimit"},
    {"Advanced Settings", menu::cmdAdvancedConfig, form::Backdoor, "txtRhspLL"},
};

} // namespace

TEST(OpeningReads, AwaitTheOwnerWithTheEventLoopAtItsTop)
{
    for (const BusyLinkRig::Transport over : {BusyLinkRig::Transport::Tcp, BusyLinkRig::Transport::Serial}) {
        for (const AwaitedOpening &row : AwaitedOpenings) {
            SCOPED_TRACE(std::string(row.name) + (over == BusyLinkRig::Transport::Tcp ? " tcp" : " serial"));
            BusyLinkRig rig;
            ASSERT_TRUE(startQuiet(rig, TuneCase{300, over}, "1"));
            const std::map<QString, int> before = ControllerLink::pumpedAwaits();
            const qsizetype from = rig.sim->receivedLines().size();
            QPointer<QWidget> w = rig.open(row.item, row.form);
            ASSERT_TRUE(w) << "never opened or settled";
            EXPECT_TRUE(rig.box(w, row.box)) << "its box was never filled";
            EXPECT_GT(rig.receivedSince(from).size(), 0) << "it read nothing";
            EXPECT_EQ(ControllerLink::pumpedAwaits(), before) << "a read waited with the event loop nested below it";
            EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
        }
    }
}

namespace {

struct ClosingCase {
    const char *name;
    BusyLinkRig::Transport over;
    bool escape; // Esc, else the close box
};
void PrintTo(const ClosingCase &c, std::ostream *os) { *os << c.name; }

class AdvancedSettingsClosedWhileItReads : public ::testing::TestWithParam<ClosingCase> {};

} // namespace

// Advanced Settings closed while its first reads wait for a slow unit: it goes once the exchange
// under way is over, the reads after it are never sent, and no read waited with the event loop
// nested below it.
TEST_P(AdvancedSettingsClosedWhileItReads, GoesWithinTheExchange)
{
    const ClosingCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(startQuiet(rig, TuneCase{300, c.over}, "1"));
    // The offset, read in the middle of the refresh; the firmware version comes right after it.
    const QString slow = QStringLiteral("?MM B608");
    const QString next = QStringLiteral("?MM B62E");
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=600 ") + slow));
    const std::map<QString, int> before = ControllerLink::pumpedAwaits();
    const qsizetype from = rig.sim->receivedLines().size();
    rig.program->window().action(menu::cmdAdvancedConfig)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return rig.program->forms().IsFormLoaded(form::Backdoor); }, 15));
    QPointer<QWidget> w = rig.program->forms().form(form::Backdoor);
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.present(w));
    QWidget *focused = QApplication::focusWidget();
    QWidget *target = focused && w->isAncestorOf(focused) ? focused : w.data();
    ExchangeMoment closing(*rig.sim, [&](const QString &l) { return l == slow; }, 0, *rig.sim, {next});
    closing.fire(c.escape ? person::keyGesture(target, Qt::Key_Escape) : person::closeBoxGesture(w));
    ASSERT_TRUE(rig.waitFor([&] { return closing.acted(); }, 30)) << "the offset was never read";
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "the window stayed open";
    EXPECT_FALSE(closing.reached()) << "a read went out after the close was given";
    ASSERT_TRUE(rig.settle());
    const QStringList heard = rig.receivedSince(from);
    EXPECT_TRUE(heard.contains(slow));
    EXPECT_FALSE(heard.contains(next)) << "read after the close: " << heard.join(' ').toStdString();
    EXPECT_EQ(ControllerLink::pumpedAwaits(), before) << "a read waited with the event loop nested below it";
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

INSTANTIATE_TEST_SUITE_P(Rows, AdvancedSettingsClosedWhileItReads,
                         ::testing::Values(ClosingCase{"EscOverTcp", BusyLinkRig::Transport::Tcp, true},
                                           ClosingCase{"EscOverSerial", BusyLinkRig::Transport::Serial, true},
                                           ClosingCase{"CloseBoxOverTcp", BusyLinkRig::Transport::Tcp, false},
                                           ClosingCase{"CloseBoxOverSerial", BusyLinkRig::Transport::Serial, false}),
                         [](const ::testing::TestParamInfo<ClosingCase> &info) { return std::string(info.param.name); });
