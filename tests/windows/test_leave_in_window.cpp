// The advanced settings window's value boxes against the simulated chamber, as an operator moves
// between them and the main window: only leaving a box commits it, a refusal is told once, and
// what is typed into the next box while the unit is slow stays there.
#include "operatorhands.h"
#include "advanced/advancedsettingswindow.h"
#include "interleavingrig.h"
#include "link/controllerlink.h"
#include "windows/windowlife.h"

using namespace kv;
using namespace kv::test;

namespace {

struct AdvancedBoxes : InterleavingRig {
    QPointer<AdvancedSettingsWindow> adv;

    bool openAt(int tab)
    {
        if (!startOnTcp())
            return false;
        adv = qobject_cast<AdvancedSettingsWindow *>(open(menu::cmdAdvancedConfig, form::Backdoor));
        // Its opening read has filled the last box it reads and is over.
        if (!adv || !waitFor([&] { return idle() && sv.timer1.isEnabled() && !box("txtRhspLL")->text().isEmpty(); }, 30))
            return false;
        adv->selectTab(tab);
        return true;
    }
    bool idle() const
    {
        // A write the window awaits is over too: no exchange is in flight.
        return adv && !adv->session().IsLoading && !adv->BackDoorIsTalking() && WindowLife::of(adv)->running() == 0 &&
               !program->core().link().exchangeInFlight();
    }
    QLineEdit *box(const char *name) const { return adv->findChild<QLineEdit *>(QLatin1String(name)); }
    // The operator clicks into another window of the program (the main window, a message box).
    void activate(QWidget *w) const
    {
        person::activateGesture(w)();
        person::delivered();
    }
    QStringList writesSince(qsizetype from) const
    {
        QStringList out;
        for (const QString &c : received().mid(from))
            if (c.startsWith(QLatin1Char('=')))
                out << c;
        return out;
    }
};

} // namespace

TEST(AdvancedSettingsBoxes, AHalfTypedValueIsWrittenOnlyWhenTheOperatorLeavesTheBox)
{
    AdvancedBoxes rig;
    ASSERT_TRUE(rig.openAt(4));
    QLineEdit *limit = rig.box("txtRhspHL");
    QLineEdit *next = rig.box("txtRhspLL");
    const qsizetype from = rig.received().size();
    InterleavingRig::typeInto(rig.adv, limit, QStringLiteral("9"));
    // A look at the main window: the value is not finished.
    rig.activate(&rig.program->window());
    ASSERT_TRUE(rig.stillPolls());
    EXPECT_TRUE(rig.writesSince(from).isEmpty()) << rig.writesSince(from).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(limit->text(), QStringLiteral("9"));
    // Back in the window the operator finishes the value and tabs on: now it is written.
    rig.activate(rig.adv);
    hands::keys(limit, QStringLiteral("5"));
    next->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(rig.waitFor([&] { return rig.sawStarting(QStringLiteral("=MM B6A2")); }, 10));
    EXPECT_TRUE(rig.waitFor([&] { return rig.idle() && limit->text() == QStringLiteral("95.00"); }, 10));
}

TEST(AdvancedSettingsBoxes, AFaultLabelTheUnitRefusesIsToldOnceAndTheNextBoxKeepsWhatIsTyped)
{
    AdvancedBoxes rig;
    ASSERT_TRUE(rig.openAt(6));
    QLineEdit *label = rig.box("txtLW");
    QLineEdit *next = rig.box("txtTemp");
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence =MM*")));
    rig.dialogs.clear();
    // The message box takes the activation from the window while it is up, as a real one does.
    rig.dialogs.queueAnswer([&](const MessageBoxRequest &) {
        rig.activate(&rig.program->window());
        QApplication::processEvents();
        rig.activate(rig.adv);
        QApplication::processEvents();
        return int(Msg::Ok);
    });
    InterleavingRig::typeInto(rig.adv, label, QStringLiteral("DRY TANK"));
    next->setFocus(Qt::TabFocusReason);
    // The operator types on into the next box while the label's write waits for the unit.
    bool typed = false;
    QTimer typist;
    const ControllerLink &link = rig.program->core().link();
    QObject::connect(&typist, &QTimer::timeout, [&] {
        // The write waits on the unit either inside the box's handler or as an exchange it awaits.
        const bool waits = rig.adv && (WindowLife::of(rig.adv)->running() > 0 ||
                                       (rig.sawStarting(QStringLiteral("=MM B65E")) && link.exchangeInFlight()));
        if (!typed && waits && next->hasFocus()) {
            typed = true;
            hands::keys(next, QStringLiteral("HOT"));
        }
    });
    typist.start(5);
    ASSERT_TRUE(rig.waitFor([&] { return typed && rig.dialogs.messages().size() >= 1 && rig.idle(); }, 30));
    typist.stop();
    rig.sim->ok(QStringLiteral("fault clear"));
    ASSERT_TRUE(rig.stillPolls());
    EXPECT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(next->text(), QStringLiteral("HOT"));
    EXPECT_TRUE(next->hasFocus());
}
