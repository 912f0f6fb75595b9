// A hidden gesture typed while a poll exchange waits for a slow unit: the key does what it means at
// once, and what it reads goes to the unit once the link is free, never inside that exchange.
#include "busylinkrig.h"
#include "waits.h"

#include "configuration/configwindow.h"
#include "link/formnames.h"
#include "link/programstate.h"
#include "windows/windowlife.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct GestureCase {
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const GestureCase &c, std::ostream *os) { *os << c.latencyMs << " ms"; }

class HashTypedInABox : public ::testing::TestWithParam<GestureCase> {};

QPointer<conf::ConfigWindow> fullViewOpen(BusyLinkRig &rig)
{
    QPointer<conf::ConfigWindow> cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
    if (!cw || !rig.waitFor([&] { return cw && !cw->controller().IsLoading; }, 30) || !rig.settle(cw) || !rig.present(cw))
        return nullptr;
    for (int i = 0; i < 3 && cw; ++i) {
        person::key(cw, Qt::Key_NumberSign, Qt::NoModifier, QStringLiteral("#"));
        if (!loopTurned(rig.pump, 10))
            return nullptr;
    }
    if (!cw || !rig.waitFor([&] { return cw && cw->fullViewShown(); }, 30) || !rig.settle(cw, 120))
        return nullptr;
    return cw;
}

} // namespace

// "#" typed into a text box of the full view while a poll exchange waits: the gesture counts at
// the key (the fourth closes the full view), the character stays in the box, and the panel word of
// the Address Modify page goes out once, after that exchange, its value shown on the page.
TEST_P(HashTypedInABox, ReadsThePanelWordOnceTheLinkIsFree)
{
    const GestureCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.unitOn(c.over));
    rig.store("TermDelay", c.latencyMs <= 300 ? "1" : "5");
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm B640 4D2A")));
    QPointer<conf::ConfigWindow> cw = fullViewOpen(rig);
    ASSERT_TRUE(cw);

    // The person puts the editor on B640.
    cw->tabs()->setCurrentIndex(2);
    auto *address = cw->findChild<QLineEdit *>(QStringLiteral("txtAddress"));
    auto *value = cw->findChild<QLabel *>(QStringLiteral("lblData"));
    auto *entry = cw->findChild<QLineEdit *>(QStringLiteral("txtData"));
    ASSERT_TRUE(address && value && entry);
    ASSERT_TRUE(rig.inBox(cw, address));
    person::type(address, QStringLiteral("B640"));
    person::key(address, Qt::Key_Return);
    ASSERT_TRUE(rig.waitFor([&] { return value->text() == QLatin1String("4D2A"); }, 30)) << value->text().toStdString();
    ASSERT_TRUE(rig.settle(cw));

    // The unit's word changes; the person types "#" into the value box while a poll waits.
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm B640 1A2B")));
    ASSERT_TRUE(rig.inBox(cw, entry));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 ?AP").arg(c.latencyMs)));
    const qsizetype from = rig.sim->receivedLines().size();
    ExchangeMoment hash(*rig.sim, [](const QString &l) { return l == QLatin1String("?AP"); }, 0, *rig.sim,
                        {QStringLiteral("?MM B640")});
    hash.fire(person::keyGesture(entry, Qt::Key_NumberSign, Qt::NoModifier, QStringLiteral("#")));
    ASSERT_TRUE(rig.waitFor([&] { return hash.acted(); }, 60)) << "no poll exchange came";
    EXPECT_TRUE(rig.waitFor([&] { return hash.reached(); }, 60)) << "the read never reached the unit: "
                                                                  << rig.receivedSince(from).mid(0, 40).join(' ').toStdString();
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(cw);
    ASSERT_TRUE(rig.settle(cw));

    EXPECT_EQ(hash.opening(), QStringLiteral("?AP"));
    EXPECT_EQ(value->text(), QStringLiteral("1A2B"));
    EXPECT_EQ(address->text(), QStringLiteral("B640"));
    EXPECT_TRUE(entry->text().endsWith(QLatin1Char('#'))) << entry->text().toStdString();
    EXPECT_FALSE(cw->fullViewShown()) << "the fourth gesture closes the full view";
    const QStringList heard = rig.receivedSince(from);
    EXPECT_EQ(heard.count(QStringLiteral("?MM B640")), 1) << heard.join(' ').toStdString();
    for (const QString &l : heard)
        EXPECT_FALSE(l.startsWith(QLatin1Char('='))) << "written: " << l.toStdString();
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_TRUE(rig.busyBoxes().isEmpty()) << rig.busyBoxes().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, HashTypedInABox,
                         ::testing::Values(GestureCase{300, BusyLinkRig::Transport::Tcp},
                                           GestureCase{300, BusyLinkRig::Transport::Serial},
                                           GestureCase{1500, BusyLinkRig::Transport::Tcp},
                                           GestureCase{1500, BusyLinkRig::Transport::Serial}),
                         [](const ::testing::TestParamInfo<GestureCase> &info) {
                             return std::string(info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial")
                                 + "_at" + std::to_string(info.param.latencyMs) + "ms";
                         });
