// The live screen against a slow unit, one row per way a person's input met an exchange: each row
// runs with the unit answering in 300 ms and in 1500 ms, the input given through the window
// system at a moment inside an exchange, boxes standing modal until a person answers them. A row
// checks what reached the unit, what the audit file holds and what the screen shows, and that
// nothing went elsewhere.
#include "busylinkrig.h"
#include "latencyrows.h"
#include "auditfile.h"

#include "advanced/advancedsettingswindow.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "program/programwindow.h"
#include "windows/windowlife.h"
#include "mainwindow/mainwindow.h"
#include "link/commandroutine.h"
#include "link/unitwrite.h"
#include "platform/eventpump.h"

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace live_matrix {

QStringList lines(const QList<QByteArray> &raw)
{
    QStringList out;
    for (const QByteArray &l : raw)
        out << QString::fromLatin1(l);
    return out;
}

struct MatrixRig : BusyLinkRig {
    int latencyMs = 0;
    std::vector<std::unique_ptr<ExchangeMoment>> moments;

    // The unit answers slowly from now on.
    bool slow() { return sim->ok(QStringLiteral("latency %1").arg(latencyMs)); }

    QStringList writesSince(qsizetype from) const
    {
        return receivedSince(from).filter(QRegularExpression(QStringLiteral("^=")));
    }
    QString auditPath() const { return program->core().audit().currentFilePath(); }
    QStringList auditSince(qsizetype from) const { return AuditFileEntries(auditPath()).mid(from); }
    qsizetype auditCount() const { return AuditFileEntries(auditPath()).size(); }
    // A poll command reaches the unit again.
    bool stillPolls()
    {
        const auto count = [&] { return sim->receivedLines().count("?AP"); };
        const qsizetype before = count();
        return waitFor([&] { return count() > before; }, 60);
    }
    // The person acts `atMs` into the next exchange opened by a command `opens` accepts;
    // `heard` are the starts of the lines whose arrival the moment times.
    ExchangeMoment &actIn(ExchangeMoment::Opens opens, int atMs, person::Gesture act,
                          const QStringList &heard = {QStringLiteral("=")})
    {
        moments.push_back(std::make_unique<ExchangeMoment>(*sim, std::move(opens), atMs, *sim, heard));
        moments.back()->fire(std::move(act));
        return *moments.back();
    }
    ExchangeMoment &actInPoll(int atMs, person::Gesture act, const QStringList &heard = {QStringLiteral("=")})
    {
        return actIn([](const QString &l) { return DefaultPollCycle.contains(l); }, atMs, std::move(act), heard);
    }
    bool acted(const ExchangeMoment &m) { return waitFor([&] { return m.acted(); }, 90); }
    std::string told() const
    {
        std::string out;
        for (const auto &m : dialogs.messages())
            out += " [" + m.prompt.toStdString() + "]";
        return out;
    }
    std::string heardSince(qsizetype from) const { return receivedSince(from).join(QLatin1Char(' ')).toStdString(); }
};

// A control command to the simulator from the person's own thread: the program's thread may be
// inside an exchange then, and the rig's channel belongs to it.
person::Gesture simSays(SimProcess &sim, const QString &line)
{
    return [host = sim.controlHost(), port = sim.controlPort(), line] {
        QTcpSocket s;
        s.connectToHost(host, port);
        if (!s.waitForConnected(5000))
            return;
        s.write(line.toLatin1() + '\n');
        s.waitForBytesWritten(5000);
        s.waitForReadyRead(5000);
    };
}

// The gesture, then the unit answers at once again: a long sequence's other reads need not run
// at the slow pace the row acts in.
person::Gesture thenFast(MatrixRig &rig, person::Gesture g)
{
    return person::then(std::move(g), simSays(*rig.sim, QStringLiteral("latency 0")));
}

person::Gesture typeGesture(QWidget *w, const QString &text)
{
    person::Gesture g = [] {};
    for (const QChar c : text) {
        const int k = c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : c == QLatin1Char('.') ? Qt::Key_Period : c.unicode();
        g = person::then(std::move(g), person::keyGesture(w, k, Qt::NoModifier, QString(c)));
    }
    return g;
}

qsizetype firstStarting(const QStringList &heard, const QString &prefix)
{
    for (qsizetype i = 0; i < heard.size(); ++i)
        if (heard[i].startsWith(prefix))
            return i;
    return -1;
}

QPoint checkMark(QCheckBox *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    return b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, b).center();
}

QPointer<conf::ConfigWindow> configFull(MatrixRig &rig)
{
    QPointer<conf::ConfigWindow> cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
    if (!cw || !rig.waitFor([&] { return cw && !cw->controller().IsLoading; }, 15) || !rig.present(cw))
        return nullptr;
    cw->OpenBD();
    if (!rig.waitFor([&] { return cw && cw->fullViewShown() && !cw->pages().IsLoading; }, 60) || !rig.settle(cw))
        return nullptr;
    return cw;
}

int pageOf(QTabWidget *tabs, QWidget *w)
{
    for (int i = 0; tabs && w && i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(w))
            return i;
    return -1;
}

int pageCalled(QTabWidget *tabs, const QString &caption)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == caption)
            return i;
    return -1;
}

QPointer<AdvancedSettingsWindow> advancedSettings(MatrixRig &rig)
{
    QPointer<AdvancedSettingsWindow> adv =
        qobject_cast<AdvancedSettingsWindow *>(rig.open(menu::cmdAdvancedConfig, form::Backdoor).data());
    if (!adv)
        return nullptr;
    auto *last = adv->findChild<QLineEdit *>(QStringLiteral("txtRhspLL"));
    if (!rig.waitFor([&] { return adv && !adv->session().IsLoading && !last->text().isEmpty(); }, 60) || !rig.settle(adv))
        return nullptr;
    return adv;
}

// A programmable unit started and the program window open, the unit's program read into it.
void openProgramWindow(MatrixRig &rig, QPointer<QWidget> &w, ProgramWindow *&pw)
{
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    w = rig.open(menu::cmdProgram, form::Program);
    pw = qobject_cast<ProgramWindow *>(w.data());
    ASSERT_TRUE(pw);
    ASSERT_TRUE(rig.waitFor([&] { return pw->loaded(); }, 30));
}

