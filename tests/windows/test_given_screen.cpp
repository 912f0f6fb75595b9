// An action runs with what its window showed when the person gave it. Each row gives a talking
// action inside a poll exchange of a slow unit and, before the action's turn, changes what the
// action reads (a box typed into, a loop chosen, a register bar dragged); the unit hears the values
// of the give, and the window keeps what the person changed. Input goes through the window system.
#include "busylinkrig.h"
#include "latencyrows.h"
#include "fullviewpage.h"
#include "auditfile.h"

#include "advanced/advancedsettingswindow.h"
#include "advanced/backdoorsession.h"
#include "link/audittrail.h"
#include "configuration/configwindow.h"
#include "configuration/configpages.h"
#include "operator/alarmblock.h"
#include "logging/mail/autogensetup.h"
#include "program/programwindow.h"
#include "windows/windowlife.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <tuple>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace given_screen {

struct ScreenRig : BusyLinkRig {
    int latencyMs = 0;
    std::unique_ptr<ExchangeMoment> moment;

    QStringList writesSince(qsizetype from, const QString &prefix) const
    {
        return receivedSince(from).filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    }
    std::string told() const
    {
        std::string out;
        for (const auto &m : dialogs.messages())
            out += " [" + m.prompt.toStdString() + "]";
        return out;
    }
    std::string heardSince(qsizetype from) const { return receivedSince(from).join(QLatin1Char(' ')).toStdString(); }
    // From now on the unit answers slowly, and the person acts a third into a poll exchange.
    bool actInPoll(person::Gesture act, const QString &heard)
    {
        if (latencyMs > 0 && !sim->ok(QStringLiteral("latency %1").arg(latencyMs)))
            return false;
        moment = std::make_unique<ExchangeMoment>(*sim, [](const QString &l) { return DefaultPollCycle.contains(l); },
                                                  latencyMs / 3, *sim, QStringList{heard});
        moment->fire(std::move(act));
        return waitFor([&] { return moment->acted(); }, 90) && (heard.isEmpty() || waitFor([&] { return moment->reached(); }, 60));
    }
};

person::Gesture typing(QWidget *box, const QString &text)
{
    person::Gesture g = [] {};
    for (const QChar c : text)
        g = person::then(std::move(g), person::keyGesture(box, c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : c.unicode(),
                                                          Qt::NoModifier, QString(c)));
    return g;
}

// Into `box` with a click, everything in it selected, `text` typed over it.
person::Gesture retype(QWidget *box, const QString &text)
{
    return person::then(person::then(person::clickGesture(box), person::keyGesture(box, Qt::Key_A, Qt::ControlModifier)),
                        typing(box, text));
}

person::Gesture clickOnMark(QAbstractButton *b) { return person::clickGesture(b, QPoint(8, b->height() / 2)); }

// ---- The program window's Set, the Rh set point typed after the click -------------------------

void programSetThenRhTyped(ScreenRig &rig)
{
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open(menu::cmdProgram, form::Program);
    auto *pw = qobject_cast<ProgramWindow *>(w.data());
    ASSERT_TRUE(pw);
    ASSERT_TRUE(rig.waitFor([&] { return pw->loaded(); }, 30));
    auto *rh = w->findChild<QLineEdit *>(QStringLiteral("txtRhSp"));
    auto *set = w->findChild<QPushButton *>(QStringLiteral("cmdSet"));
    ASSERT_TRUE(rh && set);
    // The segment's Rh set point as the person left it before the Set.
    ASSERT_TRUE(rig.inBox(w, rh));
    person::type(rh, QStringLiteral("15"));
    person::key(rh, Qt::Key_Tab);
    ASSERT_TRUE(rig.waitFor([&] { return !rh->hasFocus() && rh->text().startsWith(QStringLiteral("15")); }, 10));
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(rig.present(w, set));
    const QString shown = rh->text();
    const qsizetype from = rig.sim->receivedLines().size();

    ASSERT_TRUE(rig.actInPoll(person::then(person::clickGesture(set), retype(rh, QStringLiteral("55"))), QStringLiteral("=PR")))
        << rig.heardSince(from);
    ASSERT_TRUE(rig.waitFor([&] { return WindowLife::of(w)->running() == 0 && EventPump::waitingWork() == 0; }, 60))
        << "the Set never ended: " << rig.heardSince(from);
    // On a unit this slow the window's monitor and the poll cycle, taking turns, keep the link busy
    // without a pause; once the Set is over the unit answers at once, and the link falls quiet.
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("latency 0")));
    ASSERT_TRUE(rig.settle(w));
    const QStringList writes = rig.writesSince(from, QStringLiteral("=PR"));
    ASSERT_EQ(writes.size(), 1) << rig.heardSince(from);
    // "=PR segment air rh ...".
    const QStringList fields = writes[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(fields.size(), 4) << writes[0].toStdString();
    EXPECT_DOUBLE_EQ(fields[3].toDouble(), shown.toDouble()) << writes[0].toStdString() << " while Rh sp showed "
                                                             << shown.toStdString();
    EXPECT_EQ(rh->text(), QStringLiteral("55")) << "what the person typed since was written over";
}

