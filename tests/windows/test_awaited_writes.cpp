// A value typed into a window's box and left (Current Data's set point, Tune's terms, an Alarms
// deviation, Advanced Settings' set-point limits, values and fault labels), or given by the Alarms
// window's close box, or a zero calibration clicked, is written through the link's owner with the
// event loop at its top, over a slow unit: it reaches the unit once, the audit trail holds it
// once, nothing of it waited with the event loop nested below it, and the pointer is busy while
// the person waits on it. So are the Alarms window's options and enable box, the Tune Menu's
// read of a mode's menu, and the fresh polling cycle the unit and large-value menu items ask for.
// Advanced Settings' reads, as it opens and when Refresh All is clicked, await the link's owner
// too: every box fills, a second click while they run is ignored, Esc ends them within one
// exchange, and a stopped link is asked nothing. So do Configure Tavik's reads: its opening, the
// full view's pages that the third "#" brings up, and the panel word a "#" reads; and its first
// page's Air Output force arrow and Max Stepper Count box, each written once.
#include "auditfile.h"
#include "busylinkrig.h"
#include "stateaccess.h"
#include "waits.h"

#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "mainwindow/mainwindow.h"
#include "link/controllerlink.h"
#include "link/formnames.h"
#include "link/memorymap.h"
#include "link/menuitems.h"
#include "link/programstate.h"
#include "link/unitwrite.h"
#include "advanced/advancedsettingswindow.h"
#include "advanced/backdoorsession.h"
#include "advanced/sensorcalibration.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "graph/livegraph.h"
#include "mainwindow/menucatalog.h"
#include "operator/alarmwindow.h"
#include "platform/busypointer.h"
#include "platform/eventpump.h"
#include "security/loginwindow.h"
#include "windows/windowlife.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

// A window's box a value is typed into, and what that value amounts to.
struct WriteTarget {
    const char *window;
    MenuItem menu;
    Form form;
    const char *box;
    const char *typed;
    const char *sent;       // the write the unit hears
    const char *faulted;    // the sim's pattern of the write delayed
    const char *audit;      // the audit entry begins so
    const char *shown;      // the box afterwards
    bool auditsChange;      // the entry ends "-->" and the value shown
    const char *folder;     // of the window's code, where a wait with the event loop nested is counted
    // The table the program keeps of the value, where it keeps one.
    std::function<QString(const ProgramState &)> cell;
};

const WriteTarget CurrentDataAir{"CurrentData", menu::cmdsetpoints, form::Setpoints, "txtair", "88", "=AS 88.0",
                                 "=AS*", "Air SP:", "88.0", true, "operator",
                                 [](const ProgramState &s) { return s.setPoints.loops[0].SetPoint; }};
const WriteTarget TuneAirBand{"Tune", menu::cmdtune, form::Tune, "txtP", "7.75", "=AH 07.75", "=AH*", "Air P:",
                              "7.75", true, "operator",
                              [](const ProgramState &s) { return s.setPoints.loops[0].ControlBand; }};
const WriteTarget AirHighLimit{"AdvancedSettingsLimit", menu::cmdAdvancedConfig, form::Backdoor, "txtAspHL", "88",
                               "=MM B69A 2260", "=MM B69A*", "High air SP limit changed.", "88.00", false,
                               "advanced", {}};
const WriteTarget LowTempSwitchPoint{"AdvancedSettingsValue", menu::cmdAdvancedConfig, form::Backdoor, "txtLTsp", "7",
                                     "=MM B62A 02BC", "=MM B62A*", "Low temp switch pt. changed from ", "07.00",
                                     false, "advanced", {}};
const WriteTarget AlarmAirDeviation{"Alarms", menu::cmdAlarm, form::Alarm, "txtAirDeviation", "3.5", "=MM B615 015E",
                                    "=MM B615*", "Air Alarm Deviation:", "3.50", true, "operator", {}};
const WriteTarget HighPressureLabel{"AdvancedSettingsFaultLabel", menu::cmdAdvancedConfig, form::Backdoor, "txtHP",
                                    "HOT GAS ALARM", "=MM B67A 484F", "=MM B67A*",
                                    "High Pressure Fault label changed to 'HOT GAS ALARM'.", "HOT GAS ALARM", false,
                                    "advanced", {}};

template <class Target>
struct CaseOf {
    const Target *target;
    int latencyMs;
    BusyLinkRig::Transport over;
};
template <class Target>
void PrintTo(const CaseOf<Target> &c, std::ostream *os)
{
    *os << c.target->window << ' ' << c.latencyMs << " ms";
}
using WriteCase = CaseOf<WriteTarget>;

class SetPointWriteAwaits : public ::testing::TestWithParam<WriteCase> {};

int awaitsIn(const char *folder)
{
    const std::map<QString, int> &pumped = ControllerLink::pumpedAwaits();
    const auto it = pumped.find(QString::fromLatin1(folder));
    return it == pumped.end() ? 0 : it->second;
}

// The person brings the box into view: a click on the tab of the page that holds it.
void showPageOf(QWidget *box)
{
    for (QWidget *page = box; page && page->parentWidget(); page = page->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget()))
            if (const int i = tabs->indexOf(page); i >= 0) {
                tabs->setCurrentIndex(i);
                return;
            }
}

// How the typed value is given: leaving the box, or the window's close box.
enum class Given { Tab, CloseBox };
struct AlarmCase {
    Given given;
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const AlarmCase &c, std::ostream *os)
{
    *os << (c.given == Given::Tab ? "Tab, " : "close box, ") << c.latencyMs << " ms";
}

class AlarmWriteAwaits : public ::testing::TestWithParam<AlarmCase> {};

class TypedThenLoggedOut : public ::testing::TestWithParam<WriteCase> {};

// The unit behind `over`, set for replies as slow as `latencyMs`; with a long sample interval only
// what the test does talks to it once the first cycles are over.
[[nodiscard]] bool quietUnit(BusyLinkRig &rig, BusyLinkRig::Transport over, int latencyMs)
{
    if (!rig.unitOn(over))
        return false;
    rig.store("TermDelay", latencyMs <= 300 ? "1" : "5");
    rig.store("sample", "600");
    return rig.start() && rig.firstCyclesOver() && rig.sim->ok(QStringLiteral("latency 60"));
}

// The target's window opened through its menu item, its box filled and the window at rest; null
// if any of it never came.
QLineEdit *openedBox(BusyLinkRig &rig, const WriteTarget &t, QPointer<QWidget> &w)
{
    w = rig.open(t.menu, t.form);
    QLineEdit *box = w ? rig.box(w, t.box) : nullptr;
    return box && rig.settle(w) ? box : nullptr;
}

} // namespace