// ---- 1: keys stay where they were typed ------------------------------------------------------

// "3" typed into the program window's air set point while a poll exchange waits, then Advanced
// Settings activated by its title bar, then Tab: the 3 stays where it was typed, and nothing is
// written or audited in Advanced Settings, whose focus was in its asp-wsp box.
void keysStayWhereTyped(MatrixRig &rig)
{
    QPointer<QWidget> pw;
    ProgramWindow *program = nullptr;
    ASSERT_NO_FATAL_FAILURE(openProgramWindow(rig, pw, program));
    QPointer<AdvancedSettingsWindow> adv = advancedSettings(rig);
    ASSERT_TRUE(adv);
    adv->selectTab(3);
    QLineEdit *awsp = rig.box(adv, "txtAWSP");
    QLineEdit *air = rig.box(pw, "txtAIRsp");
    ASSERT_TRUE(rig.inBox(adv, awsp));
    ASSERT_TRUE(rig.inBox(pw, air));
    const QString awspBefore = awsp->text();
    const qsizetype auditFrom = rig.auditCount();
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3,
                                      person::then(person::then(person::keyGesture(air, Qt::Key_3, Qt::NoModifier, QStringLiteral("3")),
                                                                person::activateGesture(adv)),
                                                   person::keyGesture(adv, Qt::Key_Tab)));
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return air->text() == QStringLiteral("3"); }, 10))
        << "the air set point shows \"" << air->text().toStdString() << "\"";
    ASSERT_TRUE(rig.waitFor([&] { return QApplication::activeWindow() == adv && !awsp->hasFocus(); }, 10))
        << "the Tab did not reach Advanced Settings";
    ASSERT_TRUE(rig.stillPolls());
    // On a unit this slow the program window's monitor and the poll cycle, taking turns, keep the
    // link busy without a pause: the unit answers at once again, and the link falls quiet.
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(awsp->text(), awspBefore);
    EXPECT_EQ(air->text(), QStringLiteral("3"));
    EXPECT_EQ(rig.writesSince(from), QStringList()) << rig.heardSince(from);
    EXPECT_EQ(rig.auditSince(auditFrom), QStringList());
}

// ---- 2: entries typed ahead of a write that ends in a notice ----------------------------------

// A window with two boxes in a row, the unit leaving the first box's write unanswered.
struct TypedAhead {
    MenuItem menuItem;
    Form form;
    const char *first, *second;     // the boxes, the second next in the tab order
    const char *firstText, *secondText;
    const char *silenced;           // the fault's pattern
    const char *firstWrite, *secondWrite;
};

bool takesTab(QWidget *w, QWidget *window)
{
    return w->isEnabled() && w->isVisibleTo(window) && (w->focusPolicy() & Qt::TabFocus);
}

// The first box's value, Enter, Tab, the second value, Enter, given inside a poll
// exchange, and the close box 0.3 s after the first write went out: both writes go out in order
// (the first as often as an unconfirmed write is tried), the notice says the first was not
// confirmed, the second is audited, and the window closes once the notice is answered.
void entriesAheadOfANotice(MatrixRig &rig, const TypedAhead &c)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open(c.menuItem, c.form);
    ASSERT_TRUE(w);
    QLineEdit *first = rig.box(w, c.first);
    QLineEdit *second = rig.box(w, c.second);
    ASSERT_TRUE(first && second);
    QWidget *next = first->nextInFocusChain();
    while (next && next != first && !takesTab(next, w))
        next = next->nextInFocusChain();
    ASSERT_EQ(next, second) << "after " << c.first << " Tab goes to " << (next ? next->objectName().toStdString() : "");
    // The person is in the first box, its text selected as tabbing into it leaves it.
    ASSERT_TRUE(rig.inBox(w, first));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence ") + QLatin1String(c.silenced)));
    const qsizetype auditFrom = rig.auditCount();
    rig.dialogs.clear();
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    person::Gesture keys = typeGesture(first, QString::fromLatin1(c.firstText));
    keys = person::then(std::move(keys), person::keyGesture(first, Qt::Key_Return));
    keys = person::then(std::move(keys), person::keyGesture(first, Qt::Key_Tab));
    keys = person::then(std::move(keys), typeGesture(second, QString::fromLatin1(c.secondText)));
    keys = person::then(std::move(keys), person::keyGesture(second, Qt::Key_Return));
    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, std::move(keys));
    const QString firstWrite = QString::fromLatin1(c.firstWrite);
    ExchangeMoment &closing =
        rig.actIn([firstWrite](const QString &l) { return l.startsWith(firstWrite); }, 300, person::closeBoxGesture(w));
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.acted(closing)) << "the first box was never written: " << rig.heardSince(from);
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 60)) << "the close box was lost;" << rig.told();
    ASSERT_TRUE(rig.settle());

    const QStringList writes = rig.writesSince(from);
    ASSERT_GE(writes.size(), 2) << writes.join(QLatin1Char(' ')).toStdString();
    for (const QString &wr : writes.mid(0, writes.size() - 1))
        EXPECT_TRUE(wr.startsWith(firstWrite)) << writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(writes.back().startsWith(QLatin1String(c.secondWrite))) << writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("did not confirm")), 1) << rig.told();
    const QStringList audited = rig.auditSince(auditFrom);
    ASSERT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(audited[0].contains(QLatin1String("-->"))) << audited[0].toStdString();
}

const TypedAhead TuneBandThenRate{menu::cmdtune, form::Tune, "txtP", "txtI", "4", "0.7", "=AH*", "=AH 04.00", "=AR 00.70"};
const TypedAhead AlarmLimitThenDeviation{menu::cmdAlarm, form::Alarm, "txtAirUpperLimit", "txtAirDeviation", "77", "5",
                                     "=MM B619*", "=MM B619", "=MM B615"};