// ---- The register editor's Change to:, another register chosen after the click ------------------

QPointer<conf::ConfigWindow> registerEditor(ScreenRig &rig, const QString &page = QStringLiteral("Address Modify"))
{
    QPointer<conf::ConfigWindow> cw = qobject_cast<conf::ConfigWindow *>(rig.open(menu::cmdTavik, form::ConfTK).data());
    if (!cw || !rig.waitFor([&] { return cw && !cw->controller().IsLoading; }, 15) || !rig.present(cw))
        return nullptr;
    if (!showFullViewPage(rig, cw, page))
        return nullptr;
    return cw;
}

enum class OtherRegister { Typed, Dragged };

void changeToThenAnotherRegister(ScreenRig &rig, OtherRegister how)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<conf::ConfigWindow> cw = registerEditor(rig);
    ASSERT_TRUE(cw);
    auto *address = cw->findChild<QLineEdit *>(QStringLiteral("txtAddress"));
    auto *data = cw->findChild<QLineEdit *>(QStringLiteral("txtData"));
    auto *change = cw->findChild<QPushButton *>(QStringLiteral("cmdMM"));
    auto *bar = cw->findChild<QScrollBar *>(QStringLiteral("HScroll1"));
    ASSERT_TRUE(address && data && change && bar);
    // The register and the value, typed and left before.
    ASSERT_TRUE(rig.inBox(cw, address));
    person::type(address, QStringLiteral("2004"));
    person::key(address, Qt::Key_Tab);
    ASSERT_TRUE(rig.waitFor([&] { return !address->hasFocus(); }, 10));
    ASSERT_TRUE(rig.settle(cw));
    ASSERT_TRUE(rig.inBox(cw, data));
    person::type(data, QStringLiteral("0001"));
    person::key(data, Qt::Key_Tab);
    ASSERT_TRUE(rig.waitFor([&] { return !data->hasFocus(); }, 10));
    ASSERT_TRUE(rig.settle(cw));
    ASSERT_EQ(address->text(), QStringLiteral("2004"));
    ASSERT_TRUE(rig.present(cw, change));
    const qsizetype from = rig.sim->receivedLines().size();

    person::Gesture other;
    if (how == OtherRegister::Typed) {
        other = retype(address, QStringLiteral("200A"));
    } else {
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        opt.singleStep = bar->singleStep();
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        // Towards the far end of the bar from where the handle stands.
        const int toX = handle.center().x() > bar->width() / 2 ? bar->width() / 5 : bar->width() * 4 / 5;
        other = person::dragGesture(bar, handle.center(), QPoint(toX, handle.center().y()));
    }
    ASSERT_TRUE(rig.actInPoll(person::then(person::clickGesture(change), other), QStringLiteral("=MM")))
        << rig.heardSince(from);
    ASSERT_TRUE(rig.settle(cw));
    EXPECT_EQ(rig.writesSince(from, QStringLiteral("=MM")), QStringList{QStringLiteral("=MM 2004 0001")})
        << rig.heardSince(from);
    EXPECT_NE(address->text(), QStringLiteral("2004")) << "the register the person chose since is not shown";
}

// ---- Tune: the control band typed, then "Water Values" clicked -----------------------------------

