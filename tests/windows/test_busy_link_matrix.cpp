// Every action of a window that talks to the unit, given as a person gives it (queued in the
// window system) at five moments inside an exchange with a unit that answers in 250 ms: the
// action waits for the exchange, its command is the next the unit hears after it (or after the
// sequence acted in, or the person's answer to the action's question), nothing is refused as
// busy and no box says the link was busy. A new talking action is a new row of the table.
#include "operatorhands.h"
#include "windows/windowcatalog.h"
#include "busylinkrig.h"
#include "auditfile.h"
#include "smtpsink.h"

#include "advanced/advancedsettingswindow.h"
#include "link/audittrail.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "program/programwindow.h"
#include "windows/windowlife.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int LatencyMs = 250;
// An action that asks first goes on once the person answered; the poll step due as the box
// closed may go out before its command.
constexpr qsizetype AfterAnswerWithin = 1;

enum class Unit { Tcp, Programmable, Serial, TwoSerial };
// Inside which exchange the operator acts: one of the polling cycle, or one of a long sequence
// the window itself runs.
enum class Inside { Poll, Sequence };

// What a row set up, handed to its action and its checks.
struct Scene {
    BusyLinkRig &rig;
    Program &p;
    QPointer<QWidget> w;        // the window acted in
    QPointer<QWidget> target;   // the control the person uses
    QPoint at{-1, -1};          // where on it, its centre by default
    std::unique_ptr<SmtpSink> sink;
    QString logPath;
    std::unique_ptr<QTimer> watch;
};

struct Row {
    const char *name;
    Form form; // the window the action belongs to
    Unit unit;
    bool (*prepare)(Scene &);            // the window open and ready, everything short of the action
    person::Gesture (*act)(Scene &);     // the person's input
    const char *commands;     // the action's first command, or the choices of it ("=GO|=ST")
    int questionMs = 0;       // the action asks first; the person reads that long
    bool onOther = false;     // the command goes to the second unit
    Inside inside = Inside::Poll;
    void (*check)(Scene &) = nullptr; // what else the action must have done
    // Only the poll cycle's replies come late: the port window's own probes wait 0.1 s for an
    // answer, as the unit's link test at a port allows.
    bool slowPollOnly = false;
    // The commands the units may hear between the exchange acted in and the action's command:
    // the action's own before the one named, or the rest of a cycle it waits out.
    int within = 0;
};

const QStringList SlowedPoll{"?RP", "?WP", "?AO", "?WS", "?WO", "?AS", "?RS"};

// ---- Preparing ------------------------------------------------------------------------------

QPointer<QWidget> openByMenu(Scene &s, MenuItem menuItem, Form form)
{
    s.p.window().action(menuItem)->trigger();
    EXPECT_TRUE(s.rig.waitFor([&] { return s.p.forms().IsFormLoaded(form); }, 15));
    return s.p.forms().form(form);
}

// The window's own first reads are over.
[[nodiscard]] bool settled(Scene &s, const std::function<bool()> &more = nullptr)
{
    return s.rig.waitFor([&] {
        return s.w && WindowLife::of(s.w)->running() == 0 && s.rig.sv.timer1.isEnabled() && (!more || more());
    }, 30);
}

// The person goes into the box and types a value over the unit's, not yet committed.
bool typedInto(Scene &s, const char *boxName, const char *value)
{
    auto *box = s.w ? s.w->findChild<QLineEdit *>(QString::fromLatin1(boxName)) : nullptr;
    if (!box || !s.rig.waitFor([&] { return !box->text().isEmpty(); }, 20) || !settled(s) || !s.rig.present(s.w, box))
        return false;
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    person::type(box, QString::fromLatin1(value));
    s.target = box;
    return s.rig.waitFor([&] { return box->text() == QLatin1String(value); }, 10);
}

bool boxInWindow(Scene &s, MenuItem menuItem, Form form, const char *box, const char *value)
{
    s.w = openByMenu(s, menuItem, form);
    return s.w && typedInto(s, box, value);
}

