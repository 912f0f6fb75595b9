// What a close does to what the person gave before it: an entry left with Enter while an exchange
// waits for a slow unit is written once, whichever way the window goes after it (Esc, its close
// box, the program's own close(), the main window's close box, a log-out), and the close writes
// nothing else. One row per window with a box that writes, per way of closing and per link: a unit
// answering in 300 ms or 1.5 s, over TCP or a serial pseudo-terminal.
#include "busylinkrig.h"
#include "auditfile.h"
#include "waits.h"
#include "widgetwatch.h"

#include "stateaccess.h"

#include "advanced/advancedsettingswindow.h"
#include "app/graphinteractionwiring.h"
#include "graph/interaction/graphinteraction.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "link/audittrail.h"
#include "link/commands.h"
#include "link/memorymap.h"
#include "program/programwindow.h"
#include "security/loginwindow.h"
#include "windows/windowcatalog.h"
#include "windows/windowlife.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace close_table {

using Transport = BusyLinkRig::Transport;

// The link a row runs over.
struct Link {
    Transport transport;
    int latencyMs;
};

const Link Links[] = {{Transport::Tcp, 300}, {Transport::Tcp, 1500}, {Transport::Serial, 300}, {Transport::Serial, 1500}};

std::string linkName(const Link &l)
{
    return std::string(l.transport == Transport::Tcp ? "tcp_" : "serial_") + std::to_string(l.latencyMs) + "ms";
}

struct Rig : BusyLinkRig {
    int latencyMs = 300;
    Transport transport = Transport::Tcp;
    std::vector<std::unique_ptr<ExchangeMoment>> moments;

    Rig() { store("chkClosePrompt", "0"); }
    explicit Rig(const Link &l) : Rig()
    {
        latencyMs = l.latencyMs;
        transport = l.transport;
    }
    bool unit(bool programmable = false) { return unitOn(transport, programmable); }
    bool slow(int ms) { return sim->ok(QStringLiteral("latency %1").arg(ms)); }
    // The reply time-out well above the unit's latency, stretched with the load as deadlines are: a
    // reply a loaded machine delivers late is not taken for none, and a write is not sent twice.
    void giveTheUnitTime(int ms) { store("TermDelay", QString::number(deadlineSeconds(std::max(1.0, ms * 3 / 1000.0)))); }

    QStringList writesSince(qsizetype from) const { return receivedSince(from).filter(QRegularExpression(QStringLiteral("^="))); }
    QStringList auditSince(qsizetype from) const
    {
        return AuditFileEntries(program->core().audit().currentFilePath()).mid(from);
    }
    qsizetype auditCount() const { return AuditFileEntries(program->core().audit().currentFilePath()).size(); }
    ExchangeMoment &actInPoll(int atMs, person::Gesture act)
    {
        moments.push_back(std::make_unique<ExchangeMoment>(*sim, [](const QString &l) { return DefaultPollCycle.contains(l); },
                                                           atMs, *sim, QStringList{QStringLiteral("=")}));
        moments.back()->fire(std::move(act));
        return *moments.back();
    }
    // The same inside the next read of any kind (the program window's own reads come more often
    // than the polls between them).
    ExchangeMoment &actInARead(int atMs, person::Gesture act)
    {
        moments.push_back(std::make_unique<ExchangeMoment>(*sim, [](const QString &l) { return l.startsWith(QLatin1Char('?')); },
                                                           atMs, *sim, QStringList{QStringLiteral("=")}));
        moments.back()->fire(std::move(act));
        return *moments.back();
    }
    bool acted(const ExchangeMoment &m) { return waitFor([&] { return m.acted(); }, 90); }
    // The program window opened from its menu item, its reads done, in front.
    void openProgramWindow(QPointer<QWidget> &w)
    {
        w = open(menu::cmdProgram, form::Program);
        auto *pw = qobject_cast<ProgramWindow *>(w.data());
        ASSERT_TRUE(pw);
        ASSERT_TRUE(waitFor([&] { return pw->loaded(); }, 30));
        ASSERT_TRUE(settle(w));
        ASSERT_TRUE(present(w));
    }
    std::string heardSince(qsizetype from) const { return receivedSince(from).join(QLatin1Char(' ')).toStdString(); }
    std::string told() const
    {
        std::string out;
        for (const auto &m : dialogs.messages())
            out += " [" + m.prompt.toStdString() + "]";
        return out;
    }
};

person::Gesture typeGesture(QWidget *w, const QString &text)
{
    person::Gesture g = [] {};
    for (const QChar c : text) {
        const int k = c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : c == QLatin1Char('.') ? int(Qt::Key_Period) : int(c.unicode());
        g = person::then(std::move(g), person::keyGesture(w, k, Qt::NoModifier, QString(c)));
    }
    return g;
}

// The program's own code closes the window (a timer's turn, a log-out), from the event loop right
// after the Enter has reached its box.
class CloseAfterEnter : public QObject {
public:
    CloseAfterEnter(QWidget *box, QWidget *window) : m_window(window) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Return && m_window)
            QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

enum class Close { Esc, CloseBox, CloseCall, MainWindow, LogOut };

