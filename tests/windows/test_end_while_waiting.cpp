// The program taken down while its routines wait on a slow unit (a person's write out, or the
// polling cycle's read, with a window's first reads and a fresh cycle waiting behind it): every
// routine runs to its end, none is left suspended to be freed by nobody, and the end sends the unit
// nothing more, shows no box and records nothing.
#include "auditfile.h"
#include "busylinkrig.h"

#include "core/programcore.h"
#include "link/controllerlink.h"
#include "link/formnames.h"
#include "link/menuitems.h"
#include "mainwindow/mainwindow.h"
#include "platform/eventpump.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// What is on its way to the unit when the end comes.
enum class Out { PersonsWrite, CyclesRead };
struct EndCase {
    Out out;
    BusyLinkRig::Transport over;
};
void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << (c.out == Out::PersonsWrite ? "a write" : "a cycle's read") << " over "
        << (c.over == BusyLinkRig::Transport::Tcp ? "TCP" : "serial");
}

class EndWhileWaiting : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndWhileWaiting, EveryRoutineEndsAndTheEndSaysNothing)
{
    const EndCase c = GetParam();
    BusyLinkRig rig;
    rig.store("largear", "False");
    ASSERT_TRUE(rig.unitOn(c.over));
    rig.store("TermDelay", "5");
    rig.store("sample", "600");
    ASSERT_TRUE(rig.start() && rig.firstCyclesOver() && rig.sim->ok(QStringLiteral("latency 60")));
    Program &p = *rig.program;
    ControllerLink &link = p.core().link();

    QPointer<QWidget> tune = rig.open(menu::cmdtune, form::Tune);
    QLineEdit *band = rig.box(tune, "txtP");
    ASSERT_TRUE(band && rig.settle(tune)) << "Tune never showed its terms";
    const QString delayed = c.out == Out::PersonsWrite ? QStringLiteral("=AH 07.75") : QStringLiteral("?MM 000E");
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=1500 %1").arg(c.out == Out::PersonsWrite ? "=AH*" : "?MM 000E")));
    const qsizetype from = rig.sim->receivedLines().size();

    if (c.out == Out::PersonsWrite) {
        ASSERT_TRUE(rig.inBox(tune, band));
        person::type(band, QStringLiteral("7.75"));
        person::key(band, Qt::Key_Tab);
    } else {
        menuCommand(p.window().action(menu::cmdLargeAR))();
    }
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(delayed); }, 30))
        << "heard: " << rig.receivedSince(from).join(' ').toStdString();
    // Behind it: the Alarms window's first reads, and (behind the write) the fresh cycle an item asks for.
    if (c.out == Out::PersonsWrite)
        menuCommand(p.window().action(menu::cmdLargeAR))();
    p.window().action(menu::cmdAlarm)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Alarm); }, 5));
    // The window's first reads queue behind the delayed command.
    ASSERT_TRUE(rig.waitFor([&] { return link.exchangesQueued() > 0; }, 5)) << "nothing waits behind the delayed command";
    ASSERT_TRUE(link.exchangeInFlight()) << "the delayed command was answered before the end";

    const QString auditPath = p.core().audit().currentFilePath();
    const qsizetype audited = AuditFileEntries(auditPath).size();
    const qsizetype boxes = rig.dialogs.messages().size();
    const qsizetype heard = rig.sim->receivedLines().size();
    rig.program.reset();

    EXPECT_FALSE(EventPump::personsWorkUnderWay()) << "a person's routine was left suspended";
    EXPECT_EQ(EventPump::suspendedRoutines(), 0) << "a routine was left waiting for its turn, the link or a pause";
    EXPECT_EQ(rig.dialogs.messages().size(), boxes) << "the end showed a box";
    EXPECT_FALSE(rig.waitFor([&] { return rig.sim->receivedLines().size() > heard; }, 2.0));
    EXPECT_EQ(rig.sim->receivedLines().size(), heard) << "the end sent " << rig.receivedSince(heard).join(' ').toStdString();
    EXPECT_EQ(AuditFileEntries(auditPath).size(), audited) << "the end recorded something";
}

INSTANTIATE_TEST_SUITE_P(Rows, EndWhileWaiting,
                         ::testing::Values(EndCase{Out::PersonsWrite, BusyLinkRig::Transport::Tcp},
                                           EndCase{Out::PersonsWrite, BusyLinkRig::Transport::Serial},
                                           EndCase{Out::CyclesRead, BusyLinkRig::Transport::Tcp},
                                           EndCase{Out::CyclesRead, BusyLinkRig::Transport::Serial}),
                         [](const ::testing::TestParamInfo<EndCase> &info) {
                             return std::string(info.param.out == Out::PersonsWrite ? "Write" : "CycleRead") + "_"
                                 + (info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial");
                         });

} // namespace
