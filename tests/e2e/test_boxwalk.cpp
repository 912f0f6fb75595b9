// The box walk, beside the button walk: every text box of every window that talks to the unit, on
// every page, as an operator uses it against the simulated chamber. A half-typed value backed out
// of with Esc, or left by a click on the main window, sends nothing; a value typed and tabbed out
// of while the unit answers slowly lands, and so does what is typed into the next box meanwhile.
// The boxes are found in the windows themselves: one that is not in the table below fails the walk.
#include "link/controllerlink.h"
#include "waits.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "operatorhands.h"
#include "program/programgraph.h"
#include "person.h"
#include "link/menuitems.h"
#include "windows/windowcatalog.h"
#include "program/programwindow.h"
#include "wholeprogramrig.h"
#include "windows/leavecommitedit.h"
#include "windows/windowlife.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <set>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A box of a window: what the walk types into it, and what it writes when left (nullptr: it
// writes nothing to the unit when left, for the reason given).
struct Box {
    Form form;
    const char *name;
    const char *value;
    const char *writes;
    const char *why = nullptr;
};

const Box Boxes[] = {
    {form::Setpoints, "txtair", "26", "=AS "},
    {form::Setpoints, "txtRh", "55", "=RS "},
    {form::Setpoints, "txtWater", "21", "=WS "},
    {form::Tune, "txtsetpoint", "26", "=AS "},
    {form::Tune, "txtP", "3.5", "=AH "},
    {form::Tune, "txtI", "0.6", "=AR "},
    {form::Tune, "txtD", "5", "=AD "},
    {form::Tune, "txtMA", "1.5", "=MA "},
    {form::Alarm, "txtAirDeviation", "4", "=MM B615 "},
    {form::Alarm, "txtCH2Deviation", "6", "=MM B617 "},
    {form::Alarm, "txtWaterDeviation", "2", "=MM 207B "},
    {form::Alarm, "txtAirUpperLimit", "85", "=MM B619 "},
    {form::Alarm, "txtAirLowerLimit", "5", "=MM B61B "},
    {form::Alarm, "txtCh2UpperLimit", "90", "=MM B61D "},
    {form::Alarm, "txtCh2LowerLimit", "10", "=MM B61F "},
    {form::Alarm, "txtWaterUpperLimit", "90", "=MM 207C "},
    {form::Alarm, "txtWaterLowerLimit", "10", "=MM 207D "},
    {form::Alarm, "txtHour", "01", "=MM B621 "},
    {form::Alarm, "txtMinute", "02", "=MM B621 "},
    {form::Alarm, "txtSecond", "30", "=MM B621 "},
    {form::Backdoor, "txtAWSP", "02", "=MM B60A "},
    {form::Backdoor, "txtLTsp", "06", "=MM B62A "},
    {form::Backdoor, "txtLTdb", "1", "=MM B62C "},
    {form::Backdoor, "txtLTSetPoint", "6", "=MM B645 "},
    {form::Backdoor, "txtLToffset", "2", "=MM B647 "},
    {form::Backdoor, "txtSN", "3160528", "=MM B600 "},
    {form::Backdoor, "txtSV", "503n", "=MM B62E "},
    {form::Backdoor, "txtFilter", "4", nullptr, "the program's own filter setting"},
    {form::Backdoor, "txtAspHL", "94", "=MM B69A "},
    {form::Backdoor, "txtAspLL", "-35", "=MM B69C "},
    {form::Backdoor, "txtWspHL", "90", "=MM B69E "},
    {form::Backdoor, "txtWspLL", "6", "=MM B6A0 "},
    {form::Backdoor, "txtRhspHL", "97", "=MM B6A2 "},
    {form::Backdoor, "txtRhspLL", "11", "=MM B6A4 "},
    {form::Backdoor, "txtWU", "85", "=MM B698 "},
    {form::Backdoor, "txtWL", "12", "=MM B696 "},
    {form::Backdoor, "txtOFF", "DOOR OPEN", "=MM B649 "},
    {form::Backdoor, "txtLW", "LOW TANK", "=MM B65E "},
    {form::Backdoor, "txtTemp", "HOT", "=MM B66C "},
    {form::Backdoor, "txtHP", "HIGH PRES", "=MM B67A "},
    {form::Backdoor, "txtLP", "LOW PRES", "=MM B688 "},
    {form::Backdoor, "txtZero", "04.1", nullptr, "a reference the calibration buttons send; leaving it formats it"},
    {form::Backdoor, "txtSpan", "64.1", nullptr, "a reference the calibration buttons send; leaving it formats it"},
    {form::Backdoor, "txtSearch", "anna", nullptr, "the user accounts, not the unit"},
    {form::Backdoor, "txtFirstName", "Anna", nullptr, "the user accounts, not the unit"},
    {form::Backdoor, "txtLastName", "Berg", nullptr, "the user accounts, not the unit"},
    {form::Backdoor, "txtUserName", "anna", nullptr, "the user accounts, not the unit"},
    {form::Backdoor, "txtPassword", "secret1", nullptr, "the user accounts, not the unit"},
    {form::Backdoor, "txtUserFilePassword", "x", nullptr, "the user database's own password"},
    {form::Backdoor, "txtTXD", "?", nullptr, "the service terminal: its keys go to the unit as typed"},
    {form::ConfTK, "txtDPSW", "12.5", "=MM 2004 "},
    {form::ConfTK, "txtMax_Step", "3000", "=AM 1005 "},
    {form::ConfTK, "txt1ALow", "1", "=MM 200B "},
    {form::ConfTK, "txt1AHigh", "90", "=MM 200C "},
    {form::ConfTK, "txt1BLow", "2", "=MM 200D "},
    {form::ConfTK, "txt1BHigh", "91", "=MM 200E "},
    {form::ConfTK, "txt2ALow", "3", "=MM 200F "},
    {form::ConfTK, "txt2AHigh", "92", "=MM 2010 "},
    {form::ConfTK, "txt2BLow", "4", "=MM 2011 "},
    {form::ConfTK, "txt2BHigh", "93", "=MM 2012 "},
    {form::ConfTK, "txtSlvOffset", "1.5", "=AM 104D "},
    {form::ConfTK, "txtSlvP", "2.5", "=AM 104E "},
    {form::ConfTK, "txtSlvI", "0.5", "=AM 104F "},
    {form::ConfTK, "txtAccessCode", "7777", "=MM 2066 "},
    {form::ConfTK, "txtAdvancedCode", "8888", "=MM 2068 "},
    {form::ConfTK, "txtADlow0", "1.5", "=AM 110D "},
    {form::ConfTK, "txtADhigh0", "50", "=AM 110E "},
    {form::ConfTK, "txtADlow1", "1.5", "=AM 110F "},
    {form::ConfTK, "txtADhigh1", "50", "=AM 1110 "},
    {form::ConfTK, "txtADlow2", "1.5", "=AM 1111 "},
    {form::ConfTK, "txtADhigh2", "50", "=AM 1112 "},
    {form::ConfTK, "txtADlow3", "1.5", "=AM 1113 "},
    {form::ConfTK, "txtADhigh3", "50", "=AM 1114 "},
    {form::ConfTK, "txtAddress", "B602", nullptr, "an address: leaving it reads that register"},
    {form::ConfTK, "txtAddress2", "1002", nullptr, "an address: leaving it reads that register"},
    {form::ConfTK, "txtData", "0001", nullptr, "the value \"Change to:\" writes"},
    {form::ConfTK, "txtData2", "0001", nullptr, "the value \"Change to:\" writes"},
    {form::ConfTK, "lblCmdNum", "3", nullptr, "Enter shows the command typed"},
    {form::ConfTK, "lblDvcAddress", "05", nullptr, "\"Save Cmd\" writes the command"},
    {form::ConfTK, "lblExtReg", "4013", nullptr, "\"Save Cmd\" writes the command"},
    {form::ConfTK, "txtQVX1sp", "25.0", nullptr, "the device's manual set point as the board holds it"},
    {form::ConfTK, "txtQVX2sp", "25.0", nullptr, "the device's manual set point as the board holds it"},
    {form::Program, "txth", "01", nullptr, "\"Set\" writes the segment"},
    {form::Program, "txtm", "10", nullptr, "\"Set\" writes the segment"},
    {form::Program, "txts", "20", nullptr, "\"Set\" writes the segment"},
    {form::Program, "txtAIRsp", "30", nullptr, "\"Set\" writes the segment"},
    {form::Program, "txtRhSp", "40", nullptr, "\"Set\" writes the segment"},
    {form::Program, "txtTolerance", "2", nullptr, "the hold's tolerance, the program's own"},
    {form::Program, "txtLeftUpper", "90", nullptr, "the program graph's own scale"},
    {form::Program, "txtLeftLower", "0", nullptr, "the program graph's own scale"},
    {form::Program, "txtRightUpper", "90", nullptr, "the program graph's own scale"},
    {form::Program, "txtRightLower", "0", nullptr, "the program graph's own scale"},
    // The walk's own check: a box that writes when its window loses the activation is found.
    {form::Alarm, "txtPlantedEager", "7", "=MM B619 "},
};