// ---- 3: a key in a re-query pause ------------------------------------------------------------

// A band value entered during the pause in which the cycle waits to ask a spiked "?AP" again: its
// write is the next command the unit hears, before "?AP" is asked again after the pause.
void keyInARequeryPause(MatrixRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> tune = rig.open(menu::cmdtune, form::Tune);
    QLineEdit *band = rig.box(tune, "txtP");
    ASSERT_TRUE(band);
    ASSERT_TRUE(rig.inBox(tune, band));
    // Samples taken, so that a jump is a spike.
    ASSERT_TRUE(rig.stillPolls());
    ASSERT_TRUE(rig.stillPolls());
    const qsizetype auditFrom = rig.auditCount();
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault spike offset=50 count=1 ?AP")));

    // The spiked reply arrives one latency after "?AP"; the person acts in the pause after it.
    ExchangeMoment &m = rig.actIn([](const QString &l) { return l == QLatin1String("?AP"); }, rig.latencyMs + 150,
                                  person::then(typeGesture(band, QStringLiteral("4.5")), person::keyGesture(band, Qt::Key_Return)),
                                  {QStringLiteral("=AH")});
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return m.reached(); }, 30)) << rig.heardSince(from);
    EXPECT_EQ(m.commandsBetween(), 0) << m.line().toStdString() << " after " << rig.heardSince(from);
    // The pause was one: "?AP" asked again after the spike (once the write is answered: the cycle
    // no longer holds the test's own wait below it until then).
    EXPECT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).count(QStringLiteral("?AP")) >= 2; }, 30))
        << rig.heardSince(from);
    ASSERT_TRUE(rig.settle(tune));
    EXPECT_EQ(rig.writesSince(from), QStringList{QStringLiteral("=AH 04.50")}) << rig.heardSince(from);
    EXPECT_EQ(rig.auditSince(auditFrom).size(), 1);
    EXPECT_EQ(band->text(), QStringLiteral("4.50"));
}

// ---- 6: a click during Refresh All ------------------------------------------------------------

// An option box clicked during Advanced Settings' Refresh All: the box shows the tick meant while
// the refresh reads, its write goes out after the refresh, once, audited once, and the box then
// shows what the unit holds.
void clickDuringRefreshAll(MatrixRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<AdvancedSettingsWindow> adv = advancedSettings(rig);
    ASSERT_TRUE(adv);
    adv->selectTab(3);
    auto *box = adv->findChild<QCheckBox *>(QStringLiteral("chkStby"));
    auto *refresh = adv->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    ASSERT_TRUE(box && refresh);
    ASSERT_TRUE(rig.present(adv, box));
    const bool meant = !box->isChecked();
    const QString unitBefore = rig.sim->control(QStringLiteral("mm B628"));
    const qsizetype auditFrom = rig.auditCount();
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();
    // Seen from inside the refresh: how much the unit had heard while it still ran.
    qsizetype heardWhileLoading = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (adv->session().IsLoading)
            heardWhileLoading = rig.sim->receivedLines().size() - from;
    });
    watch.start(20);

    // A few reads into the refresh.
    int seen = 0;
    ExchangeMoment &m = rig.actIn([&seen](const QString &l) { return l.startsWith(QStringLiteral("?MM")) && ++seen == 3; },
                                  rig.latencyMs / 3, thenFast(rig, person::clickGesture(box, checkMark(box))),
                                  {QStringLiteral("=MM B628")});
    person::click(refresh);
    ASSERT_TRUE(rig.acted(m)) << rig.heardSince(from);
    ASSERT_TRUE(rig.waitFor([&] { return m.reached(); }, 60)) << "the click was never written: " << rig.heardSince(from);
    ASSERT_TRUE(rig.settle(adv));
    watch.stop();
    // A click is an action: given inside the refresh's exchange it takes effect at the refresh's
    // next step, where the refresh may show the unit's bit over it until the click's write. What
    // holds is that it is written once, after the refresh, and shown in the end.
    const QStringList heard = rig.receivedSince(from);
    EXPECT_EQ(rig.writesSince(from).size(), 1) << rig.heardSince(from);
    const qsizetype write = firstStarting(heard, QStringLiteral("=MM B628"));
    EXPECT_GE(write, heardWhileLoading) << "written half-way through the refresh: " << rig.heardSince(from);
    EXPECT_NE(rig.sim->control(QStringLiteral("mm B628")), unitBefore);
    EXPECT_EQ(box->isChecked(), meant);
    EXPECT_EQ(rig.auditSince(auditFrom).size(), 1) << rig.auditSince(auditFrom).join(QLatin1Char('|')).toStdString();
}

// ---- 7: Open Profile accepted during a cycle --------------------------------------------------

// A three-segment profile opened with Ctrl+O given inside a poll exchange, the file dialog
// accepted while the cycle goes on below it: between "=LUP" and the last segment write no poll
// command reaches the unit.
void openProfileDuringACycle(MatrixRig &rig)
{
    const QString profile = rig.env.path(QStringLiteral("three.prf"));
    {
        QFile f(profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write("000100\r\n00,25.00,15.00,00:00:05,00\r\n01,30.00,20.00,01:00:00,00\r\n"
                          "02,35.00,25.00,00:30:00,00\r\n"), 0);
    }
    QPointer<QWidget> w;
    ProgramWindow *pw = nullptr;
    ASSERT_NO_FATAL_FAILURE(openProgramWindow(rig, w, pw));
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(rig.present(w));
    rig.dialogs.queueFileName(profile);
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, person::keyGesture(w, Qt::Key_O, Qt::ControlModifier),
                                      {QStringLiteral("=LUP")});
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return m.reached(); }, 60)) << "the profile was not opened: " << rig.heardSince(from)
                                                              << rig.told();
    ASSERT_TRUE(rig.waitFor([&] { return rig.writesSince(from).filter(QStringLiteral("=PR 02")).size() == 1; }, 60))
        << rig.heardSince(from);
    // The open's last segment is out; the window's monitor and the poll cycle would keep a unit
    // this slow busy without a pause, so it answers at once again and the link falls quiet.
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    ASSERT_TRUE(rig.settle(w));
    const QStringList heard = rig.receivedSince(from);
    const qsizetype lup = firstStarting(heard, QStringLiteral("=LUP"));
    const qsizetype last = firstStarting(heard, QStringLiteral("=PR 02"));
    ASSERT_TRUE(lup >= 0 && last > lup) << rig.heardSince(from);
    for (const QString &c : heard.mid(lup, last - lup))
        EXPECT_FALSE(DefaultPollCycle.contains(c)) << "a poll exchange inside the open: " << c.toStdString() << " in "
                                                   << rig.heardSince(from);
    const auto &records = rig.dialogs.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const auto &r) { return r.kind == QLatin1String("open"); }), 1);
}