// Advanced Settings open on the page `tab` (1-based), its opening reads over.
bool advancedOn(Scene &s, int tab)
{
    s.w = openByMenu(s, menu::cmdAdvancedConfig, form::Backdoor);
    auto *adv = qobject_cast<AdvancedSettingsWindow *>(s.w.data());
    if (!adv)
        return false;
    auto *last = adv->findChild<QLineEdit *>(QStringLiteral("txtRhspLL"));
    if (!settled(s, [&] { return !adv->session().IsLoading && !adv->BackDoorIsTalking() && !last->text().isEmpty(); }))
        return false;
    adv->selectTab(tab);
    return true;
}

bool buttonReady(Scene &s, const char *name)
{
    auto *b = s.w ? s.w->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    if (!b)
        return false;
    s.target = b;
    // A tick box stretched by its layout takes clicks on its mark and caption only.
    if (qobject_cast<QCheckBox *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        s.at = b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, b).center();
    }
    return s.rig.present(s.w, b) && s.rig.waitFor([&] { return b->isVisible() && b->isEnabled(); }, 10);
}

bool programWindow(Scene &s, const char *button)
{
    if (!s.rig.waitFor([&] { return s.p.window().isItemEnabled(menu::cmdProgram); }, 10))
        return false;
    s.w = openByMenu(s, menu::cmdProgram, form::Program);
    auto *pw = qobject_cast<ProgramWindow *>(s.w.data());
    return pw && settled(s, [&] { return pw->loaded(); }) && buttonReady(s, button);
}

bool programWindowStepping(Scene &s)
{
    // The person reads the question, then goes ahead.
    s.rig.dialogs.queueAnswer(Msg::Ok, 700);
    return programWindow(s, "cmdNext");
}

conf::ConfigWindow *configWindow(Scene &s) { return qobject_cast<conf::ConfigWindow *>(s.w.data()); }

// ---- Acting ---------------------------------------------------------------------------------

person::Gesture pressReturn(Scene &s) { return person::keyGesture(s.target, Qt::Key_Return); }
person::Gesture click(Scene &s) { return person::clickGesture(s.target, s.at); }
person::Gesture shiftClick(Scene &s)
{
    return person::clickGesture(s.target, QPoint(-1, -1), Qt::LeftButton, Qt::ShiftModifier);
}

// ---- The rows -------------------------------------------------------------------------------

// The unit's answers that are not the defaults of a page: a refresh that lost its reads shows
// the defaults instead.
constexpr const char *DewPointSwitch = "12.50";

bool alarmMailReady(Scene &s)
{
    s.sink = std::make_unique<SmtpSink>();
    EmailSettings &m = s.p.state().email;
    m.ServerName = s.sink->address();
    m.FromAddress = QStringLiteral("chamber@lab.test");
    m.ToAddress[0] = QStringLiteral("op@lab.test");
    m.AlmEmailFlg[0] = true;
    s.w = openByMenu(s, menu::cmdAutoGen, form::AutoGen);
    if (!s.w || !settled(s))
        return false;
    // The test buttons are shown with a shift-click on the window.
    auto *b = s.w->findChild<QPushButton *>(QStringLiteral("Command1"));
    if (!b)
        return false;
    b->show();
    return buttonReady(s, "Command1");
}

void alarmMailHasSettings(Scene &s)
{
    ASSERT_TRUE(s.rig.waitFor([&] { return !s.sink->messages.isEmpty(); }, 20)) << "no mail was sent";
    const QString text = QString::fromLatin1(s.sink->messages.first().data);
    const qsizetype at = text.indexOf(QStringLiteral("Alarm Settings:"));
    ASSERT_GE(at, 0) << text.toStdString();
    const QString after = text.mid(at).section(QStringLiteral("\r\n"), 1, 1);
    EXPECT_FALSE(after.trimmed().isEmpty()) << "an empty Alarm Settings block:\n" << text.toStdString();
    EXPECT_TRUE(after.startsWith(QStringLiteral("Air Alarm Configuration"))) << text.toStdString();
}

// F7 is pressed in the main window.
bool mainWindowActive(Scene &s)
{
    s.w = &s.p.window();
    s.target = s.w;
    return s.rig.present(s.w);
}