const Box *boxOf(Form form, const QString &name)
{
    for (const Box &b : Boxes)
        if (form == b.form && name == QLatin1String(b.name))
            return &b;
    return nullptr;
}

// Planted by the walk's own check: a box of its own that backs out on Esc but writes whenever it
// loses the focus.
class EagerBox : public QLineEdit {
public:
    EagerBox(Program &p, QWidget *parent) : QLineEdit(parent), m_p(p) {}

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        QLineEdit::focusInEvent(e);
        m_held = text();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() != Qt::Key_Escape)
            return QLineEdit::keyPressEvent(e);
        setText(m_held);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QLineEdit::focusOutEvent(e);
        QString c = QStringLiteral("=MM B619 2134\r");
        m_p.core().routine().SendCommand(c);
    }

private:
    Program &m_p;
    QString m_held;
};

struct Walk {
    ProgramRig rig;
    QPointer<QWidget> w;
    Form form = form::Main;
    QStringList faults;

    Program &p() { return *rig.program; }
    bool start()
    {
        if (!rig.tcpProgrammableUnit())
            return false;
        rig.store("sample", "600"); // the clock stays out of the way: only the operator talks to the unit
        if (!rig.start())
            return false;
        p().window().show();
        hands::activate(&p().window());
        rig.dialogs.defaultAnswer = Msg::Ok;
        rig.dialogs.clear(); // what the start-up said is not the walk's doing
        return rig.waitFor([&] { return p().window().isItemEnabled(menu::cmdProgram); }, 10);
    }
    bool idle()
    {
        const ControllerLink &link = p().core().link();
        // Its handlers, what was given and its awaited reads all over at one moment: a read that
        // awaits the link's owner waits between two of its exchanges as queued work.
        return queuedWorkRan() && rig.waitFor([&] {
            return w && WindowLife::of(w)->running() == 0 && !EventPump::linkTaken() && !EventPump::actionRuns()
                   && EventPump::waitingWork() == 0 && !link.exchangeInFlight() && link.exchangesQueued() == 0;
        }, 60) && w;
    }
    bool open(Form name)
    {
        form = name;
        w = p().forms().showForm(name);
        if (!w || !rig.waitFor([&] { return w && w->isVisible(); }, 10))
            return false;
        if (auto *conf = qobject_cast<conf::ConfigWindow *>(w.data())) {
            if (!rig.waitFor([&] { return conf->findChild<QLabel *>(QStringLiteral("lblSerial"))->text().size() > 0; }, 20))
                return false;
            conf->OpenBD(); // the full view, as the service gesture opens it
        }
        if (auto *program = qobject_cast<ProgramWindow *>(w.data()))
            if (!rig.waitFor([&] { return program->loaded(); }, 30))
                return false;
        // What the window reads at opening has had its turn.
        return queuedWorkRan() && idle();
    }
    int pages() const
    {
        if (auto *tabs = w->findChild<QTabWidget *>())
            return tabs->count();
        if (auto *bar = w->findChild<QTabBar *>())
            return bar->count();
        return 1;
    }
    void showPage(int page)
    {
        if (auto *tabs = w->findChild<QTabWidget *>())
            tabs->setCurrentIndex(page);
        else if (auto *bar = w->findChild<QTabBar *>())
            bar->setCurrentIndex(page);
        settle();
    }
    // Whatever the last gesture started has run to its end: queued commits included.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            rig.pump.pumpOnce();
            EXPECT_TRUE(actionsSettled()) << "the actions the gesture gave never settled";
        }
    }
    // The boxes the operator can type into on the page shown.
    QList<QLineEdit *> boxesShown() const
    {
        QList<QLineEdit *> out;
        for (QLineEdit *e : w->findChildren<QLineEdit *>())
            if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && e->window() == w &&
                !e->objectName().isEmpty() && !qobject_cast<QWidget *>(e->parent())->inherits("QComboBox"))
                out << e;
        return out;
    }
    int writes(const char *prefix) const
    {
        int n = 0;
        for (const QString &c : rig.received())
            n += prefix ? c.startsWith(QLatin1String(prefix)) : c.startsWith(QLatin1Char('='));
        return n;
    }
    QString id(const QLineEdit *box) const { return formName(form) + QLatin1Char('.') + box->objectName(); }

    // Typed halfway, then Esc: nothing sent, the unit's value shown again.
    void backOut(QLineEdit *edit, const Box &b)
    {
        const QPointer<QLineEdit> box(edit);
        const QString name = id(box);
        const QString held = box->text();
        const int before = writes(b.writes);
        const QString value = QLatin1String(b.value);
        hands::typeOver(box, value.left(std::max<qsizetype>(1, value.size() / 2)));
        hands::press(Qt::Key_Escape);
        settle();
        if (!w || !w->isVisible() || !box) {
            faults << name + QStringLiteral(": Esc closed the window over an entry");
            return;
        }
        if (writes(b.writes) != before)
            faults << name + QStringLiteral(": Esc wrote");
        if (box->text() != held)
            faults << name + QStringLiteral(": Esc left \"") + box->text() + QStringLiteral("\"");
    }
    // Typed halfway, then a click on the main window: nothing sent, the entry waits in the box.
    void lookAway(QLineEdit *box, const Box &b)
    {
        const int before = writes(b.writes);
        const QString value = QLatin1String(b.value);
        const QString half = value.left(std::max<qsizetype>(1, value.size() / 2));
        hands::typeOver(box, half);
        hands::activate(&p().window());
        settle();
        if (writes(b.writes) != before)
            faults << id(box) + QStringLiteral(": the main window's activation wrote");
        if (box->text() != half)
            faults << id(box) + QStringLiteral(": the entry did not wait in the box");
        hands::activate(w);
        settle();
        if (box->hasFocus())
            hands::press(Qt::Key_Escape);
        settle();
    }
    // A control of the window other than `box` that takes the focus, for leaving it.
    QWidget *elsewhere(QWidget *box) const
    {
        for (QWidget *c = box->nextInFocusChain(); c && c != box; c = c->nextInFocusChain())
            if (c->window() == w && c->isVisible() && c->isEnabled() && c->focusPolicy() != Qt::NoFocus &&
                !qobject_cast<QLineEdit *>(c))
                return c;
        return nullptr;
    }
    // Typed, then Tab into `next` and typed there while the unit answers slowly: both land.
    void typeOn(QLineEdit *box, const Box &b, QLineEdit *next, const Box *nb)
    {
        const int before = writes(b.writes), nextBefore = nb ? writes(nb->writes) : 0;
        rig.sim->ok(QStringLiteral("latency 300"));
        bool typed = false;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            // An exchange waits on the unit, below a handler or awaited through the link's owner.
            const bool waits = p().state().link.CommandBusy || p().core().link().exchangeInFlight();
            if (!typed && next && next->hasFocus() && waits) {
                typed = true;
                // Over what the box shows: a box clicked into has no selection.
                hands::press(Qt::Key_A, Qt::ControlModifier);
                hands::type(QLatin1String(nb->value));
            }
        });
        typist.start(5);
        hands::typeOver(box, QLatin1String(b.value));
        QWidget *to = next ? static_cast<QWidget *>(next) : elsewhere(box);
        if (to)
            hands::moveTo(to);
        if (!rig.waitFor([&] { return writes(b.writes) > before && (!next || typed); }, 20))
            faults << id(box) + QStringLiteral(": the value typed did not land");
        settle();
        if (next && next->text() != QLatin1String(nb->value))
            faults << id(next) + QStringLiteral(": what was typed while ") + box->objectName() +
                          QStringLiteral("'s commit waited was wiped to \"") + next->text() + QStringLiteral("\"");
        if (next) {
            hands::moveTo(elsewhere(next) ? elsewhere(next) : static_cast<QWidget *>(box));
            if (!rig.waitFor([&] { return writes(nb->writes) > nextBefore + (nb->writes == b.writes ? 1 : 0); }, 20))
                faults << id(next) + QStringLiteral(": the value typed while the unit was slow did not land");
            settle();
        }
        typist.stop();
        rig.sim->ok(QStringLiteral("latency 0"));
        settle();
    }
};