TEST_P(SetPointWriteAwaits, TypedAndLeftReachesTheUnitOnceAndIsAuditedOnce)
{
    const WriteCase c = GetParam();
    const WriteTarget &t = *c.target;
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    QPointer<QWidget> w;
    QLineEdit *box = openedBox(rig, t, w);
    ASSERT_TRUE(box) << "the window or its box never came";
    ASSERT_NE(box->text(), QString::fromLatin1(t.shown));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(c.latencyMs).arg(QString::fromLatin1(t.faulted))));

    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn(t.folder);
    const QString sent = QString::fromLatin1(t.sent);

    showPageOf(box);
    ASSERT_TRUE(rig.inBox(w, box));
    person::type(box, QString::fromLatin1(t.typed));
    person::key(box, Qt::Key_Tab);
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(sent); }, 30))
        << "never written: " << rig.receivedSince(from).join(' ').toStdString();
    if (c.latencyMs >= 1500) {
        // The person waits on the write long enough to be shown that the program is busy.
        const ControllerLink &link = rig.program->core().link();
        bool busySeen = false;
        ASSERT_TRUE(rig.waitFor([&] {
            busySeen = busySeen || BusyPointer::shown();
            return busySeen || !link.exchangeInFlight();
        }, 30));
        EXPECT_TRUE(busySeen) << "the arrow stood while the person waited for the write";
    }
    // Over once the change is recorded and nothing of it is left to run.
    const auto auditedNow = [&] {
        return AuditFileEntries(auditPath).mid(auditFrom).filter(QString::fromLatin1(t.audit));
    };
    ASSERT_TRUE(rig.waitFor([&] { return !auditedNow().isEmpty(); }, 30))
        << "never recorded; heard: " << rig.receivedSince(from).join(' ').toStdString();
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(w);
    EXPECT_FALSE(BusyPointer::shown()) << "the busy pointer outlived the write";

    EXPECT_EQ(rig.receivedSince(from).count(sent), 1);
    const QStringList audited = auditedNow();
    ASSERT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    if (t.auditsChange)
        EXPECT_TRUE(audited.first().endsWith(QStringLiteral("-->") + QString::fromLatin1(t.shown)))
            << audited.first().toStdString();
    EXPECT_EQ(box->text(), QString::fromLatin1(t.shown));
    if (t.cell)
        EXPECT_EQ(t.cell(rig.program->state()), QString::fromLatin1(t.shown));
    EXPECT_EQ(awaitsIn(t.folder), pumpedBefore)
        << "the write waited with the event loop nested below it";
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

// Each target at 300 and 1500 ms, over TCP and a serial pseudo-terminal.
template <class Target>
static std::vector<CaseOf<Target>> casesOf(std::initializer_list<const Target *> targets)
{
    std::vector<CaseOf<Target>> out;
    for (const Target *t : targets)
        for (int ms : {300, 1500})
            for (auto over : {BusyLinkRig::Transport::Tcp, BusyLinkRig::Transport::Serial})
                out.push_back({t, ms, over});
    return out;
}

template <class Target>
static std::string caseName(const ::testing::TestParamInfo<CaseOf<Target>> &info)
{
    return std::string(info.param.target->window) + "_" +
           (info.param.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial") + "_at" +
           std::to_string(info.param.latencyMs) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Rows, SetPointWriteAwaits,
                         ::testing::ValuesIn(casesOf({&CurrentDataAir, &TuneAirBand, &AirHighLimit,
                                                      &LowTempSwitchPoint, &HighPressureLabel})),
                         caseName<WriteTarget>);

// An Alarms deviation (the unit's alarms are in deviation mode) typed and left, or given by the
// window's close box, which closes without waiting for it.
TEST_P(AlarmWriteAwaits, TypedReachesTheUnitOnceAndIsAuditedOnce)
{
    const AlarmCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    QPointer<QWidget> w = rig.open(menu::cmdAlarm, form::Alarm);
    ASSERT_TRUE(w);
    QLineEdit *dev = rig.box(w, "txtAirDeviation");
    ASSERT_TRUE(dev) << "the air deviation was never shown";
    ASSERT_EQ(dev->text(), QStringLiteral("03.00"));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 =MM B615*").arg(c.latencyMs)));

    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn("operator");
    const QString write = QStringLiteral("=MM B615 015E");

    const auto auditedNow = [&] {
        return AuditFileEntries(auditPath).mid(auditFrom).filter(QStringLiteral("Air Alarm Deviation:"));
    };
    // The close holds nothing: the window is gone before the unit answers the write.
    std::optional<qsizetype> auditedWhenGone;
    QObject watching;
    QObject::connect(w, &QObject::destroyed, &watching, [&] { auditedWhenGone = auditedNow().size(); });

    ASSERT_TRUE(rig.inBox(w, dev));
    person::type(dev, QStringLiteral("3.5"));
    if (c.given == Given::Tab)
        person::key(dev, Qt::Key_Tab);
    else
        person::closeBox(w);
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(write); }, 30))
        << "never written: " << rig.receivedSince(from).join(' ').toStdString();
    if (c.given == Given::CloseBox)
        ASSERT_TRUE(rig.waitFor([&] { return !w; }, 30)) << "the window stayed";
    ASSERT_TRUE(rig.settle(w));

    EXPECT_EQ(rig.receivedSince(from).count(write), 1);
    if (c.given == Given::CloseBox)
        EXPECT_EQ(auditedWhenGone, qsizetype(0)) << "the close waited for the write's answer";
    const QStringList audited = auditedNow();
    ASSERT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(audited.first().endsWith(QStringLiteral("03.00-->3.50"))) << audited.first().toStdString();
    EXPECT_EQ(awaitsIn("operator"), pumpedBefore)
        << "the write waited with the event loop nested below it";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
    if (c.given == Given::Tab) {
        ASSERT_TRUE(w);
        EXPECT_EQ(dev->text(), QStringLiteral("3.50"));
        EXPECT_EQ(qobject_cast<AlarmWindow *>(w.data())->settings().view().text[size_t(AlarmBox::AirDeviation)],
                  QStringLiteral("3.50"));
    } else {
        // Opened again, the window reads what the unit holds.
        w = rig.open(menu::cmdAlarm, form::Alarm);
        ASSERT_TRUE(w);
        dev = rig.box(w, "txtAirDeviation");
        ASSERT_TRUE(dev);
        EXPECT_EQ(dev->text(), QStringLiteral("03.50"));
    }
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, AlarmWriteAwaits,
                         ::testing::Values(AlarmCase{Given::Tab, 300, BusyLinkRig::Transport::Tcp},
                                           AlarmCase{Given::Tab, 300, BusyLinkRig::Transport::Serial},
                                           AlarmCase{Given::Tab, 1500, BusyLinkRig::Transport::Tcp},
                                           AlarmCase{Given::Tab, 1500, BusyLinkRig::Transport::Serial},
                                           AlarmCase{Given::CloseBox, 300, BusyLinkRig::Transport::Tcp},
                                           AlarmCase{Given::CloseBox, 300, BusyLinkRig::Transport::Serial},
                                           AlarmCase{Given::CloseBox, 1500, BusyLinkRig::Transport::Tcp},
                                           AlarmCase{Given::CloseBox, 1500, BusyLinkRig::Transport::Serial}),
                         [](const ::testing::TestParamInfo<AlarmCase> &info) {
                             const AlarmCase &l = info.param;
                             return std::string(info.param.given == Given::Tab ? "Tab_" : "CloseBox_")
                                 + (l.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial") + "_at"
                                 + std::to_string(l.latencyMs) + "ms";
                         });

