/*
 * Drives the trace window and the poll list editor with mouse, keys and button clicks, and checks
 * what they show and what they change in the rig's state. In the trace tests the hub passes lines
 * to an attached window and log text to its own log, so the log can outlive the window. In the
 * editor tests typing stays in the window until Save writes it to the poll list, and a new layout
 * of the rows throws it away. Scripted dialogs need their answers queued before the action that
 * opens them.
 */
#include "operatorhands.h"
#include "stateaccess.h"
#include "cmdlinerig.h"
#include "mainwindow/commandline/commandlineconfigwindow.h"
#include "mainwindow/commandline/commandlinehub.h"
#include "mainwindow/commandline/commandlinewindow.h"
#include "nulllinkui.h"
#include "testtext.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QStringList linesOf(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A shown trace window attached to a hub, with fixed hooks in place of the program. The members
// are built in the order written, after the base's state and dialogs, so the hub may refer to all
// of them.
struct TraceRig : CmdLineRig {
    NullLinkUi inner;
    CommandLineHub hub{inner, test::linkControl(state), dialogs};
    // One entry for each call of the closed hook, so a missing or doubled call shows in the size.
    std::vector<bool> closings;
    // The window deletes itself after it is closed, and the QPointer then turns null.
    QPointer<CommandLineWindow> window;

    TraceRig()
    {
        CommandLineWindow::Hooks hooks;
        hooks.sessionName = [] { return q("[Run 4] "); };
        hooks.unitSerial = [] { return q("T77"); };
        hooks.now = [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5)); };
        hooks.logFolder = [this] { return env.root(); };
        // The hooks keep a pointer to this rig, so it must not be copied or moved.
        hooks.closed = [this](bool notShown) { closings.push_back(notShown); };
        window = new CommandLineWindow(hub.log(), hooks);
        hub.attachWindow(window);
        window->show();
    }
    // Runs before the members are destroyed, so the window goes while the hub and its log still
    // exist. After a close the pointer is null and the delete does nothing.
    ~TraceRig() { delete window.data(); }
};