// ---- 8: a commit reads its own value ----------------------------------------------------------

// The unit holds `value` as `mnemonic`; the window `menuItem` opens shows it in the box `name`,
// and the person is in that box.
struct UnitValueBox {
    QPointer<QWidget> window;
    QLineEdit *box = nullptr;
};
void openOnUnitValue(MatrixRig &rig, UnitValueBox &out, MenuItem menuItem, Form form, const char *name,
                     const QString &mnemonic, const QString &value)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("value %1 %2").arg(mnemonic, value)));
    ASSERT_TRUE(rig.start());
    out.window = rig.open(menuItem, form);
    out.box = rig.box(out.window, name);
    ASSERT_TRUE(out.box);
    ASSERT_TRUE(rig.waitFor([&] { return out.box->text() == value; }, 20)) << out.box->text().toStdString();
    ASSERT_TRUE(rig.inBox(out.window, out.box));
}

// From here the unit answers slowly: the person types `text` into the box and presses Return
// `atMs` into a poll exchange, and `command` reaches the unit. `watch` is set up once the audit
// entries and the commands heard are counted from `auditFrom` and `from`.
struct EnteredInPoll {
    qsizetype auditFrom = 0;
    qsizetype from = 0;
};
void enterInPoll(MatrixRig &rig, const UnitValueBox &b, const QString &text, int atMs, const QString &command,
                 EnteredInPoll &out, const std::function<void()> &watch = {})
{
    out.auditFrom = rig.auditCount();
    ASSERT_TRUE(rig.slow());
    out.from = rig.sim->receivedLines().size();
    if (watch)
        watch();
    ExchangeMoment &m = rig.actInPoll(atMs, person::then(typeGesture(b.box, text), person::keyGesture(b.box, Qt::Key_Return)),
                                      {command});
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return m.reached(); }, 30)) << rig.heardSince(out.from);
    ASSERT_TRUE(rig.settle(b.window));
}

// Tune's band entered while the window's refresh is due: the wire's value is what the audit
// names as new and what the box shows.
void tuneCommitWhileItsRefreshIsDue(MatrixRig &rig)
{
    UnitValueBox tune;
    ASSERT_NO_FATAL_FAILURE(openOnUnitValue(rig, tune, menu::cmdtune, form::Tune, "txtP", QStringLiteral("AH"),
                                            QStringLiteral("3.20")));
    EnteredInPoll e;
    ASSERT_NO_FATAL_FAILURE(enterInPoll(rig, tune, QStringLiteral("3.3"), rig.latencyMs * 2 / 3, QStringLiteral("=AH"), e));
    EXPECT_EQ(rig.writesSince(e.from), QStringList{QStringLiteral("=AH 03.30")});
    const QStringList audited = rig.auditSince(e.auditFrom);
    ASSERT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(audited[0].endsWith(QStringLiteral("3.20-->3.30"))) << audited[0].toStdString();
    EXPECT_EQ(tune.box->text(), QStringLiteral("3.30"));
    // A whole refresh later too.
    ASSERT_TRUE(rig.stillPolls());
    EXPECT_EQ(tune.box->text(), QStringLiteral("3.30"));
}

// Current Data's air set point entered inside a poll exchange: once the write is confirmed the box
// shows the new set point, and the audit names it.
void currentDataShowsTheConfirmedSetPoint(MatrixRig &rig)
{
    UnitValueBox data;
    ASSERT_NO_FATAL_FAILURE(openOnUnitValue(rig, data, menu::cmdsetpoints, form::Setpoints, "txtair", QStringLiteral("AS"),
                                            QStringLiteral("25.0")));
    QLineEdit *sp = data.box;
    // Whenever the write's action has ended, the box shows the new value.
    bool staleAfterWrite = false;
    QObject watch;
    EnteredInPoll e;
    ASSERT_NO_FATAL_FAILURE(enterInPoll(rig, data, QStringLiteral("31.5"), rig.latencyMs / 3, QStringLiteral("=AS"), e, [&] {
        QObject::connect(sp, &QLineEdit::textChanged, &watch, [&] {
            if (!rig.writesSince(e.from).isEmpty() && WindowLife::of(data.window)->running() == 0 &&
                sp->text() != QStringLiteral("31.5"))
                staleAfterWrite = true;
        });
    }));
    EXPECT_EQ(sp->text(), QStringLiteral("31.5"));
    ASSERT_TRUE(rig.stillPolls());
    EXPECT_EQ(sp->text(), QStringLiteral("31.5"));
    EXPECT_FALSE(staleAfterWrite) << "the old set point came back after the write";
    EXPECT_EQ(rig.writesSince(e.from).size(), 1) << rig.heardSince(e.from);
    const QStringList audited = rig.auditSince(e.auditFrom);
    ASSERT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(audited[0].endsWith(QStringLiteral("25.0-->31.5"))) << audited[0].toStdString();
}

// ---- 10: clicks after a window's close -------------------------------------------------------