// A value typed into a window whose close writes what is typed, then the log-out: the close the
// log-out makes writes it once, and the change is recorded under the person who typed it, though
// the unit answers after they logged out.
TEST_P(TypedThenLoggedOut, TheEntryTheCloseGivesIsRecordedUnderWhoTypedIt)
{
    const WriteCase c = GetParam();
    const WriteTarget &t = *c.target;
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    QPointer<QWidget> w;
    QLineEdit *box = openedBox(rig, t, w);
    ASSERT_TRUE(box) << "the window or its box never came";
    QPointer<LoginWindow> login = qobject_cast<LoginWindow *>(rig.program->forms().showForm(form::Login));
    ASSERT_TRUE(login);
    ASSERT_TRUE(rig.waitFor([&] { return login->cmdLogOut()->isVisible(); }, 10));
    // The person logged in by name, as every lab's operators are.
    const QString who = QStringLiteral("avery");
    writableUser(rig.program->state()).CurrentUser = who;
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(c.latencyMs).arg(QString::fromLatin1(t.faulted))));

    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const QString sent = QString::fromLatin1(t.sent);
    showPageOf(box);
    ASSERT_TRUE(rig.inBox(w, box));
    person::type(box, QString::fromLatin1(t.typed));
    person::click(login->cmdLogOut());
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(sent); }, 30))
        << "never written: " << rig.receivedSince(from).join(' ').toStdString();
    const auto auditedNow = [&] {
        return AuditFileEntries(auditPath).mid(auditFrom).filter(QString::fromLatin1(t.audit));
    };
    ASSERT_TRUE(rig.waitFor([&] { return !auditedNow().isEmpty(); }, 30))
        << "the change went unrecorded: " << AuditFileEntries(auditPath).mid(auditFrom).join('|').toStdString();
    ASSERT_TRUE(rig.settle());

    EXPECT_EQ(rig.receivedSince(from).count(sent), 1);
    const QStringList entries = AuditFileEntries(auditPath);
    const QStringList users = AuditFileEntries(auditPath, QStringLiteral("LogUser"));
    ASSERT_EQ(entries.size(), users.size());
    qsizetype recorded = 0;
    for (qsizetype i = auditFrom; i < entries.size(); ++i)
        if (entries[i].contains(QString::fromLatin1(t.audit))) {
            ++recorded;
            EXPECT_EQ(users[i], who) << entries[i].toStdString();
        }
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

INSTANTIATE_TEST_SUITE_P(Rows, TypedThenLoggedOut, ::testing::ValuesIn(casesOf({&AlarmAirDeviation, &AirHighLimit})),
                         caseName<WriteTarget>);

namespace {

// A control of the Alarms window clicked: what the unit hears of it, each once and in this order,
// and what the audit trail records.
struct AlarmControl {
    const char *window;
    const char *control;
    bool checkedAfter;
    QStringList heard;
    const char *faulted;
    const char *audit;
};

// The unit's alarms enabled, every channel on its deviation.
const AlarmControl AirLimitsOption{"AlarmsAirLimits", "optAirLimits", true, {"?MM B614", "=MM B614 C0"},
                                   "=MM B614*", "Air Alarm Limits selected."};
const AlarmControl EnableCleared{"AlarmsEnabledBox", "chkEnable", false, {"?MM B614", "=AT", "=MM B614 00"},
                                 "=MM B614*", "Alarms disabled."};

class AlarmControlAwaits : public ::testing::TestWithParam<CaseOf<AlarmControl>> {};

// Each of `lines` heard once, in this order.
bool heardOnceInOrder(const QStringList &heard, const QStringList &lines)
{
    qsizetype at = -1;
    for (const QString &l : lines) {
        if (heard.count(l) != 1 || heard.indexOf(l) < at)
            return false;
        at = heard.indexOf(l);
    }
    return true;
}

} // namespace

TEST_P(AlarmControlAwaits, ClickedReachesTheUnitOnceAndIsAuditedOnce)
{
    const CaseOf<AlarmControl> c = GetParam();
    const AlarmControl &t = *c.target;
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm B614 80")));
    QPointer<QWidget> w = rig.open(menu::cmdAlarm, form::Alarm);
    ASSERT_TRUE(w);
    // The block is read once a deviation shows.
    ASSERT_TRUE(rig.box(w, "txtAirDeviation")) << "the block was never shown";
    auto *control = w->findChild<QAbstractButton *>(QString::fromLatin1(t.control));
    ASSERT_TRUE(control);
    ASSERT_TRUE(rig.settle(w));
    ASSERT_EQ(control->isChecked(), !t.checkedAfter);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(c.latencyMs).arg(QString::fromLatin1(t.faulted))));

    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn("operator");
    const auto auditedNow = [&] { return AuditFileEntries(auditPath).mid(auditFrom).filter(QString::fromLatin1(t.audit)); };

    ASSERT_TRUE(rig.present(w, control));
    person::click(control, QPoint(8, control->height() / 2));
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(t.heard.last()); }, 30))
        << "never written: " << rig.receivedSince(from).join(' ').toStdString();
    ASSERT_TRUE(rig.waitFor([&] { return !auditedNow().isEmpty(); }, 30))
        << "never recorded; heard: " << rig.receivedSince(from).join(' ').toStdString();
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(w);

    EXPECT_TRUE(heardOnceInOrder(rig.receivedSince(from), t.heard)) << rig.receivedSince(from).join(' ').toStdString();
    const QStringList audited = auditedNow();
    EXPECT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(control->isChecked(), t.checkedAfter);
    EXPECT_EQ(awaitsIn("operator"), pumpedBefore) << "the change waited with the event loop nested below it";
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

INSTANTIATE_TEST_SUITE_P(Rows, AlarmControlAwaits, ::testing::ValuesIn(casesOf({&AirLimitsOption, &EnableCleared})),
                         caseName<AlarmControl>);

namespace {

// Advanced Settings' Tune Menu: another control mode chosen reads that mode's menu; Save Changes
// pressed at once after it saves that menu as read, once it shows.
struct TuneMenuRead {
    const char *window;
    bool thenSave;
};
const TuneMenuRead TwoTempMenu{"TuneMenuTwoTemp", false};
const TuneMenuRead TwoTempMenuSaved{"TuneMenuTwoTempThenSave", true};

class TuneMenuReadAwaits : public ::testing::TestWithParam<CaseOf<TuneMenuRead>> {};

} // namespace

