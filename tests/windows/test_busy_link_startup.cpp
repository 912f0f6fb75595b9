// The busy-link rows of start-up and of the port window: a scan of silent ports stopped by its own
// Cancel, Esc or close box; a unit chosen while a poll exchange runs; a menu command and File >
// Open given while start-up still talks to the unit. Each at two unit latencies, the input given
// through the window system from another thread at a moment the unit's transcript shows.
#include "busylinkrig.h"

#include "acquisition/acquisitionloop.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "link/audittrail.h"
#include "link/formnames.h"
#include "link/userrights.h"
#include "logging/logfiles.h"
#include "mainwindow/port/portwindow.h"

#include <QHash>
#include <QListWidget>
#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace startuprows {

constexpr int SilentPorts = 25;

// The exchange the person acts in is `latencyMs` long, and the reply time-out is set as a lab
// would for such a line, so a slow unit answers within it. At 300 ms every reply is that late; at
// 1500 ms only the exchanges of the moment are (`slowCommands`), so that a row still runs in
// minutes.
struct Slow {
    int latencyMs;
    double termDelay() const { return latencyMs <= 300 ? 1.0 : 4.0; }
    // Makes the unit this slow, for the commands matching `slowCommands` when only some are.
    bool apply(SimProcess &sim, const QStringList &slowCommands) const
    {
        if (latencyMs <= 300 || slowCommands.isEmpty())
            return sim.ok(QStringLiteral("latency %1").arg(latencyMs));
        bool ok = sim.ok(QStringLiteral("latency 300"));
        for (const QString &c : slowCommands)
            ok = ok && sim.ok(QStringLiteral("fault delay ms=%1 %2").arg(latencyMs).arg(c));
        return ok;
    }
};
const Slow Latencies[] = {{300}, {1500}};
void PrintTo(const Slow &s, std::ostream *os) { *os << s.latencyMs << " ms"; }
std::string latencyName(const Slow &s) { return std::to_string(s.latencyMs) + "ms"; }

QStringList silentPortArgs(int first)
{
    QStringList args;
    for (int n = first; n < first + SilentPorts; ++n)
        args << QStringLiteral("--silent-pty-link") << ProgramRig::comPath(n);
    return args;
}

