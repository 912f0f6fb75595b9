// The screen stays live while the program waits for the unit: keys land in the box they were typed
// into whatever window is active when the link comes free, entries typed ahead of a write that
// ends in a notice are all written, and a click given after a window's close box does nothing.
// Input goes through the window system at a moment inside an exchange, as a person gives it.
#include "busylinkrig.h"
#include "auditfile.h"

#include "program/programwindow.h"
#include "windows/windowlife.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int SlowReplyMs = 300;

struct LiveRig : BusyLinkRig {
    QPointer<QWidget> open(const char *menuItem, const char *form)
    {
        program->window().action(QString::fromLatin1(menuItem))->trigger();
        waitFor([&] { return program->forms().IsFormLoaded(QString::fromLatin1(form)); }, 15);
        QPointer<QWidget> w = program->forms().form(QString::fromLatin1(form));
        if (w)
            waitFor([&] { return WindowLife::of(w)->running() == 0 && EventPump::waitingWork() == 0 && sv.timer1.isEnabled(); }, 30);
        return w;
    }
    QLineEdit *box(QWidget *w, const char *name)
    {
        auto *b = w ? w->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
        if (b)
            waitFor([&] { return !b->text().isEmpty(); }, 20);
        return b;
    }
    QStringList writesSince(qsizetype from) const
    {
        QStringList out;
        const QList<QByteArray> lines = sim->receivedLines();
        for (const QByteArray &l : lines.mid(from))
            if (l.startsWith('='))
                out << QString::fromLatin1(l);
        return out;
    }
    // The person acts `atMs` into the next exchange of a polling cycle.
    void actInPoll(int atMs, person::Gesture act, const QStringList &expect = {QStringLiteral("=")})
    {
        moment = std::make_unique<ExchangeMoment>(*sim, [](const QString &l) { return DefaultPollCycle.contains(l); }, atMs,
                                                  *sim, expect);
        moment->fire(std::move(act));
    }
    // The main window's polling still runs: a new "?AP" reaches the unit.
    bool stillPolls()
    {
        const auto count = [&] { return sim->receivedLines().count("?AP"); };
        const qsizetype before = count();
        return waitFor([&] { return count() > before; }, 15);
    }
    std::unique_ptr<ExchangeMoment> moment;
};

} // namespace

// A key typed into Current Data's set point while a poll exchange waits, then the Alarms window
// activated before the link comes free: the key is in the set-point box, the Alarms box keeps the
// unit's value, and the Tab typed next into the Alarms window writes nothing.
TEST(LiveWindows, KeysStayInTheBoxTheyWereTypedIntoWhenAnotherWindowIsActivated)
{
    for (const int atMs : {50, 150}) {
        SCOPED_TRACE(atMs);
        LiveRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        ASSERT_TRUE(rig.start());
        QPointer<QWidget> data = rig.open("cmdsetpoints", "frmSetpoints");
        QPointer<QWidget> alarms = rig.open("cmdAlarm", "frmAlarm");
        ASSERT_TRUE(data && alarms);
        QLineEdit *setPoint = rig.box(data, "txtair");
        QLineEdit *limit = rig.box(alarms, "txtAirUpperLimit");
        ASSERT_TRUE(setPoint && limit);
        ASSERT_TRUE(rig.present(alarms, limit));
        limit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(rig.present(data, setPoint));
        setPoint->setFocus(Qt::MouseFocusReason);
        setPoint->selectAll();
        const QString limitBefore = limit->text();
        const QString shownBefore = setPoint->text();
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency %1").arg(SlowReplyMs)));
        const qsizetype from = rig.sim->receivedLines().size();

        rig.actInPoll(atMs, person::then(person::then(person::keyGesture(setPoint, Qt::Key_3, Qt::NoModifier, QStringLiteral("3")),
                                                  person::activateGesture(alarms)),
                                     person::keyGesture(limit, Qt::Key_Tab)));
        ASSERT_TRUE(rig.waitFor([&] { return rig.moment->acted(); }, 30));
        ASSERT_TRUE(rig.waitFor([&] { return setPoint->text() == QStringLiteral("3"); }, 10))
            << "the set-point box shows \"" << setPoint->text().toStdString() << "\" (was "
            << shownBefore.toStdString() << ")";
        ASSERT_TRUE(rig.stillPolls());
        EXPECT_EQ(limit->text(), limitBefore);
        EXPECT_EQ(rig.writesSince(from), QStringList());
        EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
        rig.sim->ok(QStringLiteral("latency 0"));
    }
}