const char *closeName(Close c)
{
    switch (c) {
    case Close::Esc: return "Esc";
    case Close::CloseBox: return "CloseBox";
    case Close::CloseCall: return "CloseCall";
    case Close::MainWindow: return "MainWindowClose";
    case Close::LogOut: return "LogOut";
    }
    return "";
}

// A window with a box that writes, and how to reach it.
struct Window {
    const char *name;
    std::function<QPointer<QWidget>(Rig &)> open;
    const char *box;
    const char *typed;
    const char *write;   // the entry's write, whole or its start
    const char *audited; // the end of its audit entry; nullptr: none
};

QPointer<QWidget> configureTavik(Rig &rig)
{
    auto *cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
    QPointer<conf::ConfigWindow> guard(cw);
    if (!cw || !rig.waitFor([&] { return guard && !guard->controller().IsLoading; }, 15) || !rig.present(cw))
        return nullptr;
    cw->OpenBD();
    if (!rig.waitFor([&] { return guard && guard->fullViewShown() && !guard->pages().IsLoading; }, 60) || !rig.settle(cw))
        return nullptr;
    QTabWidget *tabs = cw->tabs();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QLatin1String("General Configuration 1"))
            tabs->setCurrentIndex(i);
    return cw;
}

QPointer<AdvancedSettingsWindow> advancedSettings(Rig &rig, int tab)
{
    QPointer<AdvancedSettingsWindow> adv =
        qobject_cast<AdvancedSettingsWindow *>(rig.open(menu::cmdAdvancedConfig, form::Backdoor).data());
    if (!adv)
        return nullptr;
    auto *last = adv->findChild<QLineEdit *>(QStringLiteral("txtRhspLL"));
    if (!rig.waitFor([&] { return adv && !adv->session().IsLoading && !last->text().isEmpty(); }, 60) || !rig.settle(adv))
        return nullptr;
    adv->selectTab(tab);
    return adv;
}

const Window Windows[] = {
    {"CurrentData", [](Rig &r) { return r.open(menu::cmdsetpoints, form::Setpoints); }, "txtair", "31.5", "=AS 31.5",
     "-->31.5"},
    {"Tune", [](Rig &r) { return r.open(menu::cmdtune, form::Tune); }, "txtP", "4.25", "=AH 04.25", "-->4.25"},
    {"Alarms", [](Rig &r) { return r.open(menu::cmdAlarm, form::Alarm); }, "txtAirDeviation", "4", "=MM B615", nullptr},
    {"ConfigureTavik", configureTavik, "txtDPSW", "12.5", "=MM 2004 04E2", nullptr},
    {"AdvancedSettings", [](Rig &r) { return QPointer<QWidget>(advancedSettings(r, 4).data()); }, "txtRhspHL", "95",
     "=MM B6A2 251C", nullptr},
};

struct Case {
    const Window *window;
    Close close;
    Link link;
};

std::vector<Case> allCases()
{
    std::vector<Case> out;
    for (const Link &l : Links)
        for (const Window &w : Windows)
            for (Close c : {Close::Esc, Close::CloseBox, Close::CloseCall, Close::MainWindow, Close::LogOut})
                out.push_back({&w, c, l});
    return out;
}

std::string caseName(const Case &c) { return std::string(c.window->name) + "_" + closeName(c.close) + "_" + linkName(c.link); }

void PrintTo(const Case &c, std::ostream *os) { *os << caseName(c); }
void PrintTo(const Link &l, std::ostream *os) { *os << linkName(l); }

class CloseAfterAnEntry : public ::testing::TestWithParam<Case> {};

// The value, Enter and the close given inside one poll exchange: the entry is written once and
// audited once, nothing else is written, and the window is gone.
TEST_P(CloseAfterAnEntry, TheEntryIsWrittenOnceAndNothingElse)
{
    const Case &c = GetParam();
    Rig rig(c.link);
    rig.giveTheUnitTime(rig.latencyMs);
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = c.window->open(rig);
    ASSERT_TRUE(w);
    QLineEdit *box = rig.box(w, c.window->box);
    ASSERT_TRUE(box);
    QPointer<LoginWindow> login;
    if (c.close == Close::LogOut) {
        login = qobject_cast<LoginWindow *>(rig.program->forms().showForm(form::Login));
        ASSERT_TRUE(login);
        ASSERT_TRUE(rig.waitFor([&] { return login->cmdLogOut()->isVisible(); }, 10));
    }
    ASSERT_TRUE(rig.inBox(w, box));
    const qsizetype auditFrom = rig.auditCount();
    rig.dialogs.clear();
    ASSERT_TRUE(rig.slow(rig.latencyMs));
    const qsizetype from = rig.sim->receivedLines().size();

    std::unique_ptr<CloseAfterEnter> closeCall;
    person::Gesture closing = [] {};
    switch (c.close) {
    case Close::Esc: closing = person::keyGesture(box, Qt::Key_Escape); break;
    case Close::CloseBox: closing = person::closeBoxGesture(w); break;
    case Close::CloseCall: closeCall = std::make_unique<CloseAfterEnter>(box, w); break;
    case Close::MainWindow: closing = person::closeBoxGesture(&rig.program->window()); break;
    case Close::LogOut: closing = person::clickGesture(login->cmdLogOut()); break;
    }
    person::Gesture g = person::then(typeGesture(box, QString::fromLatin1(c.window->typed)), person::keyGesture(box, Qt::Key_Return));
    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, person::then(std::move(g), std::move(closing)));
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 60)) << "the window stayed;" << rig.told();
    if (c.close == Close::MainWindow)
        ASSERT_TRUE(rig.waitFor([&] { return rig.quits > 0; }, 60)) << "the program did not end";
    else
        ASSERT_TRUE(rig.settle(nullptr, 90));

    const QStringList writes = rig.writesSince(from);
    const QString write = QString::fromLatin1(c.window->write);
    EXPECT_EQ(writes.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(write))).size(), 1)
        << rig.heardSince(from) << rig.told();
    for (const QString &wr : writes)
        EXPECT_TRUE(wr.startsWith(write)) << "written by the close: " << wr.toStdString();
    if (c.window->audited) {
        const QStringList audited = rig.auditSince(auditFrom).filter(QString::fromLatin1(c.window->audited));
        EXPECT_EQ(audited.size(), 1) << rig.auditSince(auditFrom).join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    rig.sim->ok(QStringLiteral("latency 0"));
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseAfterAnEntry, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return caseName(info.param); });