TEST_P(TuneMenuReadAwaits, AModeChosenReadsItsMenuOnce)
{
    const CaseOf<TuneMenuRead> c = GetParam();
    const TuneMenuRead &t = *c.target;
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    // Two Temp's menu its own; the unit runs in Cascade.
    for (const char *m : {"mm B635 8421", "mm B637 0F0F", "mm B639 1234", "mm B63B ABCD"})
        ASSERT_TRUE(rig.sim->ok(QString::fromLatin1(m)));
    QPointer<QWidget> w = rig.open(menu::cmdAdvancedConfig, form::Backdoor);
    auto *adv = qobject_cast<AdvancedSettingsWindow *>(w.data());
    ASSERT_TRUE(adv);
    ASSERT_TRUE(rig.waitFor([&] { return !adv->session().IsLoading && !adv->BackDoorIsTalking(); }, 60));
    ASSERT_TRUE(rig.settle(w));
    adv->selectTab(PageTuneMenu + 1);
    // The page the panel's version shows.
    QAbstractButton *twoTemp = nullptr, *save = nullptr;
    QLineEdit *code = nullptr;
    QString boxPrefix;
    ASSERT_TRUE(rig.waitFor([&] {
        for (const auto &[o, r, b, sv] : {std::tuple{"optTT", "lblReturn", "VarChk", "cmdSetTune"},
                                          std::tuple{"optTT2", "lblReturn2", "VarChk2_", "cmdSetTune2"}})
            if (auto *opt = w->findChild<QAbstractButton *>(QString::fromLatin1(o)); opt && opt->isVisible()) {
                twoTemp = opt;
                code = w->findChild<QLineEdit *>(QString::fromLatin1(r));
                boxPrefix = QString::fromLatin1(b);
                save = w->findChild<QAbstractButton *>(QString::fromLatin1(sv));
            }
        return twoTemp && code && save && code->text() == QStringLiteral("8421 0F0F");
    }, 30)) << "the Tune Menu page shows no mode";
    ASSERT_FALSE(twoTemp->isChecked());
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 ?MM B63*").arg(c.latencyMs)));

    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn("advanced");
    // Counted as the menu shows: the save after it still waits the old way.
    std::optional<int> pumpedWhenShown;
    QObject watching;
    QObject::connect(code, &QLineEdit::textChanged, &watching, [&](const QString &text) {
        if (text == QStringLiteral("1234 ABCD"))
            pumpedWhenShown = awaitsIn("advanced");
    });
    ASSERT_TRUE(rig.present(w, twoTemp));
    person::click(twoTemp, QPoint(8, twoTemp->height() / 2));
    if (t.thenSave)
        person::click(save);
    ASSERT_TRUE(rig.waitFor([&] { return pumpedWhenShown.has_value(); }, 30))
        << "never shown; heard: " << rig.receivedSince(from).join(' ').toStdString();
    if (t.thenSave)
        ASSERT_TRUE(rig.waitFor([&] { return code->text().startsWith(QStringLiteral("Send:")); }, 30))
            << "never saved: " << rig.receivedSince(from).join(' ').toStdString();
    ASSERT_TRUE(rig.settle(w));

    const QStringList heard = rig.receivedSince(from);
    EXPECT_TRUE(heardOnceInOrder(heard, {QStringLiteral("?MM B639"), QStringLiteral("?MM B63B")}))
        << heard.join(' ').toStdString();
    // Saved as read: the unit keeps Two Temp's menu, nothing went out before it was read.
    const qsizetype firstWrite = heard.indexOf(QRegularExpression(QStringLiteral("^=")));
    EXPECT_TRUE(firstWrite < 0 || firstWrite > heard.indexOf(QStringLiteral("?MM B63B"))) << heard.join(' ').toStdString();
    EXPECT_EQ(rig.sim->control(QStringLiteral("mm B639")), QStringLiteral("OK 1234"));
    EXPECT_EQ(rig.sim->control(QStringLiteral("mm B63B")), QStringLiteral("OK ABCD"));
    EXPECT_EQ(code->text(), t.thenSave ? QStringLiteral("Send: 1234 ABCD") : QStringLiteral("1234 ABCD"));
    EXPECT_EQ(AuditFileEntries(auditPath).mid(auditFrom).filter(QStringLiteral("Tune menu contents changed.")).size(),
              t.thenSave ? 1 : 0);
    EXPECT_EQ(rig.dialogs.countMessages(ReadIncompleteNotice), 0);
    EXPECT_TRUE(twoTemp->isChecked());
    const TuneBoxes shown = TuneMenu::ShowTuneMask(QStringLiteral("1234ABCD"));
    for (int i = 0; i < 32; ++i) {
        auto *box = w->findChild<QAbstractButton *>(boxPrefix + QString::number(i));
        ASSERT_TRUE(box) << i;
        EXPECT_EQ(box->isChecked(), shown[size_t(i)]) << "box " << i;
    }
    EXPECT_EQ(pumpedWhenShown, pumpedBefore) << "the read waited with the event loop nested below it";
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

INSTANTIATE_TEST_SUITE_P(Rows, TuneMenuReadAwaits, ::testing::ValuesIn(casesOf({&TwoTempMenu, &TwoTempMenuSaved})),
                         caseName<TuneMenuRead>);

namespace {

// What the person does after clicking "Zero": nothing, or a click on "Auxiliary" while the zero's
// first read waits on the unit.
enum class AfterZero { Nothing, Auxiliary };
struct ZeroCase {
    AfterZero after;
    int latencyMs;
    BusyLinkRig::Transport over;
};
void PrintTo(const ZeroCase &c, std::ostream *os)
{
    *os << (c.after == AfterZero::Nothing ? "zero, " : "zero then auxiliary, ") << c.latencyMs << " ms";
}

class CalibrationZeroAwaits : public ::testing::TestWithParam<ZeroCase> {};

// A radio button stretched by its layout takes clicks on its mark and caption only.
QPoint radioMark(QRadioButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    return b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, b).center();
}

} // namespace

