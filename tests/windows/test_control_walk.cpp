// The walk: every enabled control, menu item and shortcut of every window the program registers,
// and of the main window, found in the window's own widget tree when the walk runs, given by a
// person while an exchange with a slow unit waits. Nothing the person gives may run inside that
// wait: no exchange, box, dialog or polling-off scope begins there (the tripwire), no command is
// refused as busy, and the program neither crashes nor hangs. Boxes a control opens are answered
// late and modally; windows it opens are closed by their close box.
//
// Each control is given inside an exchange whose reply the unit holds until the window system has
// handed the whole gesture to the program (chamber-sim's `hold`), then the reply comes after the
// link's latency: every give lands inside a wait, however loaded the machine.
//
// What runs where (one held exchange per control is the walk's cost):
// - every window over TCP and over a serial pseudo-terminal, replies at 300 ms;
// - at 1500 ms over both transports the windows that talk most at once: the main window, Current
//   Data, Tune, Alarms, the program window and Select Port; every other window at 1500 ms is the
//   long run's (Configure Tavik's 175 controls take minutes);
// - the planted bypasses over TCP at 300 ms.
// Between gives the unit answers at once, so that opening and settling cost nothing. At load 40 on
// 8 cores a window took 4-25 s, Advanced Settings about 1 min and Configure Tavik about 2 min
// (9 walks side by side).
#include "controlwalk.h"

#include "core/programcore.h"
#include "link/commandroutine.h"

#include <QVBoxLayout>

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

class ControlWalk : public ::testing::TestWithParam<Target> {};

TEST_P(ControlWalk, NothingGivenRunsInsideAnExchangesWait)
{
    const Target t = GetParam();
    WalkRig rig(t.transport);
    ASSERT_TRUE(started(rig, t.latencyMs));
    Program &p = *rig.program;
    Walker walk(rig, [&] { return openToWalk(p, t.form); }, t.latencyMs);
    walk.run();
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

} // namespace control_walk