// The port window's Cancel, then a double-click on another unit's row, both inside one exchange:
// the window closes and nothing is chosen; the other unit hears nothing more.
void portCancelThenDoubleClick(MatrixRig &rig)
{
    ASSERT_TRUE(rig.secondSerialUnit(4));
    ASSERT_TRUE(rig.serialUnit(3));
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open(menu::cmdPort, form::Port);
    ASSERT_TRUE(w);
    auto *list = w->findChild<QListWidget *>(QStringLiteral("List1"));
    auto *cancel = w->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    ASSERT_TRUE(list && cancel);
    int row = -1;
    ASSERT_TRUE(rig.waitFor([&] {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(QStringLiteral("COM 4- Unit #")))
                row = i;
        return row >= 0;
    }, 60));
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(rig.present(w, list));
    list->scrollToItem(list->item(row));
    const QPoint at = list->visualItemRect(list->item(row)).center();
    const QString portBefore = rig.program->state().link.CommPort;
    const qsizetype otherFrom = rig.other->receivedLines().size();
    const qsizetype auditFrom = rig.auditCount();
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3,
                                      person::then(person::clickGesture(cancel),
                                                   person::then(person::clickGesture(list->viewport(), at),
                                                                person::clickGesture(list->viewport(), at))));
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "Cancel was lost";
    ASSERT_TRUE(rig.stillPolls()) << rig.heardSince(from) << rig.told() << " other: "
                                  << lines(rig.other->receivedLines().mid(otherFrom)).join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.program->state().link.CommPort, portBefore);
    EXPECT_EQ(rig.program->state().unit.UnitSN, QStringLiteral("3160527"));
    EXPECT_EQ(lines(rig.other->receivedLines().mid(otherFrom)), QStringList()) << "the other unit was chosen";
    EXPECT_EQ(rig.writesSince(from), QStringList());
    EXPECT_EQ(rig.auditSince(auditFrom), QStringList());
}

// The program window's close box, then Set, inside one exchange: the window closes, and nothing
// is written or audited for the click.
void programCloseThenSet(MatrixRig &rig)
{
    QPointer<QWidget> w;
    ProgramWindow *pw = nullptr;
    ASSERT_NO_FATAL_FAILURE(openProgramWindow(rig, w, pw));
    auto *set = w->findChild<QPushButton *>(QStringLiteral("cmdSet"));
    ASSERT_TRUE(set);
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(rig.present(w, set));
    const qsizetype auditFrom = rig.auditCount();
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, person::then(person::closeBoxGesture(w), person::clickGesture(set)));
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "the close box was lost";
    ASSERT_TRUE(rig.stillPolls());
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.writesSince(from).filter(QStringLiteral("=PR")), QStringList());
    EXPECT_EQ(rig.auditSince(auditFrom).filter(QStringLiteral("segment")), QStringList());
}

// ---- 12: Celsius/Fahrenheit during a cycle ----------------------------------------------------

// Fahrenheit chosen from the menu inside a poll exchange, a log open: every data line is in one
// unit of measure.
void fahrenheitDuringACycle(MatrixRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    // Temperatures whose Celsius and Fahrenheit texts cannot be taken for each other.
    const std::vector<std::pair<const char *, double>> temps{{"AP", 23.4}, {"AS", 25.0}, {"WP", 35.0}, {"WS", 40.0}};
    for (const auto &[mn, v] : temps)
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("value %1 %2").arg(QLatin1String(mn)).arg(v)));
    ASSERT_TRUE(rig.start());
    const QString logPath = rig.env.path(QStringLiteral("units.txt"));
    ASSERT_TRUE(rig.program->core().logs().LogToFile(logPath, QString()));
    const auto dataLines = [&] {
        QStringList out;
        const auto text = rig.program->core().logs().ReadLogText(logPath);
        if (text)
            for (const QString &line : text->text.split(QStringLiteral("\r\n"))) {
                const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                bool ok = false;
                const double t = f.isEmpty() ? 0 : f.first().toDouble(&ok);
                if (ok && t >= FirstLogDate && !line.contains(QLatin1Char('*')))
                    out << line;
            }
        return out;
    };
    ASSERT_TRUE(rig.waitFor([&] { return dataLines().size() >= 1; }, 30));
    ASSERT_TRUE(rig.present(&rig.program->window()));
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();

    // Between "?RP" and "?WP": a cycle has read the air temperature and not the water's.
    ExchangeMoment &m = rig.actIn([](const QString &l) { return l == QLatin1String("?RP"); }, rig.latencyMs / 3,
                                  menuCommand(rig.program->window().action(menu::cmdFahrenheit)));
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return rig.program->window().isItemChecked(menu::cmdFahrenheit); }, 30));
    // A line whose air temperature is in Fahrenheit: the cycle the choice met is logged before it.
    ASSERT_TRUE(rig.waitFor([&] {
        const QStringList all = dataLines();
        return !all.isEmpty() && std::abs(all.back().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1).toDouble() - 74.12) < 0.05;
    }, 90)) << rig.heardSince(from);
    ASSERT_TRUE(rig.settle());

    // The temperatures' places in a data line: the time, then the poll list's order.
    const std::vector<std::pair<int, double>> places{{1, 23.4}, {3, 35.0}, {5, 40.0}, {7, 25.0}};
    bool sawFahrenheit = false;
    for (const QString &line : dataLines()) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool c = false, f = false;
        for (const auto &[at, t] : places) {
            const double v = fields.value(at).toDouble();
            c |= std::abs(v - t) < 0.05;
            f |= std::abs(v - (t * 9 / 5 + 32)) < 0.05;
        }
        sawFahrenheit |= f;
        EXPECT_FALSE(c && f) << "a data line in two units: " << line.toStdString();
    }
    EXPECT_TRUE(sawFahrenheit) << dataLines().join(QLatin1Char('\n')).toStdString();
}

// ---- 14: a slider arrow held -----------------------------------------------------------------

