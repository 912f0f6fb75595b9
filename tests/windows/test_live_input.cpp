// The screen stays live while the program waits for the unit: keys land in the box they were typed
// into whatever window is active when the link comes free, entries typed ahead of a write that
// ends in a notice are all written, and a click given after a window's close box does nothing.
// Input goes through the window system at a moment inside an exchange, as a person gives it.
#include "operator/alarmwindow.h"
#include "busylinkrig.h"
#include "auditfile.h"
#include "waits.h"
#include "widgetwatch.h"

#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "program/programgraph.h"
#include "program/programwindow.h"
#include "windows/windowlife.h"

#include <QFile>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int SlowReplyMs = 300;

struct LiveRig : BusyLinkRig {
    QPointer<QWidget> open(MenuItem menuItem, Form form)
    {
        program->window().action(menuItem)->trigger();
        EXPECT_TRUE(waitFor([&] { return program->forms().IsFormLoaded(form); }, 15));
        QPointer<QWidget> w = program->forms().form(form);
        if (w)
            EXPECT_TRUE(waitFor([&] { return WindowLife::of(w)->running() == 0 && EventPump::waitingWork() == 0 && sv.timer1.isEnabled(); }, 30));
        return w;
    }
    QLineEdit *box(QWidget *w, const char *name)
    {
        auto *b = w ? w->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
        if (b)
            EXPECT_TRUE(waitFor([&] { return !b->text().isEmpty(); }, 20));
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
    // The person acts `atMs` into the exchange of the command `opens` (by its start).
    void actIn(const QString &opens, int atMs, person::Gesture act)
    {
        moment = std::make_unique<ExchangeMoment>(*sim, [opens](const QString &l) { return l.startsWith(opens); }, atMs,
                                                  *sim, QStringList{QStringLiteral("=")});
        moment->fire(std::move(act));
    }
    // A unit that runs panel programs, its segment 03 unlike segment 00.
    bool programmableUnitWithSegment3()
    {
        const QString scenario = env.path(QStringLiteral("segments.ini"));
        QFile f(scenario);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write("[unit]\nprogram_mode = PG\n[program]\n03 = 30.0 40.0 01:00:00 00\n") < 0)
            return false;
        f.close();
        return tcpUnit({QStringLiteral("--scenario"), scenario});
    }
    // Configure Tavik in its full view, its reads done.
    QPointer<conf::ConfigWindow> openConfigFull()
    {
        QPointer<conf::ConfigWindow> cw = qobject_cast<conf::ConfigWindow *>(open(menu::cmdTavik, form::ConfTK).data());
        if (!cw || !waitFor([&] { return cw && !cw->controller().IsLoading; }, 15) || !present(cw))
            return nullptr;
        cw->OpenBD();
        if (!waitFor([&] { return cw && cw->fullViewShown() && !cw->pages().IsLoading; }, 60) ||
            !waitFor([&] { return cw && WindowLife::of(cw)->running() == 0 && EventPump::waitingWork() == 0 &&
                                  sv.timer1.isEnabled(); }, 30))
            return nullptr;
        return cw;
    }
    static void page(conf::ConfigWindow *cw, const QString &caption)
    {
        QTabWidget *tabs = cw->tabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption)
                tabs->setCurrentIndex(i);
    }
    QStringList receivedSince(qsizetype from) const
    {
        QStringList out;
        for (const QByteArray &l : sim->receivedLines().mid(from))
            out << QString::fromLatin1(l);
        return out;
    }
    std::string told() const
    {
        std::string out;
        for (const auto &m : dialogs.messages())
            out += " [" + m.prompt.toStdString() + "]";
        return out;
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
        QPointer<QWidget> data = rig.open(menu::cmdsetpoints, form::Setpoints);
        QPointer<QWidget> alarms = rig.open(menu::cmdAlarm, form::Alarm);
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
    QPointer<QWidget> tune = rig.open(menu::cmdtune, form::Tune);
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

// F12 pressed while a poll exchange waits 1.4 s for the unit's reply: the command-line window is
// on screen before the unit sends that reply, over a serial line as over TCP. Its moment on the
// unit's clock is taken as it shows; the unit has heard nothing since the exchange the key was
// given in.
TEST(LiveWindows, AWindowAskedForDuringASlowReplyIsOnScreenBeforeTheReplyComes)
{
    constexpr int ReplyMs = 1400;
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "tcp");
        LiveRig rig;
        ASSERT_TRUE(serial ? rig.serialUnit(3) : rig.tcpUnit());
        ASSERT_TRUE(rig.start());
        QWidget &main = rig.program->window();
        ASSERT_TRUE(rig.present(&main));
        std::atomic<qsizetype> heardAtKey{-1};
        qsizetype heardAtShow = -1;
        qint64 shownAtMs = -1;
        bool linkTakenAtShow = false;
        WidgetWatch watch(qApp, QEvent::Show, [&](QWidget *w) {
            if (shownAtMs >= 0 || !w->isWindow() || w->objectName() != formName(form::AuxCmd))
                return;
            // Inside the exchange: the bridge's wait, or the clock's cycle awaiting its reply.
            linkTakenAtShow = EventPump::linkTaken() || rig.program->core().link().exchangeInFlight();
            heardAtShow = rig.sim->receivedLines().size();
            shownAtMs = rig.sim->clockMs();
        });
        // The cycle's memory read, whose time-out outlasts the slow reply.
        const QString slowed = QStringLiteral("?MM 000E");
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(ReplyMs).arg(slowed)));
        rig.actIn(slowed, 100, person::then([&] { heardAtKey = rig.sim->receivedLines().size(); },
                                            person::keyGesture(&main, Qt::Key_F12)));
        ASSERT_TRUE(rig.waitFor([&] { return rig.moment->acted(); }, 30));
        ASSERT_TRUE(rig.waitFor([&] { return shownAtMs >= 0; }, 30)) << "the command-line window never came";
        rig.sim->ok(QStringLiteral("fault clear"));
        const QList<SimProcess::Received> heard = rig.sim->transcript();
        ASSERT_GT(heardAtKey, 0);
        ASSERT_LE(heardAtKey, heard.size());
        const SimProcess::Received &opening = heard[heardAtKey - 1];
        EXPECT_EQ(QString::fromLatin1(opening.line), slowed);
        EXPECT_LT(shownAtMs, opening.atMs + ReplyMs) << "shown after the unit's reply";
        EXPECT_EQ(heardAtShow, heardAtKey.load()) << "shown after the exchange the key was given in";
        EXPECT_TRUE(linkTakenAtShow);
        EXPECT_TRUE(rig.stillPolls());
    }
}

