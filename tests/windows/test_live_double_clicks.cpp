// A double click given while the program waits for a slow unit is one double click, whichever
// exchange its two clicks fall around: what it chooses is chosen, once, every time. A choice or a
// Cancel given while Select Port's scan waits for a reply ends the scan there.
#include "busylinkrig.h"
#include "auditfile.h"

#include "mainwindow/port/portwindow.h"
#include "windows/windowlife.h"

#include <QListWidget>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace doubleclicks {

namespace {

struct Row {
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const Row &r, std::ostream *os) { *os << r.latencyMs << " ms"; }
std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return std::string(info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial") + "_at"
           + std::to_string(info.param.latencyMs) + "ms";
}
const auto Rows = ::testing::Values(Row{300, BusyLinkRig::Transport::Tcp}, Row{300, BusyLinkRig::Transport::Serial},
                                    Row{1500, BusyLinkRig::Transport::Tcp}, Row{1500, BusyLinkRig::Transport::Serial});

std::string heard(SimProcess &sim, qsizetype from)
{
    QByteArrayList lines = sim.receivedLines().mid(from);
    return lines.join(' ').toStdString();
}

// ---- Select Port: a listed unit double-clicked while the scan probes a slow port ----------------

// Where the two clicks fall: the commands of the slow port in whose waits the first and the second
// click are given, and whether the scan is the window's first or one its Refresh began.
struct Clicks {
    const char *first;
    const char *second;
    bool byRefresh;
};

// A unit listed on COM2, a slow one behind COM4 (its probe and reads answered after the row's
// latency) and another behind COM5, which the scan reaches only after COM4.
struct ScanScene {
    BusyLinkRig rig;
    std::unique_ptr<SimProcess> slow, later;
    qsizetype slowFrom = 0, laterFrom = 0;

    void setUp(const Row &row)
    {
        ASSERT_TRUE(rig.unitOn(row.over));
        // Time-outs the slow replies fit in.
        rig.store({{QStringLiteral("TermDelay"), row.latencyMs <= 300 ? QStringLiteral("2") : QStringLiteral("5")}});
        ASSERT_TRUE(rig.secondSerialUnit(2));
        ASSERT_TRUE(rig.other->ok(QStringLiteral("serial 7654321")));
        SimProcess::Options options;
        options.tcp = false;
        options.ptyLink = BusyLinkRig::comPath(4);
        slow = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(slow->isReady()) << slow->error().toStdString();
        options.ptyLink = BusyLinkRig::comPath(5);
        later = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(later->isReady()) << later->error().toStdString();
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.settle());
    }
    void slowDown(const Row &row)
    {
        ASSERT_TRUE(slow->ok(QStringLiteral("fault delay ms=%1 ?AP").arg(row.latencyMs)));
        ASSERT_TRUE(slow->ok(QStringLiteral("fault delay ms=%1 ?MM B60*").arg(row.latencyMs)));
        slowFrom = slow->receivedLines().size();
        laterFrom = later->receivedLines().size();
    }
    // The scan's exchanges awaited with the event loop nested below them, so far.
    static int pumpedByTheScan()
    {
        const auto &pumped = ControllerLink::pumpedAwaits();
        const auto it = pumped.find(QStringLiteral("mainwindow/port"));
        return it == pumped.end() ? 0 : it->second;
    }
    // Nothing of the scan after the person's stop, given in the wait of COM4's `stoppedIn`: COM4
    // hears nothing after that command, and COM5 is never probed.
    void nothingSentAfter(const QString &stoppedIn)
    {
        const QByteArrayList com4 = slow->receivedLines().mid(slowFrom);
        const qsizetype at = com4.lastIndexOf(stoppedIn.toLatin1());
        ASSERT_GE(at, 0) << "COM4 heard " << heard(*slow, slowFrom);
        EXPECT_EQ(com4.mid(at + 1).join(' ').toStdString(), "") << "the scan went on after the person's stop";
        EXPECT_EQ(heard(*later, laterFrom), "") << "the scan probed COM5 after the person's stop";
    }
};