void tuneBandThenWaterValues(ScreenRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("value AH 5.00")));
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("value WH 5.00")));
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open(menu::cmdtune, form::Tune);
    ASSERT_TRUE(w);
    auto *band = w->findChild<QLineEdit *>(QStringLiteral("txtP"));
    auto *water = w->findChild<QRadioButton *>(QStringLiteral("optWater"));
    ASSERT_TRUE(band && water);
    ASSERT_TRUE(rig.waitFor([&] { return band->text() == QStringLiteral("5.00"); }, 20)) << band->text().toStdString();
    ASSERT_TRUE(rig.inBox(w, band));
    const QString auditPath = rig.program->core().audit().currentFilePath();
    const qsizetype auditFrom = AuditFileEntries(auditPath).size();
    const qsizetype from = rig.sim->receivedLines().size();

    ASSERT_TRUE(rig.actInPoll(person::then(typing(band, QStringLiteral("4.40")), clickOnMark(water)), QStringLiteral("=")))
        << rig.heardSince(from);
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(rig.waitFor([&] { return water->isChecked(); }, 10)) << "the loop the person chose was lost";
    EXPECT_EQ(rig.writesSince(from, QStringLiteral("=")), QStringList{QStringLiteral("=AH 04.40")}) << rig.heardSince(from);
    const QStringList audited = AuditFileEntries(auditPath).mid(auditFrom);
    ASSERT_EQ(audited.size(), 1) << audited.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(audited[0].contains(QStringLiteral("Water"))) << audited[0].toStdString();
}

// ---- Alarms: the delay's hours committed, then "4" typed into the minutes and taken back with Esc ---

void alarmHoursThenMinutesAbandoned(ScreenRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open(menu::cmdAlarm, form::Alarm);
    ASSERT_TRUE(w);
    auto *hours = w->findChild<QLineEdit *>(QStringLiteral("txtHour"));
    auto *minutes = w->findChild<QLineEdit *>(QStringLiteral("txtMinute"));
    auto *seconds = w->findChild<QLineEdit *>(QStringLiteral("txtSecond"));
    ASSERT_TRUE(hours && minutes && seconds);
    ASSERT_TRUE(rig.waitFor([&] { return !minutes->text().isEmpty() && !seconds->text().isEmpty(); }, 20));
    const int m = minutes->text().toInt(), sec = seconds->text().toInt();
    ASSERT_NE(m, 4);
    ASSERT_TRUE(rig.inBox(w, hours));
    const qsizetype from = rig.sim->receivedLines().size();
    const auto word = [](int total) {
        return alarmcodec::ValueToHexWord(alarmcodec::GetAlarmTimeText(total));
    };

    ASSERT_TRUE(rig.actInPoll(person::then(person::then(typing(hours, QStringLiteral("2")), person::keyGesture(hours, Qt::Key_Tab)),
                                           person::then(typing(minutes, QStringLiteral("4")),
                                                        person::keyGesture(minutes, Qt::Key_Escape))),
                              QStringLiteral("=MM B621")))
        << rig.heardSince(from);
    ASSERT_TRUE(rig.settle(w));
    EXPECT_EQ(rig.writesSince(from, QStringLiteral("=MM B621")),
              QStringList{QStringLiteral("=MM B621 ") + word(2 * 3600 + m * 60 + sec)})
        << "the abandoned 4 would be " << word(2 * 3600 + 4 * 60 + sec).toStdString();
    EXPECT_EQ(minutes->text().toInt(), m);
}

// ---- Auto-Generate: Begin Log double-clicked, an SMTP server typed while it runs ---------------

