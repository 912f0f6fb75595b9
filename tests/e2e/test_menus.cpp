// The program's own wiring of the window: the menu items and icons whose work lies in the link,
// the log files and the polling loop reach them.
#include "operatorhands.h"
#include "person.h"
#include "stateaccess.h"
#include "waits.h"
#include "wholeprogramrig.h"

#include "link/audittrail.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "mainwindow/deferredtimers.h"
#include "mainwindow/menucatalog.h"
#include "graph/paintercanvas.h"
#include "graph/plotwidget.h"
#include "graph/screenmemory.h"
#include "mainwindow/statuswidgets.h"
#include "windows/windowcatalog.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

void choose(Program &p, MenuItem item) { p.window().action(item)->trigger(); }

// Sends away every top-level window that was not there before (`baseline`): a window a command
// opens may hold the command until it closes. `sentAway` counts them.
struct WindowSender {
    QSet<QWidget *> baseline;
    int sentAway = 0;
    QTimer timer;
    WindowSender()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || baseline.contains(w))
                    continue;
                ++sentAway;
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
                else
                    w->close(); // a stray window the test sends away, not a person's close
                if (w->isVisible())
                    w->hide();
            }
        });
        timer.start(20);
    }
};

TEST(MenuWiring, ConnectAndTheFileItemsReachTheLinkAndTheLog)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    LinkState &ls = test::writableLink(p.state());

    choose(p, menu::cmdConnect);
    ASSERT_TRUE(rig.waitFor([&] { return ls.CommStopped; }, 5.0));
    EXPECT_EQ(p.window().itemCaption(menu::cmdConnect), QStringLiteral("Connect"));
    const qsizetype heard = rig.received().size();
    choose(p, menu::cmdConnect);
    ASSERT_TRUE(rig.waitFor([&] { return !ls.CommStopped && rig.received().size() > heard; }, 5.0));
    EXPECT_EQ(p.window().itemCaption(menu::cmdConnect), QStringLiteral("Disconnect"));

    const QString log = rig.env.path(QStringLiteral("menu.txt"));
    rig.dialogs.queueFileName(log);
    choose(p, menu::cmdsave);
    ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 5.0));
    EXPECT_TRUE(QFile::exists(log));
    p.window().refreshCaption(); // the window reads what the log files hold, no copy between
    EXPECT_TRUE(p.window().windowTitle().endsWith(log));
    EXPECT_TRUE(p.window().isItemEnabled(menu::cmdclose));

    rig.dialogs.defaultAnswer = Msg::Yes; // "Are you sure you wish to quit logging?"
    choose(p, menu::cmdclose);
    ASSERT_TRUE(rig.waitFor([&] { return !p.core().files().filelog; }, 5.0));
    p.window().refreshCaption();
    EXPECT_FALSE(p.window().windowTitle().contains(log));
}

TEST(MenuWiring, DoubleClickOnTheStandbyIconStartsTheUnit)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.sim->ok(QStringLiteral("run off")));
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ASSERT_TRUE(p.window().isItemVisible(menu::imgOFF));

    hands::doubleClickAt(p.window().icon(menu::imgOFF), Qt::LeftButton);
    ASSERT_TRUE(rig.waitFor([&] { return rig.received().contains(QStringLiteral("=OO")); }, 5.0));
    ASSERT_TRUE(rig.waitFor([&] { return p.window().isItemVisible(menu::imgON); }, 5.0));
    // The panel's status word carries the run bit now.
    const QString status = rig.sim->control(QStringLiteral("mm 000E"));
    ASSERT_TRUE(status.startsWith(QLatin1String("OK "))) << status.toStdString();
    EXPECT_TRUE(status.mid(3, 4).toUInt(nullptr, 16) & 0x0008) << status.toStdString();
}

