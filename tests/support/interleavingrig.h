#pragma once
// The operator's timing against the whole program and a slow or silent simulated chamber: a
// window closed, a button pressed again or another window opened while an action waits.
#include "mainwindow/mainwindow.h"
#include "operatorhands.h"
#include "person.h"
#include "wholeprogramrig.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QWindow>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace kv::test {

struct InterleavingRig : ProgramRig {
    // A person reads a box before answering it; the program runs on meanwhile.
    InterleavingRig() { dialogs.answerAfterMs = 700; }
    bool startOnTcp(const QStringList &simArgs = {})
    {
        return tcpUnit(simArgs) && start();
    }
    // A unit that runs panel programs (the Program menu is open).
    bool startProgrammable()
    {
        return tcpProgrammableUnit() && start();
    }
    QPointer<QWidget> open(MenuItem menuItem, Form form)
    {
        program->window().action(menuItem)->trigger();
        if (!waitFor([&] { return program->forms().IsFormLoaded(form); }, 10))
            return nullptr;
        return program->forms().form(form);
    }
    // The window shown and active, and `control` scrolled into its view, so a person can reach it.
    bool present(QWidget *window, QWidget *control)
    {
        window->show();
        window->raise();
        person::activateGesture(window)();
        person::delivered();
        if (control)
            for (QWidget *a = control->parentWidget(); a; a = a->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(a))
                    area->ensureWidgetVisible(control);
        return waitFor([&] {
            QWindow *handle = window->windowHandle();
            return handle && handle->isExposed() && QApplication::activeWindow() == window;
        }, 10);
    }
    int count(const QString &command) const { return int(received().count(command)); }
    bool sawStarting(const QString &prefix) const
    {
        const QStringList lines = received();
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
    }
    // The main window's polling still runs: a new "?AP" reaches the unit.
    bool stillPolls()
    {
        const int before = count(QStringLiteral("?AP"));
        return waitFor([&] { return count(QStringLiteral("?AP")) > before; }, 15);
    }
    // The operator goes into a box of the window and types over its value.
    static void typeInto(QWidget *window, QLineEdit *box, const QString &text)
    {
        hands::activate(window);
        hands::typeOver(box, text);
    }
    // Runs `action` (a press that waits on the unit) and gives the window's close box `afterMs`
    // into it.
    void closeDuring(QWidget *window, int afterMs, const std::function<void()> &action)
    {
        QTimer::singleShot(afterMs, person::closeBoxGesture(window));
        action();
    }
};

} // namespace kv::test
