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

// The Address Modify page on B640 (the unit holding 4D2A there, then 1A2B), the person in its
// value box, and the unit slow to answer the poll's first command.
struct OnTheAddressPage {
    QPointer<conf::ConfigWindow> cw;
    QLineEdit *address = nullptr;
    QLabel *value = nullptr;
    QLineEdit *entry = nullptr;
    qsizetype from = 0;
};

bool onTheAddressPage(BusyLinkRig &rig, const GestureCase &c, OnTheAddressPage &page)
{
    if (!rig.unitOn(c.over))
        return false;
    rig.store("TermDelay", c.latencyMs <= 300 ? "1" : "5");
    if (!rig.start() || !rig.sim->ok(QStringLiteral("mm B640 4D2A")))
        return false;
    page.cw = fullViewOpen(rig);
    if (!page.cw)
        return false;
    page.cw->tabs()->setCurrentIndex(2);
    page.address = page.cw->findChild<QLineEdit *>(QStringLiteral("txtAddress"));
    page.value = page.cw->findChild<QLabel *>(QStringLiteral("lblData"));
    page.entry = page.cw->findChild<QLineEdit *>(QStringLiteral("txtData"));
    if (!page.address || !page.value || !page.entry || !rig.inBox(page.cw, page.address))
        return false;
    person::type(page.address, QStringLiteral("B640"));
    person::key(page.address, Qt::Key_Return);
    if (!rig.waitFor([&] { return page.value->text() == QLatin1String("4D2A"); }, 30) || !rig.settle(page.cw))
        return false;
    if (!rig.sim->ok(QStringLiteral("mm B640 1A2B")) || !rig.inBox(page.cw, page.entry))
        return false;
    if (!rig.sim->ok(QStringLiteral("fault delay ms=%1 ?AP").arg(c.latencyMs)))
        return false;
    page.from = rig.sim->receivedLines().size();
    return true;
}

bool opensThePoll(const QString &l) { return l == QLatin1String("?AP"); }

person::Gesture hashKey(QWidget *box) { return person::keyGesture(box, Qt::Key_NumberSign, Qt::NoModifier, QStringLiteral("#")); }

// Nothing written, nothing refused, and no box spoke of a busy link.
void nothingWrittenOrRefused(BusyLinkRig &rig, const QStringList &heard)
{
    for (const QString &l : heard)
        EXPECT_FALSE(l.startsWith(QLatin1Char('='))) << "written: " << l.toStdString();
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_TRUE(rig.busyBoxes().isEmpty()) << rig.busyBoxes().join(' ').toStdString();
}

} // namespace

// "#" typed into a text box of the full view while a poll exchange waits: the gesture counts at
// the key (the fourth closes the full view), the character stays in the box, and the panel word of
// the Address Modify page goes out once, after that exchange, its value shown on the page.
TEST_P(HashTypedInABox, ReadsThePanelWordOnceTheLinkIsFree)
{
    const GestureCase c = GetParam();
    BusyLinkRig rig;
    OnTheAddressPage page;
    ASSERT_TRUE(onTheAddressPage(rig, c, page));
    ExchangeMoment hash(*rig.sim, opensThePoll, 0, *rig.sim, {QStringLiteral("?MM B640")});
    hash.fire(hashKey(page.entry));
    ASSERT_TRUE(rig.waitFor([&] { return hash.acted(); }, 60)) << "no poll exchange came";
    EXPECT_TRUE(rig.waitFor([&] { return hash.reached(); }, 60))
        << "the read never reached the unit: " << rig.receivedSince(page.from).mid(0, 40).join(' ').toStdString();
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(page.cw);
    ASSERT_TRUE(rig.settle(page.cw));

    EXPECT_EQ(hash.opening(), QStringLiteral("?AP"));
    EXPECT_EQ(page.value->text(), QStringLiteral("1A2B"));
    EXPECT_EQ(page.address->text(), QStringLiteral("B640"));
    EXPECT_TRUE(page.entry->text().endsWith(QLatin1Char('#'))) << page.entry->text().toStdString();
    EXPECT_FALSE(page.cw->fullViewShown()) << "the fourth gesture closes the full view";
    const QStringList heard = rig.receivedSince(page.from);
    EXPECT_EQ(heard.count(QStringLiteral("?MM B640")), 1) << heard.join(' ').toStdString();
    nothingWrittenOrRefused(rig, heard);
}

// "#" and then the close box, both within one poll exchange: the read given first goes out once
// the link is free, the window closes after it, and polling goes on.
TEST_P(HashTypedInABox, ThenTheCloseBoxReadsOnceAndCloses)
{
    const GestureCase c = GetParam();
    BusyLinkRig rig;
    OnTheAddressPage page;
    ASSERT_TRUE(onTheAddressPage(rig, c, page));
    ExchangeMoment hash(*rig.sim, opensThePoll, 0, *rig.sim, {QStringLiteral("?MM B640")});
    hash.fire(person::then(hashKey(page.entry), person::closeBoxGesture(page.cw)));
    ASSERT_TRUE(rig.waitFor([&] { return hash.acted(); }, 60)) << "no poll exchange came";
    ASSERT_TRUE(rig.waitFor([&] { return !rig.program->forms().IsFormLoaded(form::ConfTK); }, 60)) << "the window stayed";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    ASSERT_TRUE(rig.settle());
    const QStringList heard = rig.receivedSince(page.from);
    EXPECT_EQ(heard.count(QStringLiteral("?MM B640")), 1) << heard.mid(0, 40).join(' ').toStdString();
    nothingWrittenOrRefused(rig, heard);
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
