#pragma once
// The whole program against a chamber that answers as slowly as a real panel behind a serial
// adapter, and an operator who acts while the program waits for one of the unit's replies: the
// moment is taken inside an exchange, the input goes through the window system as a person's.
#include "person.h"
#include "wholeprogramrig.h"
#include "platform/eventpump.h"
#include "core/programcore.h"
#include "link/controllerlink.h"
#include "windows/windowlife.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kv::test {

// A person's hand that acts `offsetMs` after the unit received a command that opens an
// exchange, and a watch on the units' transcripts that notes where the action's own command
// arrived: how many commands came between the exchange acted in and it. Both run on a thread of
// their own: the moment and the watch are the unit's and the person's, never the program's
// thread's, whatever that thread is busy with.
class ExchangeMoment {
public:
    using Opens = std::function<bool(const QString &line)>;
    ExchangeMoment(SimProcess &trigger, Opens opens, int offsetMs, SimProcess &heard, QStringList prefixes)
        : m_trigger(trigger), m_opens(std::move(opens)), m_offsetMs(offsetMs), m_heard(heard),
          m_prefixes(std::move(prefixes)), m_triggerFrom(trigger.receivedLines().size())
    {
    }
    ~ExchangeMoment()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ExchangeMoment(const ExchangeMoment &) = delete;
    ExchangeMoment &operator=(const ExchangeMoment &) = delete;

    void fire(person::Gesture act)
    {
        m_thread = std::thread([this, act = std::move(act)] { run(act); });
    }
    bool acted() const { return m_acted; }
    bool reached() const { return m_reached; }
    // The commands the units heard after the exchange acted in and before the action's own: 0
    // when the action's command came next. Valid once reached().
    qsizetype commandsBetween() const { return m_between; }
    // Where in the heard unit's transcript the action's command is, and what that unit heard
    // between the exchange acted in and it. Valid once reached().
    qsizetype heardAt() const { return m_heardAt; }
    QStringList heardBetween() const
    {
        QStringList out;
        if (m_reached)
            for (const QByteArray &l : m_heard.receivedLines().mid(m_heardFrom, m_heardAt - m_heardFrom))
                out << QString::fromLatin1(l);
        return out;
    }
    QString line() const { return m_reached ? m_line : QString(); }
    // The command of the exchange acted in.
    QString opening() const { return m_acted ? m_opening : QString(); }

private:
    using Clock = std::chrono::steady_clock;
    void run(const person::Gesture &act)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        const bool oneUnit = &m_trigger == &m_heard;
        qsizetype seen = m_triggerFrom, openedAt = -1;
        Clock::time_point opened;
        for (bool found = false; !found;) {
            if (m_stop || Clock::now() > deadline)
                return;
            const QList<QByteArray> lines = m_trigger.receivedLines();
            for (; seen < lines.size() && !found; ++seen)
                if (m_opens(QString::fromLatin1(lines[seen]))) {
                    found = true;
                    opened = Clock::now();
                    openedAt = seen;
                }
            if (!found)
                pause();
        }
        while (Clock::now() < opened + std::chrono::milliseconds(m_offsetMs))
            pause();
        const qsizetype triggerBefore = m_trigger.receivedLines().size();
        const qsizetype heardBefore = m_heard.receivedLines().size();
        act();
        // A hand that came late (a loaded machine) acted in the exchange the unit had begun by then.
        // Reading the transcripts takes a while and the input is the program's once posted: what
        // it sent for the action meanwhile came after the hand, not before it.
        const QList<QByteArray> begun = m_trigger.receivedLines();
        const QList<QByteArray> heardNow = oneUnit ? begun : m_heard.receivedLines();
        const qsizetype ownFirst = firstOwn(heardNow, oneUnit ? triggerBefore : heardBefore);
        const qsizetype actedIn = std::max(openedAt, (oneUnit && ownFirst >= 0 ? ownFirst : begun.size()) - 1);
        m_opening = QString::fromLatin1(begun[actedIn]);
        const qsizetype heardFrom = oneUnit ? actedIn + 1 : (ownFirst >= 0 ? ownFirst : heardNow.size());
        m_heardFrom = heardFrom;
        m_acted = true;
        for (qsizetype from = heardFrom;;) {
            if (m_stop || Clock::now() > deadline)
                return;
            const QList<QByteArray> lines = m_heard.receivedLines();
            for (; from < lines.size(); ++from) {
                const QString l = QString::fromLatin1(lines[from]);
                for (const QString &p : m_prefixes)
                    if (l.startsWith(p)) {
                        // On another unit, the first unit's commands up to this sighting count too.
                        m_between = from - heardFrom + (oneUnit ? 0 : m_trigger.receivedLines().size() - actedIn - 1);
                        m_heardAt = from;
                        m_line = l;
                        m_reached = true;
                        return;
                    }
            }
            pause();
        }
    }

    // The first of `lines` from `from` on that is one of the action's commands, or -1.
    qsizetype firstOwn(const QList<QByteArray> &lines, qsizetype from) const
    {
        for (qsizetype i = from; i < lines.size(); ++i)
            for (const QString &p : m_prefixes)
                if (QString::fromLatin1(lines[i]).startsWith(p))
                    return i;
        return -1;
    }

    SimProcess &m_trigger;
    Opens m_opens;
    int m_offsetMs;
    SimProcess &m_heard;
    QStringList m_prefixes;
    qsizetype m_triggerFrom;
    std::atomic<qsizetype> m_heardFrom{0};
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_acted{false}, m_reached{false};
    std::atomic<qsizetype> m_between{-1}, m_heardAt{-1};
    QString m_line, m_opening;
};