class BoxWalk : public ::testing::TestWithParam<Form> {};

TEST_P(BoxWalk, EveryBoxOfTheWindowWritesWhatWasTypedOnlyWhenLeftInsideIt)
{
    Walk walk;
    ASSERT_TRUE(walk.start());
    const Form form = GetParam();
    ASSERT_TRUE(walk.open(form));
    const bool planting = form == form::Alarm;
    if (planting) {
        auto *loose = new QLineEdit(walk.w);
        loose->setObjectName(QStringLiteral("txtPlantedLoose"));
        loose->show();
        auto *eager = new EagerBox(walk.p(), walk.w);
        eager->setObjectName(QStringLiteral("txtPlantedEager"));
        eager->move(0, 40);
        eager->show();
    }
    QStringList leftOut, walked;
    for (int page = 0; page < walk.pages(); ++page) {
        ASSERT_TRUE(walk.w) << "the window closed during the walk";
        walk.showPage(page);
        QList<QLineEdit *> writers;
        for (QLineEdit *box : walk.boxesShown()) {
            const Box *b = boxOf(form, box->objectName());
            if (!b) {
                leftOut << walk.id(box);
                continue;
            }
            // A box of its own is the build check's business: only the shared box is walked.
            if (!qobject_cast<LeaveCommitEdit *>(box) && !b->writes)
                continue;
            walked << walk.id(box);
            SCOPED_TRACE(walk.id(box).toStdString());
            const QPointer<QLineEdit> alive(box);
            walk.backOut(box, *b);
            ASSERT_TRUE(walk.w && alive) << walk.faults.join(QLatin1Char('\n')).toStdString();
            walk.lookAway(box, *b);
            ASSERT_TRUE(walk.w && alive) << walk.faults.join(QLatin1Char('\n')).toStdString();
            if (b->writes)
                writers << box;
        }
        for (qsizetype i = 0; i < writers.size() && walk.w; i += 2) {
            QLineEdit *next = i + 1 < writers.size() ? writers[i + 1] : nullptr;
            SCOPED_TRACE(walk.id(writers[i]).toStdString());
            walk.typeOn(writers[i], *boxOf(form, writers[i]->objectName()), next,
                        next ? boxOf(form, next->objectName()) : nullptr);
        }
    }
    if (planting) {
        EXPECT_EQ(leftOut.removeAll(QStringLiteral("frmAlarm.txtPlantedLoose")), 1) << "the walk missed a box of its own";
        EXPECT_GE(walk.faults.removeAll(QStringLiteral("frmAlarm.txtPlantedEager: the main window's activation wrote")), 1)
            << "the walk missed a box that writes when its window loses the activation";
    }
    EXPECT_FALSE(walked.isEmpty());
    EXPECT_TRUE(leftOut.isEmpty()) << "boxes left out of the walk: " << leftOut.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(walk.faults.isEmpty()) << walk.faults.join(QStringLiteral("\n")).toStdString();
    QStringList told;
    for (const MessageBoxRequest &m : walk.rig.dialogs.messages())
        told << m.prompt;
    EXPECT_TRUE(told.isEmpty()) << "the walk was told: " << told.join(QStringLiteral(" | ")).toStdString();
}