// Current Data opened, a set point typed, Enter and Esc, twelve times over, the unit answering in
// 100 to 150 ms: each of the twelve set points reaches the unit once.
TEST(CloseAfterAnEntry, EveryCurrentDataSetPointLeftWithEnterThenEscIsWritten)
{
    Rig rig;
    rig.giveTheUnitTime(150);
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    const qsizetype from = rig.sim->receivedLines().size();
    QStringList given;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(rig.slow(0));
        QPointer<QWidget> w = rig.open(menu::cmdsetpoints, form::Setpoints);
        ASSERT_TRUE(w);
        QLineEdit *air = rig.box(w, "txtair");
        ASSERT_TRUE(rig.inBox(w, air));
        const QString value = QString::number(21 + i) + QStringLiteral(".5");
        given << QStringLiteral("=AS ") + value;
        const int latency = 100 + 25 * (i % 3);
        ASSERT_TRUE(rig.slow(latency));
        ExchangeMoment &m = rig.actInPoll(latency / 3, person::then(person::then(typeGesture(air, value),
                                                                                 person::keyGesture(air, Qt::Key_Return)),
                                                                    person::keyGesture(air, Qt::Key_Escape)));
        ASSERT_TRUE(rig.acted(m));
        ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 30)) << "Esc was lost";
        ASSERT_TRUE(rig.settle());
    }
    ASSERT_TRUE(rig.slow(0));
    EXPECT_EQ(rig.writesSince(from), given) << rig.heardSince(from);
}

// The rows of one window each, over every link.
class CloseOnEachLink : public ::testing::TestWithParam<Link> {};

// Esc on Advanced Settings with the focus on the offset bar, moved or not: the window goes and
// the offset is not written.
TEST_P(CloseOnEachLink, EscOnTheOffsetBarWritesNothing)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "as read");
        Rig rig(GetParam());
        rig.giveTheUnitTime(rig.latencyMs);
        ASSERT_TRUE(rig.unit());
        ASSERT_TRUE(rig.start());
        QPointer<AdvancedSettingsWindow> adv = advancedSettings(rig, 3);
        ASSERT_TRUE(adv);
        auto *bar = adv->findChild<QScrollBar *>(QStringLiteral("VScroll2"));
        ASSERT_TRUE(bar);
        ASSERT_TRUE(rig.inBox(adv, bar));
        ASSERT_TRUE(rig.slow(rig.latencyMs));
        const qsizetype from = rig.sim->receivedLines().size();
        person::Gesture esc = person::keyGesture(bar, Qt::Key_Escape);
        ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, moved ? person::then(person::keyGesture(bar, Qt::Key_Up), esc) : esc);
        ASSERT_TRUE(rig.acted(m));
        ASSERT_TRUE(rig.waitFor([&] { return !adv || !adv->isVisible(); }, 30)) << "Esc was lost";
        ASSERT_TRUE(rig.settle(nullptr, 90));
        EXPECT_EQ(rig.writesSince(from), QStringList()) << rig.heardSince(from);
        rig.sim->ok(QStringLiteral("latency 0"));
    }
}