TEST(CommandLineWindow, TraceFillsFreezesAndClears)
{
    TraceRig rig;
    ASSERT_TRUE(rig.hub.isCommandLineOpen());
    rig.hub.clearList();
    rig.hub.addCommandLineLine(q("COM 3"));
    rig.hub.addCommandLineLine(wire("?AP") + q(" - 23.4"));
    QListWidget *live = rig.window->List1();
    QListWidget *frozen = rig.window->List2();
    EXPECT_EQ(linesOf(live), (QStringList{q("COM 3"), wire("?AP") + q(" - 23.4")}));
    EXPECT_FALSE(frozen->isVisible());

    hands::doubleClickAt(live->viewport(), Qt::LeftButton, {}, live->visualItemRect(live->item(0)).center());
    ASSERT_TRUE(frozen->isVisible());
    EXPECT_EQ(linesOf(frozen).last(), q("Line Temporarily Saved"));
    // The two trace lines and the closing note that the freeze adds.
    EXPECT_EQ(frozen->count(), 3);

    // The live list goes on underneath; a second freeze leaves the copy as it is.
    rig.hub.addCommandLineLine(q("---------------"));
    rig.window->freezeList();
    // Copying again would give 4 here, three live lines and the note. The equal count of the live
    // list below is its two first lines and the new one.
    EXPECT_EQ(frozen->count(), 3);
    EXPECT_EQ(live->count(), 3);

    hands::clickAt(frozen->viewport(), Qt::LeftButton);
    EXPECT_FALSE(frozen->isVisible());

    // Ctrl+X empties the live list only for the moment: the next line from the hub appears as
    // usual.
    hands::key(live, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(live->count(), 0);
    rig.hub.addCommandLineLine(q("IP Address: 127.0.0.2"));
    EXPECT_EQ(live->count(), 1);
}

TEST(CommandLineWindow, LogMenuStartsTheLogAndShowsItInTheCaption)
{
    TraceRig rig;
    const QString path = rig.env.path(q("CLLog T77_03-07-25_1405.txt"));
    // Queued first, because trigger() returns only when the dialog has been answered and the log
    // has started.
    rig.dialogs.queueFileName(path);
    rig.window->cmdLog()->trigger();
    EXPECT_TRUE(rig.state.link.CommTrace);
    EXPECT_EQ(rig.window->windowTitle(), q("[Run 4] ") + path);
    ASSERT_FALSE(rig.dialogs.records().empty());
    EXPECT_EQ(rig.dialogs.records().front().filter, q("Text (*.txt)")) << "the kind of the name it proposes";
    rig.hub.writeCommandLineLog(q("?AP\r - 23.4\r\n"));
    EXPECT_EQ(readAll(path), QByteArray("?AP\r - 23.4\r\n"));
}

// The save dialog a person sees opens on the text filter for the ".txt" name it proposes.
TEST(CommandLineWindow, LogDialogOpensOnTheTextFilter)
{
    CmdLineRig rig;
    NullLinkUi inner;
    // The real Qt dialogs, because a scripted one records the filter it was given but cannot show
    // which one the dialog selects.
    QtDialogs real;
    CommandLineHub hub(inner, test::linkControl(rig.state), real);
    CommandLineWindow::Hooks hooks;
    hooks.sessionName = [] { return QString(); };
    hooks.unitSerial = [] { return q("T77"); };
    hooks.now = [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5)); };
    hooks.logFolder = [&rig] { return rig.env.root(); };
    hooks.closed = [](bool) {};
    // It may live on the stack only because it is never closed here; closing would make it delete
    // itself. Declared after the hub, it is destroyed before it.
    CommandLineWindow window(hub.log(), hooks);
    hub.attachWindow(&window);
    window.show();
    QString filter, file;
    QTimer person;
    // trigger() below blocks while the dialog is open, so the timer plays the person from within
    // the dialog's own event loop: it notes filter and file, then cancels. Without the reject()
    // the test would hang.
    QObject::connect(&person, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) {
                filter = d->selectedNameFilter();
                file = d->selectedFiles().value(0);
                d->reject();
            }
    });
    person.start(20);
    window.cmdLog()->trigger();
    EXPECT_EQ(filter, q("Text (*.txt)"));
    EXPECT_TRUE(file.endsWith(q("CLLog T77_03-07-25_1405.txt"))) << file.toStdString();
    EXPECT_FALSE(rig.state.link.CommTrace) << "cancelled";
}

// The answer decides about the log and not about the window, which closes even on Cancel. The hook
// gets true when the window counts as closed and false when a kept log makes it still count as
// shown.
TEST(CommandLineWindow, ClosingWhileLoggingFollowsTheAnswer)
{
    struct Case {
        const char *name;
        bool logging;
        int answer;
        bool notShown;
        bool stillLogging;
    } cases[] = {
        {"no log", false, Msg::Ok, true, false},
        {"log stopped", true, Msg::Ok, true, false},
        {"log kept", true, Msg::Cancel, false, true},
    };
    for (const Case &c : cases) {
        TraceRig rig;
        if (c.logging) {
            ASSERT_TRUE(rig.hub.log().openLog(rig.env.path(q("l.txt"))));
        }
        rig.dialogs.queueAnswer(c.answer);
        EXPECT_TRUE(rig.window->close()) << c.name; // closes in every case
        // The deletion is only posted by close(), and no event loop runs here to carry it out, so
        // it is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(rig.window.isNull()) << c.name;
        EXPECT_FALSE(rig.hub.isCommandLineOpen()) << c.name;
        // The braces make a list of one value, so this also proves that the hook ran exactly once.
        EXPECT_EQ(rig.closings, std::vector<bool>{c.notShown}) << c.name;
        EXPECT_EQ(rig.state.link.CommTrace, c.stillLogging) << c.name;
        // With the window gone the exchanges still reach a kept log.
        rig.hub.addCommandLineLine(q("ignored"));
        rig.hub.writeCommandLineLog(q("x\r\n"));
        if (c.logging) {
            // A kept log receives the text through the hub. A stopped one leaves its file in
            // place, empty.
            EXPECT_EQ(readAll(rig.env.path(q("l.txt"))), c.stillLogging ? QByteArray("x\r\n") : QByteArray())
                << c.name;
        }
    }
}