person::Gesture pressF7(Scene &s) { return person::keyGesture(s.target, Qt::Key_F7); }

void configureTavikReadTheUnit(Scene &s)
{
    ASSERT_TRUE(s.rig.waitFor([&] { return s.p.forms().IsFormLoaded(form::ConfTK); }, 10));
    auto *cw = qobject_cast<conf::ConfigWindow *>(s.p.forms().form(form::ConfTK));
    ASSERT_NE(cw, nullptr);
    ASSERT_TRUE(s.rig.waitFor([&] { return !cw->controller().IsLoading && WindowLife::of(cw)->running() == 0; }, 30));
    EXPECT_EQ(cw->findChild<QLabel *>(QStringLiteral("lblSV"))->text(), QStringLiteral("2103"));
    EXPECT_TRUE(cw->findChild<QRadioButton *>(QStringLiteral("optTO"))->isVisibleTo(cw)) << "Temp Only hidden";
    EXPECT_EQ(s.p.state().unit.PanelVersion, QStringLiteral("2103")) << "the program-wide panel version changed";
    hands::closeBox(cw);
}

bool backupRunning(Scene &s)
{
    ProgramRig &rig = s.rig;
    if (!rig.sim->ok(QStringLiteral("mm 2005 0300")) || !rig.sim->ok(QStringLiteral("mm 2004 04E2")) ||
        !rig.sim->ok(QStringLiteral("am 1010 0100")))
        return false;
    s.w = s.p.forms().showForm(form::ConfTK);
    auto *cw = configWindow(s);
    if (!cw || !s.rig.waitFor([&] { return !cw->controller().IsLoading && rig.sv.timer1.isEnabled(); }, 15)) {
        ADD_FAILURE() << "Configure Tavik did not load";
        return false;
    }
    cw->OpenBD();
    if (!s.rig.waitFor([&] {
            return !cw->pages().IsLoading && cw->pages().values.dewPointSwitch == QLatin1String(DewPointSwitch) &&
                   WindowLife::of(cw)->running() == 0;
        }, 20)) {
        ADD_FAILURE() << "the pages show " << cw->pages().values.dewPointSwitch.toStdString();
        return false;
    }
    // The person goes to the page that holds a button.
    auto *tabs = cw->findChild<QTabWidget *>(QStringLiteral("TabStrip1"));
    const auto pageOf = [cw, tabs](const char *name) {
        auto *b = cw->findChild<QWidget *>(QString::fromLatin1(name));
        for (int i = 0; tabs && b && i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(b))
                return i;
        return -1;
    };
    const int refreshPage = pageOf("cmdRefresh");
    tabs->setCurrentIndex(pageOf("cmdOrxMemory"));
    if (refreshPage < 0 || !buttonReady(s, "cmdOrxMemory")) {
        ADD_FAILURE() << "no backup button to press";
        return false;
    }
    // The operator starts a backup of the board's memory; it runs at the unit's pace and ends at
    // the first register that answers no value.
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("backup.txt")));
    if (!rig.sim->ok(QStringLiteral("fault ackshape ?AM 1008")))
        return false;
    person::click(s.target);
    // Once it runs, the operator goes back to the first page, where Refresh All is. The backup
    // runs inside the click's handler: only a timer sees it from here.
    s.watch = std::make_unique<QTimer>();
    QObject::connect(s.watch.get(), &QTimer::timeout, [cw, tabs, refreshPage, t = s.watch.get()] {
        if (WindowLife::of(cw)->running() > 0) {
            tabs->setCurrentIndex(refreshPage);
            t->stop();
        }
    });
    s.watch->start(5);
    s.target = cw->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    return s.target;
}