// A profile opened in the program window, then its close box inside a poll exchange: the set
// point limits read with the profile go back to the unit, and no box speaks of a busy link.
TEST_P(CloseOnEachLink, TheProgramWindowsCloseBoxWritesItsLimitsBack)
{
    Rig rig(GetParam());
    rig.giveTheUnitTime(rig.latencyMs);
    const QString profile = rig.env.path(QStringLiteral("two.prf"));
    {
        QFile f(profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write("000100\r\n00,25.00,15.00,00:00:05,00\r\n01,30.00,20.00,01:00:00,00\r\n"), 0);
    }
    ASSERT_TRUE(rig.unit(true));
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w;
    ASSERT_NO_FATAL_FAILURE(rig.openProgramWindow(w));
    rig.dialogs.queueFileName(profile);
    const qsizetype opened = rig.sim->receivedLines().size();
    person::key(w, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(rig.waitFor([&] { return rig.writesSince(opened).filter(QStringLiteral("=PR 01")).size() == 1; }, 60))
        << "the profile was not opened: " << rig.heardSince(opened) << rig.told();
    ASSERT_TRUE(rig.settle(w));
    rig.dialogs.clear();
    ASSERT_TRUE(rig.slow(rig.latencyMs));
    const qsizetype from = rig.sim->receivedLines().size();
    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, person::closeBoxGesture(w));
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 60)) << "the close box was lost;" << rig.told();
    ASSERT_TRUE(rig.settle(nullptr, 90));
    const QStringList writes = rig.writesSince(from);
    for (const char *word : {"=MM B69E", "=MM B6A0", "=MM B6A2", "=MM B6A4"})
        EXPECT_EQ(writes.filter(QString::fromLatin1(word)).size(), 1) << word << ": " << rig.heardSince(from) << rig.told();
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    rig.sim->ok(QStringLiteral("latency 0"));
}

// The program graph's scale panel, opened by a double click on the graph, then Set or Cancel
// double-clicked, given as it comes and inside a read: the panel goes and stays gone, the
// second click being no double click of the graph that lies below the button once it went.
TEST_P(CloseOnEachLink, ADoubleClickOnTheScalePanelsButtonIsOnePress)
{
    Rig rig(GetParam());
    rig.giveTheUnitTime(rig.latencyMs);
    ASSERT_TRUE(rig.unit(true));
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w;
    ASSERT_NO_FATAL_FAILURE(rig.openProgramWindow(w));
    auto *graph = w->findChild<QWidget *>(QStringLiteral("pctProgram"));
    auto *panel = w->findChild<QWidget *>(QStringLiteral("PctDisplay"));
    ASSERT_TRUE(graph && panel);
    for (const char *name : {"cmdSetGraph", "cmdCancel"})
        for (const bool inAnExchange : {false, true}) {
            SCOPED_TRACE(std::string(name) + (inAnExchange ? " inside a read" : " as it comes"));
            // The panel opened with the unit answering at once: the program window's reads would
            // hold the graph's double click for seconds at the slow pace.
            ASSERT_TRUE(rig.slow(0));
            // Beside the panel, which stands in the graph's middle.
            person::doubleClick(graph, QPoint(8, 8));
            person::delivered();
            ASSERT_TRUE(rig.waitFor([&] { return panel->isVisible(); }, 60)) << "the graph's double click was lost";
            ASSERT_TRUE(rig.settle());
            ASSERT_TRUE(rig.slow(rig.latencyMs));
            auto *button = panel->findChild<QPushButton *>(QString::fromLatin1(name));
            ASSERT_TRUE(button);
            int shown = 0;
            const WidgetWatch watch(panel, QEvent::Show, [&](QWidget *s) { shown += s == panel; });
            if (inAnExchange) {
                ExchangeMoment &m = rig.actInARead(rig.latencyMs / 3, person::then(person::clickGesture(button),
                                                                                   person::secondClickGesture(button)));
                ASSERT_TRUE(rig.acted(m));
            } else {
                person::doubleClick(button);
                person::delivered();
            }
            ASSERT_TRUE(rig.waitFor([&] { return !panel->isVisible(); }, 60)) << "the press was lost";
            ASSERT_TRUE(rig.slow(0));
            ASSERT_TRUE(rig.settle());
            EXPECT_FALSE(panel->isVisible());
            EXPECT_EQ(shown, 0) << "the panel came back";
        }
    rig.sim->ok(QStringLiteral("latency 0"));
}

// A value typed into a box of a window whose close gives the typed entry, then the program's close
// box, given as it comes and inside a poll exchange: the value reaches the unit while the link is
// up, no box says that nothing was sent, and the program ends.
TEST_P(CloseOnEachLink, AValueTypedThenTheProgramsCloseBoxIsWritten)
{
    for (const Window *win : {&Windows[2], &Windows[4]})
        for (const bool inAnExchange : {false, true}) {
            SCOPED_TRACE(std::string(win->name) + (inAnExchange ? " inside a poll exchange" : " as it comes"));
            Rig rig(GetParam());
            rig.giveTheUnitTime(rig.latencyMs);
            ASSERT_TRUE(rig.unit());
            ASSERT_TRUE(rig.start());
            QPointer<QWidget> w = win->open(rig);
            ASSERT_TRUE(w);
            QLineEdit *box = rig.box(w, win->box);
            ASSERT_TRUE(box);
            ASSERT_TRUE(rig.inBox(w, box));
            rig.dialogs.clear();
            ASSERT_TRUE(rig.slow(rig.latencyMs));
            const qsizetype from = rig.sim->receivedLines().size();
            person::Gesture g = person::then(typeGesture(box, QString::fromLatin1(win->typed)),
                                             person::closeBoxGesture(&rig.program->window()));
            if (inAnExchange) {
                ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, std::move(g));
                ASSERT_TRUE(rig.acted(m));
            } else {
                g();
                person::delivered();
            }
            ASSERT_TRUE(rig.waitFor([&] { return rig.quits > 0; }, 90)) << "the program did not end;" << rig.told();
            const QString write = QString::fromLatin1(win->write);
            const QStringList writes = rig.writesSince(from);
            EXPECT_EQ(writes.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(write))).size(), 1)
                << rig.heardSince(from) << rig.told();
            EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("Nothing was sent")), 0) << rig.told();
            EXPECT_EQ(rig.busyBoxes(), QStringList());
            EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
            rig.sim->ok(QStringLiteral("latency 0"));
        }
}

} // namespace close_table