// One of Configure Tavik's bars, its add arrow held down through two of its writes, then let go:
// no box speaks of a busy link, polling goes on, the last write is of the bar's last step and no
// write follows once it is over.
void sliderArrowHeld(MatrixRig &rig, const char *barName, const char *writes)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<conf::ConfigWindow> cw = configFull(rig);
    ASSERT_TRUE(cw);
    auto *bar = cw->findChild<QScrollBar *>(QString::fromLatin1(barName));
    ASSERT_TRUE(bar);
    cw->tabs()->setCurrentIndex(pageOf(cw->tabs(), bar));
    ASSERT_TRUE(rig.present(cw, bar));
    ASSERT_TRUE(rig.waitFor([&] { return bar->isVisible(); }, 10));
    bar->setValue(bar->minimum());
    ASSERT_TRUE(rig.settle(cw));
    const QPoint arrow = person::scrollBarPart(bar, QStyle::SC_ScrollBarAddLine);
    rig.dialogs.clear();
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();
    const QString prefix = QString::fromLatin1(writes);

    ExchangeMoment &press = rig.actInPoll(rig.latencyMs / 3, person::pressGesture(bar, arrow));
    int written = 0;
    ExchangeMoment &release = rig.actIn([&written, prefix](const QString &l) { return l.startsWith(prefix) && ++written == 2; },
                                        rig.latencyMs / 3, person::releaseGesture(bar, arrow));
    ASSERT_TRUE(rig.acted(press));
    ASSERT_TRUE(rig.acted(release)) << "fewer than two writes while the arrow was held: " << rig.heardSince(from)
                                    << rig.told();
    ASSERT_TRUE(rig.waitFor([&] { return !bar->isSliderDown(); }, 10));
    ASSERT_TRUE(rig.settle(cw, 90));
    const QStringList heardAtEnd = rig.receivedSince(from);
    const QStringList barWrites = heardAtEnd.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
    ASSERT_GE(barWrites.size(), 2);
    // Sampling went on: the cycle had its turn after the first step's write.
    const QStringList afterFirst = heardAtEnd.mid(heardAtEnd.indexOf(barWrites.front()));
    EXPECT_TRUE(std::any_of(afterFirst.begin(), afterFirst.end(), [](const QString &c) { return DefaultPollCycle.contains(c); }))
        << "no polling after the arrow was pressed: " << rig.heardSince(from);
    // Each write is of a later step than the one before: the bar never went back while held.
    EXPECT_TRUE(std::is_sorted(barWrites.begin(), barWrites.end())) << barWrites.join(QLatin1Char(' ')).toStdString();
    // The board holds the bar's last step: what Refresh All reads back is what the bar shows.
    const int shown = bar->value();
    EXPECT_GT(shown, bar->minimum());
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    EXPECT_EQ(rig.dialogs.messages().size(), 0u) << rig.told();
    const qsizetype settledAt = rig.sim->receivedLines().size();
    ASSERT_TRUE(rig.stillPolls());
    ASSERT_TRUE(rig.stillPolls());
    EXPECT_EQ(rig.writesSince(settledAt), QStringList()) << "the click went on after it was let go";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    const QString lastSent = barWrites.back();
    cw->OpenBD();
    ASSERT_TRUE(rig.waitFor([&] { return cw && !cw->pages().IsLoading; }, 10));
    ASSERT_TRUE(rig.settle(cw));
    EXPECT_EQ(bar->value(), shown) << "the last write, " << lastSent.toStdString() << ", is not the bar's last step";
}

// ---- 15: a tab click during Refresh All -------------------------------------------------------

// A click on the "Address Modify" tab while Configure Tavik's Refresh All reads: the tab is current
// before the refresh's next read has gone out, and the refresh still completes.
void tabClickDuringRefreshAll(MatrixRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("am 1005 0123")));
    ASSERT_TRUE(rig.start());
    QPointer<conf::ConfigWindow> cw = configFull(rig);
    ASSERT_TRUE(cw);
    QTabWidget *tabs = cw->tabs();
    auto *refresh = cw->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    ASSERT_TRUE(refresh);
    tabs->setCurrentIndex(pageOf(tabs, refresh));
    const int target = pageCalled(tabs, QStringLiteral("Address Modify"));
    ASSERT_GE(target, 0);
    ASSERT_TRUE(rig.present(cw, refresh));
    QTabBar *bar = tabs->tabBar();
    const QPoint at = bar->tabRect(target).center();
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("am 1005 0077")));
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();
    // When the tab switched: whether the refresh still ran, and how many of its reads had gone out.
    bool duringRefresh = false;
    qsizetype readsAtSwitch = -1;
    QObject watch;
    QObject::connect(tabs, &QTabWidget::currentChanged, &watch, [&](int i) {
        if (i == target) {
            duringRefresh = cw->pages().IsLoading;
            readsAtSwitch = rig.sim->receivedLines().size() - from;
        }
    });

    int seen = 0;
    ExchangeMoment &m = rig.actIn([&seen](const QString &l) { return l.startsWith(QLatin1Char('?')) && ++seen == 3; },
                                  rig.latencyMs / 3, thenFast(rig, person::clickGesture(bar, at)));
    person::click(refresh);
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return readsAtSwitch >= 0; }, 60)) << "the tab click was lost";
    EXPECT_TRUE(duringRefresh) << "the tab switched only after the refresh";
    // At once: the click came inside the third read; the fourth may have gone out meanwhile.
    EXPECT_LE(readsAtSwitch, 4) << rig.heardSince(from);
    ASSERT_TRUE(rig.waitFor([&] { return cw && !cw->pages().IsLoading; }, 60));
    ASSERT_TRUE(rig.settle(cw));
    EXPECT_EQ(tabs->currentIndex(), target);
    EXPECT_EQ(cw->pages().values.maxStep, QString::number(0x77)) << "the refresh did not complete";
    EXPECT_EQ(rig.writesSince(from), QStringList());
}

// ---- 16: Ctrl+D in an exchange answered late --------------------------------------------------