// The editor window on the rig's own poll list. The window is deleted before the base, because it
// works on the base's editor.
struct ConfigRig : CmdLineRig {
    QPointer<CommandLineConfigWindow> window{new CommandLineConfigWindow(editor)};
    ~ConfigRig() { delete window.data(); }
};

TEST(CommandLineConfigWindow, RowsFollowTheScrollBarAndTheLivePollList)
{
    ConfigRig rig;
    CommandLineConfigWindow *w = rig.window;
    EXPECT_EQ(w->windowTitle(), q("Configure Command Line"));
    // The scroll bar holds the highest slot number, and slots count from 0, so the value 7 gives 8
    // rows.
    ASSERT_EQ(w->rowCount(), 8);
    EXPECT_EQ(w->cmbCmd(0)->currentText(), q("?AP"));
    EXPECT_EQ(w->cmbCmd(7)->currentText(), q("?RS"));
    EXPECT_EQ(w->txtCmdLbl(7)->text(), q("RH Set Point"));
    EXPECT_EQ(w->vsbPVnum()->minimum(), 5);
    EXPECT_EQ(w->vsbPVnum()->maximum(), 20);

    // Unsaved typing is replaced at the next layout.
    w->cmbCmd(2)->setEditText(q("?ZZ"));
    w->vsbPVnum()->setValue(8);
    ASSERT_EQ(w->rowCount(), 9);
    EXPECT_EQ(w->cmbCmd(8)->currentText(), q("?XP"));
    EXPECT_EQ(w->txtCmdLbl(8)->text(), q("Auxiliary Temperature"));
    EXPECT_EQ(w->cmbCmd(2)->currentText(), q("?WP"));

    // The scroll bar limits 30 to its maximum of 20, which gives 21 rows.
    w->vsbPVnum()->setValue(30);
    EXPECT_EQ(w->rowCount(), 21);

    // Choosing a command brings its slot's label, not its colour.
    w->vsbPVnum()->setValue(7);
    const QString before = w->shpColor(3)->styleSheet();
    w->cmbCmd(3)->setCurrentIndex(14);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test sends it itself.
    emit w->cmbCmd(3)->activated(14);
    EXPECT_EQ(w->txtCmdLbl(3)->text(), q("Dew Point"));
    EXPECT_EQ(w->shpColor(3)->styleSheet(), before);
}

// A command of any length, stored or typed, keeps the window as wide as it is with the usual ones
// and on the screen: the box scrolls its text.
TEST(CommandLineConfigWindow, AVeryLongCommandDoesNotWidenTheWindow)
{
    const QString longCommand = q("?MM B600 ") + QString(400, QLatin1Char('7'));
    // Measured on a separate window with the usual commands, which is gone again before the long
    // one is built.
    int usualWidth = 0;
    {
        ConfigRig usual;
        usual.window->show();
        usualWidth = usual.window->frameGeometry().width();
    }
    CmdLineRig rig;
    // Stored before the window exists, because the rows are filled when it is built. ConfigRig
    // creates its window at once and would be too early.
    rig.keeper.setCommand(2, longCommand);
    QPointer<CommandLineConfigWindow> w{new CommandLineConfigWindow(rig.editor)};
    w->show();
    ASSERT_EQ(w->cmbCmd(2)->currentText(), longCommand);
    const int available = w->screen()->availableGeometry().width();
    EXPECT_LE(w->frameGeometry().width(), available);
    EXPECT_LE(w->frameGeometry().width(), usualWidth) << "a stored long command widened the window";

    hands::typeOver(w->cmbCmd(4)->lineEdit(), longCommand);
    EXPECT_TRUE(w->cmbCmd(4)->currentText().endsWith(longCommand));
    EXPECT_LE(w->frameGeometry().width(), usualWidth) << "a typed long command widened the window";
    delete w.data();
}