// Tune's band typed and entered while its write waits for a unit that leaves it unanswered, then
// the rate typed and entered, then the close box: both writes go out in order, the notice that the
// first was not confirmed is shown once, and the window closes after the second.
TEST(LiveWindows, EntriesTypedAheadOfAWriteThatEndsInANoticeAreAllWrittenThenTheWindowCloses)
{
    LiveRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> tune = rig.open("cmdtune", "frmtune");
    ASSERT_TRUE(tune);
    QLineEdit *band = rig.box(tune, "txtP");
    QLineEdit *rate = rig.box(tune, "txtI");
    ASSERT_TRUE(band && rate);
    ASSERT_TRUE(rig.present(tune, band));
    band->setFocus(Qt::MouseFocusReason);
    band->selectAll();
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence =AH*")));
    const qsizetype from = rig.sim->receivedLines().size();
    rig.dialogs.clear();
    const QString notConfirmed = QStringLiteral("did not confirm");

    person::type(band, QStringLiteral("4"));
    person::key(band, Qt::Key_Return);
    // While "=AH" waits for its answer, the operator goes on.
    ASSERT_TRUE(rig.waitFor([&] { return !rig.writesSince(from).isEmpty(); }, 10));
    person::key(band, Qt::Key_Tab);
    person::type(rate, QStringLiteral("0.7"));
    person::key(rate, Qt::Key_Return);
    person::closeBox(tune);
    ASSERT_TRUE(rig.waitFor([&] { return !tune || !tune->isVisible(); }, 30)) << "the close box was lost";
    const QStringList writes = rig.writesSince(from);
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_TRUE(writes.front().startsWith(QStringLiteral("=AH 04"))) << writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [](const QString &w) { return w.startsWith(QStringLiteral("=AR")); }))
        << "the rate typed ahead was never written: " << writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rig.dialogs.countMessages(notConfirmed), 1) << [&] {
        std::string told;
        for (const auto &m : rig.dialogs.messages())
            told += " [" + m.prompt.toStdString() + "]";
        return told + " heard " + writes.join(QLatin1Char(' ')).toStdString();
    }();
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

// Set clicked in the program window after its close box, both inside one exchange: the window
// closes and nothing is written or recorded for the click.
TEST(LiveWindows, AClickAfterTheCloseBoxDoesNothing)
{
    LiveRig rig;
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open("cmdProgram", "frmProgram");
    auto *pw = qobject_cast<ProgramWindow *>(w.data());
    ASSERT_NE(pw, nullptr);
    ASSERT_TRUE(rig.waitFor([&] { return pw->loaded(); }, 30));
    auto *set = w->findChild<QPushButton *>(QStringLiteral("cmdSet"));
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(rig.present(w, set));
    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditBefore = AuditFileEntries(auditPath).size();
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency %1").arg(SlowReplyMs)));
    const qsizetype from = rig.sim->receivedLines().size();
    rig.actInPoll(100, person::then(person::closeBoxGesture(w), person::clickGesture(set)));
    ASSERT_TRUE(rig.waitFor([&] { return rig.moment->acted(); }, 30));
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 10));
    ASSERT_TRUE(rig.stillPolls());
    EXPECT_EQ(rig.writesSince(from), QStringList());
    EXPECT_EQ(AuditFileEntries(auditPath).mid(auditBefore).filter(QStringLiteral("segment")), QStringList());
    rig.sim->ok(QStringLiteral("latency 0"));
}
