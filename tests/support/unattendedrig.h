#pragma once
// The desk nobody sits at: the whole program against its own simulated chamber, where one box the
// program shows is left standing as long as an absent operator leaves it, with the event loop
// running, and the chamber's own clock tells when each polling cycle reached it.
#include "operatorhands.h"
#include "person.h"
#include "wholeprogramrig.h"

#include "acquisition/acquisitionloop.h"
#include "acquisition/acquisitionstate.h"
#include "mainwindow/mainwindow.h"
#include "platform/eventpump.h"
#include "windows/windowlife.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace kv::test {

struct UnattendedRig : ProgramRig {
    // The first box whose prompt holds `match` (or whose title is it) stands `seconds`, or until
    // it closes itself when it is timed, and is then answered `answer`. Every other box is
    // answered at once: `othersAnswer`, or OK (its own time-out) for a box that closes itself.
    struct Standing {
        QString match;
        int seconds = 20;
        int answer = Msg::Ok;
        std::function<void()> onOpen; // runs as the box opens, before its time starts
        bool opened = false;
        bool answered = false;
        MessageBoxRequest request;
        qint64 openedAtMs = -1; // on the unit's clock
        qint64 answeredAtMs = -1;
        int depth = 0; // how deep in the event loop's waits it opened
    } standing;
    int othersAnswer = Msg::Yes;

    UnattendedRig() { queueNext(); }
    ~UnattendedRig() { m_inExchange.reset(); }

    bool startOnTcp(const QStringList &simArgs = {}) { return tcpUnit(simArgs) && start(); }
    // The unit behind serial port 3, a pseudo-terminal.
    bool startOnSerial() { return serialUnit(3) && start(); }
    bool startOn(bool serial) { return serial ? startOnSerial() : startOnTcp(); }
    bool startProgrammable() { return tcpProgrammableUnit() && start(); }

    // Opens a window from its main-window item; its first reads are over when this returns.
    QPointer<QWidget> open(MenuItem menuItem, Form form)
    {
        program->window().action(menuItem)->trigger();
        if (!waitFor([&] { return program->forms().IsFormLoaded(form); }, 15))
            return nullptr;
        QPointer<QWidget> w = program->forms().form(form);
        return settle() ? w : nullptr;
    }
    // Queued work and every exchange of the opened windows are done.
    [[nodiscard]] bool settle() { return waitFor([] { return EventPump::waitingWork() == 0; }, 15); }

    // Goes into a box of the window and types over its value, as the operator does.
    static QLineEdit *typeInto(QWidget *window, const char *name, const QString &text)
    {
        auto *box = window ? window->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
        if (!box)
            return nullptr;
        window->show();
        person::activateGesture(window)();
        person::delivered();
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        hands::keys(box, text);
        return box;
    }