// A value typed into a box, then a gesture that is no leaving by Tab: a click on a control of the
// window that reads or reloads what the boxes edit (the graph, a list, a button), or the same
// box typed over again while its own commit is tried again. The entry is settled first, in the
// order given, and nothing typed is written elsewhere.
struct AfterTyping {
    enum Gesture { ClickGraph, ClickList, ClickButton, RetypeWhileRetried };
    Form form;
    const char *box;
    const char *value;
    Gesture gesture;
    const char *control;    // the graph, list or button; for RetypeWhileRetried, what is typed again
    const char *first;      // heard from the entry (nullptr: the entry itself sends nothing)
    const char *then;       // heard from the gesture, after `first`
    const char *never;      // in no write
};

const AfterTyping AfterTypingRows[] = {
    // Segment 03's column, then Set: segment 03 as the unit holds it.
    {form::Program, "txtAIRsp", "44", AfterTyping::ClickGraph, "pctProgram", nullptr, "=PR 03 25.0 15.0 ", "44."},
    {form::ConfTK, "txtAddress", "2004", AfterTyping::ClickList, "List1", "?MM 2004", "?MM ", "=MM"},
    {form::ConfTK, "txtAddress", "2004", AfterTyping::ClickButton, "cmdMM", "?MM 2004", "=MM 2004 ", "=AM"},
    {form::ConfTK, "txtMax_Step", "300", AfterTyping::RetypeWhileRetried, "77", "=AM 1005 012C", "=AM 1005 004D",
     "=AM 1005 757D"},
};

