// The walk: every enabled control, menu item and shortcut of every window the program registers,
// and of the main window, found in the window's own widget tree when the walk runs, given by a
// person while an exchange with a slow unit waits. Nothing the person gives may run inside that
// wait: no exchange, box, dialog or polling-off scope begins there (the tripwire), no command is
// refused as busy, and the program neither crashes nor hangs. Boxes a control opens are answered
// late and modally; windows it opens are closed by their close box. In the 300-ms walks each stands
// longer than the sample interval, and sampling goes on under it: the link never stands idle for
// longer than an interval and its slack while one stands.
//
// Each control is given inside an exchange whose reply the unit holds until the window system has
// handed the whole gesture to the program (chamber-sim's `hold`), then the reply comes after the
// link's latency: every give lands inside a wait, however loaded the machine.
//
// What runs where (one held exchange per control, and in the 300-ms walks the sample interval and
// more for each box and window a control opens, are the walk's cost):
// - every window over TCP and over a serial pseudo-terminal, replies at 300 ms;
// - at 1500 ms over both transports the windows that talk most at once: the main window, Current
//   Data, Tune, Alarms, the program window and Select Port; every other window at 1500 ms is the
//   long run's (Configure Tavik's 175 controls take minutes);
// - the planted bypasses over TCP at 300 ms.
// Between gives the unit answers at once, so that opening and settling cost nothing. The 300-ms
// walks side by side on 8 cores took 4 min: a window 20-60 s, Advanced Settings 1.7 min, the main
// window about 2 min, Configure Tavik about 3 min.
#include "controlwalk.h"

#include "core/programcore.h"
#include "link/commandroutine.h"
#include "platform/pollingoff.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;
using namespace kv::test::walk;

namespace control_walk {

// A window the walk goes through: a form of the program's, or the main window.
struct Target {
    Form form;
    Transport transport;
    int latencyMs;
};


// ---- The windows ---------------------------------------------------------------------------------

std::vector<Form> walkedForms()
{
    std::vector<Form> forms{form::Main};
    for (const WindowRow &row : WindowCatalogue)
        forms.push_back(row.form);
    return forms;
}

bool slowToo(Form f)
{
    static const std::set<Form> forms{form::Main, form::Setpoints, form::Tune, form::Alarm, form::Program, form::Port};
    return forms.count(f) > 0;
}

std::vector<Target> targets()
{
    std::vector<Target> out;
    for (const Transport t : {Transport::Tcp, Transport::Serial})
        for (const int latency : {300, 1500})
            for (const Form f : walkedForms())
                if (latency == 300 || slowToo(f))
                    out.push_back({f, t, latency});
    return out;
}

// Every other window at 1500 ms too: the long run's.
std::vector<Target> longTargets()
{
    std::vector<Target> out;
    for (const Transport t : {Transport::Tcp, Transport::Serial})
        for (const Form f : walkedForms())
            if (!slowToo(f))
                out.push_back({f, t, 1500});
    return out;
}

std::string targetName(const Target &t)
{
    return QString::fromLatin1(formName(t.form)).toStdString() + (t.transport == Transport::Tcp ? "_tcp_" : "_serial_")
           + std::to_string(t.latencyMs) + "ms";
}

void PrintTo(const Target &t, std::ostream *os) { *os << targetName(t); }

// ---- Sampling under what the controls open ---------------------------------------------------

// Every box and window a control opens stands the sample interval and this much more: a box or
// dialog that held the link would leave it idle for longer than the interval and its slack.
constexpr int StandOverMs = 600;
// The sample clock's tick comes late on a loaded machine; stretched by the load, the slack stays
// short of the time over the interval that a box stands.
constexpr int GapSlackMs = 150;
static_assert(3 * GapSlackMs < StandOverMs);

// The controls under whose box or window the link stood idle for longer than an interval.
QStringList gapsTooLong(const Walker &walk)
{
    QStringList out;
    qint64 over = std::numeric_limits<qint64>::min();
    const std::vector<Walker::Gap> gaps = walk.gaps();
    for (const Walker::Gap &g : gaps) {
        over = std::max(over, g.idleMs - g.intervalMs);
        if (g.idleMs > g.intervalMs + deadlineMs(GapSlackMs))
            out << g.key + QStringLiteral(": the link stood idle %1 ms (sampling every %2 ms) while what it opened stood")
                               .arg(g.idleMs)
                               .arg(g.intervalMs);
    }
    std::cout << "[walk] boxes and windows that stood: " << gaps.size();
    if (!gaps.empty())
        std::cout << ", longest idle under them against the interval: " << (over >= 0 ? "+" : "") << over << " ms";
    std::cout << "\n";
    return out;
}

class ControlWalk : public ::testing::TestWithParam<Target> {};

TEST_P(ControlWalk, NothingGivenRunsInsideAnExchangesWait)
{
    const Target t = GetParam();
    WalkRig rig(t.transport);
    ASSERT_TRUE(started(rig, t.latencyMs));
    Program &p = *rig.program;
    Walker walk(rig, [&] { return openToWalk(p, t.form); }, t.latencyMs);
    // Every window's boxes and windows over both links stand in the 300-ms walks; the 1500-ms
    // walks give the same controls again and answer as fast as a person can.
    if (t.latencyMs == 300)
        walk.watchGaps(StandOverMs);
    walk.run();
    walk.findings << gapsTooLong(walk);
    EXPECT_TRUE(walk.findings.isEmpty()) << "controls that acted inside the wait, or failed:\n  " << named(walk.findings)
                                         << "\nwalked:\n  " << named(walk.walked);
    EXPECT_FALSE(walk.walked.isEmpty());
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
    std::cout << "[walk] " << targetName(t) << ": " << walk.walked.size() << " controls\n";
}

INSTANTIATE_TEST_SUITE_P(Windows, ControlWalk, ::testing::ValuesIn(targets()),
                         [](const ::testing::TestParamInfo<Target> &info) { return targetName(info.param); });
INSTANTIATE_TEST_SUITE_P(Long, ControlWalk, ::testing::ValuesIn(longTargets()),
                         [](const ::testing::TestParamInfo<Target> &info) { return targetName(info.param); });

// The walk's windows are the program's: every form it registers has its walk.
TEST(ControlWalkCoverage, EveryRegisteredWindowIsWalked)
{
    WalkRig rig(Transport::Tcp);
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    std::set<Form> walked;
    for (const Target &t : targets())
        walked.insert(t.form);
    for (const Form f : rig.program->forms().forms())
        EXPECT_TRUE(walked.count(f)) << formName(f).data() << " is registered but not walked";
}

// ---- The walk's own check: handlers that go round the gate ---------------------------------------

// A box whose press talks to the unit itself: a press into a text box is typing, which the gate
// lets through.
class TalkingBox : public QLineEdit {
public:
    TalkingBox(Program &p, QWidget *parent) : QLineEdit(parent), m_p(p) {}

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        QString query = QStringLiteral("?AS");
        m_p.core().routine().SendCommand(query);
        QLineEdit::mousePressEvent(e);
    }

private:
    Program &m_p;
};

