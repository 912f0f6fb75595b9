// Rows of stopping and recovering on a slow link: a stop given inside a poll exchange (the run
// icon's standby, polling stopped with F4) takes effect at the next exchange, not after the cycle,
// and a cycle cut short leaves no half sample in the log; a serial adapter unplugged and plugged
// back while Select Port stands is polled again, as without the window. Each at two unit
// latencies, the input given through the window system from another thread.
#include "auditfile.h"
#include "busylinkrig.h"

#include "acquisition/acquisitionloop.h"
#include "acquisition/unitruncontrol.h"
#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "link/formnames.h"
#include "logging/logfiles.h"
#include "mainwindow/statuswidgets.h"
#include "platform/msgbox.h"

#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace stoprows {

using Transport = BusyLinkRig::Transport;

struct Row {
    Transport transport;
    int latencyMs;
};
void PrintTo(const Row &r, std::ostream *os)
{
    *os << (r.transport == Transport::Tcp ? "tcp" : "serial") << " at " << r.latencyMs << " ms";
}
std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return std::string(info.param.transport == Transport::Tcp ? "tcp" : "serial") + "_at"
        + std::to_string(info.param.latencyMs) + "ms";
}

// The program started with a reply time-out that fits a line this slow; `prepare` runs before the
// unit becomes slow, then it answers every command this late.
[[nodiscard]] bool slowUnit(BusyLinkRig &rig, int latencyMs, const std::function<bool()> &prepare = {})
{
    rig.store("chkClosePrompt", "0");
    rig.store("TermDelay", QString::number(std::max(1.0, latencyMs * 3 / 1000.0)));
    return rig.start() && rig.settle() && (!prepare || (prepare() && rig.settle()))
        && rig.sim->ok(QStringLiteral("latency %1").arg(latencyMs));
}

// ---- The run icon double-clicked inside a poll exchange --------------------------------------

class RunIconStop : public ::testing::TestWithParam<Row> {};

// Given in the cycle's second exchange, the standby read is the next command the unit hears: the
// rest of the cycle does not go first. The unit then stands by and polling goes on.
TEST_P(RunIconStop, GoesOutAtTheNextExchange)
{
    const Row row = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(row.transport)) << rig.sim->error().toStdString();
    ASSERT_TRUE(slowUnit(rig, row.latencyMs));
    Program &p = *rig.program;
    QWidget *icon = p.window().icon(menu::imgON);
    ASSERT_TRUE(icon && icon->isVisible());
    ASSERT_TRUE(rig.present(&p.window()));

    ExchangeMoment moment(*rig.sim, [](const QString &l) { return l == QLatin1String("?RP"); }, row.latencyMs / 3,
                          *rig.sim, {QStringLiteral("?MM B628")});
    moment.fire(person::then(person::clickGesture(icon), person::secondClickGesture(icon)));
    ASSERT_TRUE(rig.waitFor([&] { return moment.acted(); }, 60)) << "no poll exchange to act in";
    ASSERT_TRUE(rig.waitFor([&] { return moment.reached(); }, 60)) << "the standby was never asked";
    EXPECT_EQ(moment.commandsBetween(), 0)
        << "after " << moment.opening().toStdString() << ": " << moment.heardBetween().join(QLatin1Char(' ')).toStdString();

    const qsizetype from = moment.heardAt();
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("=OO")); }, 30));
    EXPECT_TRUE(rig.waitFor([&] { return p.window().isItemVisible(menu::imgOFF); }, 30)) << "the standby icon is not shown";
    EXPECT_EQ(rig.dialogs.countMessages(StandbyDisabledNotice), 0);
    const qsizetype after = rig.sim->receivedLines().size();
    EXPECT_TRUE(rig.waitFor([&] { return rig.receivedSince(after).contains(QStringLiteral("?MM 000E")); }, 60))
        << "polling did not go on";
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(StopRows, RunIconStop,
                         ::testing::Values(Row{Transport::Tcp, 300}, Row{Transport::Tcp, 1500},
                                           Row{Transport::Serial, 300}, Row{Transport::Serial, 1500}),
                         rowName);

// ---- Polling stopped (F4) inside a poll exchange ---------------------------------------------

// A line of the log that holds some of a sample's values and not the rest: a cycle that did not
// finish written as if it had.
bool halfSample(const QString &line)
{
    if (!line.contains(QLatin1String(MissingValue)))
        return false;
    // The first field is the line's time stamp.
    const QStringList fields = line.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    return std::any_of(fields.begin() + std::min<qsizetype>(1, fields.size()), fields.end(), [](const QString &f) {
        bool number = false;
        f.toDouble(&number);
        return number && f.contains(QLatin1Char('.'));
    });
}

class PollingStop : public ::testing::TestWithParam<Row> {};

