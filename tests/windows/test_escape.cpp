// Esc in a tool window does what its Cancel or Close button does, or closes the window.
#include "operatorhands.h"
#include "waits.h"
#include "wholeprogramrig.h"
#include "link/menuitems.h"
#include "windows/windowcatalog.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

TEST(EscapeKey, ClosesEveryToolWindow)
{
    ProgramRig rig;
    // In programmable mode, so that the program window stays open until Esc closes it.
    ASSERT_TRUE(rig.tcpProgrammableUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    // The source viewer shows the log being written; without one it would ask for a file first.
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("escape.txt")));
    p.window().action(menu::cmdsave)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.core().files().filelog; }, 5.0));
    for (const WindowRow &row : WindowCatalogue) {
        if (row.esc != EscKey::Closes)
            continue;
        SCOPED_TRACE(row.caption.data());
        const Form name = row.form;
        QPointer<QWidget> w = p.forms().showForm(name);
        ASSERT_TRUE(w);
        ASSERT_TRUE(rig.waitFor([&] { return w && w->isVisible(); }, 5.0));
        // What the window reads from the unit at opening is over before the operator presses a key.
        ASSERT_TRUE(queuedWorkRan());
        ASSERT_TRUE(actionsSettled());
        ASSERT_TRUE(w && w->isVisible()) << "closed before Esc was pressed";
        person::activateGesture(w)();
        person::delivered();
        QWidget *focused = QApplication::focusWidget();
        hands::key(focused && w->isAncestorOf(focused) ? focused : w.data(), Qt::Key_Escape);
        // Gone, or hidden for its opener to unload.
        EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0));
        p.forms().unloadForm(name);
    }
}

// The Security page in its own window (Configure > Security): Esc closes it, also once the
// operator has clicked into it. Its "Cancel Entry" button cancels an entry, not the window.
TEST(EscapeKey, ClosesTheSecurityWindow)
{
    ProgramRig rig;
    ASSERT_TRUE(rig.tcpUnit());
    ASSERT_TRUE(rig.start());
    Program &p = *rig.program;
    p.window().show();
    p.window().action(menu::cmdUsers)->trigger();
    ASSERT_TRUE(rig.waitFor([&] { return p.forms().form(form::Backdoor) && p.forms().form(form::Backdoor)->isVisible(); }, 10.0));
    QPointer<QWidget> w = p.forms().form(form::Backdoor);
    ASSERT_TRUE(actionsSettled());
    ASSERT_TRUE(w);
    person::activateGesture(w)();
    person::delivered();
    auto *first = w->findChild<QWidget *>(QStringLiteral("txtFirstName"));
    ASSERT_NE(first, nullptr);
    hands::clickAt(first, Qt::LeftButton);
    hands::key(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(), Qt::Key_Escape);
    EXPECT_TRUE(rig.waitFor([&] { return !w || !w->isVisible(); }, 5.0));
}

} // namespace