// A hand that waits on its own thread until the unit's transcript shows `when`, then gives the
// input; the program's thread may be deep inside an exchange meanwhile.
class TranscriptMoment {
public:
    using When = std::function<bool(const QList<SimProcess::Received> &)>;
    ~TranscriptMoment()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void fire(SimProcess &sim, When when, person::Gesture act)
    {
        m_thread = std::thread([this, &sim, when = std::move(when), act = std::move(act)] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!m_stop && std::chrono::steady_clock::now() < deadline) {
                const QList<SimProcess::Received> t = sim.transcript();
                if (when(t)) {
                    m_seenAt = t.size();
                    act();
                    m_acted = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    bool acted() const { return m_acted; }
    // How much of the transcript stood when the hand acted.
    qsizetype seenAt() const { return m_seenAt; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_acted{false};
    std::atomic<qsizetype> m_seenAt{-1};
};

qsizetype silentProbes(const QList<SimProcess::Received> &t)
{
    return std::count_if(t.begin(), t.end(), [](const SimProcess::Received &r) { return r.port.startsWith(QLatin1String("COM")); });
}

// ---- 4: the scan of silent ports, stopped by its own controls --------------------------------

enum class Stop { Cancel, Esc, CloseBox };
struct ScanCase {
    Slow slow;
    Stop stop;
};
void PrintTo(const ScanCase &c, std::ostream *os) { *os << c.slow.latencyMs << " ms"; }

class PortScanStopped : public ::testing::TestWithParam<ScanCase> {};

// Given after the third port, the stop ends the scan at its next step: at most the probe it was
// given in goes on. The link is back on the unit it led to, which is polled again, and nothing
// was chosen.
TEST_P(PortScanStopped, EndsTheScanWithinOneProbe)
{
    const ScanCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(rig.tcpUnit(silentPortArgs(1))) << rig.sim->error().toStdString();
    rig.store("TermDelay", QString::number(c.slow.termDelay()));
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(rig.present(&p.window()));
    ASSERT_TRUE(c.slow.apply(*rig.sim, DefaultPollCycle));
    const QString unitPort = p.state().link.CommPort;

    // The scan itself starts once the window is up, from the event loop: the hand is ready first.
    p.window().action(menu::cmdPort)->trigger();
    QPointer<QWidget> w = p.forms().form(form::Port);
    ASSERT_TRUE(w);
    QWidget *cancel = w->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    ASSERT_TRUE(cancel);
    const person::Gesture stop = c.stop == Stop::Cancel ? person::clickGesture(cancel)
        : c.stop == Stop::Esc                           ? person::keyGesture(w, Qt::Key_Escape)
                                                        : person::closeBoxGesture(w);
    TranscriptMoment moment;
    moment.fire(*rig.sim, [](const auto &t) { return silentProbes(t) >= 3; }, person::then(person::activateGesture(w), stop));

    ASSERT_TRUE(rig.waitFor([&] { return moment.acted(); }, 60)) << "the scan never reached its third port";
    ASSERT_TRUE(rig.waitFor([&] { return !w && rig.sv.timer1.isEnabled(); }, 30)) << "the scan went on";
    const qsizetype atStop = silentProbes(rig.sim->transcript().mid(0, moment.seenAt()));
    EXPECT_LE(silentProbes(rig.sim->transcript()), atStop + 1) << "ports probed after the stop";
    EXPECT_EQ(p.state().link.CommPort, unitPort);
    const qsizetype before = rig.received().size();
    EXPECT_TRUE(rig.waitFor([&] { return rig.received().mid(before).contains(QStringLiteral("?MM 000E")); }, 30))
        << "the unit was not polled again";
    EXPECT_TRUE(AuditFileEntries(p.core().audit().currentFilePath()).filter(QStringLiteral("Comm ")).isEmpty());
}

std::vector<ScanCase> scanCases()
{
    std::vector<ScanCase> out;
    for (const Slow &s : Latencies)
        for (Stop stop : {Stop::Cancel, Stop::Esc, Stop::CloseBox})
            out.push_back({s, stop});
    return out;
}

std::string scanName(const ::testing::TestParamInfo<ScanCase> &info)
{
    const char *stop = info.param.stop == Stop::Cancel ? "Cancel" : info.param.stop == Stop::Esc ? "Esc" : "CloseBox";
    return std::string(stop) + "_at" + latencyName(info.param.slow);
}

INSTANTIATE_TEST_SUITE_P(StartUpRows, PortScanStopped, ::testing::ValuesIn(scanCases()), scanName);

// ---- 5: a unit chosen in the port window while a poll exchange runs --------------------------

QStringList linesOf(SimProcess &sim)
{
    QStringList out;
    for (const QByteArray &l : sim.receivedLines())
        out << QString::fromLatin1(l);
    return out;
}

class PortUnitChosen : public ::testing::TestWithParam<Slow> {};

// OK pressed while the old unit answers a poll: the chosen unit is tested and identified with no
// poll of a cycle between its serial-number reads and its last identification read, and the
// notice of the new unit lifts nothing.
TEST_P(PortUnitChosen, NoCycleInsideTheIdentification)
{
    const Slow slow = GetParam();
    BusyLinkRig rig;
    rig.dialogs.timedBoxesRunOut = true; // the notice stands its second
    ASSERT_TRUE(rig.secondSerialUnit(4));
    ASSERT_TRUE(rig.serialUnit(3));
    ASSERT_TRUE(rig.other->ok(QStringLiteral("serial 7654321")));
    rig.store("TermDelay", QString::number(slow.termDelay()));
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().action(menu::cmdPort)->trigger();
    QPointer<QWidget> w = p.forms().form(form::Port);
    ASSERT_TRUE(w);
    auto *list = w->findChild<QListWidget *>(QStringLiteral("List1"));
    const QString line = QStringLiteral("COM 4- Unit #7654321 detected.");
    ASSERT_TRUE(rig.waitFor([&] { return !list->findItems(line, Qt::MatchExactly).isEmpty() && rig.sv.timer1.isEnabled(); }, 30));
    list->setCurrentItem(list->findItems(line, Qt::MatchExactly).first());
    auto *ok = w->findChild<QPushButton *>(QStringLiteral("cmdOk"));
    ASSERT_TRUE(rig.present(w, ok));
    // OK is pressed inside a poll exchange of the old unit.
    ASSERT_TRUE(slow.apply(*rig.sim, DefaultPollCycle));
    ASSERT_TRUE(rig.other->ok(QStringLiteral("latency 300")));

    ExchangeMoment moment(*rig.sim, [](const QString &l) { return DefaultPollCycle.contains(l); }, 50, *rig.other,
                          {QStringLiteral("?MM B614")});
    moment.fire(person::clickGesture(ok));
    ASSERT_TRUE(rig.waitFor([&] { return moment.acted(); }, 30)) << "no poll exchange to act in";
    ASSERT_TRUE(rig.waitFor([&] { return moment.reached(); }, 90)) << "the chosen unit was not identified";
    ASSERT_TRUE(rig.waitFor([&] { return p.state().unit.UnitSN == QLatin1String("7654321"); }, 30));

    const QStringList heard = linesOf(*rig.other);
    // The scan read the serial number too; the identification's reads are the last before B614.
    const qsizetype to = heard.indexOf(QStringLiteral("?MM B614"));
    const qsizetype from = heard.lastIndexOf(QStringLiteral("?MM B600"), to);
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    const QStringList inside = heard.mid(from, to - from);
    for (const QString &c : inside)
        EXPECT_TRUE(IdentificationReads.contains(c))
            << c.toStdString() << " inside the identification: " << inside.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral(" Connected to unit 7654321")), 1);
    EXPECT_TRUE(AuditFileEntries(p.core().audit().currentFilePath()).contains(QStringLiteral("Comm 4 selected.")));
    EXPECT_TRUE(rig.waitFor([&] { return linesOf(*rig.other).mid(to).contains(QStringLiteral("?MM 000E")); }, 60))
        << "the chosen unit is not polled";
}

INSTANTIATE_TEST_SUITE_P(StartUpRows, PortUnitChosen, ::testing::ValuesIn(Latencies),
                         [](const ::testing::TestParamInfo<Slow> &info) { return "at" + latencyName(info.param); });

// ---- 11, 16: a menu command given while start-up still talks to the unit --------------------

// When each box opened and closed, as the unit's transcript stood then, seen as the window system
// shows and hides it. A box opened while another stands (an action given meanwhile runs below a
// standing box) opens above it and closes first.
struct BoxWatch : QObject {
    struct Opening {
        qsizetype heardAtOpen = -1, heardAtClose = -1;
        size_t under = 0; // the boxes that stood when it opened
    };
    explicit BoxWatch(BusyLinkRig &r) : rig(r) { qApp->installEventFilter(this); }
    ~BoxWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *box = qobject_cast<QWindow *>(o);
        if (!box || box->inherits("QWidgetWindow") || box->modality() == Qt::NonModal)
            return false;
        if (e->type() == QEvent::Show && !standing.contains(box)) {
            standing.insert(box, openings.size());
            openings.push_back({rig.received().size(), -1, size_t(standing.size() - 1)});
        } else if (e->type() == QEvent::Hide && standing.contains(box)) {
            openings[standing.take(box)].heardAtClose = rig.received().size();
        }
        return false;
    }
    BusyLinkRig &rig;
    QHash<QObject *, size_t> standing; // the boxes open now, with their openings
    std::vector<Opening> openings;
};

enum class Over { Tcp, Serial };
// A unit over `over` that is slow inside start-up's reads of its serial number; start-up's boxes
// run out their time as a person leaves them; whether start-up offers a log.
[[nodiscard]] bool slowStartUp(BusyLinkRig &rig, const Slow &slow, Over over, bool offersLog,
                               const QStringList &slowReads = {QStringLiteral("?MM B60*")})
{
    rig.dialogs.timedBoxesRunOut = true;
    if (!(over == Over::Tcp ? rig.tcpUnit() : rig.serialUnit(3)))
        return false;
    rig.store("TermDelay", QString::number(slow.termDelay()));
    rig.store("prompt", offersLog ? "True" : "False");
    return slow.apply(*rig.sim, slowReads);
}

enum class Command { LogToFile, OpenFile };
struct MenuCase {
    Slow slow;
    Over over;
    Command command;
    // Start-up asks whether to start a log, a question that stands until the person answers No.
    bool offersLog = false;
};
void PrintTo(const MenuCase &c, std::ostream *os) { *os << c.slow.latencyMs << " ms"; }

class MenuDuringStartUp : public ::testing::TestWithParam<MenuCase> {};

// The command is given while start-up reads the unit's serial number: start-up goes on to its last
// step, its boxes' time included, the command's dialog opens after it, and what the command does
// finds the unit known.
TEST_P(MenuDuringStartUp, RunsAfterStartUpsLastStep)
{
    const MenuCase c = GetParam();
    BusyLinkRig rig;
    // The command is given inside the serial number's reads.
    ASSERT_TRUE(slowStartUp(rig, c.slow, c.over, c.offersLog));
    const QString logPath = rig.env.path(QStringLiteral("started.txt"));
    if (c.command == Command::LogToFile)
        rig.dialogs.queueFileName(logPath);
    // Each box stands while the person reads it; the file dialog while they look for a file.
    rig.dialogs.answerAfterMs = c.command == Command::OpenFile ? 6000 : 3000;
    if (c.offersLog)
        rig.dialogs.defaultAnswer = Msg::No;
    Program &p = rig.build();
    BoxWatch boxes(rig);
    QAction *item = p.window().action(c.command == Command::LogToFile ? menu::cmdsave : menu::cmdOpen);
    ExchangeMoment moment(*rig.sim, [](const QString &l) { return l == QLatin1String("?MM B600"); }, 0, *rig.sim,
                          {QStringLiteral("?MM B614")});
    moment.fire(menuCommand(item));
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(p.startUpOutcome(), StartUpOutcome::Completed);
    ASSERT_TRUE(moment.acted()) << "start-up never read the serial number";

    // Start-up's reads, each once and in order, with no cycle inside the identification.
    const QStringList heard = rig.received();
    const qsizetype id = heard.indexOf(QStringLiteral("?MM B62E"));
    ASSERT_GE(id, 0);
    EXPECT_EQ(heard.mid(id, IdentificationReads.size()), IdentificationReads);
    const qsizetype startUpEnd = heard.indexOf(QStringLiteral("?MM B614")) + 1;

    // Each box stands for a person's time, so the n-th opening is the n-th record.
    const QString kind = c.command == Command::LogToFile ? QStringLiteral("save") : QStringLiteral("open");
    const auto dialogAt = [&] {
        const auto &r = rig.dialogs.records();
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i].kind == kind)
                return i < boxes.openings.size() && boxes.openings[i].heardAtClose >= 0 ? int(i) : -1;
        return -1;
    };
    const auto shown = [&] {
        QStringList out;
        for (const auto &r : rig.dialogs.records())
            out << r.kind + QLatin1Char(' ') + r.request.prompt.left(40);
        return out.join(QStringLiteral("; ")).toStdString() + " (" + std::to_string(boxes.openings.size()) + " openings)";
    };
    ASSERT_TRUE(rig.waitFor([&] { return dialogAt() >= 0; }, 60)) << "the command's dialog never opened: " << shown();
    const BoxWatch::Opening box = boxes.openings[size_t(dialogAt())];
    EXPECT_GE(box.heardAtOpen, startUpEnd) << "the dialog opened inside start-up";
    EXPECT_EQ(box.under, 0u) << "the dialog opened below a box of start-up's";
    if (c.command == Command::LogToFile) {
        ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 30)) << "no log was started";
        const auto text = p.core().logs().ReadLogText(logPath);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->text.contains(QStringLiteral("Unit SN: 3160527"))) << text->text.toStdString();
        EXPECT_TRUE(text->text.contains(QStringLiteral("HC2 SN:"))) << text->text.toStdString();
    } else {
        // Sampling went on below the standing dialog.
        const QStringList below = rig.received().mid(box.heardAtOpen, box.heardAtClose - box.heardAtOpen);
        EXPECT_GE(below.count(QStringLiteral("?AP")), 2) << "no polling while the dialog stood";
    }
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
}