// "Zero" clicked on the Calibration page with Water selected and the overwrite question answered
// Yes, the unit slow on the command word and the reference: the reference is written once, the
// command word names the water sensor, the strobe is raised once and the zero is recorded once as
// Water's, whatever sensor is clicked while it is on its way.
TEST_P(CalibrationZeroAwaits, TheSensorSelectedAtTheClickIsZeroedAndRecordedOnce)
{
    const ZeroCase c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    QPointer<QWidget> w = rig.open(menu::cmdAdvancedConfig, form::Backdoor);
    auto *adv = qobject_cast<AdvancedSettingsWindow *>(w.data());
    ASSERT_TRUE(adv);
    ASSERT_TRUE(rig.waitFor([&] { return !adv->session().IsLoading && !adv->BackDoorIsTalking(); }, 60));
    ASSERT_TRUE(rig.settle(w));
    adv->selectTab(PageCalibration + 1);
    auto *water = w->findChild<QRadioButton *>(QStringLiteral("optWater"));
    auto *aux = w->findChild<QRadioButton *>(QStringLiteral("optAux"));
    auto *zero = w->findChild<QPushButton *>(QStringLiteral("cmdZero"));
    auto *reference = w->findChild<QLineEdit *>(QStringLiteral("txtZero"));
    auto *list = w->findChild<QListWidget *>(QStringLiteral("lstCalStatus"));
    ASSERT_TRUE(water && aux && zero && reference && list);
    ASSERT_TRUE(water->isChecked());
    ASSERT_EQ(reference->text(), QStringLiteral("03.9"));
    ASSERT_TRUE(rig.present(w, zero));
    ASSERT_TRUE(rig.waitFor([&] { return zero->isVisible() && aux->isVisible(); }, 10));
    rig.dialogs.defaultAnswer = Msg::Yes;
    for (const char *slowed : {"*MM 000E*", "=MM 0014*"})
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(c.latencyMs).arg(QLatin1String(slowed))));

    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn("advanced");
    const QString written = QStringLiteral("=MM 0014 0186");

    std::optional<ExchangeMoment> moment;
    if (c.after == AfterZero::Auxiliary) {
        moment.emplace(*rig.sim, [](const QString &l) { return l == QLatin1String("?MM 000E"); }, c.latencyMs / 3,
                       *rig.sim, QStringList{QStringLiteral("=MM 000E")});
        moment->fire(person::clickGesture(aux, radioMark(aux)));
    }
    person::click(zero);
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("?MM 000E")); }, 30))
        << "the command word was never read";
    if (c.latencyMs >= 1500) {
        // The person waits on the read long enough to be shown that the program is busy.
        const ControllerLink &link = rig.program->core().link();
        bool busySeen = false;
        ASSERT_TRUE(rig.waitFor([&] {
            busySeen = busySeen || BusyPointer::shown();
            return busySeen || !link.exchangeInFlight();
        }, 30));
        EXPECT_TRUE(busySeen) << "the arrow stood while the person waited for the zero";
    }
    const auto zeroedNow = [&] {
        return AuditFileEntries(auditPath).mid(auditFrom).filter(QStringLiteral("calibration zeroed."));
    };
    ASSERT_TRUE(rig.waitFor([&] { return !zeroedNow().isEmpty(); }, 60))
        << "never recorded; heard: " << rig.receivedSince(from).join(' ').toStdString();
    if (moment) {
        ASSERT_TRUE(rig.waitFor([&] { return moment->acted(); }, 30)) << "the auxiliary click was never given";
        ASSERT_TRUE(rig.waitFor([&] { return aux->isChecked(); }, 30)) << "the auxiliary choice was lost";
    }
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(w);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));

    const QStringList heard = rig.receivedSince(from);
    EXPECT_EQ(heard.count(written), 1) << heard.join(' ').toStdString();
    const QStringList words = heard.filter(QStringLiteral("=MM 000E "));
    ASSERT_FALSE(words.isEmpty());
    const quint16 command = words.first().mid(9, 4).toUShort(nullptr, 16);
    EXPECT_EQ(command & (mem::SwCalSensor | mem::SwCalSpan | mem::SwCalWipe), mem::SwCalSensorWater)
        << words.first().toStdString();
    qsizetype raised = 0;
    for (const QString &word : words)
        raised += (word.mid(9, 4).toUShort(nullptr, 16) & mem::SwCalStrobe) != 0;
    EXPECT_EQ(raised, 1) << words.join(' ').toStdString();
    EXPECT_EQ(zeroedNow().join(u'|').toStdString(), "Water calibration zeroed.");
    EXPECT_EQ(awaitsIn("advanced"), pumpedBefore) << "the zero waited with the event loop nested below it";
    // The list is of the sensor shown: a choice made after the click clears it.
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    EXPECT_EQ(shown.join(u'|').toStdString(), c.after == AfterZero::Nothing ? "Water RTD Zero: 03.9" : "");
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 0);
    EXPECT_EQ(rig.dialogs.countMessages(CalStepFailedText), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, CalibrationZeroAwaits,
                         ::testing::ValuesIn([] {
                             std::vector<ZeroCase> out;
                             for (const AfterZero after : {AfterZero::Nothing, AfterZero::Auxiliary})
                                 for (int ms : {300, 1500})
                                     for (auto over : {BusyLinkRig::Transport::Tcp, BusyLinkRig::Transport::Serial})
                                         out.push_back({after, ms, over});
                             return out;
                         }()),
                         [](const ::testing::TestParamInfo<ZeroCase> &info) {
                             const ZeroCase &z = info.param;
                             return std::string(z.after == AfterZero::Nothing ? "Zero_" : "ZeroThenAuxiliary_")
                                 + (z.over == BusyLinkRig::Transport::Tcp ? "Tcp" : "Serial") + "_at"
                                 + std::to_string(z.latencyMs) + "ms";
                         });

// ---- The fresh cycle a menu item asks for --------------------------------------------------------

// A menu item whose change the values must show at once: the cycle it asks for awaits the owner.
struct CycleItem {
    const char *window; // the item, for the row's name
    MenuItem item;
    // What the cycle shows once it has run.
    std::function<bool(Program &)> shown;
};

const CycleItem FahrenheitItem{"Fahrenheit", menu::cmdFahrenheit, [](Program &p) {
                                   // The simulated chamber's air, 23.4 degC.
                                   return std::abs(p.state().values.PVValue[0].toDouble() - 74.1) < 0.1;
                               }};
const CycleItem LargeValuesItem{"LargeValues", menu::cmdLargeAR,
                                [](Program &p) { return p.core().graph().largeShown() == LiveGraph::LargeShown::Values; }};

class MenuCycleAwaits : public ::testing::TestWithParam<CaseOf<CycleItem>> {};

int pumpedAnywhere()
{
    int n = 0;
    for (const auto &[folder, count] : ControllerLink::pumpedAwaits())
        n += count;
    return n;
}

TEST_P(MenuCycleAwaits, TheCycleAnItemAsksForWaitsWithTheEventLoopAtItsTop)
{
    const CaseOf<CycleItem> c = GetParam();
    BusyLinkRig rig;
    rig.store("chkFahrenheit", "False");
    rig.store("chkCelsius", "True");
    rig.store("largear", "False");
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency %1").arg(c.latencyMs)));
    Program &p = *rig.program;
    ASSERT_FALSE(c.target->shown(p));
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = pumpedAnywhere();

    menuCommand(p.window().action(c.target->item))();
    // With a sample every ten minutes, only the item's own cycle polls now.
    ASSERT_TRUE(rig.waitFor([&] { return c.target->shown(p); }, 60))
        << "heard: " << rig.receivedSince(from).join(' ').toStdString();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.receivedSince(from).count(QStringLiteral("?AP")), 1) << rig.receivedSince(from).join(' ').toStdString();
    EXPECT_EQ(pumpedAnywhere(), pumpedBefore) << "the cycle waited with the event loop nested below it";
    EXPECT_EQ(p.state().link.RefusedAsBusy, 0);
    rig.sim->ok(QStringLiteral("latency 0"));
}

INSTANTIATE_TEST_SUITE_P(Rows, MenuCycleAwaits, ::testing::ValuesIn(casesOf({&FahrenheitItem, &LargeValuesItem})),
                         caseName<CycleItem>);