namespace close_table {

// A control command to the simulator from the person's own thread: the rig's channel belongs to
// the program's thread, which may be inside an exchange then.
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

// A gesture worked out on the program's thread when its time comes (the window it aims at may
// not exist when the hand starts).
person::Gesture later(std::function<void()> onProgramThread)
{
    return [f = std::move(onProgramThread)] { QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::QueuedConnection); };
}

// Notes, for the person's threads, that a window of the program has been shown.
class ShownWatch : public QObject {
public:
    explicit ShownWatch(Form form) : m_name(formName(form)) { QCoreApplication::instance()->installEventFilter(this); }
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && o->objectName() == m_name)
            m_shown = true;
        return false;
    }

private:
    QString m_name;
    std::atomic<bool> m_shown{false};
};

// The person's moves while Graph Properties stands: `first` as the next poll exchange under it
// begins, `second` half a second into it, and, six seconds into it, the unit fast again and
// Graph Properties closed.
struct UnderGraphProperties {
    ShownWatch props{form::GraphProperties};
    ExchangeMoment *first = nullptr, *second = nullptr, *last = nullptr;

    void give(Rig &rig, person::Gesture firstMove, person::Gesture secondMove)
    {
        const auto pollUnderIt = [this](const QString &l) { return props.shown() && DefaultPollCycle.contains(l); };
        const auto at = [&](int ms, person::Gesture g) {
            rig.moments.push_back(std::make_unique<ExchangeMoment>(*rig.sim, pollUnderIt, ms, *rig.sim, QStringList{QStringLiteral("=")}));
            rig.moments.back()->fire(std::move(g));
            return rig.moments.back().get();
        };
        first = at(0, person::then(simSays(*rig.sim, QStringLiteral("latency 1500")), std::move(firstMove)));
        second = at(500, std::move(secondMove));
        last = at(6000, person::then(simSays(*rig.sim, QStringLiteral("latency 0")), later([&rig] {
                                         if (QWidget *d = rig.program->forms().form(form::GraphProperties))
                                             person::closeBox(d);
                                     })));
        person::key(&rig.program->window(), Qt::Key_F2);
    }
    bool done() const { return first->acted() && second->acted() && last->acted(); }
};

// Graph Properties standing, Configure Tavik open, the unit answering in 1.5 s: a mode button
// clicked, and Configure Tavik's close box 0.5 s later. The window goes once the mode change
// has returned, the program lives on and polling goes on.
class CloseWhileItsReadsWait : public ::testing::TestWithParam<Transport> {};

TEST_P(CloseWhileItsReadsWait, AModeButtonThenTheCloseBoxUnderGraphProperties)
{
    Rig rig(Link{GetParam(), 1500});
    rig.giveTheUnitTime(1500);
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    QPointer<conf::ConfigWindow> cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
    ASSERT_TRUE(cw);
    ASSERT_TRUE(rig.waitFor([&] { return cw && !cw->controller().IsLoading; }, 15));
    ASSERT_TRUE(rig.settle(cw));
    QRadioButton *mode = nullptr;
    for (const char *name : {"optDY", "optSD", "optTT", "optRC"})
        if (auto *b = cw->findChild<QRadioButton *>(QLatin1String(name)); b && b->isEnabled() && b->isVisible() && !b->isChecked()) {
            mode = b;
            break;
        }
    ASSERT_TRUE(mode) << "no mode button to press";
    ASSERT_TRUE(rig.present(&rig.program->window()));
    const qsizetype from = rig.sim->receivedLines().size();

    UnderGraphProperties hand;
    hand.give(rig, person::then(person::activateGesture(cw), person::clickGesture(mode)), person::closeBoxGesture(cw));
    ASSERT_TRUE(rig.waitFor([&] { return hand.done() && !cw; }, 90))
        << "Configure Tavik stayed: " << rig.heardSince(from) << rig.told();
    ASSERT_TRUE(hand.props.shown()) << "Graph Properties never stood";
    ASSERT_TRUE(rig.settle(nullptr, 60));
    EXPECT_EQ(rig.busyBoxes(), QStringList());
}

std::string transportName(Transport t) { return t == Transport::Tcp ? "tcp" : "serial"; }

INSTANTIATE_TEST_SUITE_P(Links, CloseWhileItsReadsWait, ::testing::Values(Transport::Tcp, Transport::Serial),
                         [](const ::testing::TestParamInfo<Transport> &info) { return transportName(info.param); });

} // namespace close_table

namespace close_table {

// The panel's calibration word as the simulated unit holds it.
int calibrationWord(Rig &rig)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("([0-9A-Fa-f]{4})\\s*$")).match(rig.sim->control(QStringLiteral("mm 000E")));
    return m.hasMatch() ? m.captured(1).toInt(nullptr, 16) : -1;
}