void beginLogThenServerTyped(ScreenRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    const QString folder = rig.env.path(QStringLiteral("autolog"));
    QDir().mkpath(folder);
    rig.program->core().files().PrevPath = folder;
    QPointer<QWidget> w = rig.open(menu::cmdAutoGen, form::AutoGen);
    ASSERT_TRUE(w);
    auto *path = w->findChild<QLineEdit *>(QStringLiteral("txtPath"));
    auto *server = w->findChild<QLineEdit *>(QStringLiteral("txtServer"));
    auto *begin = w->findChild<QPushButton *>(QStringLiteral("cmdLogControl"));
    auto *showMail = w->findChild<QPushButton *>(QStringLiteral("cmdDownButton"));
    ASSERT_TRUE(path && server && begin && showMail);
    ASSERT_TRUE(rig.present(w, showMail));
    person::click(showMail);
    ASSERT_TRUE(rig.waitFor([&] { return server->isVisible(); }, 10));
    ASSERT_TRUE(rig.settle(w));
    ASSERT_EQ(begin->text(), BeginLogCaption);
    ASSERT_TRUE(rig.present(w, begin));
    rig.dialogs.clear();

    const QPoint at = begin->rect().center();
    ASSERT_TRUE(rig.actInPoll(person::then(person::then(person::clickGesture(begin, at), person::secondClickGesture(begin, at)),
                                           retype(server, QStringLiteral("smtp.lab.test"))),
                              QString()));
    ASSERT_TRUE(rig.waitFor([&] { return begin->text() == StopLogCaption; }, 30)) << "the log never began; told:" << rig.told() << " path " << path->text().toStdString();
    // The log's label, some forty reads at 1.5 s each, is read once it began: a minute and more.
    ASSERT_TRUE(rig.settle(w, 180));
    EXPECT_EQ(rig.dialogs.countMessages(QStringLiteral("quit logging")), 0) << "the double click asked to stop the log";
    EXPECT_EQ(server->text(), QStringLiteral("smtp.lab.test")) << "the form written back over what was typed";
    // The window's ticks store what the box shows.
    EXPECT_TRUE(rig.waitFor([&] { return rig.program->state().email.ServerName == QStringLiteral("smtp.lab.test"); }, 20))
        << "stored: " << rig.program->state().email.ServerName.toStdString();
    EXPECT_EQ(begin->text(), StopLogCaption);
}

// ---- Configure Tavik's Modbus page: Save Cmd, then the slave register typed -----------------------

void modbusSaveThenSlaveTyped(ScreenRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    // The board's first Modbus command: device 01, Read, slave register 2001, board register 1011.
    for (const char *c : {"am 108B 0103", "am 108C 2001", "am 108D 1011", "am 108E 0000"})
        ASSERT_TRUE(rig.sim->ok(QString::fromLatin1(c)));
    ASSERT_TRUE(rig.start());
    QPointer<conf::ConfigWindow> cw = registerEditor(rig, QStringLiteral("Modbus"));
    ASSERT_TRUE(cw);
    auto *slave = cw->findChild<QLineEdit *>(QStringLiteral("lblExtReg"));
    auto *save = cw->findChild<QPushButton *>(QStringLiteral("cmdSaveCmd"));
    ASSERT_TRUE(slave && save);
    ASSERT_TRUE(rig.waitFor([&] { return slave->text() == QStringLiteral("2001"); }, 30)) << slave->text().toStdString();
    // The command as the person left it before the click.
    ASSERT_TRUE(rig.inBox(cw, slave));
    person::type(slave, QStringLiteral("2004"));
    person::key(slave, Qt::Key_Tab);
    ASSERT_TRUE(rig.waitFor([&] { return !slave->hasFocus(); }, 10));
    ASSERT_TRUE(rig.settle(cw));
    ASSERT_EQ(slave->text(), QStringLiteral("2004"));
    ASSERT_TRUE(rig.present(cw, save));
    const qsizetype from = rig.sim->receivedLines().size();

    ASSERT_TRUE(rig.actInPoll(person::then(person::clickGesture(save), retype(slave, QStringLiteral("9999"))),
                              QStringLiteral("=AM")))
        << rig.heardSince(from);
    ASSERT_TRUE(rig.settle(cw));
    EXPECT_EQ(rig.writesSince(from, QStringLiteral("=AM")),
              (QStringList{QStringLiteral("=AM 108B 0103"), QStringLiteral("=AM 108C 2004"), QStringLiteral("=AM 108D 1011"),
                           QStringLiteral("=AM 108E 0000")}))
        << rig.heardSince(from);
    EXPECT_EQ(slave->text(), QStringLiteral("9999")) << "what the person typed since was written over";
}

// ---- Configure Tavik's Modbus page: a Rotronic option, then another page turned to --------------