// Each command the program comes with shows whole in its box, the longest ones too, without the
// window being widened for it from outside.
TEST(CommandLineConfigWindow, TheUsualCommandsShowWhole)
{
    ConfigRig rig;
    CommandLineConfigWindow *w = rig.window;
    // The highest value lays out all 21 slots, so every built-in command is measured.
    w->vsbPVnum()->setValue(w->vsbPVnum()->maximum());
    w->show();
    ASSERT_EQ(w->rowCount(), 21);
    for (int row = 0; row < w->rowCount(); ++row) {
        QComboBox *box = w->cmbCmd(row);
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        // The style works out the text field from this option and not from the box, so it has to
        // be told that the box is editable.
        opt.editable = true;
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        // Compares the text's width in pixels with the edit field alone, without the arrow and the
        // frame.
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->currentText()), field.width())
            << row << " \"" << box->currentText().toStdString() << "\" in " << field.width() << "px";
    }
}

TEST(CommandLineConfigWindow, SwatchSaveAndRevert)
{
    ConfigRig rig;
    CommandLineConfigWindow *w = rig.window;
    w->show();
    rig.dialogs.queueColor(0x00FF00u);
    hands::clickAt(w->shpColor(1), Qt::LeftButton);
    // The new colour is at first held only by the editor. The poll list gets it with Save, as
    // checked below.
    EXPECT_EQ(rig.editor.EditHue[1], 0x00FF00u);
    EXPECT_TRUE(w->shpColor(1)->styleSheet().contains(q("#00ff00")));

    // Row 9 exists only after the scroll bar has laid out ten rows. Typing has to come after this,
    // since the layout replaces unsaved text.
    w->vsbPVnum()->setValue(9);
    w->txtCmdLbl(9)->setText(q("Aux SP"));
    w->cmdSave()->click();
    EXPECT_EQ(rig.state.poll.PVCount, 9);
    EXPECT_EQ(rig.state.poll.entries[9].label, q("Aux SP"));
    EXPECT_EQ(rig.state.poll.entries[1].color, 0x00FF00u);
    EXPECT_EQ(rig.settings.get(q("CmdLineAltered")), q("True"));

    w->txtCmdLbl(4)->clear();
    // An empty label refuses the whole save just as an empty command would, and the poll list
    // keeps the old label.
    w->cmdSave()->click();
    EXPECT_EQ(rig.dialogs.countMessages(q("All commands must be populated.")), 1);
    EXPECT_EQ(rig.state.poll.entries[4].label, q("Water Set Point"));

    w->cmdDefault()->click();
    EXPECT_EQ(w->vsbPVnum()->value(), 7);
    ASSERT_EQ(w->rowCount(), 8);
    EXPECT_EQ(w->txtCmdLbl(4)->text(), q("Water Set Point"));
    // The revert also takes back the colour that was saved above.
    EXPECT_EQ(rig.editor.EditHue[1], 0x63BA45u);

    // At 7 already: the rows are laid out again all the same.
    w->txtCmdLbl(0)->setText(q("typed"));
    // The scroll bar reports only changes of its value, so a revert from 7 to 7 gives no signal.
    // The button has to lay out the rows itself, or the typed label would stay.
    w->cmdDefault()->click();
    EXPECT_EQ(w->txtCmdLbl(0)->text(), q("Air Temperature"));
}

} // namespace