TEST(MenuWiring, ClearAllAsksThenEmptiesScreenMemoryAndRecordsIt)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    ScreenMemory &mem = p.core().graph().screenMemory();
    ASSERT_TRUE(rig.waitFor([&] { return mem.liveCount(0) >= 2; }, 10.0));
    const QString auditPath = p.core().audit().currentFilePath();

    rig.dialogs.queueAnswer(Msg::No);
    hands::key(&p.window(), Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(QStringLiteral("clear all screen memory")) == 1; }, 5.0));
    EXPECT_EQ(rig.dialogs.messages().back().title, QStringLiteral("Clear"));
    EXPECT_GE(mem.liveCount(0), 2) << "No keeps the memory";

    // Clearing ends a running log: recorded as Close File records it.
    const QString logPath = rig.env.path(QStringLiteral("cleared.txt"));
    ASSERT_TRUE(p.core().logs().LogToFile(logPath, QString()));
    rig.dialogs.queueAnswer(Msg::Yes);
    choose(p, menu::cmdclear);
    ASSERT_TRUE(rig.waitFor([&] { return rig.dialogs.countMessages(QStringLiteral("clear all screen memory")) == 2; }, 5.0));
    ASSERT_TRUE(rig.waitFor([&] { return AuditFileEntries(auditPath).contains(QStringLiteral("Screen data deleted.")); }, 5.0));
    EXPECT_LE(mem.liveCount(0), 1) << "at most the sample of a cycle since";
    EXPECT_FALSE(p.core().files().filelog);
    EXPECT_EQ(AuditFileEntries(auditPath).count(QStringLiteral("Log closed: ") + logPath), 1);
}

TEST(MenuWiring, AddNoteAsksForTheTextAndPlacesItNow)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    choose(p, pollItemName(0)); // a variable on the graph gives the live window its time
    ASSERT_TRUE(rig.waitFor([&] { return p.state().scale.GraphStart != 0; }, 10.0));
    const int before = p.core().graph().notes().ndc;

    choose(p, menu::cmdAddNote); // cancelled: nothing placed
    ASSERT_TRUE(rig.waitFor([&] { return !rig.dialogs.records().empty() && rig.dialogs.records().back().kind == QLatin1String("input"); }, 5.0));
    EXPECT_EQ(p.core().graph().notes().ndc, before);

    rig.dialogs.queueText(QStringLiteral("door opened"));
    choose(p, menu::cmdAddNote);
    ASSERT_TRUE(rig.waitFor([&] { return p.core().graph().notes().ndc == before + 1; }, 5.0));
    EXPECT_EQ(p.core().graph().notes().NoteText[size_t(before + 1)], QStringLiteral("door opened"));
}

// A panel byte no command of the program reads: the test's own marker in the unit's transcript.
const QString HeardAllMarker = QStringLiteral("?MM FFFE");