namespace {

// How Advanced Settings' reads are given: as it opens, or by Refresh All clicked once, twice half
// a second apart, or once and then Esc while a read is on its way.
enum class Reads { Opening, RefreshAll, RefreshAllTwice, RefreshAllThenEsc };
struct AdvancedReads {
    const char *window;
    Reads reads;
};
const AdvancedReads OpeningRead{"AdvancedSettingsOpened", Reads::Opening};
const AdvancedReads RefreshClicked{"RefreshAll", Reads::RefreshAll};
const AdvancedReads RefreshClickedTwice{"RefreshAllTwice", Reads::RefreshAllTwice};
const AdvancedReads RefreshEscaped{"RefreshAllThenEsc", Reads::RefreshAllThenEsc};

// The unit's settings, other than the simulator's own, and what a box shows of each once read.
struct UnitSetting {
    const char *control;
    const char *box;
    const char *shown;
};
const UnitSetting UnitSettings[] = {
    {"mm B69A 2260", "txtAspHL", "88.00"},
    {"mm B62A 02BC", "txtLTsp", "07.00"},
    {"mm B67A 4C4F", "txtHP", "LOGH PRESSURE"},
};
// The option byte: the water box ticked, standby not (the simulator's own is the other way).
const char *const OptionByte = "mm B628 0200";

// The reads the unit is slow on: the option byte, early in the reads, and a set-point limit, late.
const char *const SlowReads[] = {"?MM B628", "?MM B69A"};

class AdvancedReadsAwait : public ::testing::TestWithParam<CaseOf<AdvancedReads>> {};
class RefreshAllEscaped : public ::testing::TestWithParam<CaseOf<AdvancedReads>> {};

QPointer<AdvancedSettingsWindow> advancedSettingsOpened(BusyLinkRig &rig)
{
    Program &p = *rig.program;
    p.window().action(menu::cmdAdvancedConfig)->trigger();
    if (!rig.waitFor([&] { return p.forms().IsFormLoaded(form::Backdoor); }, 15))
        return nullptr;
    return qobject_cast<AdvancedSettingsWindow *>(p.forms().form(form::Backdoor));
}

// The window's reads are over and nothing of them is left to run; polling is on.
[[nodiscard]] bool readsOver(BusyLinkRig &rig, const QPointer<AdvancedSettingsWindow> &adv)
{
    return rig.waitFor([&] { return adv && !adv->session().IsLoading.standing() && !adv->BackDoorIsTalking(); }, 90)
           && rig.settle(adv);
}

[[nodiscard]] bool unitSet(BusyLinkRig &rig, int latencyMs)
{
    for (const UnitSetting &u : UnitSettings)
        if (!rig.sim->ok(QString::fromLatin1(u.control)))
            return false;
    if (!rig.sim->ok(QString::fromLatin1(OptionByte)))
        return false;
    for (const char *read : SlowReads)
        if (!rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(latencyMs).arg(QLatin1String(read))))
            return false;
    return true;
}

QString shownIn(QWidget *w, const char *name)
{
    auto *e = w->findChild<QLineEdit *>(QString::fromLatin1(name));
    return e ? e->text() : QStringLiteral("(no box)");
}

// The Refresh All button, on the page the person brought into view.
QPushButton *refreshButton(BusyLinkRig &rig, AdvancedSettingsWindow *adv)
{
    adv->selectTab(PageSetup + 1);
    auto *refresh = adv->findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    return refresh && rig.present(adv, refresh) ? refresh : nullptr;
}

} // namespace

// The unit slow on two of the reads: every box shows what the unit holds, each read reaches the
// unit once (a second click while they run is no refresh of its own), none of them waited with
// the event loop nested below it, and no box spoke of a busy link.
TEST_P(AdvancedReadsAwait, EveryBoxShowsTheUnitAndEachReadGoesOutOnce)
{
    const CaseOf<AdvancedReads> c = GetParam();
    const Reads reads = c.target->reads;
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    QPointer<AdvancedSettingsWindow> adv;
    if (reads != Reads::Opening) {
        adv = advancedSettingsOpened(rig);
        ASSERT_TRUE(readsOver(rig, adv)) << "the opening reads never ended";
        for (const UnitSetting &u : UnitSettings)
            ASSERT_NE(shownIn(adv, u.box), QString::fromLatin1(u.shown)) << u.box;
    }
    ASSERT_TRUE(unitSet(rig, c.latencyMs));
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn("advanced");
    bool busySeen = false;
    const auto noteBusy = [&] { busySeen = busySeen || BusyPointer::shown(); };
    if (reads == Reads::Opening) {
        adv = advancedSettingsOpened(rig);
        ASSERT_TRUE(adv);
    } else {
        QPushButton *refresh = refreshButton(rig, adv);
        ASSERT_TRUE(refresh);
        person::click(refresh);
        ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("?MM B628")); }, 30))
            << "no refresh began: " << rig.receivedSince(from).join(' ').toStdString();
        if (reads == Reads::RefreshAllTwice) {
            std::ignore = rig.waitFor([&] {
                noteBusy();
                return false;
            }, 0.5);
            ASSERT_TRUE(adv->session().IsLoading.standing()) << "the first refresh was over before the second click";
            person::click(refresh);
        }
    }
    ASSERT_TRUE(rig.waitFor([&] {
        noteBusy();
        return rig.receivedSince(from).contains(QStringLiteral("?MM B69A"));
    }, 60))
        << "the limits were never read: " << rig.receivedSince(from).join(' ').toStdString();
    ASSERT_TRUE(readsOver(rig, adv)) << "the reads never ended";
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));

    for (const UnitSetting &u : UnitSettings)
        EXPECT_EQ(shownIn(adv, u.box), QString::fromLatin1(u.shown)) << u.box;
    auto *water = adv->findChild<QCheckBox *>(QStringLiteral("chkH20"));
    auto *standby = adv->findChild<QCheckBox *>(QStringLiteral("chkStby"));
    ASSERT_TRUE(water && standby);
    EXPECT_TRUE(water->isChecked());
    EXPECT_FALSE(standby->isChecked());
    const QStringList heard = rig.receivedSince(from);
    for (const char *read : SlowReads)
        EXPECT_EQ(heard.count(QString::fromLatin1(read)), 1) << read << " in " << heard.join(' ').toStdString();
    EXPECT_EQ(awaitsIn("advanced"), pumpedBefore) << "a read waited with the event loop nested below it";
    if (reads != Reads::Opening && c.latencyMs >= 1500)
        EXPECT_TRUE(busySeen) << "the arrow stood while the person waited for the refresh";
    EXPECT_FALSE(BusyPointer::shown()) << "the busy pointer outlived the reads";
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.dialogs.countMessages(ReadIncompleteNotice), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, AdvancedReadsAwait,
                         ::testing::ValuesIn(casesOf({&OpeningRead, &RefreshClicked, &RefreshClickedTwice})),
                         caseName<AdvancedReads>);