std::vector<MenuCase> menuCases()
{
    std::vector<MenuCase> out;
    for (const Slow &s : Latencies) {
        out.push_back({s, Over::Tcp, Command::LogToFile});
        out.push_back({s, Over::Serial, Command::LogToFile});
        out.push_back({s, Over::Tcp, Command::OpenFile});
        out.push_back({s, Over::Tcp, Command::LogToFile, true});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(StartUpRows, MenuDuringStartUp, ::testing::ValuesIn(menuCases()),
                         [](const ::testing::TestParamInfo<MenuCase> &info) {
                             const MenuCase &c = info.param;
                             return std::string(c.command == Command::LogToFile ? "LogToFile" : "OpenFile")
                                 + (c.over == Over::Tcp ? "_Tcp" : "_Serial") + (c.offersLog ? "_LogOffered" : "")
                                 + "_at" + latencyName(c.slow);
                         });

// ---- a window opened while start-up still talks to the unit ---------------------------------

struct OpenedCase {
    Slow slow;
    Over over;
};
void PrintTo(const OpenedCase &c, std::ostream *os) { *os << c.slow.latencyMs << " ms"; }

class WindowOpenedDuringStartUp : public ::testing::TestWithParam<OpenedCase> {};

// Current Data opened with its keys while start-up reads the serial number shows the rights in
// force once start-up has applied the user's: the air set point may be changed by whoever may.
TEST_P(WindowOpenedDuringStartUp, ShowsTheRightsStartUpApplies)
{
    const OpenedCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(slowStartUp(rig, c.slow, c.over, false));
    Program &p = rig.build();
    ExchangeMoment moment(*rig.sim, [](const QString &l) { return l == QLatin1String("?MM B600"); }, 0, *rig.sim,
                          {QStringLiteral("?MM B614")});
    moment.fire(person::keyGesture(&p.window(), Qt::Key_D, Qt::ControlModifier));
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(p.startUpOutcome(), StartUpOutcome::Completed);
    ASSERT_TRUE(moment.acted()) << "start-up never read the serial number";
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().IsFormLoaded(form::Setpoints); }, 30)) << "Ctrl+D opened nothing";
    ASSERT_TRUE(p.state().user.UserRights[Right::ChangeSetPoints]) << "the user may not change set points";
    QWidget *w = p.forms().form(form::Setpoints);
    QWidget *air = w->findChild<QWidget *>(QStringLiteral("txtair"));
    ASSERT_TRUE(air);
    EXPECT_TRUE(rig.waitFor([&] { return air->isEnabled(); }, 10)) << "the air set point stays disabled";
}