// Advanced Settings closed by its close box inside a poll exchange while a zero calibration has
// the strobe raised: the strobe is lowered in the panel as the window goes.
TEST_P(CloseOnEachLink, ClosingAdvancedSettingsDuringACalibrationLowersTheStrobe)
{
    Rig rig(GetParam());
    rig.giveTheUnitTime(rig.latencyMs);
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    QPointer<AdvancedSettingsWindow> adv = advancedSettings(rig, 7);
    ASSERT_TRUE(adv);
    auto *zero = adv->findChild<QPushButton *>(QStringLiteral("cmdZero"));
    ASSERT_TRUE(zero);
    ASSERT_TRUE(rig.present(adv, zero));
    rig.dialogs.defaultAnswer = Msg::Yes;
    person::click(zero);
    ASSERT_TRUE(rig.waitFor([&] { return (calibrationWord(rig) & mem::SwCalStrobe) != 0; }, 30))
        << "the strobe was never raised: " << rig.told();
    ASSERT_TRUE(rig.slow(rig.latencyMs));
    ExchangeMoment &m = rig.actInPoll(rig.latencyMs / 3, person::closeBoxGesture(adv));
    ASSERT_TRUE(rig.acted(m));
    ASSERT_TRUE(rig.waitFor([&] { return !adv || !adv->isVisible(); }, 60)) << "the close box was lost";
    ASSERT_TRUE(rig.settle(nullptr, 90));
    ASSERT_TRUE(rig.slow(0));
    EXPECT_EQ(calibrationWord(rig) & mem::SwCalStrobe, 0) << "the strobe stayed raised;" << rig.told();
    EXPECT_EQ(rig.busyBoxes(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Links, CloseOnEachLink, ::testing::ValuesIn(Links),
                         [](const ::testing::TestParamInfo<Link> &info) { return linkName(info.param); });

} // namespace close_table

namespace close_table {

struct Reading {
    Form form;
    Transport transport;
};

std::vector<Reading> talkingWindows()
{
    std::vector<Reading> out;
    for (const Transport t : {Transport::Tcp, Transport::Serial})
        for (const WindowRow &row : WindowCatalogue)
            if (row.talksToUnit)
                out.push_back({row.form, t});
    return out;
}

void PrintTo(const Reading &r, std::ostream *os) { *os << formName(r.form).data() << "_" << transportName(r.transport); }

class ClosedWhileItsReadsWait : public ::testing::TestWithParam<Reading> {};

// Graph Properties standing, the unit answering in 1.5 s: a window of the catalogue opened, and
// its close box 0.5 s later while its first reads wait. The window goes, the program lives on
// and polling goes on.
TEST_P(ClosedWhileItsReadsWait, UnderGraphPropertiesTheWindowGoesAndPollingGoesOn)
{
    const Form form = GetParam().form;
    Rig rig(Link{GetParam().transport, 1500});
    rig.giveTheUnitTime(1500);
    ASSERT_TRUE(rig.unit(true));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.present(&rig.program->window()));
    const qsizetype from = rig.sim->receivedLines().size();

    QPointer<QWidget> w;
    bool opened = false;
    UnderGraphProperties hand;
    hand.give(rig, later([&] {
                    w = rig.program->forms().showForm(form);
                    opened = true;
                }),
                later([&] {
                    if (w)
                        person::closeBox(w);
                }));
    ASSERT_TRUE(rig.waitFor([&] { return hand.done() && opened && (!w || !w->isVisible()); }, 90))
        << formName(form).data() << " stayed: " << rig.heardSince(from) << rig.told();
    ASSERT_TRUE(hand.props.shown()) << "Graph Properties never stood";
    ASSERT_TRUE(rig.settle(nullptr, 60));
    const auto polls = [&] { return rig.sim->receivedLines().count("?AP"); };
    const qsizetype before = polls();
    EXPECT_TRUE(rig.waitFor([&] { return polls() > before; }, 60)) << "polling stopped";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ClosedWhileItsReadsWait, ::testing::ValuesIn(talkingWindows()),
                         [](const ::testing::TestParamInfo<Reading> &info) {
                             return std::string(formName(info.param.form).data()) + "_" + transportName(info.param.transport);
                         });

} // namespace close_table