// Esc while a read of Refresh All is on its way: the window goes once that exchange is over, the
// read after it is never sent, and polling comes back.
TEST_P(RefreshAllEscaped, TheWindowGoesWithinTheExchangeAndPollingComesBack)
{
    const CaseOf<AdvancedReads> c = GetParam();
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    QPointer<AdvancedSettingsWindow> adv = advancedSettingsOpened(rig);
    ASSERT_TRUE(readsOver(rig, adv)) << "the opening reads never ended";
    // The offset, read in the middle of the refresh; the firmware version comes right after it.
    const QString slow = QStringLiteral("?MM B608");
    const QString next = QStringLiteral("?MM B62E");
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2").arg(c.latencyMs).arg(slow)));
    QPushButton *refresh = refreshButton(rig, adv);
    ASSERT_TRUE(refresh);
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn("advanced");
    ExchangeMoment escaped(*rig.sim, [&](const QString &l) { return l == slow; }, 0, *rig.sim, {next});
    escaped.fire(person::keyGesture(refresh, Qt::Key_Escape));
    person::click(refresh);
    ASSERT_TRUE(rig.waitFor([&] { return escaped.acted(); }, 30)) << "the offset was never read";
    ASSERT_TRUE(rig.waitFor([&] { return !adv || !adv->isVisible(); }, 30)) << "Esc left the window open";
    EXPECT_FALSE(escaped.reached()) << "a read went out after Esc";
    ASSERT_TRUE(rig.settle()) << "polling never came back";
    ASSERT_TRUE(rig.waitFor([&] { return !adv; }, 10)) << "the window was kept";
    EXPECT_TRUE(rig.sv.timer1.isEnabled());
    const QStringList heard = rig.receivedSince(from);
    EXPECT_EQ(heard.count(slow), 1) << heard.join(' ').toStdString();
    EXPECT_FALSE(heard.contains(next)) << "read after Esc: " << heard.join(' ').toStdString();
    EXPECT_EQ(awaitsIn("advanced"), pumpedBefore) << "a read waited with the event loop nested below it";
    EXPECT_EQ(rig.busyBoxes(), QStringList());
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

INSTANTIATE_TEST_SUITE_P(Rows, RefreshAllEscaped, ::testing::ValuesIn(casesOf({&RefreshEscaped})),
                         caseName<AdvancedReads>);

// Polling stopped (F4): Advanced Settings opens and says once that nothing could be sent, and
// Refresh All says so again; neither asks the stopped link anything, where a probe asking again
// until its time ran out asked thousands of times.
TEST(AdvancedReadsAwait, OnAStoppedLinkNothingIsAsked)
{
    for (const BusyLinkRig::Transport over : {BusyLinkRig::Transport::Tcp, BusyLinkRig::Transport::Serial}) {
        SCOPED_TRACE(over == BusyLinkRig::Transport::Tcp ? "tcp" : "serial");
        BusyLinkRig rig;
        ASSERT_TRUE(quietUnit(rig, over, 300));
        MainWindow &main = rig.program->window();
        ASSERT_TRUE(rig.present(&main));
        person::key(&main, Qt::Key_F4);
        ASSERT_TRUE(rig.waitFor([&] { return rig.program->state().link.CommStopped && EventPump::waitingWork() == 0; }, 30));
        const qsizetype from = rig.sim->receivedLines().size();
        const int askedBefore = CommandRoutine::commandsAsked();
        const auto atRest = [&](const QPointer<AdvancedSettingsWindow> &adv) {
            return rig.waitFor([&] {
                return adv && adv->isVisible() && !adv->session().IsLoading.standing() && !adv->BackDoorIsTalking()
                       && WindowLife::of(adv)->running() == 0 && EventPump::waitingWork() == 0;
            }, 30);
        };
        QPointer<AdvancedSettingsWindow> adv = advancedSettingsOpened(rig);
        ASSERT_TRUE(atRest(adv)) << "the window never opened or its first read never ended";
        EXPECT_EQ(rig.dialogs.countMessages(NotSentNotice.left(40)), 1);
        QPushButton *refresh = refreshButton(rig, adv);
        ASSERT_TRUE(refresh);
        person::click(refresh);
        ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(NotSentNotice.left(40)) == 2; }, 30))
            << "Refresh All said nothing";
        ASSERT_TRUE(atRest(adv));
        EXPECT_EQ(CommandRoutine::commandsAsked() - askedBefore, 0) << "commands asked of the stopped link";
        EXPECT_EQ(rig.receivedSince(from), QStringList());
        EXPECT_TRUE(rig.program->state().link.CommStopped);
        EXPECT_FALSE(BusyPointer::shown());
    }
}

namespace {

// What the person does in Configure Tavik, and the read of it the unit answers slowly.
enum class ConfigStep { Open, FullView, HashInFullView };
struct ConfigRead {
    const char *window;
    ConfigStep step;
    const char *delayed; // the command the unit is slow to answer, heard once
};
const ConfigRead ConfigOpened{"ConfigureTavikOpened", ConfigStep::Open, "?MM B600"};
const ConfigRead ConfigFullView{"ConfigureTavikFullView", ConfigStep::FullView, "?MM 2004"};
const ConfigRead ConfigHashInFullView{"ConfigureTavikHashInFullView", ConfigStep::HashInFullView, "?MM B640"};

class ConfigReadAwaits : public ::testing::TestWithParam<CaseOf<ConfigRead>> {};

void typeHash(QWidget *w) { person::key(w, Qt::Key_NumberSign, Qt::NoModifier, QStringLiteral("#")); }

} // namespace