void refreshShowsTheUnitAndTabWritesNothing(Scene &s)
{
    auto *cw = configWindow(s);
    ASSERT_NE(cw, nullptr);
    // The refresh, begun with its first read, and the backup are over.
    ASSERT_TRUE(s.rig.waitFor([&] { return !cw->pages().IsLoading && WindowLife::of(cw)->running() == 0; }, 60));
    const conf::PageValues &v = cw->pages().values;
    EXPECT_TRUE(v.sensorRTD);
    EXPECT_TRUE(v.displayRH);
    EXPECT_TRUE(v.slave);
    EXPECT_EQ(v.dewPointSwitch, QLatin1String(DewPointSwitch));
    auto *dp = cw->findChild<QLineEdit *>(QStringLiteral("txtDPSW"));
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->text(), QLatin1String(DewPointSwitch));
    // The operator tabs through the box; a whole poll cycle later nothing was written.
    auto *tabs = cw->findChild<QTabWidget *>(QStringLiteral("TabStrip1"));
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(dp))
            tabs->setCurrentIndex(i);
    const qsizetype before = s.rig.received().size();
    ASSERT_TRUE(s.rig.present(cw, dp));
    dp->setFocus(Qt::TabFocusReason);
    person::key(dp, Qt::Key_Tab);
    EXPECT_TRUE(s.rig.waitFor([&] { return !dp->hasFocus(); }, 10));
    EXPECT_TRUE(s.rig.waitFor([&] { return s.rig.received().mid(before).count(QStringLiteral("?AP")) >= 2; }, 20));
    for (const QString &c : s.rig.received().mid(before))
        EXPECT_FALSE(c.startsWith(QStringLiteral("=MM 2004"))) << "the Tab wrote " << c.toStdString();
    hands::closeBox(cw);
}

bool mainWindowShown(Scene &s)
{
    s.w = &s.p.window();
    return s.rig.present(s.w);
}

person::Gesture portMenuCommand(Scene &s) { return menuCommand(s.p.window().action(menu::cmdPort)); }

QListWidget *portList(Scene &s)
{
    QWidget *w = s.p.forms().form(form::Port);
    return w ? w->findChild<QListWidget *>(QStringLiteral("List1")) : nullptr;
}

int rowStarting(QListWidget *list, const QString &prefix)
{
    for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->text().startsWith(prefix))
            return i;
    return -1;
}

void portWindowListsTheLiveUnit(Scene &s)
{
    ASSERT_TRUE(s.rig.waitFor([&] { return rowStarting(portList(s), QStringLiteral("COM 3- ")) >= 0; }, 30));
    QListWidget *list = portList(s);
    const QString shown = list->item(rowStarting(list, QStringLiteral("COM 3- ")))->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("COM 3- Unit #3160527"))) << shown.toStdString();
    hands::closeBox(s.p.forms().form(form::Port));
}

// Values of the two units: every polled value of the first is in 10..20, of the second in 70..80.
const QStringList PolledMnemonics{"AP", "RP", "WP", "AO", "WS", "WO", "AS", "RS"};

bool secondUnitChosenInThePortWindow(Scene &s)
{
    BusyLinkRig &rig = s.rig;
    for (int i = 0; i < PolledMnemonics.size(); ++i) {
        const QString m = PolledMnemonics[i];
        if (!rig.sim->ok(QStringLiteral("value %1 %2.%3").arg(m).arg(11 + i).arg(i + 1)) ||
            !rig.other->ok(QStringLiteral("value %1 %2.%3").arg(m).arg(71 + i).arg(i + 1)))
            return false;
    }
    if (!rig.other->ok(QStringLiteral("serial 7654321")))
        return false;
    s.logPath = rig.env.path(QStringLiteral("twounits.txt"));
    if (!s.p.core().logs().LogToFile(s.logPath, QString()))
        return false;
    s.w = openByMenu(s, menu::cmdPort, form::Port);
    QListWidget *list = portList(s);
    if (!list || !rig.waitFor([&] { return rowStarting(list, QStringLiteral("COM 4- Unit #7654321")) >= 0; }, 30))
        return false;
    list->setCurrentRow(rowStarting(list, QStringLiteral("COM 4- Unit #7654321")));
    return buttonReady(s, "cmdOk");
}