struct BusyLinkRig : ProgramRig {
    // A second unit behind another port.
    std::unique_ptr<SimProcess> other;

    // A person reads a question before answering it; the program runs on meanwhile.
    BusyLinkRig() { dialogs.answerAfterMs = 700; }

    enum class Transport { Tcp, Serial };
    // The unit behind a TCP address or a serial pseudo-terminal (port 3); a programmable one runs
    // panel programs (the Program menu is open).
    bool unitOn(Transport t, bool programmable = false)
    {
        QStringList args;
        if (programmable) {
            const QString scenario = env.path(QStringLiteral("programmable.ini"));
            QFile f(scenario);
            if (!f.open(QIODevice::WriteOnly) || f.write("[unit]\nprogram_mode = PG\n") < 0)
                return false;
            args = {QStringLiteral("--scenario"), scenario};
        }
        if (t == Transport::Tcp)
            return tcpUnit(args);
        SimProcess::Options o;
        o.tcp = false;
        o.ptyLink = comPath(3);
        o.extraArgs = args;
        sim = std::make_unique<SimProcess>(o);
        store(BaseSettings(QStringLiteral("3")));
        return sim->isReady();
    }

    bool secondSerialUnit(int n, const QStringList &extraArgs = {})
    {
        SimProcess::Options o;
        o.tcp = false;
        o.ptyLink = comPath(n);
        o.extraArgs = extraArgs;
        other = std::make_unique<SimProcess>(o);
        return other->isReady();
    }

    // The window shown and active, as after a person's click on it; `target` scrolled into view.
    [[nodiscard]] bool present(QWidget *w, QWidget *target = nullptr)
    {
        w->show();
        w->raise();
        person::activateGesture(w)();
        person::delivered();
        if (target)
            for (QWidget *a = target->parentWidget(); a; a = a->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(a))
                    area->ensureWidgetVisible(target);
        return waitFor([&] {
            return w->windowHandle() && w->windowHandle()->isExposed() && QApplication::activeWindow() == w;
        }, 10);
    }

    // The window opened through its menu item, once its first reads are over; null if it never
    // opened or never settled.
    QPointer<QWidget> open(MenuItem menuItem, Form form)
    {
        program->window().action(menuItem)->trigger();
        if (!waitFor([&] { return program->forms().IsFormLoaded(form); }, 15))
            return nullptr;
        QPointer<QWidget> w = program->forms().form(form);
        if (w && !settle(w))
            return nullptr;
        return w;
    }
    // Start-up's cycle and the sample clock's first one, which comes two ticks after it, are over:
    // with a long sample interval only what the test does talks to the unit from now. Each cycle
    // reads the status word once.
    [[nodiscard]] bool firstCyclesOver()
    {
        return waitFor([&] { return sim->receivedLines().count(QByteArrayLiteral("?MM 000E")) >= 2; }, 30) && settle();
    }
    // The window's handlers, the waiting actions and their writes are over, the link's owner has
    // nothing in flight or queued, and polling is on.
    [[nodiscard]] bool settle(QWidget *w = nullptr, double seconds = 60)
    {
        ControllerLink &link = program->core().link();
        return waitFor([&] {
            return (!w || WindowLife::of(w)->running() == 0) && EventPump::waitingWork() == 0 && sv.timer1.isEnabled()
                && !link.exchangeInFlight() && link.exchangesQueued() == 0;
        }, seconds);
    }
    // The window's box, once the unit's value is in it; null if the value never came.
    QLineEdit *box(QWidget *w, const char *name)
    {
        auto *b = w ? w->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
        if (b && !waitFor([&] { return !b->text().isEmpty(); }, 20))
            return nullptr;
        return b;
    }
    // The person is in `box`, its text selected, as after a click into it and a select-all.
    [[nodiscard]] bool inBox(QWidget *w, QWidget *box)
    {
        if (!box || !present(w, box))
            return false;
        box->setFocus(Qt::MouseFocusReason);
        if (auto *e = qobject_cast<QLineEdit *>(box))
            e->selectAll();
        return waitFor([&] { return box->hasFocus(); }, 10);
    }
    // The lines the unit heard from line `from` on.
    QStringList receivedSince(qsizetype from) const
    {
        QStringList out;
        for (const QByteArray &l : sim->receivedLines().mid(from))
            out << QString::fromLatin1(l);
        return out;
    }

    // Boxes shown that spoke of a busy link.
    QStringList busyBoxes() const
    {
        QStringList out;
        for (const auto &m : dialogs.messages())
            // A file of the test's own folder named in a box says nothing of the link.
            if (QString(m.prompt).remove(env.root()).contains(QStringLiteral("busy"), Qt::CaseInsensitive))
                out << m.prompt;
        return out;
    }
};

// A menu command as the menu hands it over once the person's choice is made: posted to the
// program's thread, from any thread.
inline person::Gesture menuCommand(QAction *item)
{
    return [item = QPointer<QAction>(item)] {
        if (item)
            QMetaObject::invokeMethod(item.data(), &QAction::trigger, Qt::QueuedConnection);
    };
}

} // namespace kv::test