// The option's click is given on the Modbus page and the person turns to the first page before its
// turn: the option writes its device's command into the board's eight registers, and the page the
// person turned to stays.
// Typed: on that page the person types into a box before the option's turn; the entry stays in
// the box through the option's action and is written when the person gives it, once.
void rotronicOptionThenAnotherPage(ScreenRig &rig, BusyLinkRig::Transport transport, bool typed = false)
{
    ASSERT_TRUE(rig.unitOn(transport));
    ASSERT_TRUE(rig.start());
    QPointer<conf::ConfigWindow> cw = registerEditor(rig, QStringLiteral("Modbus"));
    ASSERT_TRUE(cw);
    auto *hc2 = cw->findChild<QRadioButton *>(QStringLiteral("optHC2"));
    ASSERT_TRUE(hc2 && hc2->isVisible());
    ASSERT_FALSE(hc2->isChecked());
    ASSERT_TRUE(rig.present(cw, hc2));
    const qsizetype from = rig.sim->receivedLines().size();

    QTabBar *bar = cw->tabs()->tabBar();
    auto *dp = cw->findChild<QLineEdit *>(QStringLiteral("txtDPSW"));
    ASSERT_TRUE(dp);
    person::Gesture act = person::then(clickOnMark(hc2), person::clickGesture(bar, bar->tabRect(0).center()));
    if (typed)
        act = person::then(std::move(act), retype(dp, QStringLiteral("7")));
    ASSERT_TRUE(rig.actInPoll(std::move(act), QStringLiteral("=AM 1100"))) << rig.heardSince(from);
    // The page's reads after the option, at 1.5 s each, take most of a minute on a loaded machine.
    ASSERT_TRUE(rig.settle(cw, 180));
    if (typed) {
        EXPECT_EQ(dp->text(), QStringLiteral("7")) << "the entry being typed was lost";
        EXPECT_TRUE(dp->hasFocus());
        EXPECT_EQ(rig.writesSince(from, QStringLiteral("=MM 2004")), QStringList{}) << "written before it was given";
        person::key(dp, Qt::Key_Return);
        ASSERT_TRUE(rig.waitFor([&] { return !rig.writesSince(from, QStringLiteral("=MM 2004")).isEmpty(); }, 30));
        ASSERT_TRUE(rig.settle(cw));
        EXPECT_EQ(rig.writesSince(from, QStringLiteral("=MM 2004")), QStringList{QStringLiteral("=MM 2004 02BC")})
            << rig.heardSince(from);
    }
    QStringList wanted;
    for (int reg = 0x1100; reg <= 0x1107; ++reg)
        wanted << QStringLiteral("=AM ") + QString::number(reg, 16).toUpper() + QStringLiteral(" 7B46");
    EXPECT_EQ(rig.writesSince(from, QStringLiteral("=AM 110")), wanted) << rig.heardSince(from);
    EXPECT_TRUE(hc2->isChecked());
    EXPECT_EQ(cw->tabs()->currentIndex(), 0) << "the page the person turned to was turned back";
}

// ---- Advanced Settings' Tune Menu: Save Changes, then another control mode chosen -----------------