// Set clicked in the program window after its close box, both inside one exchange: the window
// closes and nothing is written or recorded for the click.
TEST(LiveWindows, AClickAfterTheCloseBoxDoesNothing)
{
    LiveRig rig;
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open(menu::cmdProgram, form::Program);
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

// "44" typed into segment 00's air set point, then a click on segment 03's column of the graph,
// then Set: the entry is settled into segment 00's editing before the graph loads segment 03, so
// Set writes segment 03 as the unit holds it; segment 00 was never set, and nothing is written
// with 44. Given while the link is idle and inside a poll exchange.
TEST(LiveWindows, AGraphClickAfterTypingLoadsTheClickedSegmentAndSetWritesItsOwnValues)
{
    for (const bool inExchange : {false, true}) {
        SCOPED_TRACE(inExchange ? "inside a poll exchange" : "link idle");
        LiveRig rig;
        ASSERT_TRUE(rig.programmableUnitWithSegment3());
        ASSERT_TRUE(rig.start());
        QPointer<QWidget> w = rig.open(menu::cmdProgram, form::Program);
        auto *pw = qobject_cast<ProgramWindow *>(w.data());
        ASSERT_NE(pw, nullptr);
        ASSERT_TRUE(rig.waitFor([&] { return pw->loaded() && EventPump::waitingWork() == 0; }, 30));
        ProgramController &ctl = pw->controller();
        ASSERT_EQ(ctl.EditSegment, 0);
        auto *air = w->findChild<QLineEdit *>(QStringLiteral("txtAIRsp"));
        auto *set = w->findChild<QPushButton *>(QStringLiteral("cmdSet"));
        ProfilePicture *picture = pw->pctProgram();
        ASSERT_TRUE(air && set && picture);
        const QString segment0Air = air->text();
        // Segment 03's column, where the controller's own pick finds it.
        const auto label = std::find_if(ctl.drawing().segLabels.begin(), ctl.drawing().segLabels.end(),
                                        [](const ProfileLabel &l) { return l.segment == 3; });
        ASSERT_NE(label, ctl.drawing().segLabels.end());
        const QRectF area(QPointF(0, 0), QSizeF(picture->size()));
        const QPoint column(qRound(ProfileToPixel(area, label->left + label->width / 2, 0).x()), picture->height() / 2);
        ASSERT_TRUE(rig.present(w, air));
        air->setFocus(Qt::MouseFocusReason);
        air->selectAll();
        const QString auditPath = rig.program->core().audit().currentFilePath();
        const qsizetype auditBefore = AuditFileEntries(auditPath).size();
        const qsizetype from = rig.sim->receivedLines().size();

        const person::Gesture typeAndClick = person::then(
            person::then(person::keyGesture(air, Qt::Key_4, Qt::NoModifier, QStringLiteral("4")),
                         person::keyGesture(air, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"))),
            person::then(person::clickGesture(picture, column), person::clickGesture(set)));
        if (inExchange) {
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency %1").arg(SlowReplyMs)));
            rig.actInPoll(100, typeAndClick);
            ASSERT_TRUE(rig.waitFor([&] { return rig.moment->acted(); }, 30));
        } else {
            typeAndClick();
        }
        ASSERT_TRUE(rig.waitFor([&] { return !rig.writesSince(from).filter(QStringLiteral("=PR")).isEmpty(); }, 30))
            << "Set wrote nothing;" << rig.told();
        ASSERT_TRUE(rig.waitFor([&] { return WindowLife::of(w)->running() == 0 && EventPump::waitingWork() == 0; }, 30));
        rig.sim->ok(QStringLiteral("latency 0"));

        const QStringList writes = rig.writesSince(from);
        ASSERT_EQ(writes.filter(QStringLiteral("=PR")).size(), 1) << writes.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(writes.filter(QStringLiteral("=PR")).front().startsWith(QStringLiteral("=PR 03 30.0 40.0 01:00:00")))
            << writes.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(writes.filter(QStringLiteral("44")), QStringList()) << "the entry for segment 00 went elsewhere";
        EXPECT_EQ(ctl.EditSegment, 3);
        EXPECT_EQ(air->text().toDouble(), 30.0) << air->text().toStdString();
        EXPECT_EQ(AuditFileEntries(auditPath).mid(auditBefore).filter(QStringLiteral("segment")),
                  QStringList{QStringLiteral("Profile segment 3 updated.")}.filter(QStringLiteral("segment")))
            << AuditFileEntries(auditPath).mid(auditBefore).join(QLatin1Char('|')).toStdString();
        // Segment 00 was never set: picked again, it shows what the unit holds.
        person::click(picture, QPoint(2, picture->height() / 2));
        ASSERT_TRUE(rig.waitFor([&] { return ctl.EditSegment == 0 && EventPump::waitingWork() == 0; }, 20));
        EXPECT_EQ(air->text(), segment0Air);
        EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    }
}

// Max Stepper Count with the board slow to take a write: "300" and Enter; while the write is
// tried again, "77" typed over it and Tab. The second entry is written once the first write ends, and the box
// shows what the board holds at the end.
TEST(LiveWindows, AnEntryTypedWhileItsBoxsCommitIsTriedAgainIsWrittenAfterIt)
{
    LiveRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<conf::ConfigWindow> cw = rig.openConfigFull();
    ASSERT_TRUE(cw);
    LiveRig::page(cw, QStringLiteral("General Configuration 1"));
    auto *steps = cw->findChild<QLineEdit *>(QStringLiteral("txtMax_Step"));
    ASSERT_NE(steps, nullptr);
    ASSERT_TRUE(rig.present(cw, steps));
    steps->setFocus(Qt::MouseFocusReason);
    steps->selectAll();
    // The board hears the first two tries and answers neither.
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence count=2 =AM 1005*")));
    rig.dialogs.clear();
    const qsizetype from = rig.sim->receivedLines().size();

    rig.actIn(QStringLiteral("=AM 1005 012C"), 100,
              person::then(person::then(person::then(person::keyGesture(steps, Qt::Key_End),
                                                     person::keyGesture(steps, Qt::Key_Home, Qt::ShiftModifier)),
                                        person::then(person::keyGesture(steps, Qt::Key_7, Qt::NoModifier, QStringLiteral("7")),
                                                     person::keyGesture(steps, Qt::Key_7, Qt::NoModifier, QStringLiteral("7")))),
                           person::keyGesture(steps, Qt::Key_Tab)));
    person::type(steps, QStringLiteral("300"));
    person::key(steps, Qt::Key_Return);
    ASSERT_TRUE(rig.waitFor([&] { return rig.moment->acted(); }, 30));
    ASSERT_TRUE(rig.waitFor([&] { return rig.writesSince(from).contains(QStringLiteral("=AM 1005 004D")); }, 30))
        << "the entry typed during the retries was never written: "
        << rig.writesSince(from).join(QLatin1Char(' ')).toStdString() << rig.told();
    ASSERT_TRUE(rig.waitFor([&] { return cw && WindowLife::of(cw)->running() == 0 && EventPump::waitingWork() == 0; }, 30));

    const QStringList writes = rig.writesSince(from);
    const qsizetype lastOf300 = writes.lastIndexOf(QStringLiteral("=AM 1005 012C"));
    ASSERT_GE(lastOf300, 0) << writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(writes.indexOf(QStringLiteral("=AM 1005 004D")), lastOf300) << writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(writes.count(QStringLiteral("=AM 1005 004D")), 1) << writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rig.sim->control(QStringLiteral("am 1005")).trimmed(), QStringLiteral("OK 004D"));
    EXPECT_EQ(steps->text(), QStringLiteral("77"));
    EXPECT_EQ(cw->pages().values.maxStep, QStringLiteral("77"));
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_TRUE(rig.busyBoxes().isEmpty()) << rig.told();
}

// The register editor: an address typed and "Change to:" clicked at once reads the address first,
// the way leaving the box does, then writes there; a short address is padded as the read pads it.
// Given while the link is idle and inside a poll exchange.
TEST(LiveWindows, ChangeToClickedRightAfterTypingAnAddressReadsItThenWritesThere)
{
    struct Case {
        const char *typed, *address;
        bool inExchange;
    };
    for (const Case c : {Case{"14", "0014", false}, Case{"2004", "2004", false}, Case{"14", "0014", true},
                         Case{"2004", "2004", true}}) {
        SCOPED_TRACE(std::string(c.typed) + (c.inExchange ? " inside a poll exchange" : " link idle"));
        LiveRig rig;
        ASSERT_TRUE(rig.tcpUnit());
        ASSERT_TRUE(rig.start());
        QPointer<conf::ConfigWindow> cw = rig.openConfigFull();
        ASSERT_TRUE(cw);
        LiveRig::page(cw, QStringLiteral("Address Modify"));
        auto *address = cw->findChild<QLineEdit *>(QStringLiteral("txtAddress"));
        auto *data = cw->findChild<QLineEdit *>(QStringLiteral("txtData"));
        auto *change = cw->findChild<QPushButton *>(QStringLiteral("cmdMM"));
        ASSERT_TRUE(address && data && change);
        ASSERT_TRUE(rig.present(cw, data));
        // The value to write, typed and left before.
        person::click(data);
        ASSERT_TRUE(rig.waitFor([&] { return data->hasFocus(); }, 10));
        data->selectAll();
        person::type(data, QStringLiteral("0001"));
        person::click(address);
        ASSERT_TRUE(rig.waitFor([&] { return address->hasFocus() && data->text() == QStringLiteral("0001") &&
                                             EventPump::waitingWork() == 0; }, 10));
        address->selectAll();
        rig.dialogs.clear();
        const qsizetype from = rig.sim->receivedLines().size();

        person::Gesture typeAndChange = person::clickGesture(change);
        for (int i = QString::fromLatin1(c.typed).size() - 1; i >= 0; --i) {
            const QChar ch = QString::fromLatin1(c.typed).at(i);
            typeAndChange = person::then(person::keyGesture(address, Qt::Key_0 + (ch.unicode() - '0'), Qt::NoModifier, ch),
                                         typeAndChange);
        }
        if (c.inExchange) {
            ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency %1").arg(SlowReplyMs)));
            rig.actInPoll(100, typeAndChange);
            ASSERT_TRUE(rig.waitFor([&] { return rig.moment->acted(); }, 30));
        } else {
            typeAndChange();
        }
        const QString write = QStringLiteral("=MM %1 0001").arg(QLatin1String(c.address));
        const QString read = QStringLiteral("?MM %1").arg(QLatin1String(c.address));
        ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(write); }, 30))
            << "nothing written to " << c.address << ": " << rig.receivedSince(from).join(QLatin1Char(' ')).toStdString()
            << rig.told();
        ASSERT_TRUE(rig.waitFor([&] { return cw && WindowLife::of(cw)->running() == 0 && EventPump::waitingWork() == 0; }, 30));
        rig.sim->ok(QStringLiteral("latency 0"));

        const QStringList heard = rig.receivedSince(from);
        const qsizetype firstRead = heard.indexOf(read);
        ASSERT_GE(firstRead, 0) << heard.join(QLatin1Char(' ')).toStdString();
        EXPECT_LT(firstRead, heard.indexOf(write)) << heard.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(heard.filter(QRegularExpression(QStringLiteral("^=MM "))), QStringList{write});
        EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("one to four hex digits")), 0) << rig.told();
        EXPECT_EQ(address->text(), QLatin1String(c.address));
        EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    }
}

