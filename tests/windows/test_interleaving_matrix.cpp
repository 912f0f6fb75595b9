// Every window that talks to the unit, against a slow chamber: each long action is started, and
// while it waits the operator closes the window, presses again, opens a second talking window or
// ends the program, as a person does (the input is delivered at once; what talks to the unit waits
// its turn). Nothing crashes or hangs; the unit got the action's writes and no others, the audit trail
// and the boxes say what the action's outcome says, and afterwards the main window still polls.
#include "operatorhands.h"
#include "acquisition/acquisitionloop.h"
#include "advanced/advancedsettingswindow.h"
#include "configuration/configwindow.h"
#include "program/programwindow.h"
#include "interleavingrig.h"
#include "person.h"
#include "smtpsink.h"
#include "waits.h"
#include "auditfile.h"
#include "link/audittrail.h"
#include "link/commands.h"
#include "link/memorymap.h"
#include "windows/windowlife.h"

#include <QAbstractButton>
#include <algorithm>
#include <QPushButton>

using namespace kv;
using namespace kv::test;

namespace {

enum class Then { Close, Repeat, OpenSecond, EndProgram };

struct WindowAction {
    const char *name;
    Form form;
    std::optional<MenuItem> menuItem; // none for windows opened otherwise
    const char *control;   // the box committed with Enter, or the button pressed
    const char *slowdown;  // simulator control line that makes the action wait
    bool fullView = false; // the configuration window's service pages
    int tab = 0;           // the advanced settings page that holds the control (1-based)
    bool stallMail = false; // the mail server greets, then never answers again
    bool programmable = false; // a unit that runs panel programs
};

const WindowAction Actions[] = {
    {"TuneWrite", form::Tune, menu::cmdtune, "txtP", "fault silence =AH*"},
    {"CurrentDataWrite", form::Setpoints, menu::cmdsetpoints, "txtair", "fault silence =AS*"},
    {"AlarmsWrite", form::Alarm, menu::cmdAlarm, "txtAirDeviation", "fault silence =MM*"},
    {"ConfigRefreshAll", form::ConfTK, std::nullopt, "cmdRefresh", "latency 15", true},
    {"ConfigMemoryBackup", form::ConfTK, std::nullopt, "cmdReadMM", "latency 15", true},
    {"ConfigTerminalTest", form::ConfTK, std::nullopt, "cmdTestTerminal", "latency 5", true},
    {"AdvancedRefreshAll", form::Backdoor, menu::cmdAdvancedConfig, "cmdRefresh", "latency 15", false, 3},
    {"AdvancedValueWrite", form::Backdoor, menu::cmdAdvancedConfig, "txtAWSP", "fault silence =MM*", false, 3},
    {"AdvancedLimitWrite", form::Backdoor, menu::cmdAdvancedConfig, "txtRhspHL", "fault silence =MM*", false, 4},
    {"AdvancedTuneRead", form::Backdoor, menu::cmdAdvancedConfig, "optRC", "latency 15", false, 5},
    {"AdvancedTuneSave", form::Backdoor, menu::cmdAdvancedConfig, "cmdSetTune", "fault silence =MM*", false, 5},
    {"AdvancedFaultLabel", form::Backdoor, menu::cmdAdvancedConfig, "txtLW", "fault silence =MM*", false, 6},
    {"AdvancedFaultDefaults", form::Backdoor, menu::cmdAdvancedConfig, "cmdDefault", "fault silence =MM*", false, 6},
    {"AdvancedExport", form::Backdoor, menu::cmdAdvancedConfig, "cmdExport", "latency 15", false, 3},
    {"AutoGenTestAlarmEmail", form::AutoGen, menu::cmdAutoGen, "Command1", "latency 15", false, 0, true},
    {"ProgramRun", form::Program, menu::cmdProgram, "cmdgo", "latency 150", false, 0, false, true},
    {"ProgramInitialize", form::Program, menu::cmdProgram, "cmdinit", "latency 150", false, 0, false, true},
    {"ProgramNextSegment", form::Program, menu::cmdProgram, "cmdNext", "latency 150", false, 0, false, true},
    {"ProgramSetSegment", form::Program, menu::cmdProgram, "cmdSet", "latency 150", false, 0, false, true},
    {"ProgramSave", form::Program, menu::cmdProgram, "cmdSave", "latency 150", false, 0, false, true},
};

// What each action leaves behind, whatever the operator does meanwhile: the only writes it may
// send, the only audit entries it may add and the only boxes it may show, each a list of
// beginnings (of a write or an entry) or parts (of a box's text) separated by "|". The first of
// each list must be there, unless the list begins with "|". A new action is added here too, or
// its cases fail.
struct Outcome {
    const char *name;
    const char *writes;
    const char *audits;
    const char *says;
};

const char *const NotConfirmed = "did not confirm the change";

const Outcome Outcomes[] = {
    {"TuneWrite", "=AH", "", NotConfirmed},
    {"CurrentDataWrite", "=AS", "", NotConfirmed},
    {"AlarmsWrite", "=MM", "", NotConfirmed},
    {"ConfigRefreshAll", "", "", ""},
    {"ConfigMemoryBackup", "", "Log file exported: ", "Save to a File?|The memory backup was stopped"},
    // The terminal test writes each value it read back into the unit; the simulator leaves the
    // process values' writes unanswered, which takes the link down for a while.
    {"ConfigTerminalTest", "|=", "|Communication with Tavik lost.|Communication with Tavik established.",
     "The terminal test was stopped|No connection to the Tavik has been detected.|Tavik connected successfully."},
    {"AdvancedRefreshAll", "", "", ""},
    {"AdvancedValueWrite", "=MM B60A", "", NotConfirmed},
    {"AdvancedLimitWrite", "=MM B6A2", "", NotConfirmed},
    {"AdvancedTuneRead", "", "", ""},
    {"AdvancedTuneSave", "=MM B635", "", NotConfirmed},
    {"AdvancedFaultLabel", "=MM B65E", "", NotConfirmed},
    {"AdvancedFaultDefaults", "=MM B649", "", NotConfirmed},
    {"AdvancedExport", "", "Settings exported: ", ""},
    {"AutoGenTestAlarmEmail", "", "", ""},
    {"ProgramRun", "=GO|=ST", "Profile execution started.|Profile execution stopped.", ""},
    {"ProgramInitialize", "=IN", "Profile initialized.", ""},
    {"ProgramNextSegment", "", "", ""},
    {"ProgramSetSegment", "=PR 00 ", "Profile segment 0 updated.", ""},
    {"ProgramSave", "", "", "The program window closed before the program was read."},
};

const Outcome &outcomeOf(const WindowAction &a)
{
    static const Outcome none{"", "", "", ""};
    for (const Outcome &o : Outcomes)
        if (QLatin1String(o.name) == QLatin1String(a.name))
            return o;
    ADD_FAILURE() << a.name << ": no outcome in the table";
    return none;
}

QStringList listOf(const char *text) { return QString::fromLatin1(text).split(QLatin1Char('|'), Qt::SkipEmptyParts); }
QString required(const char *text) { return *text == '|' ? QString() : listOf(text).value(0); }

struct Case {
    WindowAction action;
    Then then;
    int atMs;
};

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    static const char *thens[] = {"Close", "Repeat", "OpenSecond", "EndProgram"};
    return std::string(info.param.action.name) + "_" + thens[int(info.param.then)] + "_" +
           std::to_string(info.param.atMs);
}

