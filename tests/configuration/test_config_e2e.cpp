// The configuration window in the whole program against the simulated chamber: opened from the
// program, asked for the unit's modes by every polling cycle, changing the control mode.
#include "operatorhands.h"
#include "stateaccess.h"
#include "auditfile.h"
#include "link/audittrail.h"
#include "configuration/configwindow.h"
#include "link/formnames.h"
#include "link/unitwrite.h"
#include "program/programwindow.h"
#include "wholeprogramrig.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::conf;
using namespace kv::test;

namespace {

TEST(ConfigWindowE2E, FollowsTheUnitInEveryCycleAndChangesItsMode)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    QPointer<QWidget> w = p.forms().showForm(form::ConfTK);
    ASSERT_TRUE(w);
    auto *cw = qobject_cast<ConfigWindow *>(w.data());
    ASSERT_NE(cw, nullptr);
    auto *serial = cw->findChild<QLabel *>(QStringLiteral("lblSerial"));
    ASSERT_TRUE(rig.waitFor([&] { return !serial->text().isEmpty(); }, 10.0));
    EXPECT_EQ(serial->text(), p.state().unit.UnitSN);
    ASSERT_TRUE(rig.waitFor([&] { return !cw->controller().IsLoading && p.services().timer1.isEnabled(); }, 10.0));

    // A polling cycle after loading asks the window for the modes: "?OO" follows the cycle's "?MM 000E".
    const qsizetype heard = rig.received().size();
    ASSERT_TRUE(rig.waitFor(
        [&] {
            const QStringList r = rig.received().mid(heard);
            const qsizetype sw = r.indexOf(QStringLiteral("?MM 000E"));
            return sw >= 0 && r.indexOf(QStringLiteral("?OO"), sw) > sw;
        },
        15.0));

    cw->controller().PressModeButton(ModeButton::DY);
    EXPECT_TRUE(rig.received().contains(QStringLiteral("=DY")));
    EXPECT_EQ(p.state().unit.ControlMode, QStringLiteral("Dryer Mode"));
    EXPECT_EQ(cw->controller().display().controlMode, ModeButton::DY);

    // Opening the service pages reads them and writes nothing back.
    const qsizetype before = rig.received().size();
    cw->OpenBD();
    ASSERT_TRUE(w);
    EXPECT_TRUE(cw->fullViewShown());
    // The reads are awaited: over once the first Modbus command has been read.
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().mid(before).contains(QStringLiteral("?AM 108B")); }, 15.0));
    const QStringList reads = rig.received().mid(before);
    EXPECT_TRUE(reads.contains(QStringLiteral("?MM 207A")));
    EXPECT_TRUE(reads.contains(QStringLiteral("?AM 108B"))); // the first Modbus command
    for (const QString &c : reads)
        EXPECT_FALSE(c.startsWith(QLatin1Char('='))) << c.toStdString();
    EXPECT_TRUE(p.services().timer1.isEnabled());

    p.services().timer1.setEnabled(false);
    hands::closeBox(w);
    EXPECT_TRUE(p.services().timer1.isEnabled());
    EXPECT_FALSE(p.forms().IsFormLoaded(form::ConfTK));
}