INSTANTIATE_TEST_SUITE_P(StartUpRows, WindowOpenedDuringStartUp,
                         ::testing::Values(OpenedCase{Latencies[0], Over::Tcp}, OpenedCase{Latencies[0], Over::Serial},
                                           OpenedCase{Latencies[1], Over::Tcp}, OpenedCase{Latencies[1], Over::Serial}),
                         [](const ::testing::TestParamInfo<OpenedCase> &info) {
                             const OpenedCase &c = info.param;
                             return std::string(c.over == Over::Tcp ? "CurrentData_Tcp" : "CurrentData_Serial") + "_at"
                                 + latencyName(c.slow);
                         });

// ---- the close box while start-up still talks to the unit -------------------------------------

struct CloseCase {
    Slow slow;
    Over over;
    int answer; // the person's answer to the exit question
};
void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.slow.latencyMs << " ms"; }

class CloseBoxDuringStartUp : public ::testing::TestWithParam<CloseCase> {};

// The close box given inside start-up's last reads: the exit question stands while start-up goes
// on to its last read and the clock starts. No keeps the program; Yes, given while start-up still
// reads, ends it as every end does: the settings saved, the port closed.
TEST_P(CloseBoxDuringStartUp, TheQuestionStandsWhileStartUpGoesOn)
{
    const CloseCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(slowStartUp(rig, c.slow, c.over, false, {QStringLiteral("?AM 108*"), QStringLiteral("?MM B61*")}));
    rig.store("chkClosePrompt", "1");
    // The person reads the question for a while.
    rig.dialogs.standingAnswer = [&c](const MessageBoxRequest &r) -> std::optional<int> {
        if (r.prompt == ExitQuestion)
            return c.answer;
        return std::nullopt;
    };
    // No is given once start-up is over; Yes while start-up still reads.
    rig.dialogs.answerAfterMs = c.answer == Msg::Yes ? 1000 : 6000;
    Program &p = rig.build();
    BoxWatch boxes(rig);
    ExchangeMoment moment(*rig.sim, [](const QString &l) { return l == QLatin1String("?AM 1080"); }, 0, *rig.sim,
                          {QStringLiteral("?MM B614")});
    moment.fire(person::closeBoxGesture(&p.window()));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(moment.acted()) << "start-up never read the board's version";
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(ExitQuestion) == 1 && !boxes.openings.empty()
                                         && boxes.openings.back().heardAtClose >= 0; }, 60))
        << "the exit question never stood";
    const auto &r = rig.dialogs.records();
    size_t asked = 0;
    while (asked < r.size() && r[asked].request.prompt != ExitQuestion)
        ++asked;
    ASSERT_LT(asked, boxes.openings.size());
    const BoxWatch::Opening box = boxes.openings[asked];
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
    if (c.answer == Msg::No) {
        const QStringList heard = rig.received();
        const qsizetype flag = heard.indexOf(QStringLiteral("?MM B614"));
        ASSERT_GE(flag, 0) << "start-up never read the panel flag";
        EXPECT_LT(flag, box.heardAtClose) << "start-up stood below the exit question";
        EXPECT_EQ(p.startUpOutcome(), StartUpOutcome::Completed);
        ASSERT_TRUE(rig.waitFor([&] { return rig.sv.timer1.isEnabled(); }, 10)) << "the clock never started";
        const qsizetype answered = rig.received().size();
        EXPECT_TRUE(rig.waitFor([&] { return rig.received().mid(answered).contains(QStringLiteral("?AP")); }, 20))
            << "no polling after No";
        EXPECT_TRUE(p.window().isVisible());
        EXPECT_EQ(rig.exits + rig.quits, 0);
        EXPECT_EQ(box.heardAtClose - box.heardAtOpen > 0, true) << "nothing was sent while the question stood";
    } else {
        ASSERT_TRUE(rig.waitFor([&] { return rig.quits > 0; }, 30)) << "Yes did not end the program";
        EXPECT_EQ(rig.quits, 1);
        EXPECT_FALSE(p.window().isVisible());
        EXPECT_FALSE(p.core().link().serialEndpoint().isOpen());
        EXPECT_EQ(rig.settings.get(QStringLiteral("NoLogin")), QStringLiteral("False"));
    }
}

std::vector<CloseCase> closeCases()
{
    std::vector<CloseCase> out;
    for (const Slow &s : Latencies)
        for (Over o : {Over::Tcp, Over::Serial})
            out.push_back({s, o, Msg::No});
    out.push_back({Latencies[1], Over::Tcp, Msg::Yes});
    out.push_back({Latencies[1], Over::Serial, Msg::Yes});
    return out;
}

INSTANTIATE_TEST_SUITE_P(StartUpRows, CloseBoxDuringStartUp, ::testing::ValuesIn(closeCases()),
                         [](const ::testing::TestParamInfo<CloseCase> &info) {
                             const CloseCase &c = info.param;
                             return std::string(c.answer == Msg::Yes ? "Yes" : "No")
                                 + (c.over == Over::Tcp ? "_Tcp" : "_Serial") + "_at" + latencyName(c.slow);
                         });

} // namespace startuprows