void PrintTo(const AfterTyping &c, std::ostream *os) { *os << formName(c.form).data() << '.' << c.box << " then " << c.control; }

class BoxWalkAfterTyping : public ::testing::TestWithParam<AfterTyping> {};

TEST_P(BoxWalkAfterTyping, TheEntryIsSettledBeforeTheGestureActs)
{
    const AfterTyping &c = GetParam();
    Walk walk;
    ASSERT_TRUE(walk.start());
    ASSERT_TRUE(walk.open(c.form));
    auto *box = walk.w->findChild<QLineEdit *>(QLatin1String(c.box));
    ASSERT_NE(box, nullptr);
    if (auto *tabs = walk.w->findChild<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(box))
                walk.showPage(i);
    ASSERT_TRUE(box->isVisible());
    const qsizetype from = walk.rig.received().size();
    const auto heard = [&] { return walk.rig.received().mid(from); };
    const auto indexOf = [&](const char *prefix, qsizetype after) {
        const QStringList h = heard();
        for (qsizetype i = after + 1; i < h.size(); ++i)
            if (h[i].startsWith(QLatin1String(prefix)))
                return i;
        return qsizetype(-1);
    };

    hands::typeOver(box, QLatin1String(c.value));
    switch (c.gesture) {
    case AfterTyping::ClickGraph: {
        auto *pw = qobject_cast<ProgramWindow *>(walk.w.data());
        ASSERT_NE(pw, nullptr);
        ProfilePicture *picture = pw->pctProgram();
        const auto &labels = pw->controller().drawing().segLabels;
        const auto label = std::find_if(labels.begin(), labels.end(), [](const ProfileLabel &l) { return l.segment == 3; });
        ASSERT_NE(label, labels.end());
        const QRectF area(QPointF(0, 0), QSizeF(picture->size()));
        hands::clickAt(picture, Qt::LeftButton, Qt::NoModifier,
                          QPoint(qRound(ProfileToPixel(area, label->left + label->width / 2, 0).x()), picture->height() / 2));
        walk.settle();
        hands::click(walk.w->findChild<QPushButton *>(QStringLiteral("cmdSet")));
        break;
    }
    case AfterTyping::ClickList: {
        auto *list = walk.w->findChild<QListWidget *>(QLatin1String(c.control));
        ASSERT_NE(list, nullptr);
        hands::clickAt(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
        break;
    }
    case AfterTyping::ClickButton:
        hands::click(walk.w->findChild<QPushButton *>(QLatin1String(c.control)));
        break;
    case AfterTyping::RetypeWhileRetried: {
        // The board answers neither of the first two tries.
        ASSERT_TRUE(walk.rig.sim->ok(QStringLiteral("fault silence count=2 ") + QLatin1String(c.first)));
        bool retyped = false;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            // The second try is out and waits for its answer, through the bridge or awaited.
            const bool waits = walk.p().state().link.CommandBusy || walk.p().core().link().exchangeInFlight();
            if (!retyped && waits && heard().count(QLatin1String(c.first)) >= 2) {
                retyped = true;
                hands::press(Qt::Key_A, Qt::ControlModifier);
                hands::type(QLatin1String(c.control));
                hands::press(Qt::Key_Tab);
            }
        });
        typist.start(5);
        hands::press(Qt::Key_Return);
        ASSERT_TRUE(walk.rig.waitFor([&] { return retyped; }, 30)) << heard().join(QLatin1Char(' ')).toStdString();
        break;
    }
    }
    ASSERT_TRUE(walk.rig.waitFor([&] { return indexOf(c.then, c.first ? indexOf(c.first, -1) : -1) >= 0; }, 30))
        << "heard " << heard().join(QLatin1Char(' ')).toStdString();
    walk.settle();
    ASSERT_TRUE(walk.idle());
    const QStringList h = heard();
    if (c.first) {
        const qsizetype first = indexOf(c.first, -1);
        ASSERT_GE(first, 0) << h.join(QLatin1Char(' ')).toStdString();
        // No write of the gesture went out before the entry.
        if (c.then[0] == '=')
            EXPECT_GT(indexOf(c.then, -1), first) << h.join(QLatin1Char(' ')).toStdString();
        EXPECT_LT(first, indexOf(c.then, first)) << h.join(QLatin1Char(' ')).toStdString();
    }
    for (const QString &l : h)
        if (l.startsWith(QLatin1Char('=')))
            EXPECT_FALSE(l.contains(QLatin1String(c.never))) << l.toStdString();
    if (c.gesture == AfterTyping::RetypeWhileRetried)
        EXPECT_EQ(box->text(), QLatin1String(c.control));
    if (c.gesture == AfterTyping::ClickList)
        EXPECT_NE(box->text(), QLatin1String(c.value)) << "the list's register is not shown";
    QStringList told;
    for (const MessageBoxRequest &m : walk.rig.dialogs.messages())
        told << m.prompt;
    EXPECT_TRUE(told.isEmpty()) << "the walk was told: " << told.join(QStringLiteral(" | ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Gestures, BoxWalkAfterTyping, ::testing::ValuesIn(AfterTypingRows),
                         [](const ::testing::TestParamInfo<AfterTyping> &info) {
                             return std::string(formName(info.param.form).data()) + "_" + info.param.box + "_" + std::to_string(info.index);
                         });

INSTANTIATE_TEST_SUITE_P(ToolWindows, BoxWalk,
                         ::testing::Values(form::Setpoints, form::Tune, form::Alarm, form::Backdoor, form::ConfTK, form::Program),
                         [](const ::testing::TestParamInfo<Form> &info) { return std::string(formName(info.param).data()); });

// The key walk: in every text box of every window of the catalogue, the platform's editing keys
// act in the box. Ctrl+A, Ctrl+X, Ctrl+V, Shift+Del and Shift+Ins, given through the window system
// as a person gives them, change only the box: no other window opens, the log stays open and the
// graph keeps its traces, whatever main-window command shares the key. Ctrl+A, a value and Tab then
// write that value where the box writes to the unit.
class KeyWalk : public ::testing::TestWithParam<Form> {};

// Boxes whose text their window sets as it is edited, so what a cut or a paste leaves in them is
// the window's: the walk checks only that the keys reach nothing else.
const std::pair<const char *, const char *> SetByTheirWindow[] = {
    {"frmAutoGen.txtDays", "kept a day count of 1 to 7 as it is typed"},
    {"frmBackdoor.txtTXD", "the service terminal: its keys go to the unit, the box shows the echo"},
};

bool setByItsWindow(const QString &id)
{
    return std::any_of(std::begin(SetByTheirWindow), std::end(SetByTheirWindow),
                       [&](const auto &e) { return id == QLatin1String(e.first); });
}

TEST_P(KeyWalk, TheEditingKeysActInEveryBoxAndNowhereElse)
{
    Walk walk;
    ASSERT_TRUE(walk.start());
    Program &p = walk.p();
    // A log being written (the source viewer shows it) and a graph with traces.
    walk.rig.dialogs.queueFileName(walk.rig.env.path(QStringLiteral("keywalk.txt")));
    p.window().action(menu::cmdsave)->trigger();
    ASSERT_TRUE(walk.rig.waitFor([&] { return p.core().files().filelog; }, 10));
    ASSERT_TRUE(walk.rig.waitFor([&] { return p.core().graph().screenMemory().liveCount(1) > 0; }, 30));
    // A question a key reached would go ahead: whatever it destroyed is seen.
    walk.rig.dialogs.defaultAnswer = Msg::Yes;
    walk.rig.dialogs.clear();

    const Form form = GetParam();
    ASSERT_TRUE(walk.open(form));
    const auto traces = [&] { return p.core().graph().screenMemory().liveCount(1); };
    const auto shown = [] {
        std::set<QWidget *> out;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible())
                out.insert(t);
        return out;
    };
    QStringList walked;
    for (int page = 0; page < walk.pages() && walk.w; ++page) {
        walk.showPage(page);
        for (QLineEdit *box : walk.boxesShown()) {
            if (!walk.w)
                break;
            const QString id = walk.id(box);
            SCOPED_TRACE(id.toStdString());
            const Box *b = boxOf(form, box->objectName());
            const QPointer<QLineEdit> alive(box);
            const std::set<QWidget *> before = shown();
            const int tracesBefore = traces();
            const auto keys = [&](std::initializer_list<std::pair<int, Qt::KeyboardModifiers>> presses) {
                for (const auto &[k, mods] : presses)
                    person::key(box, k, mods);
                EXPECT_TRUE(loopTurned(walk.rig.pump));
                walk.settle();
            };
            const auto onlyTheBox = [&](const char *what) {
                const qsizetype faultsBefore = walk.faults.size();
                if (!walk.w || !alive) {
                    walk.faults << id + QStringLiteral(": ") + QLatin1String(what) + QStringLiteral(" closed the window");
                    return false;
                }
                for (QWidget *t : shown())
                    if (!before.count(t)) {
                        walk.faults << id + QStringLiteral(": ") + QLatin1String(what) + QStringLiteral(" opened ") +
                                           t->objectName() + QLatin1Char(' ') + t->windowTitle();
                        hands::closeBox(t);
                    }
                if (!p.core().files().filelog)
                    walk.faults << id + QStringLiteral(": ") + QLatin1String(what) + QStringLiteral(" closed the log");
                if (traces() < tracesBefore)
                    walk.faults << id + QStringLiteral(": ") + QLatin1String(what) + QStringLiteral(" cleared the graph");
                return walk.faults.size() == faultsBefore;
            };
            hands::activate(walk.w);
            box->setFocus(Qt::MouseFocusReason);
            const QString held = box->text();
            // A masked box puts nothing on the clipboard (the platform's rule for secrets).
            const bool textChecked = box->echoMode() == QLineEdit::Normal && !setByItsWindow(id);
            keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier}});
            if (!onlyTheBox("Ctrl+A, Ctrl+X"))
                break;
            if (textChecked && !held.isEmpty() && box->text() == held)
                walk.faults << id + QStringLiteral(": Ctrl+A, Ctrl+X did not cut the text");
            keys({{Qt::Key_Insert, Qt::ShiftModifier}});
            if (textChecked && box->text() != held)
                walk.faults << id + QStringLiteral(": Shift+Ins did not paste back \"") + held + QStringLiteral("\"");
            keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ShiftModifier}});
            if (!onlyTheBox("Ctrl+A, Shift+Del"))
                break;
            keys({{Qt::Key_V, Qt::ControlModifier}});
            if (textChecked && box->text() != held)
                walk.faults << id + QStringLiteral(": Ctrl+V did not paste back \"") + held + QStringLiteral("\"");

            // Ctrl+A, a value, Tab: the value typed over what was there, and written.
            const bool writes = b && b->writes && qobject_cast<LeaveCommitEdit *>(box);
            const QString value = b ? QLatin1String(b->value) : QStringLiteral("5");
            const int written = writes ? walk.writes(b->writes) : 0;
            person::key(box, Qt::Key_A, Qt::ControlModifier);
            person::type(box, value);
            EXPECT_TRUE(loopTurned(walk.rig.pump));
            if (textChecked && alive && box->hasFocus() && box->text() != value)
                walk.faults << id + QStringLiteral(": Ctrl+A and \"") + value + QStringLiteral("\" left \"") +
                                   box->text() + QLatin1Char('"');
            person::key(box, Qt::Key_Tab);
            EXPECT_TRUE(loopTurned(walk.rig.pump));
            walk.settle();
            if (writes && !walk.rig.waitFor([&] { return walk.writes(b->writes) > written; }, 20))
                walk.faults << id + QStringLiteral(": the value typed after Ctrl+A was not written");
            walk.settle();
            if (!onlyTheBox("Ctrl+A, a value and Tab"))
                break;
            walked << id;
        }
    }
    EXPECT_TRUE(walk.faults.isEmpty()) << walk.faults.join(QLatin1Char('\n')).toStdString();
    std::cout << "walked: " << walked.join(QLatin1Char(' ')).toStdString() << std::endl;
}

std::vector<Form> catalogueForms()
{
    std::vector<Form> out;
    for (const WindowRow &row : WindowCatalogue)
        out.push_back(row.form);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, KeyWalk, ::testing::ValuesIn(catalogueForms()),
                         [](const ::testing::TestParamInfo<Form> &info) { return std::string(formName(info.param).data()); });

} // namespace