QStringList dataLines(Scene &s)
{
    QStringList out;
    const auto text = s.p.core().logs().ReadLogText(s.logPath);
    if (!text)
        return out;
    for (const QString &line : text->text.split(QStringLiteral("\r\n"))) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        const double t = fields.isEmpty() ? 0 : fields.first().toDouble(&ok);
        if (ok && t >= FirstLogDate && !line.contains(QLatin1Char('*')))
            out << line;
    }
    return out;
}

void theSecondUnitIsTestedIdentifiedAndNeverMixed(Scene &s)
{
    BusyLinkRig &rig = s.rig;
    ASSERT_TRUE(rig.waitFor([&] { return s.p.state().unit.UnitSN == QLatin1String("7654321"); }, 30))
        << "the chosen unit was not identified";
    const QStringList heard = [&] {
        QStringList out;
        for (const QByteArray &l : rig.other->receivedLines())
            out << QString::fromLatin1(l);
        return out;
    }();
    // The link test ran on the chosen unit, in its order.
    qsizetype at = 0;
    for (const QString &c : LinkTestSequence) {
        at = heard.indexOf(c, at);
        ASSERT_GE(at, 0) << "link test step " << c.toStdString() << " missing";
        ++at;
    }
    EXPECT_TRUE(heard.contains(QStringLiteral("?MM B62E"))) << "the firmware was not read";
    EXPECT_FALSE(s.p.state().unit.PanelVersion.isEmpty());
    // Two data lines of the new unit; no line holds values of both.
    const int before = int(dataLines(s).size());
    ASSERT_TRUE(rig.waitFor([&] { return dataLines(s).size() >= before + 2; }, 30));
    for (const QString &line : dataLines(s)) {
        bool first = false, second = false;
        for (const QString &f : line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1)) {
            bool ok = false;
            const double v = f.toDouble(&ok);
            first |= ok && v >= 10 && v < 20;
            second |= ok && v >= 70 && v < 80;
        }
        EXPECT_FALSE(first && second) << "a sample of two units: " << line.toStdString();
    }
}

bool calibrationReady(Scene &s)
{
    if (!advancedOn(s, PageCalibration + 1))
        return false;
    auto *zero = s.w->findChild<QLineEdit *>(QStringLiteral("txtZero"));
    if (!zero)
        return false;
    zero->setText(QStringLiteral("0.50"));
    return buttonReady(s, "cmdZero");
}

// The raised strobe makes the panel calibrate; the step is carried out, not refused, and the
// calibration is recorded once it has happened.
void strobeStepsCarriedOut(Scene &s)
{
    const QString auditPath = s.p.core().audit().currentFilePath();
    EXPECT_TRUE(s.rig.waitFor([&] {
        return AuditFileEntries(auditPath).contains(QStringLiteral("Water calibration zeroed."));
    }, 20)) << "the strobe was never raised";
    EXPECT_EQ(s.rig.dialogs.countMessages(QStringLiteral("did not confirm")), 0);
}

bool currentDataBox(Scene &s) { return boxInWindow(s, menu::cmdsetpoints, form::Setpoints, "txtair", "31.5"); }
bool tuneBox(Scene &s) { return boxInWindow(s, menu::cmdtune, form::Tune, "txtP", "4.25"); }
bool alarmsBox(Scene &s) { return boxInWindow(s, menu::cmdAlarm, form::Alarm, "txtAirUpperLimit", "77"); }
bool optionBit(Scene &s) { return advancedOn(s, 3) && buttonReady(s, "chkStby"); }
bool unitValueBox(Scene &s) { return advancedOn(s, 3) && typedInto(s, "txtAWSP", "45"); }
bool runButton(Scene &s) { return programWindow(s, "cmdgo"); }
bool setButton(Scene &s) { return programWindow(s, "cmdSet"); }
bool nextButton(Scene &s) { return programWindow(s, "cmdNext"); }

