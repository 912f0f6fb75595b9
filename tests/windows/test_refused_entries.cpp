// What a window shows once an operation has been refused, cancelled or left early: the pointer back
// to normal, the boxes showing what the program holds, a refused panel still open.
#include "operatorhands.h"
#include "configuration/configpages.h"
#include "configuration/configwindow.h"
#include "wholeprogramrig.h"
#include "program/programwindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct ConfigOpen {
    ProgramRig rig;
    QPointer<conf::ConfigWindow> conf;

    // Configure Tavik on a running program, in its full view.
    bool open()
    {
        if (!rig.tcpUnit() || !rig.start())
            return false;
        Program &p = *rig.program;
        p.window().show();
        p.window().action(menu::cmdTavik)->trigger();
        if (!rig.waitFor([&] { return p.forms().IsFormLoaded(form::ConfTK); }, 5.0))
            return false;
        conf = qobject_cast<conf::ConfigWindow *>(p.forms().form(form::ConfTK));
        if (!conf)
            return false;
        auto *serial = conf->findChild<QLabel *>(QStringLiteral("lblSerial"));
        if (!rig.waitFor([&] { return conf && !serial->text().isEmpty() && !conf->controller().IsLoading; }, 15.0))
            return false;
        person::activateGesture(conf)();
        person::delivered();
        for (int i = 0; i < 3 && conf; ++i) {
            QWidget *focused = QApplication::focusWidget();
            hands::key(focused && conf->isAncestorOf(focused) ? focused : conf.data(), '#');
        }
        // The gesture's reads are awaited: a key given while one is out is taken once it is in. The
        // view is read, its command table too, once the pointer is normal again.
        return rig.waitFor(
            [&] { return conf && conf->fullViewShown() && !conf->pages().IsLoading.standing() && !waitCursorShown(); },
            30.0);
    }
    void page(const QString &caption)
    {
        QTabBar *bar = conf->tabs()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == caption)
                hands::clickAt(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    }
    template <typename T> T *child(const char *name) { return conf->findChild<T *>(QString::fromLatin1(name)); }
    bool waitCursorShown() const
    {
        QList<QWidget *> all = conf->findChildren<QWidget *>();
        all << conf.data();
        for (const QWidget *w : all)
            if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::WaitCursor)
                return true;
        return QApplication::overrideCursor() != nullptr; // the one busy pointer, whoever holds it
    }
};

// Every way out of choosing a backup file before anything is read.
TEST(BackupFileChoice, EveryEarlyWayOutLeavesTheNormalPointerAndPolling)
{
    struct Way {
        const char *what;
        bool existingFile; // the first name chosen names a file that is there
        int replace;       // the answer to "Would you like to replace it?" (0: not asked)
        bool unwritable;   // the second name chosen lies in a folder that is not there
    };
    const Way ways[] = {
        {"existing file, No, then the dialog cancelled", true, Msg::No, false},
        {"existing file, No, then a name that cannot be created", true, Msg::No, true},
        {"a name that cannot be created", false, 0, true},
    };
    for (const char *button : {"cmdReadMM", "cmdOrxMemory"}) {
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(button) + ": " + way.what);
            ConfigOpen c;
            ASSERT_TRUE(c.open());
            c.page(QStringLiteral("Memory"));
            const QString existing = c.rig.env.path(QStringLiteral("earlier.txt"));
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("2000 = 0001\r\n");
            f.close();
            const QString unwritable = c.rig.env.path(QStringLiteral("no-such-folder/backup.txt"));
            c.rig.dialogs.queueAnswer(Msg::Yes); // "Save to a File?"
            if (way.existingFile) {
                c.rig.dialogs.queueFileName(existing);
                c.rig.dialogs.queueAnswer(way.replace);
            }
            if (way.unwritable) {
                c.rig.dialogs.queueFileName(unwritable);
                c.rig.dialogs.queueAnswer(Msg::Ok); // the error's box
            }
            // Nothing more queued: the next save dialog is cancelled.
            c.child<QPushButton>(button)->click();
            ASSERT_TRUE(c.conf);
            EXPECT_FALSE(c.waitCursorShown());
            EXPECT_TRUE(c.rig.program->services().timer1.isEnabled());
            QFile again(existing);
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            EXPECT_EQ(again.readAll(), QByteArray("2000 = 0001\r\n")) << "the file answered No to stays as it was";
        }
    }
}