// Configure Tavik's reads await the link's owner: each reaches the unit once, what it read is
// shown, and none waited with the event loop nested below it.
TEST_P(ConfigReadAwaits, ReachesTheUnitOnceAndIsShown)
{
    const CaseOf<ConfigRead> c = GetParam();
    const ConfigRead &r = *c.target;
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm 2004 1234")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm B640 4D2A")));
    const auto opened = [&](QPointer<conf::ConfigWindow> &cw) {
        cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
        return cw && rig.waitFor([&] { return cw && cw->loaded(); }, 60) && rig.settle(cw) && rig.present(cw);
    };
    const auto pagesRead = [&](QPointer<conf::ConfigWindow> &cw) {
        return rig.waitFor([&] { return cw && cw->fullViewShown() && !cw->pages().IsLoading.standing(); }, 120)
               && rig.settle(cw, 120);
    };
    QPointer<conf::ConfigWindow> cw;
    if (r.step != ConfigStep::Open) {
        ASSERT_TRUE(opened(cw)) << "the window never opened";
        // The third "#" opens the full view: given here, or as the step itself.
        const int hashes = r.step == ConfigStep::FullView ? 2 : 3;
        for (int i = 0; i < hashes && cw; ++i) {
            typeHash(cw);
            ASSERT_TRUE(loopTurned(rig.pump, 10));
        }
    }
    QLineEdit *address = cw ? cw->findChild<QLineEdit *>(QStringLiteral("txtAddress")) : nullptr;
    QLabel *value = cw ? cw->findChild<QLabel *>(QStringLiteral("lblData")) : nullptr;
    QLineEdit *entry = cw ? cw->findChild<QLineEdit *>(QStringLiteral("txtData")) : nullptr;
    if (r.step == ConfigStep::HashInFullView) {
        // The Address Modify page on B640, the person in its value box.
        ASSERT_TRUE(pagesRead(cw)) << "the full view never read its pages";
        ASSERT_TRUE(address && value && entry);
        cw->tabs()->setCurrentIndex(2);
        ASSERT_TRUE(rig.inBox(cw, address));
        person::type(address, QStringLiteral("B640"));
        person::key(address, Qt::Key_Return);
        ASSERT_TRUE(rig.waitFor([&] { return value->text() == QLatin1String("4D2A"); }, 30));
        ASSERT_TRUE(rig.settle(cw));
        ASSERT_TRUE(rig.sim->ok(QStringLiteral("mm B640 1A2B")));
        ASSERT_TRUE(rig.inBox(cw, entry));
    }
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2*").arg(c.latencyMs).arg(QString::fromLatin1(r.delayed))));
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn("configuration");

    switch (r.step) {
    case ConfigStep::Open:
        ASSERT_TRUE(opened(cw)) << "the window never showed what it read";
        EXPECT_EQ(cw->findChild<QLabel *>(QStringLiteral("lblSerial"))->text(), rig.program->state().unit.UnitSN);
        EXPECT_FALSE(rig.program->state().unit.UnitSN.isEmpty());
        EXPECT_FALSE(cw->findChild<QLabel *>(QStringLiteral("lblOO"))->text().isEmpty());
        break;
    case ConfigStep::FullView:
        typeHash(cw);
        ASSERT_TRUE(pagesRead(cw)) << "the full view never read its pages";
        EXPECT_EQ(cw->pages().values.dewPointSwitch, QStringLiteral("46.60"));
        EXPECT_EQ(cw->findChild<QLineEdit *>(QStringLiteral("txtDPSW"))->text(), QStringLiteral("46.60"));
        break;
    case ConfigStep::HashInFullView:
        typeHash(entry);
        ASSERT_TRUE(rig.waitFor([&] { return value->text() == QLatin1String("1A2B"); }, 60))
            << "never shown: " << rig.receivedSince(from).join(' ').toStdString();
        ASSERT_TRUE(rig.settle(cw));
        EXPECT_EQ(address->text(), QStringLiteral("B640"));
        EXPECT_TRUE(entry->text().endsWith(QLatin1Char('#'))) << entry->text().toStdString();
        break;
    }
    ASSERT_TRUE(cw);
    const QStringList heard = rig.receivedSince(from);
    EXPECT_EQ(heard.count(QString::fromLatin1(r.delayed)), 1) << heard.join(' ').toStdString();
    for (const QString &l : heard)
        EXPECT_FALSE(l.startsWith(QLatin1Char('='))) << "a read wrote " << l.toStdString();
    EXPECT_EQ(awaitsIn("configuration"), pumpedBefore) << "a read waited with the event loop nested below it";
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfigReadAwaits,
                         ::testing::ValuesIn(casesOf({&ConfigOpened, &ConfigFullView, &ConfigHashInFullView})),
                         caseName<ConfigRead>);

namespace {

// A change the person gives on Configure Tavik's first page: a bar's arrow clicked once, or a
// value typed into a box and left.
struct ConfigWrite {
    const char *window;
    const char *control;
    const char *typed; // none: the bar's arrow is clicked
    const char *sent;  // the write the unit hears, slowly answered
};
const ConfigWrite AirOutputForced{"ConfigureTavikAirOutputForce", "hsbForce0", nullptr, "=AM 102F 0021"};
const ConfigWrite MaxStepperCount{"ConfigureTavikMaxStepperCount", "txtMax_Step", "1234", "=AM 1005 04D2"};

class ConfigWriteAwaits : public ::testing::TestWithParam<CaseOf<ConfigWrite>> {};

} // namespace

// Each reaches the unit once, the page shows what the unit took, the audit trail (which holds
// none of these settings) gains nothing, and nothing of it waited with the event loop nested.
TEST_P(ConfigWriteAwaits, ReachesTheUnitOnceAndIsShown)
{
    const CaseOf<ConfigWrite> c = GetParam();
    const ConfigWrite &t = *c.target;
    BusyLinkRig rig;
    ASSERT_TRUE(quietUnit(rig, c.over, c.latencyMs));
    QPointer<conf::ConfigWindow> cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
    ASSERT_TRUE(cw && rig.waitFor([&] { return cw && cw->loaded(); }, 60) && rig.settle(cw) && rig.present(cw));
    for (int i = 0; i < 3 && cw; ++i) {
        typeHash(cw);
        ASSERT_TRUE(loopTurned(rig.pump, 10));
    }
    ASSERT_TRUE(rig.waitFor([&] { return cw && cw->fullViewShown() && !cw->pages().IsLoading.standing(); }, 120));
    ASSERT_TRUE(rig.settle(cw, 120));
    QWidget *control = cw->findChild<QWidget *>(QString::fromLatin1(t.control));
    ASSERT_TRUE(control);
    auto *bar = qobject_cast<QScrollBar *>(control);
    auto *box = qobject_cast<QLineEdit *>(control);
    ASSERT_TRUE(bar || box);
    showPageOf(control);
    ASSERT_TRUE(rig.present(cw, control));
    if (bar) {
        bar->setValue(bar->minimum());
        ASSERT_TRUE(rig.settle(cw));
    } else {
        ASSERT_NE(box->text(), QString::fromLatin1(t.typed));
    }
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault delay ms=%1 %2*").arg(c.latencyMs)
                                .arg(QString::fromLatin1(t.sent).section(QLatin1Char(' '), 0, 1))));
    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();
    const int pumpedBefore = awaitsIn("configuration");
    const QString sent = QString::fromLatin1(t.sent);

    if (bar) {
        person::click(bar, person::scrollBarPart(bar, QStyle::SC_ScrollBarAddLine));
    } else {
        ASSERT_TRUE(rig.inBox(cw, box));
        person::type(box, QString::fromLatin1(t.typed));
        person::key(box, Qt::Key_Tab);
    }
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(sent); }, 30))
        << "never written: " << rig.receivedSince(from).join(' ').toStdString();
    ASSERT_TRUE(rig.waitFor([&] { return EventPump::waitingWork() == 0 && !EventPump::actionRuns(); }, 60));
    ASSERT_TRUE(rig.settle(cw));
    ASSERT_TRUE(cw);

    EXPECT_EQ(rig.receivedSince(from).count(sent), 1) << rig.receivedSince(from).join(' ').toStdString();
    const conf::PageValues &v = cw->pages().values;
    if (bar) {
        EXPECT_EQ(bar->value(), bar->minimum() + 1);
        EXPECT_EQ(v.forceSlider[0], 1);
        EXPECT_FALSE(v.forceLabel[0].isEmpty());
        EXPECT_EQ(cw->findChild<QLabel *>(QStringLiteral("lblOutput0"))->text(), v.forceLabel[0]);
    } else {
        EXPECT_EQ(v.maxStep, QString::fromLatin1(t.typed));
        EXPECT_EQ(box->text(), QString::fromLatin1(t.typed));
    }
    EXPECT_EQ(AuditFileEntries(auditPath).size(), auditFrom);
    EXPECT_EQ(awaitsIn("configuration"), pumpedBefore) << "the write waited with the event loop nested below it";
    EXPECT_EQ(rig.program->state().link.RefusedAsBusy, 0);
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 0);
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("fault clear")));
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfigWriteAwaits, ::testing::ValuesIn(casesOf({&AirOutputForced, &MaxStepperCount})),
                         caseName<ConfigWrite>);