const Row Rows[] = {
    {"CurrentDataSetPoint", form::Setpoints, Unit::Tcp, currentDataBox, pressReturn, "=AS"},
    {"TuneValue", form::Tune, Unit::Tcp, tuneBox, pressReturn, "=AH"},
    {"AlarmsLimit", form::Alarm, Unit::Tcp, alarmsBox, pressReturn, "=MM"},
    {"AdvancedOptionBit", form::Backdoor, Unit::Tcp, optionBit, click, "?MM B628|=MM B628"},
    {"AdvancedUnitValue", form::Backdoor, Unit::Tcp, unitValueBox, pressReturn, "=MM"},
    {"ProgramRunHalt", form::Program, Unit::Programmable, runButton, click, "=GO|=ST"},
    {"ProgramSet", form::Program, Unit::Programmable, setButton, click, "=PR"},
    {"ProgramNext", form::Program, Unit::Programmable, nextButton, click, "?PR"},
    {"ProgramShiftNext", form::Program, Unit::Programmable, programWindowStepping, shiftClick, "=NS", 700},
    {"CalibrationZero", form::Backdoor, Unit::Tcp, calibrationReady, click, "=MM 0014", 700, false, Inside::Poll,
     strobeStepsCarriedOut},
    {"TestAlarmEmail", form::AutoGen, Unit::Tcp, alarmMailReady, click, "?MM B614", 0, false, Inside::Poll,
     alarmMailHasSettings},
    {"F7ConfigureTavik", form::ConfTK, Unit::Tcp, mainWindowActive, pressF7, "?MM B600", 0, false, Inside::Poll,
     configureTavikReadTheUnit, false, 1 /* the cycle the window's opening stood may ask its slot again first */},
    // The refresh's first read is the firmware's; the run state "?OO" is the cycle's own at its
    // end, which a click that never reached Refresh All would leave next.
    {"RefreshAllDuringBackup", form::ConfTK, Unit::Tcp, backupRunning, click, "?MM B62E", 0, false, Inside::Sequence,
     refreshShowsTheUnitAndTabWritesNothing},
    {"PortWindowOpened", form::Port, Unit::Serial, mainWindowShown, portMenuCommand, "?MM B600", 0, false, Inside::Poll,
     portWindowListsTheLiveUnit, true,
     int(DefaultPollCycle.size()) - 1 /* the rest of the cycle, then the scan's probe "?AP": it runs between cycles */},
    {"PortUnitChosen", form::Port, Unit::TwoSerial, secondUnitChosenInThePortWindow, click, "?AP", 0, true, Inside::Poll,
     theSecondUnitIsTestedIdentifiedAndNeverMixed, false,
     int(DefaultPollCycle.size()) - 1 /* a choice of port runs between cycles */},
};

const int Moments[] = {0, 50, 100, 150, 200};

struct Case {
    const Row *row;
    int atMs;
};

std::vector<Case> allCases()
{
    std::vector<Case> out;
    for (const Row &r : Rows)
        for (int at : Moments)
            out.push_back({&r, at});
    return out;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.row->name << " at " << c.atMs << " ms"; }

// What the units heard last and what the operator was told, for a failure's message.
std::string story(BusyLinkRig &rig)
{
    std::string out = "heard:";
    for (SimProcess *sim : {rig.sim.get(), rig.other.get()})
        if (sim) {
            const QList<QByteArray> lines = sim->receivedLines();
            for (const QByteArray &l : lines.mid(std::max<qsizetype>(0, lines.size() - 30)))
                out += " [" + l.toStdString() + "]";
            out += "\n";
        }
    out += "told:";
    for (const auto &m : rig.dialogs.messages())
        out += " [" + m.prompt.toStdString() + "]";
    return out;
}

class BusyLink : public ::testing::TestWithParam<Case> {};