namespace close_table {

// How Tune goes while its pick waits for clicks on the graph.
enum class PickClose { CloseBox, Esc, MainWindow, OwnTimer };

struct PickCase {
    PickClose close;
    Transport transport;
};

std::string pickCaseName(const PickCase &c)
{
    const char *close = c.close == PickClose::CloseBox ? "CloseBox"
                        : c.close == PickClose::Esc    ? "Esc"
                        : c.close == PickClose::MainWindow ? "MainWindowClose"
                                                           : "ItsOwnTimer";
    return std::string(close) + "_" + transportName(c.transport);
}

void PrintTo(const PickCase &c, std::ostream *os) { *os << pickCaseName(c); }

std::vector<PickCase> pickCases()
{
    std::vector<PickCase> out;
    for (const Transport t : {Transport::Tcp, Transport::Serial})
        for (const PickClose c : {PickClose::CloseBox, PickClose::Esc, PickClose::MainWindow, PickClose::OwnTimer})
            out.push_back({c, t});
    return out;
}

class ClosedWhilePicking : public ::testing::TestWithParam<PickCase> {};

// Tune's Pick Points started, a pick that waits for two clicks on the graph; while it waits, a
// set point given in Current Data is written, then Tune is closed (its close box, Esc, the main
// window's close box, its own timer running out and answered). The window goes, the pick ends,
// nothing is written but the set point, and polling goes on.
TEST_P(ClosedWhilePicking, TheWindowGoesThePickEndsAndPollingGoesOn)
{
    const PickCase &c = GetParam();
    Rig rig(Link{c.transport, 300});
    rig.giveTheUnitTime(300);
    ASSERT_TRUE(rig.unit());
    ASSERT_TRUE(rig.start());
    writableShown(rig.program->state()).PVShown[0] = true; // something drawn to pick on
    QPointer<QWidget> tune = rig.open(menu::cmdtune, form::Tune);
    ASSERT_TRUE(tune);
    auto *pick = tune->findChild<QPushButton *>(QStringLiteral("cmdPick"));
    ASSERT_TRUE(pick);
    ASSERT_TRUE(rig.present(tune, pick));
    ASSERT_TRUE(rig.slow(300));
    const qsizetype from = rig.sim->receivedLines().size();
    const GraphInteraction &mouse = rig.program->graphInteraction()->mouse();
    person::click(pick);
    ASSERT_TRUE(rig.waitFor([&] {
        return mouse.PickingSamples && rig.dialogs.countMessages(QStringLiteral("Pick start point")) == 1 &&
               rig.dialogs.openBoxes() == 0;
    }, 30)) << "the pick never waited for its clicks;" << rig.told();

    QPointer<QWidget> data = rig.open(menu::cmdsetpoints, form::Setpoints);
    ASSERT_TRUE(data) << "Current Data did not open while the pick waits";
    QLineEdit *air = rig.box(data, "txtair");
    ASSERT_TRUE(rig.inBox(data, air));
    person::type(air, QStringLiteral("31.5"));
    person::key(air, Qt::Key_Return);
    ASSERT_TRUE(rig.waitFor([&] { return rig.writesSince(from).contains(QStringLiteral("=AS 31.5")); }, 60))
        << "Current Data's entry waited behind the pick: " << rig.heardSince(from) << rig.told();
    ASSERT_TRUE(rig.settle(data));
    ASSERT_TRUE(mouse.PickingSamples);

    switch (c.close) {
    case PickClose::CloseBox: person::closeBox(tune); break;
    case PickClose::Esc:
        // Brought back from where the pick put it, as a click on it in the task bar does.
        tune->showNormal();
        ASSERT_TRUE(rig.present(tune));
        person::key(tune->focusWidget() ? tune->focusWidget() : tune.data(), Qt::Key_Escape);
        break;
    case PickClose::MainWindow: person::closeBox(&rig.program->window()); break;
    case PickClose::OwnTimer: {
        auto *kill = tune->findChild<QTimer *>(QStringLiteral("tmrKillMe"));
        ASSERT_TRUE(kill);
        // Its time is up now rather than in five minutes; its question is answered OK.
        kill->setSingleShot(true);
        kill->start(1);
        break;
    }
    }
    ASSERT_TRUE(rig.waitFor([&] { return !tune || !tune->isVisible(); }, 60)) << "Tune stayed;" << rig.told();
    EXPECT_TRUE(rig.waitFor([&] { return !mouse.PickingSamples; }, 30)) << "the pick outlived its window";
    if (c.close == PickClose::MainWindow) {
        EXPECT_TRUE(rig.waitFor([&] { return rig.quits > 0; }, 60)) << "the program did not end";
    } else {
        EXPECT_TRUE(rig.waitFor([&] { return tune.isNull(); }, 30)) << "Tune was never released";
        ASSERT_TRUE(rig.settle(nullptr, 60));
        const auto polls = [&] { return rig.sim->receivedLines().count("?AP"); };
        const qsizetype before = polls();
        EXPECT_TRUE(rig.waitFor([&] { return polls() > before; }, 60)) << "polling stopped";
    }
    EXPECT_EQ(rig.writesSince(from), QStringList{QStringLiteral("=AS 31.5")}) << rig.heardSince(from);
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    rig.sim->ok(QStringLiteral("latency 0"));
}

INSTANTIATE_TEST_SUITE_P(Tune, ClosedWhilePicking, ::testing::ValuesIn(pickCases()),
                         [](const ::testing::TestParamInfo<PickCase> &info) { return pickCaseName(info.param); });

} // namespace close_table

namespace close_table {

// Notes how much the unit had heard when the window went: its close runs with the link free, so
// every command sent before it has reached the unit's transcript by then. And how much when the
// main window let it go, a while after the close (the first of its events that finds it unloaded).
class ShutWatch : public QObject {
public:
    ShutWatch(QWidget *w, SimProcess &sim, std::function<bool()> loaded) : m_sim(sim), m_loaded(std::move(loaded))
    {
        w->installEventFilter(this);
        connect(w, &QObject::destroyed, this, [this] { noteUnloaded(); });
    }
    qsizetype heardAtShut = -1;
    qsizetype heardAtUnload = -1;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Hide && heardAtShut < 0)
            heardAtShut = m_sim.receivedLines().size();
        if (heardAtShut >= 0 && !m_loaded())
            noteUnloaded();
        return false;
    }