TEST(ControlWalkPlanted, FindsHandlersThatGoRoundTheGate)
{
    allowNestedExchanges();
    WalkRig rig(Transport::Tcp);
    ASSERT_TRUE(started(rig, 300));
    Program &p = *rig.program;
    QWidget planted;
    planted.setObjectName(QStringLiteral("frmPlanted"));
    auto *layout = new QVBoxLayout(&planted);
    auto *talks = new TalkingBox(p, &planted);
    talks->setObjectName(QStringLiteral("txtTalksOnPress"));
    auto *asks = new QLineEdit(&planted);
    asks->setObjectName(QStringLiteral("txtAsksOnFocus"));
    auto *quiet = new QLineEdit(&planted);
    quiet->setObjectName(QStringLiteral("txtQuiet"));
    for (QWidget *w : {static_cast<QWidget *>(talks), static_cast<QWidget *>(asks), static_cast<QWidget *>(quiet)})
        layout->addWidget(w);
    // A signal the window system delivers outside the event filter: a box opened there. Once: the
    // focus comes back to the box as the answered box hands the window back, and would ask again.
    bool asked = false;
    QObject::connect(qApp, &QApplication::focusChanged, &planted, [&](QWidget *, QWidget *now) {
        if (now != asks || std::exchange(asked, true))
            return;
        MessageBoxRequest question;
        question.prompt = QStringLiteral("Planted question");
        rig.dialogs.messageBox(question);
    });
    Walker walk(rig, [&] {
        planted.show();
        return &planted;
    }, 300);
    walk.run();
    QStringList found;
    for (const QString &f : walk.findings)
        found << f.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(found, (QStringList{QStringLiteral("txtTalksOnPress"), QStringLiteral("txtAsksOnFocus")}))
        << named(walk.findings);
    EXPECT_TRUE(walk.walked.contains(QStringLiteral("txtQuiet")));
}

// An action that holds polling off while its dialog stands, and one that leaves polling be: the
// walk's watch finds the first by the time sampling stood still under it, and only the first.
TEST(ControlWalkPlanted, FindsADialogThatStopsSampling)
{
    WalkRig rig(Transport::Tcp);
    ASSERT_TRUE(started(rig, 300));
    QWidget planted;
    planted.setObjectName(QStringLiteral("frmPlanted"));
    auto *layout = new QVBoxLayout(&planted);
    const auto asks = [&](const char *name, bool holds) {
        auto *b = new QPushButton(QString::fromLatin1(name), &planted);
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, &planted, [&, holds] {
            std::optional<PollingOff> off;
            if (holds)
                off.emplace(rig.timer1);
            QDialog d(&planted);
            d.setWindowTitle(QStringLiteral("Planted dialog"));
            d.exec();
        });
    };
    asks("cmdHoldsWhileAsking", true);
    asks("cmdAsksAndLetsBe", false);
    Walker walk(rig, [&] {
        planted.show();
        return &planted;
    }, 300);
    walk.watchGaps(StandOverMs);
    walk.run();
    const QStringList gaps = gapsTooLong(walk);
    QStringList found;
    for (const QString &f : gaps)
        found << f.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(found, QStringList{QStringLiteral("cmdHoldsWhileAsking")}) << named(gaps);
    EXPECT_TRUE(walk.walked.contains(QStringLiteral("cmdAsksAndLetsBe"))) << named(walk.walked);
}

} // namespace control_walk