TEST_P(BusyLink, TheActionWaitsForTheExchangeAndIsCarriedOut)
{
    const Row &row = *GetParam().row;
    const int atMs = GetParam().atMs;
    BusyLinkRig rig;
    rig.store("chkClosePrompt", "0");
    switch (row.unit) {
    case Unit::Tcp:
        // The panel version that shows Temp Only in Configure Tavik.
        ASSERT_TRUE(rig.tcpUnit());
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("panelversion 2103")));
        break;
    case Unit::Programmable:
        ASSERT_TRUE(rig.tcpProgrammableUnit());
        break;
    case Unit::TwoSerial:
        ASSERT_TRUE(rig.secondSerialUnit(4));
        [[fallthrough]];
    case Unit::Serial:
        ASSERT_TRUE(rig.serialUnit(3));
        break;
    }
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    Scene s{rig, p, {}, {}, {-1, -1}, {}, {}, {}};
    ASSERT_TRUE(row.prepare(s)) << "the window could not be made ready";

    for (SimProcess *sim : {rig.sim.get(), rig.other.get()})
        if (sim && row.slowPollOnly) {
            for (const QString &c : SlowedPoll)
                ASSERT_TRUE(sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(LatencyMs).arg(c)));
        } else if (sim) {
            ASSERT_TRUE(sim->ok(QStringLiteral("latency ") + QString::number(LatencyMs)));
        }
    SimProcess &heard = row.onOther ? *rig.other : *rig.sim;
    const auto opens = [sequence = row.inside == Inside::Sequence, slowed = row.slowPollOnly](const QString &line) {
        if (slowed)
            return SlowedPoll.contains(line);
        if (sequence)
            return line.startsWith(QStringLiteral("?AM 10"));
        return DefaultPollCycle.contains(line);
    };
    ExchangeMoment moment(*rig.sim, opens, atMs, heard, QString::fromLatin1(row.commands).split(QLatin1Char('|')));
    // Where in the heard unit's transcript the person answered each box.
    QList<qsizetype> answeredAt;
    rig.dialogs.answered = [&] { answeredAt << heard.receivedLines().size(); };
    const struct Unhook {
        ScriptedDialogs &d;
        ~Unhook() { d.answered = nullptr; }
    } unhook{rig.dialogs};
    moment.fire(row.act(s));
    ASSERT_TRUE(rig.waitFor([&] { return moment.acted(); }, 30)) << "no exchange to act in";
    ASSERT_TRUE(rig.waitFor([&] { return moment.reached(); }, 20))
        << "the action's command never reached the unit; acted in " << moment.opening().toStdString() << "\n"
        << story(rig);
    const std::string where = moment.line().toStdString() + " after acting in " + moment.opening().toStdString() +
                              "; heard between: " + moment.heardBetween().join(QLatin1Char(' ')).toStdString();
    if (row.questionMs > 0) {
        qsizetype answer = -1;
        for (const qsizetype a : answeredAt)
            if (a <= moment.heardAt())
                answer = a;
        ASSERT_GE(answer, 0) << "the action's command went before its question was answered: " << where;
        EXPECT_LE(moment.heardAt() - answer, AfterAnswerWithin) << where;
    } else if (row.inside == Inside::Sequence) {
        // The sequence keeps the link: the action goes right after its last command.
        const QStringList between = moment.heardBetween();
        EXPECT_TRUE(between.isEmpty() || opens(between.last())) << where;
    } else {
        EXPECT_LE(moment.commandsBetween(), row.within) << where;
    }
    if (row.check)
        row.check(s);
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.busyBoxes(), QStringList());

    for (SimProcess *sim : {rig.sim.get(), rig.other.get()})
        if (sim) {
            sim->ok(QStringLiteral("latency 0"));
            sim->ok(QStringLiteral("fault clear"));
        }
    EXPECT_TRUE(rig.waitFor([&] { return rig.sv.timer1.isEnabled(); }, 15)) << "polling stayed off";
}

// The window catalogue says which windows talk to the unit (and a registered window without its
// row fails there): each of them has its actions in the rows.
TEST(BusyLinkRows, EveryWindowThatTalksHasItsActionsInTheRows)
{
    QList<Form> covered;
    for (const Row &r : Rows)
        covered << r.form;
    for (const WindowRow &w : WindowCatalogue)
        if (w.talksToUnit)
            EXPECT_TRUE(covered.contains(w.form))
                << formName(w.form).data() << ": a window that talks, in no row of the busy-link matrix";
}

INSTANTIATE_TEST_SUITE_P(Windows, BusyLink, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.row->name) + "_at" + std::to_string(info.param.atMs) + "ms";
                         });

} // namespace