// Ctrl+D given in an exchange of the cycle whose reply comes after its time-out, so that the
// exchange is asked again and the repeat's reply comes while Current Data reads: its 15 set-point
// reads are the next commands the unit hears after that exchange, each asked once, with no step of
// the cycle among them. `exchange` is the cycle's first poll, or its status read, after which the
// cycle would read the set points itself.
void currentDataKeyInALateExchange(MatrixRig &rig, bool serial, const char *exchange)
{
    ASSERT_TRUE(serial ? rig.serialUnit() : rig.tcpUnit());
    // Every other reply comes well within its time-out.
    rig.store("TermDelay", "2");
    ASSERT_TRUE(rig.start());
    QWidget &main = rig.program->window();
    ASSERT_TRUE(rig.settle());
    ASSERT_TRUE(rig.present(&main));
    const QString opening = QString::fromLatin1(exchange);
    // The reply comes 200 ms after the exchange's time-out, and the repeat's 300 ms after that,
    // inside the first set-point read.
    const double term = rig.program->state().link.TermDelay;
    const int timeoutMs = int(std::lround(term * 1000 * (opening.startsWith(QLatin1String("?MM")) ? 1.5 : 0.4)));
    ASSERT_GT(timeoutMs, rig.latencyMs + 200);
    const qsizetype auditFrom = rig.auditCount();
    ASSERT_TRUE(rig.slow());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 count=1 %2").arg(timeoutMs + 200 - rig.latencyMs).arg(opening)));

    ExchangeMoment &m = rig.actIn([opening](const QString &l) { return l == opening; }, rig.latencyMs / 3,
                                  person::keyGesture(&main, Qt::Key_D, Qt::ControlModifier), {SetPointTableReads.first()});
    ASSERT_TRUE(rig.acted(m));
    ASSERT_EQ(m.opening(), opening) << "the key came after the exchange";
    ASSERT_TRUE(rig.waitFor([&] { return m.reached(); }, 60)) << "no set point was read";
    const auto readsAfter = [&] { return rig.receivedSince(m.heardAt()).mid(0, SetPointTableReads.size()); };
    ASSERT_TRUE(rig.waitFor([&] { return readsAfter().size() == SetPointTableReads.size(); }, 60)) << rig.heardSince(m.heardAt());
    QPointer<QWidget> cd = rig.program->forms().form(form::Setpoints);
    ASSERT_TRUE(cd);
    ASSERT_TRUE(rig.settle(cd, 90));

    // Between the exchange and the reads, only the exchange's own repeat.
    EXPECT_EQ(m.heardBetween().join(QLatin1Char(' ')).toStdString(), opening.toStdString());
    EXPECT_EQ(readsAfter().join(QLatin1Char(' ')).toStdString(), SetPointTableReads.join(QLatin1Char(' ')).toStdString())
        << "after them: " << rig.heardSince(m.heardAt() + SetPointTableReads.size());
    EXPECT_FALSE(rig.program->state().link.LinkLost);
    EXPECT_EQ(rig.auditSince(auditFrom), QStringList());
    for (const char *name : {"txtair", "txtRh"}) {
        auto *box = cd->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->text().isEmpty()) << name << " is blank";
    }
}

// ---- 17: the busy pointer over a write and its box -------------------------------------------

// The pointer as the screen shows it, looked at as the events of every wait run: busy over a box
// that waits for the person is a fault, and so is the arrow while the program holds the busy
// pointer with no box standing.
struct PointerWatch {
    QTimer look;
    int overABox = 0, arrowWhileHeld = 0;
    PointerWatch()
    {
        QObject::connect(&look, &QTimer::timeout, [this] {
            const QCursor *c = QGuiApplication::overrideCursor();
            if (EventPump::aBoxStands()) {
                overABox += c != nullptr;
                return;
            }
            arrowWhileHeld += BusyPointer::shown() && !c;
        });
        look.start(20);
    }
};

// The window's page that holds `box` is shown.
bool pageWith(AdvancedSettingsWindow *adv, QWidget *box)
{
    for (int i = 1; i <= adv->tabStrip()->count() && !box->isVisible(); ++i)
        adv->selectTab(i);
    return box->isVisible();
}

// Two set-point limits committed in Advanced Settings, the first write left unanswered by the
// unit: the busy pointer shows while each write waits, the arrow over "The Tavik did not
// confirm the change..." while it waits for the person, the busy pointer again for the read
// after it, and nothing once all is done.
void busyPointerOverAnUnconfirmedLimit(MatrixRig &rig, bool serial)
{
    ASSERT_TRUE(serial ? rig.serialUnit() : rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<AdvancedSettingsWindow> adv = advancedSettings(rig);
    ASSERT_TRUE(adv);
    QLineEdit *high = rig.box(adv, "txtAspHL");
    QLineEdit *low = rig.box(adv, "txtAspLL");
    ASSERT_TRUE(high && low);
    ASSERT_TRUE(pageWith(adv, high));
    ASSERT_TRUE(rig.inBox(adv, high));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault silence count=1 =MM B69A*")));
    ASSERT_TRUE(rig.slow());
    const qsizetype from = rig.sim->receivedLines().size();
    PointerWatch watch;
    // A look at the pointer 350 ms into the unanswered write, on the program's own thread.
    std::atomic<int> lookedBusy{-1};
    ExchangeMoment &m = rig.actIn([](const QString &l) { return l.startsWith(QStringLiteral("=MM B69A")); }, 350,
                                  [&lookedBusy] {
                                      QMetaObject::invokeMethod(qApp, [&lookedBusy] {
                                          const QCursor *c = QGuiApplication::overrideCursor();
                                          lookedBusy = c && c->shape() != Qt::ArrowCursor;
                                      }, Qt::QueuedConnection);
                                  });
    person::type(high, QStringLiteral("95"));
    person::key(high, Qt::Key_Tab);
    ASSERT_TRUE(rig.acted(m)) << rig.heardSince(from);
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(WriteNotConfirmedNotice) == 1; }, 60)) << rig.told();
    ASSERT_TRUE(rig.settle(adv));
    ASSERT_TRUE(rig.inBox(adv, low));
    person::type(low, QStringLiteral("-5"));
    person::key(low, Qt::Key_Tab);
    ASSERT_TRUE(rig.waitFor([&] { return rig.writesSince(from).filter(QStringLiteral("=MM B69C")).size() == 1; }, 60))
        << rig.heardSince(from);
    ASSERT_TRUE(rig.settle(adv));
    watch.look.stop();
    EXPECT_EQ(lookedBusy, 1) << "the arrow while the write waited";
    EXPECT_EQ(watch.overABox, 0) << "the busy pointer over a box that waits for the person";
    EXPECT_EQ(watch.arrowWhileHeld, 0) << "the arrow while the program held the busy pointer";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy pointer stayed after the writes";
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1) << rig.told();
}