// What an operator could notice after a command: a question or file dialog, a window, a command
// to the unit, a file written, an audit record, a mark, a caption, a drawing, a program started
// or the program ending.
QString observable(ProgramRig &rig, Program &p, const QString &auditPath)
{
    QStringList parts;
    const QStringList heard = rig.received();
    parts << QString::number(rig.dialogs.records().size()) << QString::number(heard.size() - heard.count(HeardAllMarker))
          << QString::number(AuditFileEntries(auditPath).size()) << p.window().windowTitle()
          << QString::number(rig.desktop.opened.size()) << QString::number(rig.desktop.programs.size())
          << QString::number(rig.desktop.instancesStarted) << QString::number(rig.quits + rig.exits)
          << QString::number(p.plot().canvas().image().cacheKey()) << QString::number(p.plot().cursor().shape());
    for (QWidget *w : QApplication::allWidgets())
        if (w->isVisible())
            parts << QString::number(quintptr(w), 16);
    for (QAction *a : p.window().findChildren<QAction *>())
        if (a->isCheckable())
            parts << a->objectName() + (a->isChecked() ? QLatin1Char('+') : QLatin1Char('-'));
    QDirIterator it(rig.env.root(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        parts << f.filePath() + QLatin1Char(':') + QString::number(f.size());
    }
    return parts.join(QLatin1Char('|'));
}

// Every command the program sent before now is in the unit's transcript: a read the test sends
// once the link is free is heard after them. A link the command ended has nothing in flight.
bool unitHeardAll(ProgramRig &rig, Program &p)
{
    if (p.state().link.CommStopped || !p.state().link.LinkOK)
        return true;
    const qsizetype before = rig.received().size();
    QString reply;
    if (!p.core().link().TransactCommand(HeardAllMarker + QLatin1Char('\r'), reply, 0))
        return true;
    return rig.waitFor([&] { return rig.received().mid(before).contains(HeardAllMarker); }, 10.0);
}

bool reachable(Program &p, const MenuItemSpec &spec)
{
    for (const MenuItemSpec *s = &spec; s; s = s->parent ? findMenuSpec(*s->parent) : nullptr)
        if (!p.window().isItemEnabled(s->name) || !p.window().isItemVisible(s->name))
            return false;
    return true;
}

// Every item of the main menu that the operator can reach does something the operator can
// notice: an item wired to nothing fails here by itself.
TEST(MenuWiring, EveryReachableItemDoesSomething)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store("sample", "600"); // the clock stays out of the way: only commands talk to the unit
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    rig.dialogs.defaultAnswer = Msg::Cancel; // every question declined, every dialog cancelled
    const QString auditPath = p.core().audit().currentFilePath();

    // A window a command opens may hold the command until it closes: it counts as seen and is
    // sent away.
    WindowSender sender;
    QSet<QWidget *> &baseline = sender.baseline;
    const int &sentAway = sender.sentAway;

    std::vector<const MenuItemSpec *> items;
    for (const MenuItemSpec &s : mainMenuCatalog())
        if (s.kind == MenuItemSpec::Item && s.name != menu::cmdexit)
            items.push_back(&s);
    items.push_back(findMenuSpec(menu::cmdexit)); // last: it may end the program

    QStringList silent, walked;
    for (const MenuItemSpec *spec : items) {
        if (!reachable(p, *spec))
            continue;
        walked << spec->name.name();
        const QWidgetList tops = QApplication::topLevelWidgets();
        baseline = QSet<QWidget *>(tops.begin(), tops.end());
        const int away = sentAway;
        const QString seen = observable(rig, p, auditPath);
        p.window().action(spec->name)->trigger();
        // What the command set going has been carried out (its actions, the reads of a window it
        // opened) and every command it sent has reached the unit: what it did shows now, or it
        // did nothing.
        // A command that ended the program leaves no loop to settle: its end is what it did.
        const auto ended = [&] { return rig.quits + rig.exits > 0; };
        const bool settled =
            queuedWorkRan() && (ended() || (actionsSettled() && loopTurned(rig.pump) && unitHeardAll(rig, p)));
        EXPECT_TRUE(settled) << spec->name.name().toStdString() << ": what the command set going never ended";
        if (settled && sentAway == away && observable(rig, p, auditPath) == seen)
            silent << spec->name.name();
    }
    EXPECT_GT(walked.size(), 30) << walked.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(silent.isEmpty()) << "items that do nothing: " << silent.join(QLatin1Char(' ')).toStdString();
}

// What a window shows of itself: its texts, lists, choices and which parts are visible.
QString windowFace(QWidget *w)
{
    if (!w)
        return QStringLiteral("<gone>");
    const QImage shot = w->grab().toImage();
    QStringList parts{QString::number(w->isVisible()), w->windowTitle(),
                      QString::number(qHashBits(shot.constBits(), size_t(shot.sizeInBytes())))};
    for (QWidget *c : w->findChildren<QWidget *>()) {
        parts << QString::number(c->isVisibleTo(w)) + c->styleSheet() + c->palette().color(c->backgroundRole()).name();
        if (auto *l = qobject_cast<QLabel *>(c))
            parts << l->text();
        else if (auto *e = qobject_cast<QLineEdit *>(c))
            parts << e->text();
        else if (auto *cb = qobject_cast<QComboBox *>(c))
            parts << cb->currentText() + QString::number(cb->count());
        else if (auto *lw = qobject_cast<QListWidget *>(c))
            parts << QString::number(lw->count()) + QString::number(lw->currentRow());
        else if (auto *b = qobject_cast<QAbstractButton *>(c))
            parts << b->text() + QString::number(b->isChecked()) + QString::number(b->isEnabled());
    }
    return parts.join(QLatin1Char('|'));
}