std::vector<Case> allCases()
{
    std::vector<Case> out;
    for (const WindowAction &a : Actions) {
        for (int at : {100, 700})
            out.push_back({a, Then::Close, at});
        out.push_back({a, Then::Repeat, 300});
        out.push_back({a, Then::OpenSecond, 300});
        out.push_back({a, Then::EndProgram, 400});
    }
    return out;
}

class Interleaving : public ::testing::TestWithParam<Case> {};

// Where the main window's polling is back in `heard` (a command asked again for want of an
// answer heard once): a new cycle's first slot, or, when a cycle stood at one of its steps at the
// close (it began below a box the action showed, and waits for the action's end), that cycle taken
// up where it stood: the poll list's remaining slots in order, then the status read.
qsizetype pollingBackAt(const QStringList &heard, const PollList &poll, bool cycleStood)
{
    QStringList polled;
    for (int i = 0; i <= poll.PVCount; ++i)
        polled << poll.entries[size_t(i)].command.trimmed();
    QStringList rest;
    for (qsizetype at = 0; at < heard.size(); ++at) {
        const qsizetype slot = polled.indexOf(heard[at]);
        if (slot == 0)
            return at;
        if (slot < 0 || !cycleStood)
            continue;
        rest = polled.mid(slot);
        rest << cmd::QueryPanelWord(QLatin1String(mem::SWITCH16)).trimmed();
        if (heard.mid(at, rest.size()) == rest)
            return at;
    }
    return heard.size();
}