// F4 given in the cycle's second exchange: the exchange under way ends and nothing more goes out,
// the rest of the cycle included. Polling reads as stopped, the stop is audited as the person's,
// no loss is recorded, and the log holds no half sample. F4 again polls the unit.
TEST_P(PollingStop, TakesEffectAtTheNextExchange)
{
    const Row row = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(row.transport)) << rig.sim->error().toStdString();
    const QString logPath = rig.env.path(QStringLiteral("stopped.txt"));
    ASSERT_TRUE(slowUnit(rig, row.latencyMs, [&] { return rig.program->core().logs().LogToFile(logPath, QString()); }));
    Program &p = *rig.program;
    ASSERT_TRUE(rig.present(&p.window()));

    // The unit's transcript as it stood when the key was given: the last line is the exchange acted in.
    std::atomic<qsizetype> heardAtKey{-1};
    const person::Gesture f4 = person::keyGesture(&p.window(), Qt::Key_F4);
    ExchangeMoment moment(*rig.sim, [](const QString &l) { return l == QLatin1String("?RP"); }, row.latencyMs / 3,
                          *rig.sim, {QStringLiteral("=")});
    moment.fire([&] {
        f4();
        heardAtKey = rig.sim->receivedLines().size();
    });
    ASSERT_TRUE(rig.waitFor([&] { return moment.acted(); }, 60)) << "no poll exchange to act in";
    ASSERT_TRUE(rig.waitFor([&] {
        const AcquisitionLoop &loop = p.core().loop();
        return p.state().link.CommStopped && !loop.cycleRunning() && !loop.cycleWaiting() && EventPump::waitingWork() == 0;
    }, 60)) << "polling was not stopped";
    EXPECT_EQ(rig.receivedSince(heardAtKey).join(QLatin1Char(' ')).toStdString(), "") << "sent after the stop was given";
    EXPECT_TRUE(p.window().action(menu::cmdConnect)->text().contains(QStringLiteral("Connect")));
    const QStringList audit = AuditFileEntries(p.core().audit().currentFilePath());
    EXPECT_TRUE(audit.contains(QStringLiteral("Communication manually disabled."))) << audit.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(audit.contains(LinkLostEntry));

    // Started again, the unit is polled and the log goes on (the link's re-reads of the unit at
    // its own pace).
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    const qsizetype before = rig.sim->receivedLines().size();
    person::key(&p.window(), Qt::Key_F4);
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(before).contains(QStringLiteral("?MM 000E")); }, 60))
        << "not polled again";
    p.core().logs().flushWrites();
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QString &l : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n')))
        EXPECT_FALSE(halfSample(l)) << l.toStdString();
}

INSTANTIATE_TEST_SUITE_P(StopRows, PollingStop,
                         ::testing::Values(Row{Transport::Tcp, 300}, Row{Transport::Tcp, 1500},
                                           Row{Transport::Serial, 300}, Row{Transport::Serial, 1500}),
                         rowName);

// ---- The serial device replaced while Select Port stands -------------------------------------

class DeviceReplacedUnderPortWindow : public ::testing::TestWithParam<Row> {};

// The adapter is unplugged (the link is lost) and Select Port opened: its scan finds no unit, and
// the window stands. The adapter plugged back, the program calls its port again and polls the
// unit, as it does without the window; the person's choice of port stays as it was.
TEST_P(DeviceReplacedUnderPortWindow, PollingComesBack)
{
    const Row row = GetParam();
    BusyLinkRig rig;
    rig.dialogs.defaultAnswer = Msg::Yes; // "continue to attempt connection?"
    ASSERT_TRUE(rig.unitOn(Transport::Serial)) << rig.sim->error().toStdString();
    ASSERT_TRUE(slowUnit(rig, row.latencyMs));
    Program &p = *rig.program;

    ASSERT_TRUE(rig.sim->ok(QStringLiteral("pty unplug")));
    ASSERT_TRUE(rig.waitFor([&] { return p.state().link.LinkLost; }, 60)) << "the loss was not seen";
    p.window().action(menu::cmdPort)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Port); }, 15));
    QPointer<QWidget> w = p.forms().form(form::Port);
    ASSERT_TRUE(w);
    auto *list = w->findChild<QListWidget *>(QStringLiteral("List1"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(rig.waitFor([&] { return list->count() > 0 && rig.settle(); }, 90)) << "the scan did not end";
    ASSERT_TRUE(rig.present(w));

    const qsizetype from = rig.sim->receivedLines().size();
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("pty plug")));
    EXPECT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("?MM 000E")); }, 90))
        << "not polled again after the device came back: " << rig.receivedSince(from).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(rig.waitFor([&] { return !p.state().link.LinkLost; }, 30)) << "the link reads as lost";
    EXPECT_TRUE(w && w->isVisible()) << "the window went";
    EXPECT_FALSE(p.state().link.CommStopped) << "polling stopped";
    EXPECT_EQ(p.state().link.CommPort, QStringLiteral("3"));
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(StopRows, DeviceReplacedUnderPortWindow,
                         ::testing::Values(Row{Transport::Serial, 300}, Row{Transport::Serial, 1500}), rowName);

} // namespace stoprows