private:
    void noteUnloaded()
    {
        if (heardAtUnload < 0)
            heardAtUnload = m_sim.receivedLines().size();
    }
    SimProcess &m_sim;
    std::function<bool()> m_loaded;
};

// The program window's monitor comes round while a polling exchange waits for a slow unit, and
// the person closes the window in the same exchange: the close goes first, and the monitor's
// turn goes with the window. After the close the unit hears only the main window's polling.
TEST(ClosedWhileItsTurnWaits, TheProgramWindowsMonitorAsksNothingAfterTheClose)
{
    Rig rig(Link{Transport::Tcp, 300});
    rig.giveTheUnitTime(300);
    ASSERT_TRUE(rig.unit(true));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.waitFor([&] { return rig.program->window().isItemEnabled(menu::cmdProgram); }, 10));
    // The main window's cycle as the unit hears it, from one first slot to the next, before the
    // program window's monitor reads between its steps.
    const qsizetype startedAt = rig.sim->receivedLines().size();
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(startedAt).count(QStringLiteral("?AP")) >= 2; }, 30));
    const QStringList heard = rig.receivedSince(startedAt);
    const qsizetype last = heard.lastIndexOf(QStringLiteral("?AP"));
    const QStringList cycle = heard.mid(heard.indexOf(QStringLiteral("?AP")), last - heard.indexOf(QStringLiteral("?AP")));
    ASSERT_GT(cycle.size(), 1);
    QPointer<QWidget> w = rig.open(menu::cmdProgram, form::Program);
    ASSERT_TRUE(w);
    auto *pw = qobject_cast<ProgramWindow *>(w.data());
    ASSERT_TRUE(pw);
    ASSERT_TRUE(rig.waitFor([&] { return pw->loaded(); }, 30));
    QPointer<QTimer> monitor = w->findChild<QTimer *>(QStringLiteral("LongTimer1"));
    ASSERT_TRUE(monitor && monitor->isActive());
    ASSERT_TRUE(rig.settle(w));
    // Its own rounds would read between the cycle's steps: it comes round once, below.
    monitor->stop();
    ASSERT_TRUE(actionsSettled());
    // The main window's cycle as the unit hears it, from one first slot to the next.
    ASSERT_TRUE(rig.slow(300));
    ShutWatch shut(w, *rig.sim, [&] { return rig.program->forms().IsFormLoaded(form::Program); });

    // From inside an exchange's wait: the monitor's time is up now, and the close box is clicked.
    bool given = false;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (given || !(EventPump::linkTaken() || rig.program->core().link().exchangeInFlight()) || !monitor || !w)
            return;
        given = true;
        monitor->start(0);
        person::closeBox(w);
    });
    hand.start(5);
    ASSERT_TRUE(rig.waitFor([&] { return given && (!w || !w->isVisible()); }, 60)) << "the window stayed;" << rig.told();
    hand.stop();
    ASSERT_GE(shut.heardAtShut, 0);
    ASSERT_TRUE(rig.waitFor([&] { return shut.heardAtUnload >= 0; }, 30)) << "the window was never let go";
    ASSERT_TRUE(rig.settle(nullptr, 60));
    EXPECT_TRUE(rig.waitFor([&] { return rig.receivedSince(shut.heardAtShut).contains(QStringLiteral("?AP")); }, 60))
        << "polling stopped";
    EXPECT_TRUE(actionsSettled());
    // Each command heard after the close follows the one before it in the cycle (or is the same
    // one asked again for want of an answer): the monitor's reads would stand out of that order.
    // Until the main window lets the closed window go, its cycle takes the program's segment from
    // the window rather than asking the unit, as it does while the window stands; the close may
    // come at any step of a cycle, since the monitor's reads take turns between them.
    QStringList cycleBesideTheWindow = cycle;
    cycleBesideTheWindow.removeAll(cmd::QueryProgramStatus().trimmed());
    ASSERT_LT(cycleBesideTheWindow.size(), cycle.size());
    const QStringList after = rig.receivedSince(shut.heardAtShut);
    for (qsizetype i = 1; i < after.size(); ++i) {
        const auto follows = [&](const QStringList &turns) {
            const qsizetype at = turns.indexOf(after[i - 1]);
            return at >= 0 && after[i] == turns[(at + 1) % turns.size()];
        };
        // The command out as the window went may reach the transcript only after that moment.
        const qsizetype heardAt = shut.heardAtShut + i;
        const bool inTurn = after[i] == after[i - 1] || (heardAt <= shut.heardAtUnload && follows(cycleBesideTheWindow))
            || (heardAt >= shut.heardAtUnload && follows(cycle));
        EXPECT_TRUE(inTurn) << "heard after the close, out of the cycle (" << cycle.join(QLatin1Char(' ')).toStdString()
                            << "), the window let go after " << shut.heardAtUnload - shut.heardAtShut
                            << ": " << rig.heardSince(shut.heardAtShut);
        if (!inTurn)
            break;
    }
    rig.sim->ok(QStringLiteral("latency 0"));
}

} // namespace close_table