// What was written, audited and said since the action was started, against its outcome.
void expectOutcome(InterleavingRig &rig, const Case &c, const QString &auditPath, int auditBefore,
                   qsizetype heardBefore)
{
    const Outcome &o = outcomeOf(c.action);
    QStringList writes = listOf(o.writes), audits = listOf(o.audits), says = listOf(o.says);
    const bool second = c.then == Then::OpenSecond;
    if (second) {
        // The window opened second only reads: it writes nothing, and says so only when the
        // unit did not give it its block.
        says << QStringLiteral("The alarm settings could not be read");
    }
    if (c.then == Then::EndProgram) {
        // The window's reads that the program's end cuts short, and a write whose answer or
        // confirming read it cuts short (on a loaded machine the end can land inside either).
        says << QStringLiteral("did not return the contents of address") << QStringLiteral("could not be read")
             << QLatin1String(NotConfirmed);
    }
    const auto startsWithOne = [](const QString &line, const QStringList &list) {
        return std::any_of(list.begin(), list.end(), [&](const QString &p) { return line.startsWith(p); });
    };
    const auto containsOne = [](const QString &line, const QStringList &list) {
        return std::any_of(list.begin(), list.end(), [&](const QString &p) { return line.contains(p); });
    };

    const QStringList heard = rig.received().mid(heardBefore);
    for (const QString &l : heard)
        if (l.startsWith(QLatin1Char('=')))
            EXPECT_TRUE(startsWithOne(l, writes)) << "wrote " << l.toStdString();
    if (const QString first = required(o.writes); !first.isEmpty()) {
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [&](const QString &l) { return l.startsWith(first); }))
            << "never wrote " << first.toStdString();
    }

    // At the program's end the audit trail is the shutdown's as well.
    if (c.then != Then::EndProgram) {
        const QStringList added = AuditFileEntries(auditPath).mid(auditBefore);
        for (const QString &e : added)
            EXPECT_TRUE(startsWithOne(e, audits)) << "audited " << e.toStdString();
        if (const QString first = required(o.audits); !first.isEmpty()) {
            EXPECT_TRUE(std::any_of(added.begin(), added.end(), [&](const QString &e) { return e.startsWith(first); }))
                << "never audited " << first.toStdString();
        }
    }

    QStringList shown;
    for (const auto &m : rig.dialogs.messages())
        shown << m.prompt;
    for (const QString &m : shown)
        EXPECT_TRUE(containsOne(m, says)) << "said " << m.toStdString();
    if (const QString first = required(o.says); !first.isEmpty()) {
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString &m) { return m.contains(first); }))
            << "never said " << first.toStdString();
    }
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
}