// ---- 18: Advanced Settings opened with polling stopped ---------------------------------------

// Polling stopped with F4 (Disconnect), then Advanced Settings opened from its menu: its first
// read cannot reach the unit, says so once and asks nothing of the closed port (a loop asking it
// again until the probe's time ran out asked thousands of times); the link stays stopped and the
// polling timer as it was.
void advancedSettingsWithPollingStopped(MatrixRig &rig, bool serial)
{
    ASSERT_TRUE(serial ? rig.serialUnit() : rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.slow());
    ASSERT_TRUE(rig.settle());
    MainWindow &main = rig.program->window();
    ASSERT_TRUE(rig.present(&main));
    person::key(&main, Qt::Key_F4);
    ASSERT_TRUE(rig.waitFor([&] { return rig.program->state().link.CommStopped && EventPump::waitingWork() == 0; }, 30));
    const qsizetype from = rig.sim->receivedLines().size();
    const bool polling = rig.sv.timer1.isEnabled();
    const int askedBefore = CommandRoutine::commandsAsked();
    main.action(menu::cmdAdvancedConfig)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return rig.program->forms().IsFormLoaded(form::Backdoor); }, 15));
    QPointer<AdvancedSettingsWindow> adv = qobject_cast<AdvancedSettingsWindow *>(rig.program->forms().form(form::Backdoor));
    ASSERT_TRUE(adv);
    // Shown, its first read queued behind the opening and run to its end.
    ASSERT_TRUE(rig.waitFor([&] {
        return adv && adv->isVisible() && !adv->session().IsLoading.standing() && !adv->BackDoorIsTalking()
               && WindowLife::of(adv)->running() == 0 && EventPump::waitingWork() == 0;
    }, 30)) << rig.told();
    EXPECT_EQ(CommandRoutine::commandsAsked() - askedBefore, 0) << "commands asked of the stopped link";
    EXPECT_EQ(rig.dialogs.countMessages(NotSentNotice.left(40)), 1) << rig.told();
    EXPECT_TRUE(rig.program->state().link.CommStopped);
    EXPECT_EQ(rig.sv.timer1.isEnabled(), polling) << "the opening switched the polling timer";
    EXPECT_EQ(rig.receivedSince(from), QStringList());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---- The table -------------------------------------------------------------------------------

using Row = LatencyRow<MatrixRig>;

const std::vector<Row> &rows()
{
    static const std::vector<Row> table{
        {"KeysStayWhereTyped", keysStayWhereTyped},
        {"TuneEntriesAheadOfANotice", [](MatrixRig &r) { entriesAheadOfANotice(r, TuneBandThenRate); }},
        {"AlarmsEntriesAheadOfANotice", [](MatrixRig &r) { entriesAheadOfANotice(r, AlarmLimitThenDeviation); }},
        {"KeyInARequeryPause", keyInARequeryPause},
        {"ClickDuringRefreshAll", clickDuringRefreshAll},
        {"OpenProfileDuringACycle", openProfileDuringACycle},
        {"TuneCommitWhileItsRefreshIsDue", tuneCommitWhileItsRefreshIsDue},
        {"CurrentDataShowsTheConfirmedSetPoint", currentDataShowsTheConfirmedSetPoint},
        {"PortCancelThenDoubleClick", portCancelThenDoubleClick},
        {"ProgramCloseThenSet", programCloseThenSet},
        {"FahrenheitDuringACycle", fahrenheitDuringACycle},
        {"AirOutputForceArrowHeld", [](MatrixRig &r) { sliderArrowHeld(r, "hsbForce0", "=AM"); }, {300, 600, 1500}},
        {"Ch1AForceArrowHeld", [](MatrixRig &r) { sliderArrowHeld(r, "hsbAForce0", "=MM 2014"); }, {300, 600, 1500}},
        {"LTAirOutputScalingArrowHeld", [](MatrixRig &r) { sliderArrowHeld(r, "hsbOscale0", "=AM"); }, {300, 600, 1500}},
        {"TabClickDuringRefreshAll", tabClickDuringRefreshAll},
        {"CurrentDataKeyInALatePoll", [](MatrixRig &r) { currentDataKeyInALateExchange(r, false, "?AP"); }, {500}},
        {"CurrentDataKeyInALatePollOverSerial", [](MatrixRig &r) { currentDataKeyInALateExchange(r, true, "?AP"); }, {500}},
        {"CurrentDataKeyInALateStatusRead", [](MatrixRig &r) { currentDataKeyInALateExchange(r, false, "?MM 000E"); }, {500}},
        {"CurrentDataKeyInALateStatusReadOverSerial", [](MatrixRig &r) { currentDataKeyInALateExchange(r, true, "?MM 000E"); }, {500}},
        {"BusyPointerOverAnUnconfirmedLimit", [](MatrixRig &r) { busyPointerOverAnUnconfirmedLimit(r, false); }},
        {"BusyPointerOverAnUnconfirmedLimitOverSerial", [](MatrixRig &r) { busyPointerOverAnUnconfirmedLimit(r, true); }},
        {"AdvancedSettingsWithPollingStopped", [](MatrixRig &r) { advancedSettingsWithPollingStopped(r, false); }},
        {"AdvancedSettingsWithPollingStoppedOverSerial", [](MatrixRig &r) { advancedSettingsWithPollingStopped(r, true); }},
    };
    return table;
}

class LiveMatrix : public ::testing::TestWithParam<LatencyCase<MatrixRig>> {};

TEST_P(LiveMatrix, WhatIsWrittenAuditedAndShownIsWhatThePersonMeant)
{
    MatrixRig rig;
    runAtLatency(rig, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, LiveMatrix, ::testing::ValuesIn(casesOf(rows())), caseName<MatrixRig>);

} // namespace live_matrix
