// The main window's menu shortcuts from the tool windows it owns: a key pressed where the
// operator's focus is reaches the main window's command, unless the tool window uses the key
// itself.
#include "operatorhands.h"
#include "link/formnames.h"
#include "waits.h"
#include "mainwindow/menucatalog.h"
#include "windows/windowlife.h"
#include "wholeprogramrig.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcutEvent>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Catches the shortcut events the main window's actions receive, and keeps them from running
// the command: the walk asks only where a key lands.
class ShortcutCatcher : public QObject {
public:
    explicit ShortcutCatcher(const QList<QAction *> &actions)
    {
        for (QAction *a : actions)
            a->installEventFilter(this);
    }
    QStringList reached;   // object names of the actions a key reached
    QStringList ambiguous; // a key carried twice in one window triggers nothing

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::Shortcut)
            return false;
        (static_cast<QShortcutEvent *>(e)->isAmbiguous() ? ambiguous : reached) << watched->objectName();
        return true;
    }
};

struct OwnKeys {
    Form form;
    QStringList keys; // portable text of the keys the window uses itself
};

// The tool windows, and the keys each one gives a meaning of its own.
const OwnKeys Windows[] = {
    {form::Setpoints, {}},
    {form::Tune, {}},
    {form::Alarm, {}},
    {form::Schedule, {}},
    {form::AutoGen, {}},
    {form::GraphProperties, {}},
    {form::Colors, {}},
    {form::Axes, {}},
    {form::Legend, {}},
    {form::Port, {}},
    {form::CommandLine, {QStringLiteral("Ctrl+X")}}, // clears the live list
    {form::AuxCmd, {}},
    {form::Backdoor, {}},
    {form::ConfTK, {QStringLiteral("Ctrl+R"), QStringLiteral("Ctrl+B")}}, // hidden menus, maximise
    {form::AuditLog,
     {QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+P"), QStringLiteral("F5"), QStringLiteral("Ctrl+X")}}, // its menu
    {form::LogView, {}},
    {form::Program, {QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+S"), QStringLiteral("Ctrl+P")}}, // its menu
    {form::About, {}},
    {form::Name, {}},
};

// A text box keeps its editing keys, a box for a value the window writes too.
bool editingKey(QWidget *focus, const QKeySequence &key)
{
    const bool textBox = qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
                         qobject_cast<QPlainTextEdit *>(focus);
    if (!textBox)
        return false;
    for (QKeySequence::StandardKey k : {QKeySequence::SelectAll, QKeySequence::Cut, QKeySequence::Copy,
                                        QKeySequence::Paste, QKeySequence::Delete, QKeySequence::Undo,
                                        QKeySequence::Redo, QKeySequence::DeleteEndOfLine})
        if (QKeySequence::keyBindings(k).contains(key))
            return true;
    return false;
}

bool activate(ProgramRig &rig, QWidget *w)
{
    person::activateGesture(w)();
    person::delivered();
    return rig.waitFor([&] { return QApplication::activeWindow() == w; }, 5.0);
}

void press(QWidget *w, const QKeySequence &key)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *target = focus && focus->window() == w ? focus : w;
    const QKeyCombination c = key[0];
    hands::key(target, c.key(), c.keyboardModifiers());
}

TEST(Shortcuts, EveryMainWindowShortcutReachesItsCommandFromEveryToolWindow)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    rig.store("sample", "600"); // only the windows talk to the unit
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QMainWindow &main = p.window();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kv::test::deadlineMs(5000)));

    // The keys, from the menu table: every item with a shortcut that the operator can choose.
    QList<QAction *> actions;
    for (const MenuItemSpec &s : mainMenuCatalog()) {
        QAction *a = s.shortcut.isEmpty() ? nullptr : p.window().action(s.name);
        if (a && a->isEnabled() && a->isVisible())
            actions << a;
    }
    ASSERT_GT(actions.size(), 15);
    ShortcutCatcher catcher(actions);

    // From the main window itself, every key reaches its item: what the walk compares against.
    ASSERT_TRUE(activate(rig, &main));
    p.window().pctplot()->setFocus();
    for (QAction *a : actions) {
        catcher.reached.clear();
        press(&main, a->shortcut());
        EXPECT_EQ(catcher.reached.join(QLatin1Char(' ')).toStdString(), a->objectName().toStdString()) << "from the main window: " << a->shortcut().toString().toStdString();
    }

    // The source viewer opens on a file the operator chooses.
    const QString source = rig.env.path(QStringLiteral("source.txt"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Label\r\n*\r\n\r\nTime         AP     \r\n46006.500000 23.40\r\n");
    }
    int walked = 0;
    for (const OwnKeys &c : Windows) {
        SCOPED_TRACE(formName(c.form).data());
        const Form name = c.form;
        QPointer<QWidget> w;
        // A window whose own key closed it is opened again for the next key.
        const auto open = [&] {
            if (w && w->isVisible())
                return activate(rig, w);
            p.forms().unloadForm(name);
            if (name == form::LogView)
                rig.dialogs.queueFileName(source);
            w = p.forms().showForm(name);
            // Its opening work has run: the keys land in a window that is ready.
            return w && rig.waitFor([&] { return w && w->isVisible() && WindowLife::of(w)->running() == 0; }, 30.0) &&
                   activate(rig, w);
        };
        ASSERT_TRUE(open());
        EXPECT_EQ(w->parentWidget(), &main) << "not owned by the main window";
        ++walked;
        for (QAction *a : actions) {
            const QKeySequence key = a->shortcut();
            const QString text = key.toString(QKeySequence::PortableText);
            catcher.reached.clear();
            catcher.ambiguous.clear();
            QWidget *focus = QApplication::focusWidget();
            const QString focusName = focus ? focus->objectName() : QString();
            press(w, key);
            EXPECT_TRUE(catcher.ambiguous.isEmpty()) << text.toStdString() << " carried twice";
            if (c.keys.contains(text) || editingKey(focus, key)) {
                EXPECT_TRUE(catcher.reached.isEmpty()) << text.toStdString() << " is the window's own";
            } else {
                EXPECT_EQ(catcher.reached.join(QLatin1Char(' ')).toStdString(), a->objectName().toStdString())
                    << text.toStdString() << " pressed in " << focusName.toStdString();
            }
            // What the window's own key opened (a file dialog, a print choice) goes away first.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top != w && top != &main && top->isVisible() && top->parentWidget() == w)
                    hands::closeBox(top);
            ASSERT_TRUE(open());
        }
        p.forms().unloadForm(name);
        EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0));
    }
    EXPECT_EQ(walked, int(std::size(Windows)));
}