TEST_P(Interleaving, EndsAsItsOutcomeSaysAndPollingGoesOn)
{
    const Case &c = GetParam();
    const WindowAction &a = c.action;
    InterleavingRig rig;
    rig.store("chkClosePrompt", "0");
    ASSERT_TRUE(a.programmable ? rig.startProgrammable() : rig.startOnTcp());
    Program &p = *rig.program;
    if (a.programmable) {
        ASSERT_TRUE(rig.waitFor([&] { return p.window().isItemEnabled(menu::cmdProgram); }, 10));
    }
    SmtpSink sink;
    if (a.stallMail) {
        sink.behaviour = SmtpSink::Behaviour::StallAfterGreeting;
        EmailSettings &m = p.state().email;
        m.ServerName = sink.address();
        m.FromAddress = QStringLiteral("chamber@lab.test");
        m.ToAddress[0] = QStringLiteral("op@lab.test");
        m.AlmEmailFlg[0] = true;
    }

    QPointer<QWidget> w;
    if (a.menuItem) {
        w = rig.open(*a.menuItem, a.form);
        if (auto *adv = qobject_cast<AdvancedSettingsWindow *>(w.data())) {
            // Its own opening read (the last box it fills) is over before the action starts.
            auto *last = adv->findChild<QLineEdit *>(QStringLiteral("txtRhspLL"));
            ASSERT_TRUE(rig.waitFor([&] {
                return !adv->session().IsLoading && !adv->BackDoorIsTalking() && WindowLife::of(adv)->running() == 0 &&
                       rig.sv.timer1.isEnabled() && !last->text().isEmpty();
            }, 30));
            adv->selectTab(a.tab);
        }
        if (auto *pw = qobject_cast<ProgramWindow *>(w.data())) {
            ASSERT_TRUE(rig.waitFor([&] { return pw->loaded(); }, 30)); // the unit's program is read
        }
    } else {
        w = p.forms().showForm(a.form);
        auto *cw = qobject_cast<conf::ConfigWindow *>(w.data());
        ASSERT_NE(cw, nullptr);
        ASSERT_TRUE(rig.waitFor([&] { return !cw->controller().IsLoading && rig.sv.timer1.isEnabled(); }, 10));
        if (a.fullView) {
            cw->OpenBD();
            ASSERT_TRUE(queuedWorkRan(30000)); // the full view's reads
        }
    }
    ASSERT_TRUE(w);
    QWidget *control = w->findChild<QWidget *>(QString::fromLatin1(a.control));
    QAction *item = w->findChild<QAction *>(QString::fromLatin1(a.control)); // a menu item of the window
    ASSERT_TRUE(control || item);
    auto *box = qobject_cast<QLineEdit *>(control);
    auto *button = qobject_cast<QAbstractButton *>(control);
    ASSERT_TRUE(rig.present(w, control));
    if (box) {
        // The window's first reads are over once the box shows the unit's value.
        ASSERT_TRUE(rig.waitFor([&] { return !box->text().isEmpty() && WindowLife::of(w)->running() == 0; }, 30));
    }
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("report.txt")));
    if (box)
        InterleavingRig::typeInto(w, box, QStringLiteral("45"));
    ASSERT_TRUE(rig.sim->ok(QString::fromLatin1(a.slowdown)));

    const QString auditPath = p.core().audit().currentFilePath();
    const int auditBefore = int(AuditFileEntries(auditPath).size());
    const qsizetype heardBefore = rig.received().size();
    rig.dialogs.clear();

    QPointer<QAction> itemGuard(item);
    const auto press = [box, button, itemGuard] {
        if (box)
            hands::key(box, Qt::Key_Return);
        else if (button)
            button->click();
        else if (itemGuard)
            itemGuard->trigger();
    };
    QPointer<QObject> guard(control ? static_cast<QObject *>(control) : item);
    // Ends with the test: a row over before the moment leaves nothing to fire in the next one.
    QObject moment;
    QTimer::singleShot(c.atMs, &moment, [&, guard] {
        switch (c.then) {
        case Then::Close:
            if (w)
                person::closeBox(w);
            break;
        case Then::Repeat:
            // As a person presses again: a press of a command that runs is ignored.
            if (!guard)
                break;
            if (box)
                person::key(box, Qt::Key_Return);
            else if (button)
                person::click(button);
            else if (itemGuard)
                itemGuard->trigger();
            break;
        case Then::OpenSecond:
            p.window().action(a.form == form::Alarm ? menu::cmdtune : menu::cmdAlarm)->trigger();
            break;
        case Then::EndProgram:
            p.window().action(menu::cmdexit)->trigger();
            break;
        }
    });
    // Long sequences (a terminal test takes minutes) go on after a repeat or a second window; the
    // operator then closes their window, and they must stop at their next step.
    // Stopped at its next step, it sends a command or two more before the main window's polling
    // comes back (`pollingBackAt`); run on, it sends the rest of its sequence first.
    bool closedOnOverrun = false;
    bool cycleStood = false;
    qsizetype heardAtClose = 0;
    QTimer overrun;
    overrun.setSingleShot(true);
    QObject::connect(&overrun, &QTimer::timeout, [&] {
        closedOnOverrun = true;
        cycleStood = p.core().loop().cycleWaiting();
        heardAtClose = rig.received().size();
        if (w)
            person::closeBox(w);
        // The window opened second goes too: its reads, still waiting for the link, go with it
        // and do not stand between the action's last step and polling.
        if (c.then == Then::OpenSecond) {
            if (QWidget *second = p.forms().form(a.form == form::Alarm ? form::Tune : form::Alarm))
                person::closeBox(second);
        }
    });
    overrun.start(8000);
    press();
    // A box's write that awaits the link's owner returns from the press at once: the person's
    // exchange is over once its answer is in.
    if (box) {
        ASSERT_TRUE(rig.waitFor([] { return !EventPump::actionRuns(); }, 60)) << "the write never ended";
    }
    overrun.stop();
    // Once the program is ending, polling does not come back: the end's own check below holds.
    if (closedOnOverrun && c.then != Then::EndProgram) {
        ASSERT_TRUE(rig.waitFor([&] { return rig.received().mid(heardAtClose).contains(QStringLiteral("?AP")); }, 15))
            << "polling did not come back after the close";
        // A command sent again for want of an answer (a loaded machine answers late) is one step.
        QStringList since = rig.received().mid(heardAtClose);
        since.erase(std::unique(since.begin(), since.end()), since.end());
        const QStringList ran = since.mid(0, pollingBackAt(since, p.state().poll, cycleStood));
        EXPECT_LE(ran.size(), 5) << "the action ran on after its window was closed: "
                                 << ran.join(QLatin1Char(' ')).toStdString();
    }

    if (c.then == Then::EndProgram) {
        EXPECT_TRUE(rig.waitFor([&] { return rig.quits > 0; }, 15)) << "the program did not end";
        expectOutcome(rig, c, auditPath, auditBefore, heardBefore);
        return;
    }
    rig.sim->ok(QStringLiteral("fault clear"));
    rig.sim->ok(QStringLiteral("latency 0"));
    if (w)
        hands::closeBox(w);
    EXPECT_TRUE(rig.waitFor([&] { return !p.forms().IsFormLoaded(a.form); }, 10));
    EXPECT_TRUE(rig.waitFor([&] { return rig.sv.timer1.isEnabled(); }, 10)) << "Timer1 stayed off";
    EXPECT_TRUE(rig.stillPolls());
    expectOutcome(rig, c, auditPath, auditBefore, heardBefore);
}

INSTANTIATE_TEST_SUITE_P(Windows, Interleaving, ::testing::ValuesIn(allCases()), caseName);

} // namespace