namespace {

// Alarms open at a slow link, its own reads of the unit's alarm block on the link, polling out of
// the way (the first cycles over, a long interval). `at` is where in the unit's transcript the reads
// began.
struct AlarmsReading {
    LiveRig &rig;
    QPointer<QWidget> alarms;
    qsizetype at = -1;
    bool open()
    {
        Program &p = *rig.program;
        if (!rig.firstCyclesOver() || !rig.present(&p.window()) || !actionsSettled()
            || !rig.sim->ok(QStringLiteral("latency 500")))
            return false;
        at = rig.sim->receivedLines().size();
        p.window().action(menu::cmdAlarm)->trigger();
        return rig.waitFor([&] { return (alarms = p.forms().form(form::Alarm)) && alarms->isVisible(); }, 15) &&
               rig.present(alarms, alarms->findChild<QWidget *>(QStringLiteral("lstAlarmCondition")));
    }
    // The person acts 100 ms into the second of the window's reads.
    void actInSecondRead(person::Gesture act)
    {
        const auto reads = std::make_shared<int>(0);
        rig.moment = std::make_unique<ExchangeMoment>(
            *rig.sim, [reads](const QString &l) { return l.startsWith(QStringLiteral("?MM")) && ++*reads == 2; }, 100,
            *rig.sim, QStringList{QStringLiteral("=")});
        rig.moment->fire(std::move(act));
    }
};

bool busyPointerShown()
{
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

} // namespace

// A person's key never waits behind a window's own reads: Shift+Del (Clear All) given in Alarms
// while its reads go on at 500 ms a reply asks its question within one exchange of the key, and
// the reads go on after the answer.
TEST(LiveWindows, AKeyGivenWhileAWindowReadsAsksItsQuestionWithinOneExchange)
{
    LiveRig rig;
    rig.store("sample", "600"); // only the window talks to the unit
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    AlarmsReading a{rig};
    std::atomic<qsizetype> heardAtKey{-1};
    qsizetype heardAtQuestion = -1;
    bool readsStillRan = false;
    rig.dialogs.queueAnswer([&](const MessageBoxRequest &) {
        heardAtQuestion = rig.sim->receivedLines().size();
        // The window still says its block is being read.
        auto *w = qobject_cast<AlarmWindow *>(a.alarms.data());
        readsStillRan = w && w->settings().view().reading;
        return int(Msg::No);
    });
    ASSERT_TRUE(a.open());
    QWidget *list = a.alarms->findChild<QWidget *>(QStringLiteral("lstAlarmCondition"));
    ASSERT_TRUE(list);
    list->setFocus(); // not a text box, whose own key Shift+Del is
    a.actInSecondRead(person::then([&] { heardAtKey = rig.sim->receivedLines().size(); },
                                   person::keyGesture(a.alarms, Qt::Key_Delete, Qt::ShiftModifier)));
    ASSERT_TRUE(rig.waitFor([&] { return rig.moment->acted(); }, 30)) << "the window's reads never began";
    ASSERT_TRUE(rig.waitFor([&] { return heardAtQuestion >= 0; }, 60)) << "Clear All never asked";
    EXPECT_LE(heardAtQuestion - heardAtKey, 1) << "commands the unit heard between the key and its question: "
                                               << rig.receivedSince(heardAtKey).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(readsStillRan) << "the question waited for the window's reads";
    ASSERT_TRUE(rig.settle(a.alarms));
    EXPECT_GT(rig.sim->receivedLines().size(), heardAtQuestion + 1) << "the window's reads stopped at the question";
    rig.sim->ok(QStringLiteral("latency 0"));
}

// The busy pointer shows while a person's action waits on the slow link (a limit written in
// Alarms at 500 ms a reply), whatever another window does with its own busy pointer meanwhile,
// and goes once the action is done.
TEST(LiveWindows, TheBusyPointerShowsForASlowActionAndNothingElseTakesItAway)
{
    LiveRig rig;
    rig.store("sample", "600");
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    AlarmsReading a{rig};
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(a.alarms && rig.settle(a.alarms)) << "the window's reads never ended";
    ASSERT_TRUE(actionsSettled(60000));
    EXPECT_FALSE(busyPointerShown()) << "busy with nothing to do";
    auto *box = a.alarms->findChild<QLineEdit *>(QStringLiteral("txtAirUpperLimit"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(rig.present(a.alarms, box));
    box->setFocus();
    box->selectAll();
    // The pointer as the screen shows it, looked at as the events of the action's waits run.
    bool sawBusy = false, keptAfterOthersEnd = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!EventPump::actionRuns() || sawBusy || !busyPointerShown())
            return;
        sawBusy = true;
        // The main window's own busy spell ends meanwhile (a redraw's, a print's): the action's stays.
        rig.program->window().setBusyCursor(true);
        rig.program->window().setBusyCursor(false);
        keptAfterOthersEnd = busyPointerShown();
    });
    look.start(20);
    const qsizetype from = rig.sim->receivedLines().size();
    person::type(box, QStringLiteral("77"));
    person::key(box, Qt::Key_Return);
    ASSERT_TRUE(rig.waitFor([&] { return !rig.writesSince(from).isEmpty(); }, 30));
    ASSERT_TRUE(actionsSettled());
    look.stop();
    EXPECT_TRUE(sawBusy) << "the arrow while the write waited";
    EXPECT_TRUE(keptAfterOthersEnd) << "another window's end of busy took the action's pointer away";
    EXPECT_FALSE(busyPointerShown()) << "the busy pointer stayed after the action";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    rig.sim->ok(QStringLiteral("latency 0"));
}
