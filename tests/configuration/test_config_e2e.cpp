// The configuration window in the whole program against the simulated chamber: opened from the
// program, asked for the unit's modes by every polling cycle, changing the control mode.
#include "configwindow.h"
#include "wholeprogramrig.h"

#include <QLabel>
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

    QPointer<QWidget> w = p.forms().showForm(QStringLiteral("frmConfTK"));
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
    const QStringList reads = rig.received().mid(before);
    EXPECT_TRUE(reads.contains(QStringLiteral("?MM 207A")));
    EXPECT_TRUE(reads.contains(QStringLiteral("?AM 108B"))); // the first Modbus command
    for (const QString &c : reads)
        EXPECT_FALSE(c.startsWith(QLatin1Char('='))) << c.toStdString();
    EXPECT_TRUE(p.services().timer1.isEnabled());

    p.services().timer1.setEnabled(false);
    w->close();
    EXPECT_TRUE(p.services().timer1.isEnabled());
    EXPECT_FALSE(p.forms().IsFormLoaded(QStringLiteral("frmConfTK")));
}

} // namespace