// Every enabled push button of every tool window, on every page of its tabs, does something the
// operator can notice: a window or a question, a command to the unit, a file or an audit record,
// or a change of what the window shows. A button wired to nothing fails here by itself.
TEST(ButtonWiring, EveryEnabledButtonOfEveryToolWindowDoesSomething)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    rig.store("sample", "600"); // the clock stays out of the way: only commands talk to the unit
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    rig.dialogs.defaultAnswer = Msg::Cancel; // every question declined, every dialog cancelled
    QApplication::setCursorFlashTime(0); // a blinking cursor is not a button's doing
    p.mainState().SessionName = QStringLiteral("Run 12"); // "No Name" has a name to take away

    WindowSender sender;
    QSet<QWidget *> &baseline = sender.baseline;
    const int &sentAway = sender.sentAway;

    const auto keepOpen = [&] {
        const QWidgetList tops = QApplication::topLevelWidgets();
        baseline = QSet<QWidget *>(tops.begin(), tops.end());
    };
    keepOpen();
    const auto open = [&](Form name) -> QPointer<QWidget> {
        QPointer<QWidget> w = p.forms().showForm(name);
        if (w)
            baseline.insert(w);
        if (w && name == form::About) {
            // The walk's own check: a button wired to nothing is found.
            auto *dead = new QPushButton(QStringLiteral("Planted"), w);
            dead->setObjectName(QStringLiteral("cmdPlantedDead"));
            dead->show();
        }
        if (!w || !rig.waitFor([&] { return w && w->isVisible(); }, 5.0))
            return {};
        // The window's first reads.
        if (!queuedWorkRan() || !actionsSettled())
            return {};
        return w;
    };
    // A button by its place: the page of the window's tabs it sits on and its name or caption.
    struct Place {
        int page;
        QString key;
    };
    const auto keyOf = [](QAbstractButton *b) { return b->objectName().isEmpty() ? b->text() : b->objectName(); };
    // The window's pages: a tab widget's, or a tab strip of its own.
    const auto pageCount = [](QWidget *w) {
        if (auto *tabs = w->findChild<QTabWidget *>())
            return tabs->count();
        if (auto *bar = w->findChild<QTabBar *>())
            return bar->count();
        return 0;
    };
    const auto showPage = [](QWidget *w, int page) {
        if (page < 0 || !w)
            return;
        if (auto *tabs = w->findChild<QTabWidget *>())
            tabs->setCurrentIndex(page);
        else if (auto *bar = w->findChild<QTabBar *>())
            bar->setCurrentIndex(page);
    };

    // The windows that a close leaves to be released later (Select Port, the program window) have
    // gone their own way: one opened again meanwhile would be released in their place.
    DeferredTimers &deferred = p.window().timers();
    const auto releasesRan = [&] { return !deferred.tmrPortKill().isActive() && !deferred.tmrProgramKill().isActive(); };

    QStringList silent, walked;
    for (const WindowRow &row : WindowCatalogue) {
        SCOPED_TRACE(row.caption.data());
        const Form name = row.form;
        QPointer<QWidget> w = open(name);
        ASSERT_TRUE(w);
        if (name == form::ConfTK)
            QMetaObject::invokeMethod(w, "OpenBD"); // the full view, as the service gesture opens it
        ASSERT_TRUE(actionsSettled());
        ASSERT_TRUE(w);
        const int pages = pageCount(w);
        std::vector<Place> places;
        for (int page = pages ? 0 : -1; page < pages; ++page) {
            showPage(w, page);
            ASSERT_TRUE(queuedWorkRan()); // what the page asked for has run
            ASSERT_TRUE(w) << "closed itself while its pages were shown";
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->isVisible() && b->window() == w && !keyOf(b).isEmpty())
                    places.push_back({page, keyOf(b)});
        }
        if (pages > 0)
            showPage(w, 0);
        for (const Place &pl : places) {
            if (w && !w->isVisible()) { // the last button closed it: a fresh one for the next
                // Unloaded here unless the program released it already.
                EXPECT_TRUE(!p.forms().IsFormLoaded(name) || p.forms().unloadForm(name));
                // Released as the program's own loop releases it, deferred deletes included.
                EXPECT_TRUE(waitFor([&] { return !w; }, 5000)) << walked.constLast().toStdString();
            }
            if (!w) {
                w = open(name);
                ASSERT_TRUE(w);
                if (name == form::ConfTK)
                    QMetaObject::invokeMethod(w, "OpenBD");
            }
            showPage(w, pl.page);
            if (!w)
                continue;
            QPushButton *b = nullptr;
            for (QPushButton *c : w->findChildren<QPushButton *>())
                if (keyOf(c) == pl.key && c->isVisible())
                    b = c;
            if (!b || !b->isEnabled())
                continue;
            const QString id = formName(name) + QLatin1Char('.') + pl.key;
            walked << id;
            // The person scrolls the button into view, the hand on it, which takes the focus as it
            // is pressed: what only that changes is the button's look, not its doing.
            for (QWidget *a = b->parentWidget(); a; a = a->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(a))
                    area->ensureWidgetVisible(b);
            person::hoverGesture(b)();
            person::delivered();
            b->setFocus(Qt::MouseFocusReason);
            keepOpen();
            const int away = sentAway;
            const QString seen = observable(rig, p, p.core().audit().currentFilePath()) + windowFace(w);
            const qsizetype heard = rig.received().size();
            const auto noticed = [&] {
                return sentAway != away || !w || !w->isVisible() || rig.received().size() != heard ||
                       observable(rig, p, p.core().audit().currentFilePath()) + windowFace(w) != seen;
            };
            person::click(b);
            person::delivered();
            // What the click set going has been carried out, the windows it closed released: what it
            // did shows now, or it did nothing.
            const bool settled = actionsSettled() && waitFor(releasesRan) && loopTurned(rig.pump);
            EXPECT_TRUE(settled) << id.toStdString() << ": its actions never settled";
            // What it sent may reach the unit's transcript a moment later on a loaded machine.
            if (settled && !waitFor(noticed, 3000))
                silent << id;
        }
        // The login window stays while nobody is logged in: the program keeps it.
        const bool kept = name == form::Login && p.state().user.UserLevel < 0;
        if (w && !kept) {
            EXPECT_TRUE(p.forms().unloadForm(name));
            EXPECT_TRUE(waitFor([&] { return !w || !w->isVisible(); }, 5000));
        }
    }
    // Buttons whose work leaves nothing to notice in the walk's state, and why.
    const QStringList quietHere{
        QStringLiteral("frmBackdoor.cmdMoveFirst"), // one account, shown: nowhere to move
        QStringLiteral("frmBackdoor.cmdMovePrevious"),
        QStringLiteral("frmBackdoor.cmdMoveNext"),
        QStringLiteral("frmBackdoor.cmdMoveLast"),
        QStringLiteral("frmBackdoor.cmdDefaultSetting"), // the account's rights are already the default ones
        QStringLiteral("frmLogin.cmdCancel"), // nobody logged in: it only puts the cursor in the user name
    };
    for (const QString &q : quietHere)
        silent.removeAll(q);
    EXPECT_EQ(silent.removeAll(QStringLiteral("frmAbout.cmdPlantedDead")), 1) << "the walk missed a dead button";
    EXPECT_GT(walked.size(), 35) << walked.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(silent.isEmpty()) << "buttons that do nothing: " << silent.join(QLatin1Char(' ')).toStdString();
}

} // namespace