// The walk of the report: Current Data open, its set point box in the focus; F5, F2 and Ctrl+L
// open Tune, the graph properties and the legend as they do from the main window, while Ctrl+A
// selects the box's text and opens nothing.
TEST(Shortcuts, FromCurrentDataTheMainWindowsKeysOpenTheirWindows)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    QMainWindow &main = p.window();
    main.show();
    ASSERT_TRUE(activate(rig, &main));
    p.window().pctplot()->setFocus();

    hands::key(p.window().pctplot(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().form(form::Setpoints) && p.forms().form(form::Setpoints)->isVisible(); }, 10.0));
    QPointer<QWidget> current = p.forms().form(form::Setpoints);
    ASSERT_TRUE(actionsSettled());

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Form opens;
    };
    const Step steps[] = {{Qt::Key_F5, Qt::NoModifier, form::Tune},
                          {Qt::Key_F2, Qt::NoModifier, form::GraphProperties},
                          {Qt::Key_L, Qt::ControlModifier, form::Legend}};
    // The graph properties stand until they are closed: once seen, they are sent away.
    QList<Form> seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *d = p.forms().form(form::GraphProperties); d && d->isVisible()) {
            seen << form::GraphProperties;
            hands::closeBox(d);
        }
    });
    closer.start(20);
    {
        ASSERT_TRUE(activate(rig, current));
        auto *box = current->findChild<QLineEdit *>(QStringLiteral("txtair"));
        ASSERT_TRUE(box);
        box->setFocus();
        box->deselect();
        hands::key(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(box->selectedText(), box->text()) << "Ctrl+A did not select the box's text";
        EXPECT_TRUE(queuedWorkRan());
        EXPECT_FALSE(p.forms().form(form::Alarm) && p.forms().form(form::Alarm)->isVisible()) << "Ctrl+A opened the alarms";
    }
    for (const Step &s : steps) {
        SCOPED_TRACE(formName(s.opens).data());
        ASSERT_TRUE(current);
        ASSERT_TRUE(activate(rig, current));
        QWidget *box = current->findChild<QLineEdit *>(QStringLiteral("txtair"));
        ASSERT_TRUE(box);
        box->setFocus();
        hands::key(box, s.key, s.mods);
        ASSERT_TRUE(rig.waitFor(
            [&] { return seen.contains(s.opens) || (p.forms().form(s.opens) && p.forms().form(s.opens)->isVisible()); },
            10.0));
        p.forms().unloadForm(s.opens);
        ASSERT_TRUE(actionsSettled());
    }
}

} // namespace