// The calibration read holds the program window's monitor (LongTimer1) off while it talks, and
// starts it again afterwards: the configuration window reaches it through the window's type.
TEST(ConfigWindowE2E, CalibrationReadHoldsTheProgramMonitorOff)
{
    ProgramRig rig;
    // The program window stays open only on a unit that runs programs.
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;

    const qsizetype sinceOpen = rig.received().size();
    QPointer<QWidget> pw = p.forms().showForm(form::Program);
    auto *program = qobject_cast<ProgramWindow *>(pw.data());
    ASSERT_NE(program, nullptr);
    // As a person does: the program window has read the unit before the read is asked for.
    ASSERT_TRUE(rig.waitFor([&] { return pw.isNull() || program->loaded(); }, 20.0));
    ASSERT_FALSE(pw.isNull()) << "the program window closed itself";
    QTimer &monitor = program->controller().LongTimer1();
    monitor.start();

    QPointer<QWidget> w = p.forms().showForm(form::ConfTK);
    auto *cw = qobject_cast<ConfigWindow *>(w.data());
    ASSERT_NE(cw, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return !cw->controller().IsLoading && p.services().timer1.isEnabled(); }, 10.0));
    cw->OpenBD();
    auto *read = cw->findChild<QAbstractButton *>(QStringLiteral("cmdGetCal"));
    ASSERT_NE(read, nullptr);

    // Sampled while the read's exchanges run events.
    bool offDuringRead = false;
    QTimer sampler;
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout, [&] { offDuringRead = offDuringRead || !monitor.isActive(); });
    const qsizetype before = rig.received().size();
    sampler.start();
    read->click();
    sampler.stop();

    EXPECT_TRUE(rig.received().mid(before).contains(QStringLiteral("?AM 1016")));
    ASSERT_FALSE(pw.isNull()) << "the program window went; the boxes said: " << [&] {
        std::string said;
        for (const MessageBoxRequest &m : rig.dialogs.messages())
            said += m.prompt.toStdString() + "\n";
        return said + "the unit heard: " + rig.received().mid(sinceOpen).join(QLatin1Char(' ')).toStdString();
    }();
    EXPECT_TRUE(offDuringRead);
    EXPECT_TRUE(monitor.isActive());
}

// A mode button and a master switch with the unit silent on one command, in read-only mode and
// with the link held by another exchange: what reached the unit, what the audit file holds and
// what the window says.
TEST(ConfigWindowE2E, ChangesCountOnlyWhenTheUnitTookThem)
{
    struct Case {
        const char *name;
        const char *fault; // a fault of the simulator, or nullptr
        bool readOnly, busy;
        bool recorded;
        const char *notice; // the message the operator gets, or nullptr
    };
    const Case cases[] = {
        {"confirmed", nullptr, false, false, true, nullptr},
        {"unit silent on the mode command", "silence =SD", false, false, false, "did not confirm"},
        {"read-only mode", nullptr, true, false, false, nullptr},
        {"busy link at the write", nullptr, false, true, false, "busy with another exchange"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        ASSERT_TRUE(rig.start());
        Program &p = *rig.program;
        QPointer<QWidget> w = p.forms().showForm(form::ConfTK);
        auto *cw = qobject_cast<ConfigWindow *>(w.data());
        ASSERT_NE(cw, nullptr);
        ASSERT_TRUE(rig.waitFor([&] { return !cw->controller().IsLoading && p.services().timer1.isEnabled(); }, 10.0));
        const QString auditPath = p.core().audit().currentFilePath();
        const qsizetype auditBefore = AuditFileEntries(auditPath).size();
        const QString modeBefore = p.state().unit.ControlMode;
        if (c.fault) {
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault ") + QLatin1String(c.fault)));
        }
        LinkState &link = test::writableLink(p.state());
        link.ReadOnlyMode = c.readOnly;
        LinkHolder holder(p);
        if (c.busy) {
            holder.start();
        }
        rig.dialogs.clear();
        cw->controller().PressModeButton(ModeButton::SD);
        holder.release();
        link.CommandBusy = false;
        link.ReadOnlyMode = false;

        EXPECT_EQ(rig.received().contains(QStringLiteral("=SD")), !c.readOnly && !c.busy);
        const QStringList added = AuditFileEntries(auditPath).mid(auditBefore);
        EXPECT_EQ(added.filter(QStringLiteral("-->")).size(), c.recorded ? 1 : 0) << added.join(QLatin1Char('|')).toStdString();
        if (!c.recorded) {
            EXPECT_EQ(p.state().unit.ControlMode, modeBefore);
        }
        if (c.notice) {
            EXPECT_EQ(rig.dialogs.countMessages(QLatin1String(c.notice)), 1);
        }
        hands::closeBox(w);
    }
}

} // namespace