// The person double-clicks COM2's line while the scan reads COM4, each click inside the wait of
// another of its exchanges, COM4's line added to the list between the two. The scan sends nothing
// after the second click; COM2 is chosen, polled and audited once.
void doubleClickDuringTheScan(const Row &row, const Clicks &clicks)
{
    ScanScene scene;
    ASSERT_NO_FATAL_FAILURE(scene.setUp(row));
    BusyLinkRig &rig = scene.rig;
    SimProcess &slow = *scene.slow;
    Program &p = *rig.program;

    QPointer<QWidget> w;
    if (clicks.byRefresh) {
        w = rig.open(menu::cmdPort, form::Port);
        ASSERT_TRUE(w);
        auto *list = w->findChild<QListWidget *>(QStringLiteral("List1"));
        ASSERT_TRUE(list);
        ASSERT_TRUE(rig.waitFor([&] { return list->count() >= 3 && rig.settle(w); }, 60)) << "the first scan did not end";
        ASSERT_TRUE(rig.present(w));
    }
    ASSERT_NO_FATAL_FAILURE(scene.slowDown(row));

    // The clicks land on COM2's line as the window shows it when the hand moves.
    const auto onCom2 = [&p](bool second) -> person::Gesture {
        return [&p, second] {
            QMetaObject::invokeMethod(qApp, [&p, second] {
                QWidget *window = p.forms().form(form::Port);
                auto *list = window ? window->findChild<QListWidget *>(QStringLiteral("List1")) : nullptr;
                if (!list || list->count() == 0)
                    return;
                const QPoint at = list->visualItemRect(list->item(0)).center();
                (second ? person::secondClickGesture(list->viewport(), at) : person::clickGesture(list->viewport(), at))();
            }, Qt::QueuedConnection);
        };
    };
    const QString firstAt = QString::fromLatin1(clicks.first), secondAt = QString::fromLatin1(clicks.second);
    ExchangeMoment first(slow, [firstAt](const QString &l) { return l == firstAt; }, 0, slow, {});
    ExchangeMoment second(slow, [secondAt](const QString &l) { return l == secondAt; }, 0, slow, {});
    first.fire(onCom2(false));
    second.fire(onCom2(true));
    const int pumpedBefore = ScanScene::pumpedByTheScan();
    if (clicks.byRefresh)
        person::click(w->findChild<QWidget *>(QStringLiteral("cmdRefresh")));
    else
        p.window().action(menu::cmdPort)->trigger();

    ASSERT_TRUE(rig.waitFor([&] { return first.acted() && second.acted(); }, 60)) << "the scan never asked COM4";
    EXPECT_EQ(ScanScene::pumpedByTheScan(), pumpedBefore) << "the scan waited with the event loop below it";
    w = p.forms().form(form::Port);
    const auto chosen = [&] {
        return p.state().link.CommPort == QLatin1String("2") && (!w || !w->isVisible()) && rig.settle();
    };
    ASSERT_TRUE(rig.waitFor(chosen, 30)) << "nothing chosen: port " << p.state().link.CommPort.toStdString()
                                         << ", COM4 heard " << heard(slow, scene.slowFrom);
    scene.nothingSentAfter(second.opening());
    // The audit trail of the unit now followed.
    EXPECT_EQ(AuditFileEntries(p.core().audit().currentFilePath()).filter(QStringLiteral("Comm ")),
              QStringList{QStringLiteral("Comm 2 selected.")});
    const qsizetype polledFrom = rig.other->receivedLines().size();
    EXPECT_TRUE(rig.waitFor([&] {
        const QList<QByteArray> l = rig.other->receivedLines().mid(polledFrom);
        return std::count(l.begin(), l.end(), QByteArray("?MM 000E")) >= 1;
    }, 60)) << "the chosen unit is not polled";
    ASSERT_TRUE(slow.ok(QStringLiteral("fault clear")));
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

// The person's Cancel given while the scan waits for COM4's reply to `stoppedIn`: the window goes
// while that reply is still awaited, and the scan sends nothing more; the link leads back to the
// unit it led to, polled again, and nothing is chosen.
void cancelDuringTheScan(const Row &row, const char *stoppedIn)
{
    ScanScene scene;
    ASSERT_NO_FATAL_FAILURE(scene.setUp(row));
    BusyLinkRig &rig = scene.rig;
    Program &p = *rig.program;
    const QString portBefore = p.state().link.CommPort;
    const qsizetype auditFrom = AuditFileEntries(p.core().audit().currentFilePath()).size();
    ASSERT_NO_FATAL_FAILURE(scene.slowDown(row));

    const QString at = QString::fromLatin1(stoppedIn);
    ExchangeMoment cancelled(*scene.slow, [at](const QString &l) { return l == at; }, 0, *scene.slow, {});
    cancelled.fire([&p] {
        QMetaObject::invokeMethod(qApp, [&p] {
            QWidget *window = p.forms().form(form::Port);
            if (auto *cancel = window ? window->findChild<QWidget *>(QStringLiteral("cmdCancel")) : nullptr)
                person::clickGesture(cancel)();
        }, Qt::QueuedConnection);
    });
    const int pumpedBefore = ScanScene::pumpedByTheScan();
    p.window().action(menu::cmdPort)->trigger();

    ASSERT_TRUE(rig.waitFor([&] { return cancelled.acted(); }, 60)) << "the scan never asked COM4";
    QPointer<QWidget> w = p.forms().form(form::Port);
    ControllerLink &link = p.core().link();
    bool awaitedWhenGone = false;
    ASSERT_TRUE(rig.waitFor([&] {
        awaitedWhenGone = link.exchangeInFlight();
        return !w || !w->isVisible();
    }, 30)) << "Cancel was lost";
    EXPECT_TRUE(awaitedWhenGone) << "the window stood until COM4's reply came";
    EXPECT_EQ(ScanScene::pumpedByTheScan(), pumpedBefore) << "the scan waited with the event loop below it";
    ASSERT_TRUE(rig.settle());
    scene.nothingSentAfter(at);
    EXPECT_EQ(p.state().link.CommPort, portBefore);
    const qsizetype polledFrom = rig.sim->receivedLines().size();
    EXPECT_TRUE(rig.waitFor([&] { return rig.sim->receivedLines().mid(polledFrom).count("?MM 000E") >= 1; }, 60))
        << "the unit the link led to is not polled again";
    EXPECT_EQ(AuditFileEntries(p.core().audit().currentFilePath()).mid(auditFrom).filter(QStringLiteral("Comm ")),
              QStringList());
    ASSERT_TRUE(scene.slow->ok(QStringLiteral("fault clear")));
}

class PortScanDoubleClick : public ::testing::TestWithParam<Row> {};
class PortScanCancel : public ::testing::TestWithParam<Row> {};

} // namespace

// The window's own scan: the first click in the wait of COM4's next-to-last read, the second in
// its last one's.
TEST_P(PortScanDoubleClick, ChoosesTheUnit)
{
    doubleClickDuringTheScan(GetParam(), {"?MM B604", "?MM B606", false});
}

// The scan Refresh began again: the first click in COM4's probe, the second in its first read.
TEST_P(PortScanDoubleClick, ChoosesTheUnitAfterRefresh)
{
    doubleClickDuringTheScan(GetParam(), {"?AP", "?MM B600", true});
}

INSTANTIATE_TEST_SUITE_P(Rows, PortScanDoubleClick, Rows, rowName);

// Cancel in COM4's probe, and in the read of its serial number.
TEST_P(PortScanCancel, EndsTheScanInTheProbe)
{
    cancelDuringTheScan(GetParam(), "?AP");
}

TEST_P(PortScanCancel, EndsTheScanInTheSerialRead)
{
    cancelDuringTheScan(GetParam(), "?MM B602");
}

INSTANTIATE_TEST_SUITE_P(Rows, PortScanCancel, Rows, rowName);

} // namespace doubleclicks