// A command number the box refuses leaves the box showing the command the page holds, and Save
// writes that one.
TEST(ModbusCommandNumber, TheBoxShowsTheCommandThatIsSaved)
{
    struct Entry {
        const char *typed;
        bool enter; // false: typed, then Save pressed without Enter
    };
    const Entry entries[] = {{"0", true}, {"x", true}, {"", true}, {"9", false}};
    ConfigOpen c;
    ASSERT_TRUE(c.open());
    c.page(QStringLiteral("Modbus"));
    auto *num = c.child<QLineEdit>("lblCmdNum");
    auto *save = c.child<QPushButton>("cmdSaveCmd");
    ASSERT_TRUE(num && save);
    num->setFocus(Qt::MouseFocusReason);
    num->selectAll();
    hands::keys(num, QStringLiteral("5"));
    hands::key(num, Qt::Key_Return);
    ASSERT_EQ(c.conf->pages().modbus.ModCmdNum, 5);
    for (const Entry &e : entries) {
        SCOPED_TRACE(std::string("typed \"") + e.typed + (e.enter ? "\" and Enter" : "\" without Enter"));
        c.rig.dialogs.clear();
        num->setFocus(Qt::MouseFocusReason);
        num->selectAll();
        hands::key(num, Qt::Key_Backspace);
        hands::keys(num, QString::fromLatin1(e.typed));
        if (e.enter) {
            hands::key(num, Qt::Key_Return);
            EXPECT_EQ(c.rig.dialogs.countMessages(QStringLiteral("Enter a command number from 1 to 20.")), 1);
        }
        EXPECT_EQ(c.conf->pages().modbus.ModCmdNum, 5);
        if (e.enter) {
            EXPECT_EQ(num->text(), QStringLiteral("5")) << "the refused number stays in the box";
        }
        save->setFocus(Qt::MouseFocusReason);
        hands::clickAt(save, Qt::LeftButton);
        EXPECT_EQ(c.conf->pages().modbus.ModCmdNum, 5);
        EXPECT_EQ(num->text(), QStringLiteral("5")) << "the box names another command than the one saved";
    }
}

// General Configuration 1 tells the panel's settings from the board's.
TEST(ConfigurationLegend, GeneralConfigurationOneCarriesTheTvikAndOrxBoxes)
{
    ConfigOpen c;
    ASSERT_TRUE(c.open());
    c.page(QStringLiteral("General Configuration 1"));
    QWidget *page = c.conf->tabs()->currentWidget();
    ASSERT_NE(page, nullptr);
    QWidget *tvik = nullptr, *orx = nullptr;
    for (QGroupBox *g : page->findChildren<QGroupBox *>()) {
        if (g->title() == QLatin1String("TVIK"))
            tvik = g;
        if (g->title() == QLatin1String("ORX"))
            orx = g;
    }
    ASSERT_NE(tvik, nullptr);
    ASSERT_NE(orx, nullptr);
    EXPECT_TRUE(tvik->isVisible());
    EXPECT_TRUE(orx->isVisible());
    // The box paints its own background: the corner outside its rounded frame shows it.
    const auto corner = [](QWidget *box) { return box->grab().toImage().pixelColor(0, box->height() - 1); };
    EXPECT_TRUE(orx->autoFillBackground());
    EXPECT_EQ(orx->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0)) << "ORX is grey";
    EXPECT_EQ(corner(orx), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_NE(corner(tvik), QColor(0xC0, 0xC0, 0xC0));
}

// The program graph's scale panel: a refused value keeps the panel open with what was typed.
TEST(ProgramScalePanel, ARefusedValueKeepsThePanelOpen)
{
    struct Entry {
        const char *what;
        const char *texts[4];
        bool taken;
    };
    const Entry entries[] = {
        {"not a number", {"120", "abc", "100", "-10"}, false},
        {"both ends of the left scale equal", {"50", "50", "100", "-10"}, false},
        {"both ends of the right scale equal", {"100", "0", "7", "7"}, false},
        {"whole numbers", {"120", "-20", "90", "10"}, true},
    };
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    ASSERT_TRUE(rig.waitFor([&] { return p.window().isItemEnabled(menu::cmdProgram); }, 10.0));
    p.window().action(menu::cmdProgram)->trigger();
    QPointer<ProgramWindow> w;
    ASSERT_TRUE(rig.waitFor(
        [&] {
            w = qobject_cast<ProgramWindow *>(p.forms().form(form::Program));
            return w && w->loaded();
        },
        20.0));
    ASSERT_TRUE(actionsSettled());
    auto *panel = w->findChild<QFrame *>(QStringLiteral("PctDisplay"));
    auto *picture = w->findChild<QWidget *>(QStringLiteral("pctProgram"));
    ASSERT_TRUE(panel && picture);
    const char *names[4] = {"txtLeftUpper", "txtLeftLower", "txtRightUpper", "txtRightLower"};
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.what);
        rig.dialogs.clear();
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), picture->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picture, &dbl);
        ASSERT_TRUE(panel->isVisible());
        for (int i = 0; i < 4; ++i)
            w->findChild<QLineEdit *>(QLatin1String(names[i]))->setText(QLatin1String(e.texts[i]));
        hands::clickAt(w->findChild<QPushButton *>(QStringLiteral("cmdSetGraph")), Qt::LeftButton);
        ASSERT_TRUE(actionsSettled());
        const int refusals = rig.dialogs.countMessages(QStringLiteral("Invalid Entry"));
        EXPECT_EQ(refusals, e.taken ? 0 : 1);
        EXPECT_EQ(panel->isVisible(), !e.taken);
        if (!e.taken) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(w->findChild<QLineEdit *>(QLatin1String(names[i]))->text(), QLatin1String(e.texts[i]))
                    << "what the operator typed stays to be corrected";
            }
        }
    }
}

} // namespace