    // Brings the widget into view in its window (its page, its scrolled part) and clicks it as a
    // person does.
    static void clickAsPerson(QWidget *w, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *top = w->window();
        top->show();
        person::activateGesture(top)();
        person::delivered();
        for (QWidget *c = w; c && c != top; c = c->parentWidget()) {
            auto *stack = qobject_cast<QStackedWidget *>(c->parentWidget());
            if (!stack)
                continue;
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                tabs->setCurrentWidget(c);
            else
                stack->setCurrentWidget(c);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p))
                scroll->ensureWidgetVisible(w);
        person::click(w, QPoint(-1, -1), Qt::LeftButton, mods);
    }

    // The unit slow enough that a click lands inside a poll exchange; once the box is up it
    // answers at its usual pace again, so what is measured is the box, not the slow line.
    void slowUntilTheBox()
    {
        sim->ok(QStringLiteral("latency 250"));
        standing.onOpen = [this] { sim->ok(QStringLiteral("latency 0")); };
    }

    // A value typed into a window's box and committed with Return while the unit stays silent on
    // its write (`silence`, a pattern of the simulator); `duringPoll`: Return is pressed while a
    // poll exchange holds the link.
    bool commitUnanswered(MenuItem item, Form form, const char *box, const char *silence, bool duringPoll)
    {
        if (!startOnTcp())
            return false;
        QPointer<QWidget> w = open(item, form);
        // The window's first reads are over once the box shows the unit's value.
        auto *shown = w ? w->findChild<QLineEdit *>(QString::fromLatin1(box)) : nullptr;
        if (!shown || !waitFor([&] { return !shown->text().isEmpty() && WindowLife::of(w)->running() == 0; }, 15))
            return false;
        if (!settle())
            return false;
        QLineEdit *edit = typeInto(w, box, QStringLiteral("45"));
        if (!edit || !sim->ok(QStringLiteral("fault silence ") + QString::fromLatin1(silence)))
            return false;
        if (!duringPoll) {
            person::key(edit, Qt::Key_Return);
            return true;
        }
        slowUntilTheBox();
        duringPollExchange([edit = QPointer<QLineEdit>(edit)] {
            if (edit)
                person::key(edit, Qt::Key_Return);
        });
        return true;
    }

    // Runs `input` once a polling cycle is in the middle of an exchange with the unit: what a
    // person does then (a click, a key) reaches the window system while the link is taken.
    void duringPollExchange(std::function<void()> input)
    {
        m_inExchange = std::make_unique<QTimer>();
        m_inExchange->setInterval(5);
        QObject::connect(m_inExchange.get(), &QTimer::timeout, [this, input] {
            // Inside the exchange: the bridge's wait, or the clock's cycle awaiting its reply.
            const bool inExchange = EventPump::linkTaken() || program->core().link().exchangeInFlight();
            if (!inExchange || !program->core().acquisition().IsTalking || !m_inExchange->isActive())
                return;
            m_inExchange->stop();
            inputGivenAtMs = sim->clockMs();
            input();
        });
        m_inExchange->start();
    }
    qint64 inputGivenAtMs = -1;

    // Waits until the box has stood its time and `seconds` have passed since it opened.
    bool watchFor(double seconds)
    {
        if (!waitFor([&] { return standing.opened; }, 60))
            return false;
        const bool stood = waitFor([&] { return standing.answered && m_sinceOpen.elapsed() >= qint64(seconds * 1000); }, seconds + 40);
        watchedToMs = sim->clockMs();
        return stood;
    }
    qint64 watchedToMs = -1;

    // Everything that can keep the sample clock off, as it stood halfway through the box's stand:
    // told when a row fails.
    std::string midway;
    std::string stateNow()
    {
        const ProgramState &st = program->state();
        const AcquisitionState &acq = program->core().acquisition();
        return QStringLiteral("Timer1 %1, held off %2, CommandBusy %3, input held %4, Timer_Busy %5, "
                              "CommStopped %6, LinkLost %7, IsTalking %8, cycle waiting %9, wait depth %10")
            .arg(sv.timer1.isEnabled())
            .arg(sv.timer1.heldOff())
            .arg(st.link.CommandBusy)
            .arg(EventPump::linkTaken())
            .arg(acq.Timer_Busy)
            .arg(st.link.CommStopped)
            .arg(st.link.LinkLost)
            .arg(acq.IsTalking)
            .arg(program->core().loop().cycleWaiting())
            .arg(pump.depth())
            .toStdString();
    }
    // The commands the unit heard from `fromMs` to `toMs`, with their times.
    std::string heard(qint64 fromMs, qint64 toMs) const
    {
        std::string out;
        int n = 0;
        for (const SimProcess::Received &r : sim->transcript())
            if (r.atMs >= fromMs && r.atMs <= toMs && ++n <= 60)
                out += std::to_string(r.atMs) + " " + r.line.toStdString() + "\n";
        return out;
    }

    // When each polling cycle began on the unit's clock (a unit that does not answer counted too).
    QList<qint64> cycleStarts() const
    {
        QList<qint64> out;
        const QList<SimProcess::Received> t = sim->transcript();
        for (const qsizetype i : SimProcess::cycleStarts(t, true))
            out << t[i].atMs;
        return out;
    }
    // The longest time from `fromMs` to `toMs` without a cycle beginning, the ends counted.
    qint64 longestGap(qint64 fromMs, qint64 toMs) const
    {
        qint64 last = fromMs, longest = 0;
        for (const qint64 at : cycleStarts()) {
            if (at <= fromMs || at > toMs)
                continue;
            longest = std::max(longest, at - last);
            last = at;
        }
        return std::max(longest, toMs - last);
    }
    int cyclesBetween(qint64 fromMs, qint64 toMs) const
    {
        const QList<qint64> s = cycleStarts();
        return int(std::count_if(s.begin(), s.end(), [&](qint64 at) { return at > fromMs && at <= toMs; }));
    }
    // When `command` first reached the unit after `fromMs`; -1 when it did not.
    qint64 firstAfter(const QByteArray &command, qint64 fromMs) const
    {
        for (const SimProcess::Received &r : sim->transcript())
            if (r.atMs >= fromMs && r.line == command)
                return r.atMs;
        return -1;
    }

private:
    void queueNext()
    {
        dialogs.queueAnswer([this](const MessageBoxRequest &r) {
            queueNext();
            return answer(r);
        });
    }
    int answer(const MessageBoxRequest &r)
    {
        const bool timed = r.timeoutSeconds > 0;
        if (standing.opened || standing.match.isEmpty()
            || !(r.prompt.contains(standing.match) || r.title == standing.match))
            return timed ? int(Msg::Ok) : othersAnswer;
        standing.opened = true;
        standing.request = r;
        standing.depth = pump.depth();
        if (standing.onOpen)
            standing.onOpen();
        standing.openedAtMs = sim->clockMs();
        m_sinceOpen.start();
        const int seconds = timed ? std::min(standing.seconds, r.timeoutSeconds) : standing.seconds;
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        QTimer::singleShot(seconds * 500, &loop, [this] { midway = stateNow(); });
        loop.exec();
        standing.answeredAtMs = sim->clockMs();
        standing.answered = true;
        // A timed box that ran out answers as its time-out does.
        return timed && seconds == r.timeoutSeconds ? int(Msg::Ok) : standing.answer;
    }

    QElapsedTimer m_sinceOpen;
    std::unique_ptr<QTimer> m_inExchange;
};

} // namespace kv::test