void tuneMenuSaveThenTwoTemp(ScreenRig &rig)
{
    ASSERT_TRUE(rig.tcpUnit());
    // Each mode's menu its own; the unit runs in Cascade.
    for (const char *c : {"mm B635 8421", "mm B637 0F0F", "mm B639 1111", "mm B63B 2222"})
        ASSERT_TRUE(rig.sim->ok(QString::fromLatin1(c)));
    ASSERT_TRUE(rig.start());
    QPointer<QWidget> w = rig.open(menu::cmdAdvancedConfig, form::Backdoor);
    auto *adv = qobject_cast<AdvancedSettingsWindow *>(w.data());
    ASSERT_TRUE(adv);
    ASSERT_TRUE(rig.waitFor([&] { return !adv->session().IsLoading && !adv->BackDoorIsTalking(); }, 60));
    ASSERT_TRUE(rig.settle(w));
    adv->selectTab(PageTuneMenu + 1);
    // The page the panel's version shows: its mode options, first box and button.
    QRadioButton *cascade = nullptr, *twoTemp = nullptr;
    QPushButton *save = nullptr;
    QAbstractButton *first = nullptr;
    ASSERT_TRUE(rig.waitFor([&] {
        for (const auto &[c, t, s, b] : {std::tuple{"optRC", "optTT", "cmdSetTune", "VarChk0"},
                                         std::tuple{"optRC2", "optTT2", "cmdSetTune2", "VarChk2_0"}}) {
            auto *sv = w->findChild<QPushButton *>(QString::fromLatin1(s));
            if (sv && sv->isVisible()) {
                cascade = w->findChild<QRadioButton *>(QString::fromLatin1(c));
                twoTemp = w->findChild<QRadioButton *>(QString::fromLatin1(t));
                first = w->findChild<QAbstractButton *>(QString::fromLatin1(b));
                save = sv;
            }
        }
        return save && cascade && twoTemp && first && cascade->isChecked();
    }, 30)) << "the Tune Menu page shows no mode";
    ASSERT_TRUE(rig.waitFor([&] { return first->isChecked(); }, 30)) << "Cascade's menu was not read";
    ASSERT_TRUE(rig.settle(w));
    // The first item taken out of Cascade's menu: 8421 becomes 0421.
    ASSERT_TRUE(rig.present(w, first));
    person::click(first, QPoint(8, first->height() / 2));
    ASSERT_TRUE(rig.waitFor([&] { return !first->isChecked(); }, 10));
    ASSERT_TRUE(rig.settle(w));
    ASSERT_TRUE(rig.present(w, save));
    const qsizetype from = rig.sim->receivedLines().size();

    ASSERT_TRUE(rig.actInPoll(person::then(person::clickGesture(save), clickOnMark(twoTemp)), QStringLiteral("=MM")))
        << rig.heardSince(from);
    ASSERT_TRUE(rig.waitFor([&] { return rig.receivedSince(from).contains(QStringLiteral("?MM B63B")); }, 60))
        << "Two Temp's menu was never read: " << rig.heardSince(from);
    ASSERT_TRUE(rig.settle(w));
    EXPECT_EQ(rig.writesSince(from, QStringLiteral("=MM")),
              (QStringList{QStringLiteral("=MM B635 0421"), QStringLiteral("=MM B637 0F0F")}))
        << rig.heardSince(from);
    EXPECT_TRUE(twoTemp->isChecked()) << "the mode the person chose since was lost";
}

// ---- The table -------------------------------------------------------------------------------

using Row = LatencyRow<ScreenRig>;

const std::vector<Row> &rows()
{
    static const std::vector<Row> table{
        {"ProgramSetThenRhTyped", programSetThenRhTyped},
        {"ChangeToThenAddressTyped", [](ScreenRig &r) { changeToThenAnotherRegister(r, OtherRegister::Typed); }},
        {"ChangeToThenRegisterBarDragged", [](ScreenRig &r) { changeToThenAnotherRegister(r, OtherRegister::Dragged); }},
        // Also with the link free: the click's press leaves the box, its release chooses the loop.
        {"TuneBandThenWaterValues", tuneBandThenWaterValues, {0, 300, 1500}},
        {"AlarmHoursThenMinutesAbandoned", alarmHoursThenMinutesAbandoned},
        {"BeginLogDoubleClickedThenServerTyped", beginLogThenServerTyped},
        {"ModbusSaveCmdThenSlaveTyped", modbusSaveThenSlaveTyped},
        {"TuneMenuSaveThenTwoTemp", tuneMenuSaveThenTwoTemp},
        {"RotronicOptionThenAnotherPageTcp", [](ScreenRig &r) { rotronicOptionThenAnotherPage(r, BusyLinkRig::Transport::Tcp); }},
        {"RotronicOptionThenAnotherPageSerial",
         [](ScreenRig &r) { rotronicOptionThenAnotherPage(r, BusyLinkRig::Transport::Serial); }},
        {"RotronicOptionThenFirstPageTypedTcp",
         [](ScreenRig &r) { rotronicOptionThenAnotherPage(r, BusyLinkRig::Transport::Tcp, true); }, {300}},
        {"RotronicOptionThenFirstPageTypedSerial",
         [](ScreenRig &r) { rotronicOptionThenAnotherPage(r, BusyLinkRig::Transport::Serial, true); }, {300}},
    };
    return table;
}

class GivenScreen : public ::testing::TestWithParam<LatencyCase<ScreenRig>> {};

TEST_P(GivenScreen, TheUnitHearsWhatTheWindowShowedAtTheGive)
{
    ScreenRig rig;
    runAtLatency(rig, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, GivenScreen, ::testing::ValuesIn(casesOf(rows())), caseName<ScreenRig>);

} // namespace given_screen
