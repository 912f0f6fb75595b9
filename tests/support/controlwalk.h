#pragma once
// The walk's machinery: the controls of a window found in its own widget tree, menus and
// shortcuts when the walk runs, a hand that gives a gesture inside an exchange whose reply the
// unit holds until the window system has handed the gesture over, and the walk that gives every
// control of a window that way, closing what each opens and opening the window again when a
// control closed it. Shared by the control walk and the capture table.
#include "busylinkrig.h"
#include "person.h"
#include "tripwire.h"
#include "waits.h"

#include "acquisition/acquisitionloop.h"
#include "core/programcore.h"
#include "link/commandroutine.h"
#include "link/controllerlink.h"
#include "link/menuitems.h"
#include "windows/inputgate.h"
#include "windows/windowcatalog.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <set>

namespace kv::test::walk {

using Transport = BusyLinkRig::Transport;

// ---- Giving inside a wait ------------------------------------------------------------------

// Gives a gesture inside the next exchange whose reply the unit holds, and lets the reply go once
// the window system has handed the gesture over. Runs on the program's thread, from the event
// loop of whatever wait is innermost.
class Giver : public QObject {
public:
    Giver(SimProcess &sim, int latencyMs) : m_sim(sim), m_latencyMs(latencyMs)
    {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { step(); });
    }
    // False when no exchange began to give it in.
    bool give(ProgramRig &rig, person::Gesture g)
    {
        m_gesture = std::move(g);
        m_state = Armed;
        if (!m_sim.ok(QStringLiteral("latency %1").arg(m_latencyMs)) || !m_sim.ok(QStringLiteral("hold on")))
            return false;
        m_tick.start();
        // A polling cycle now, as the sample clock starts one: the reply to its first command waits
        // until the gesture is in. While a window that holds polling off stands (a log file's
        // columns read), no cycle talks: the exchange is a read of the unit's own, as another
        // window's action makes under it.
        if (rig.timer1.heldOff()) {
            ControllerLink &link = rig.program->core().link();
            EventPump::queueOwnWork(&rig.program->window(), [&link] {
                QString reply;
                (void)link.TransactCommand(QStringLiteral("?AP\r"), reply, 0);
            });
        } else {
            rig.program->queuePollingCycle();
        }
        const bool given = rig.waitFor([this] { return m_state == Done; }, 60);
        if (!given) {
            m_sim.ok(QStringLiteral("hold off"));
            m_sim.ok(QStringLiteral("latency 0"));
        }
        return given;
    }
    // What the hand does once the gesture is in, at every turn of whatever loop runs, nested ones
    // included, until stop().
    void afterwards(std::function<void()> f) { m_afterwards = std::move(f); }
    void stop()
    {
        m_tick.stop();
        m_state = Idle;
        m_replyIn = false;
    }
    // The held exchange has had its reply: from here on the unit answers at once, and the link
    // stands idle only where the program leaves it so.
    bool heldReplyIn()
    {
        if (m_state == Done && !m_replyIn)
            m_replyIn = EventPump::innermostExchange() != m_held;
        return m_replyIn;
    }

private:
    void step()
    {
        if (m_state == Done && m_afterwards)
            m_afterwards();
        if (m_state == Armed && EventPump::insideAWait()
            && m_sim.control(QStringLiteral("hold")) != QLatin1String("OK 0")) {
            m_state = Given;
            m_held = EventPump::innermostExchange();
            m_gesture();
        } else if (m_state == Given && person::handedOver()) {
            // The held reply comes after the link's latency, what follows it at once.
            m_sim.ok(QStringLiteral("hold off"));
            m_sim.ok(QStringLiteral("latency 0"));
            m_state = Done;
        }
    }

    SimProcess &m_sim;
    int m_latencyMs;
    QTimer m_tick;
    person::Gesture m_gesture;
    enum { Idle, Armed, Given, Done } m_state = Idle;
    int m_held = 0; // the exchange the gesture was given in
    bool m_replyIn = false;
    std::function<void()> m_afterwards;
};

// ---- Controls found in a window --------------------------------------------------------------

// One control: a name that survives the window being built again, what the person does first
// that is only looking (a click that opens a menu, the focus put into a box), and the gesture
// that acts, worked out when it is given.
struct Control {
    QString key;
    QPointer<QObject> object;
    std::function<bool()> prepare;
    std::function<person::Gesture()> gesture;
};

inline QString keyOf(QWidget *c, QWidget *window)
{
    QStringList path;
    for (QWidget *x = c; x && x != window; x = x->parentWidget()) {
        QString part = x->objectName();
        if (part.isEmpty()) {
            int index = 0;
            if (QWidget *parent = x->parentWidget())
                for (QObject *sibling : parent->children()) {
                    if (sibling == x)
                        break;
                    if (sibling->metaObject() == x->metaObject())
                        ++index;
                }
            part = QString::fromLatin1(x->metaObject()->className()) + QLatin1Char('#') + QString::number(index);
        }
        path.prepend(part);
    }
    return path.join(QLatin1Char('/'));
}

// A scroll bar of a scrolled area moves the view: looking, not acting.
inline bool scrollsAView(QWidget *c)
{
    auto *bar = qobject_cast<QScrollBar *>(c);
    if (!bar)
        return false;
    for (QWidget *a = bar->parentWidget(); a; a = a->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(a))
            return area->horizontalScrollBar() == bar || area->verticalScrollBar() == bar;
    return false;
}

// Inside a box made of parts (a spin box's or a combo box's line), the part is no control of its own.
inline bool partOfAnother(QWidget *c, QWidget *window)
{
    for (QWidget *p = c->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractItemView *>(p)
            || qobject_cast<QPlainTextEdit *>(p) || qobject_cast<QTextEdit *>(p) || qobject_cast<QTabBar *>(p))
            return true;
    return false;
}

inline QPoint checkMark(QAbstractButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    const auto element = qobject_cast<QRadioButton *>(b) ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
    return b->style()->subElementRect(element, &opt, b).center();
}

inline bool focusInto(QWidget *c)
{
    c->setFocus(Qt::OtherFocusReason);
    return true;
}

// A widget of the program's own kind that no Qt control stands for: it may act on any press.
inline bool ownKindLeaf(QWidget *c)
{
    if (QByteArray(c->metaObject()->className()).startsWith('Q') || qobject_cast<QAbstractButton *>(c))
        return false;
    for (QObject *o : c->children())
        if (auto *child = qobject_cast<QWidget *>(o); child && child->isVisible())
            return false;
    return true;
}

inline void addWidgetControls(QWidget *window, std::vector<Control> &out)
{
    for (QWidget *c : window->findChildren<QWidget *>()) {
        if (c->window() != window || !c->isVisible() || !c->isEnabled() || c->rect().isEmpty() || partOfAnother(c, window))
            continue;
        const QString key = keyOf(c, window);
        QPointer<QWidget> at(c);
        if (auto *b = qobject_cast<QAbstractButton *>(c)) {
            const bool mark = qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b);
            out.push_back({key, c, nullptr, [at, mark] {
                               auto *button = qobject_cast<QAbstractButton *>(at.data());
                               return person::clickGesture(button, mark ? checkMark(button) : QPoint(-1, -1));
                           }});
        } else if (qobject_cast<QComboBox *>(c) || qobject_cast<QAbstractSpinBox *>(c)) {
            const int step = qobject_cast<QComboBox *>(c) ? Qt::Key_Down : Qt::Key_Up;
            out.push_back({key, c, [at] { return focusInto(at); }, [at, step] { return person::keyGesture(at, step); }});
        } else if (auto *slider = qobject_cast<QAbstractSlider *>(c)) {
            if (scrollsAView(c))
                continue;
            // A step: a click at the end that adds.
            const bool across = slider->orientation() == Qt::Horizontal;
            out.push_back({key, c, nullptr, [at, across] {
                               const QRect r = at->rect();
                               return person::clickGesture(at, across ? QPoint(r.right() - 2, r.center().y())
                                                                      : QPoint(r.center().x(), r.bottom() - 2));
                           }});
        } else if (auto *bar = qobject_cast<QTabBar *>(c)) {
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabEnabled(i) && bar->isTabVisible(i))
                    out.push_back({key + QStringLiteral("#tab") + QString::number(i), c, nullptr, [at, i] {
                                       auto *tabs = qobject_cast<QTabBar *>(at.data());
                                       return person::clickGesture(tabs, tabs->tabRect(i).center());
                                   }});
        } else if (auto *view = qobject_cast<QAbstractItemView *>(c)) {
            QAbstractItemModel *model = view->model();
            if (!model || model->rowCount(view->rootIndex()) == 0)
                continue;
            const auto rowAt = [view](int row) {
                const QModelIndex i = view->model()->index(row, 0, view->rootIndex());
                return view->visualRect(i).center();
            };
            const int other = model->rowCount(view->rootIndex()) > 1 ? 1 : 0;
            QPointer<QWidget> port(view->viewport());
            out.push_back({key + QStringLiteral("#click"), c, nullptr, [port, rowAt, other] {
                               return person::clickGesture(port, rowAt(other));
                           }});
            out.push_back({key + QStringLiteral("#doubleclick"), c, nullptr, [port, rowAt] {
                               const QPoint p = rowAt(0);
                               return person::then(person::clickGesture(port, p), person::secondClickGesture(port, p));
                           }});
        } else if (auto *line = qobject_cast<QLineEdit *>(c)) {
            // Into the box with a click, then Return.
            const bool enters = !line->isReadOnly();
            out.push_back({key, c, nullptr, [at, enters] {
                               person::Gesture g = person::clickGesture(at);
                               return enters ? person::then(g, person::keyGesture(at, Qt::Key_Return)) : g;
                           }});
        } else if (qobject_cast<QPlainTextEdit *>(c) || qobject_cast<QTextEdit *>(c)) {
            auto *area = qobject_cast<QAbstractScrollArea *>(c);
            QPointer<QWidget> port(area->viewport());
            out.push_back({key, c, nullptr, [port] {
                               return person::then(person::clickGesture(port), person::keyGesture(port, Qt::Key_Return));
                           }});
        } else if (auto *label = qobject_cast<QLabel *>(c); (label && !label->pixmap().isNull()) || ownKindLeaf(c)) {
            // An icon or a widget of the program's own: a double click, its clicks included.
            out.push_back({key, c, nullptr, [at] {
                               return person::then(person::clickGesture(at), person::secondClickGesture(at));
                           }});
        }
    }
}

// The chain of menus down to an item, opened as a person opens it: looking, not acting.
inline bool openMenusTo(QMenuBar *bar, const QList<QAction *> &chain, ProgramRig &rig)
{
    QWidget *from = bar;
    for (QAction *a : chain) {
        QMenu *menu = a->menu();
        QRect r = bar == from ? bar->actionGeometry(a) : qobject_cast<QMenu *>(from)->actionGeometry(a);
        if (!menu || r.isEmpty())
            return false;
        person::click(from, r.center());
        if (!rig.waitFor([&] { return menu->isVisible(); }, 10))
            return false;
        from = menu;
    }
    return true;
}

inline void addMenuItems(QMenuBar *bar, QList<QAction *> chain, const QList<QAction *> &actions, ProgramRig &rig,
                  std::vector<Control> &out, QWidget *window)
{
    for (QAction *a : actions) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
            continue;
        QList<QAction *> path = chain;
        if (a->menu()) {
            path << a;
            addMenuItems(bar, path, a->menu()->actions(), rig, out, window);
            continue;
        }
        if (chain.isEmpty())
            continue; // an item on the bar itself is no menu
        QStringList names;
        for (QAction *c : path)
            names << c->text().remove(QLatin1Char('&'));
        names << a->text().remove(QLatin1Char('&'));
        QPointer<QMenu> menu(path.back()->menu());
        QPointer<QAction> item(a);
        QPointer<QMenuBar> where(bar);
        out.push_back({keyOf(bar, window) + QStringLiteral("/menu:") + names.join(QLatin1Char('>')), a,
                       [where, path, &rig, item] { return where && item && item->isEnabled() && openMenusTo(where, path, rig); },
                       [menu, item] { return person::clickGesture(menu, menu->actionGeometry(item).center()); }});
    }
}

// The keys the window answers to: its actions' shortcuts and its own shortcuts.
inline void addShortcuts(QWidget *window, std::vector<Control> &out)
{
    std::set<QString> seen;
    const auto add = [&](QObject *owner, const QKeySequence &seq) {
        if (seq.isEmpty())
            return;
        const QString name = QStringLiteral("key:") + seq.toString();
        if (!seen.insert(name).second)
            return;
        const QKeyCombination k = seq[0];
        QPointer<QWidget> w(window);
        out.push_back({name, owner, nullptr, [w, k] { return person::keyGesture(w, k.key(), k.keyboardModifiers()); }});
    };
    QList<QAction *> actions = window->findChildren<QAction *>();
    actions += window->actions();
    for (QAction *a : actions)
        if (a->isEnabled())
            for (const QKeySequence &s : a->shortcuts())
                add(a, s);
    for (QShortcut *s : window->findChildren<QShortcut *>())
        if (s->isEnabled())
            add(s, s->key());
}

// ---- The walk ----------------------------------------------------------------------------------

struct WalkRig : BusyLinkRig {
    explicit WalkRig(Transport t) : transport(t)
    {
        dialogs.answerAfterMs = 300;
    }
    Transport transport;

    // A programmable unit (its program window stays open) behind the transport.
    bool unit() { return unitOn(transport, true); }
};

class Walker {
public:
    Walker(WalkRig &rig, std::function<QWidget *()> open, int latencyMs)
        : m_rig(rig), m_p(*rig.program), m_open(std::move(open)), m_giver(*rig.sim, latencyMs),
          m_rigAnswerAfterMs(rig.dialogs.answerAfterMs)
    {
        m_giver.afterwards([this] {
            noteStanding();
            closeWhatOpened();
        });
    }

    // Sampling under what the controls open: every box and window a control opens stands the
    // sample interval and `standOverMs` more, so that one that held the link would leave it idle
    // for longer than an interval; what stood is measured against the unit's transcript once the
    // walk is over (`gaps`). The interval is the one in force when the control is given (a
    // control walked may have changed it); under one longer than `MaxStandIntervalMs` nothing is
    // made to stand.
    void watchGaps(int standOverMs) { m_standOverMs = standOverMs; }
    static constexpr qint64 MaxStandIntervalMs = 10000;
    struct Gap {
        QString key;
        qint64 idleMs; // the longest stretch without a command while something stood
        qint64 intervalMs; // the sample interval then
    };
    // For each control whose box or window stood, the longest the link stood idle meanwhile.
    std::vector<Gap> gaps() const
    {
        const QList<SimProcess::Received> t = m_rig.sim->transcript();
        std::vector<Gap> out;
        for (const Span &sp : m_spans) {
            // The idle stretch a span meets began at the last command before it, or at the held
            // reply, whichever came later.
            qint64 last = sp.floorMs;
            qint64 longest = 0;
            for (const SimProcess::Received &r : t) {
                if (r.atMs <= sp.fromMs) {
                    last = std::max(last, r.atMs);
                    continue;
                }
                if (r.atMs >= sp.toMs)
                    break;
                longest = std::max(longest, r.atMs - last);
                last = r.atMs;
            }
            longest = std::max(longest, sp.toMs - last);
            const Gap g{sp.key, longest, sp.intervalMs};
            if (out.empty() || out.back().key != sp.key)
                out.push_back(g);
            else if (g.idleMs - g.intervalMs > out.back().idleMs - out.back().intervalMs)
                out.back() = g;
        }
        return out;
    }

    QStringList walked, findings;
    // The pages walked, so that walks of one window's pages may run side by side: the controls
    // every page shows are the first page's, the window's closes the last page's.
    int firstPage = 0;
    int lastPage = std::numeric_limits<int>::max();
    bool givesCloses = true;
    // What a walk changes in the gestures of the controls it finds.
    std::function<void(Control &)> shape;
    // Told after each control given and settled: the control, the page it stood on, and where in
    // the unit's transcript the give began.
    std::function<void(const Control &c, int page, qsizetype heardFrom)> onGiven;

    void run()
    {
        QPointer<QWidget> w = reopen();
        if (!w) {
            findings << QStringLiteral("the window did not open");
            return;
        }
        const int pages = pageCount(w);
        if (firstPage > 0) {
            showPage(w, 0);
            for (const Control &c : controlsOf(w))
                m_done.insert(c.key);
        }
        for (int page = firstPage; page < std::max(1, pages) && page <= lastPage && !m_ended; ++page) {
            for (bool again = true; again && !m_ended;) {
                again = false;
                if (!(w = reopen())) {
                    findings << QStringLiteral("the window did not open again");
                    return;
                }
                showPage(w, page);
                m_page = page;
                std::vector<Control> controls = controlsOf(w);
                for (Control &c : controls) {
                    if (m_done.contains(c.key) || !c.object)
                        continue;
                    if (auto *cw = qobject_cast<QWidget *>(c.object.data()); cw && (!cw->isVisible() || !cw->isEnabled()))
                        continue;
                    m_done.insert(c.key);
                    showPage(w, page);
                    give(w, c);
                    if (m_ended)
                        return;
                    if (!w || !w->isVisible()) {
                        again = true;
                        break;
                    }
                }
            }
        }
        // The window's closes: Esc, then its close box.
        if (!givesCloses || lastPage < pages - 1)
            return;
        for (const int close : {0, 1}) {
            if (m_ended || !(w = reopen()))
                return;
            Control c{close ? QStringLiteral("close box") : QStringLiteral("key:Esc"), w.data(), nullptr, [w, close] {
                          return close ? person::closeBoxGesture(w) : person::keyGesture(w, Qt::Key_Escape);
                      }};
            give(w, c);
        }
    }

    // Every control, menu item and shortcut of the window as it shows now.
    std::vector<Control> controlsOf(QWidget *w)
    {
        std::vector<Control> controls;
        addWidgetControls(w, controls);
        if (auto *bar = w->findChild<QMenuBar *>(); bar && bar->window() == w)
            addMenuItems(bar, {}, bar->actions(), m_rig, controls, w);
        addShortcuts(w, controls);
        if (shape)
            for (Control &c : controls)
                shape(c);
        return controls;
    }

    QWidget *reopen()
    {
        if (m_window && m_window->isVisible())
            return m_window;
        // A window that closed itself may be on its way out: it opens again once it has gone.
        const bool shown = m_rig.waitFor([&] {
            if (!m_window || !m_window->isVisible())
                m_window = m_open();
            return m_window && m_window->isVisible();
        }, 20);
        if (!shown || !settle())
            return nullptr;
        return m_window;
    }

    // The window's pages: a tab widget's, or a tab strip of its own.
    static QTabBar *pageStrip(QWidget *w)
    {
        if (auto *tabs = w ? w->findChild<QTabWidget *>() : nullptr; tabs && tabs->window() == w)
            return tabs->tabBar();
        auto *bar = w ? w->findChild<QTabBar *>() : nullptr;
        return bar && bar->window() == w ? bar : nullptr;
    }
    static int pageCount(QWidget *w)
    {
        QTabBar *bar = pageStrip(w);
        return bar ? bar->count() : 0;
    }
    void showPage(QWidget *w, int page)
    {
        QTabBar *bar = pageStrip(w);
        if (!bar || bar->currentIndex() == page || page >= bar->count() || !bar->isTabEnabled(page))
            return;
        person::click(bar, bar->tabRect(page).center());
        person::delivered();
        settle();
    }

    QSet<QWidget *> shownWindows() const
    {
        QSet<QWidget *> out;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && !(t->windowType() == Qt::Popup || t->windowType() == Qt::ToolTip))
                out.insert(t);
        return out;
    }
    // Nothing runs or waits, the link's owner among it: an awaited sequence's later exchanges are
    // the windows' own work, in flight or queued with the owner after the actions have returned.
    bool quiet() const
    {
        const ControllerLink &link = m_p.core().link();
        return !EventPump::linkTaken() && !EventPump::actionRuns() && EventPump::waitingWork() == 0
               && m_rig.dialogs.openBoxes() == 0 && !link.exchangeInFlight() && link.exchangesQueued() == 0;
    }
    static void closePopups()
    {
        // Each once: a popup whose close waits stays until its turn.
        QSet<QWidget *> left;
        while (QWidget *popup = QApplication::activePopupWidget()) {
            if (left.contains(popup))
                break;
            left.insert(popup);
            person::key(popup, Qt::Key_Escape); // the person leaves it
            person::delivered();
        }
    }
    // What the control set going has ended; the windows it opened are closed by their close box.
    QList<QWidget *> fresh() const
    {
        QList<QWidget *> out;
        for (QWidget *t : shownWindows())
            if (!m_before.isEmpty() && !m_before.contains(t) && t != m_window)
                out << t;
        return out;
    }
    // Notes where a box or a window the control opened stands, on the unit's clock, from the
    // held reply on. A window that holds polling off while it stands (a log file's columns
    // being chosen) is left out, with what stands over it: no cycle runs under it by design. An
    // action that holds polling off while its box or dialog stands is not.
    void noteStanding()
    {
        if (m_standMs <= 0)
            return;
        const bool replyIn = m_giver.heldReplyIn();
        if (replyIn && m_replyInAt < 0)
            m_replyInAt = m_rig.sim->clockMs();
        const bool windowHolds = m_rig.timer1.heldOff() && (m_heldBefore || !EventPump::actionRuns());
        const bool stands = replyIn && (m_rig.dialogs.openBoxes() > 0 || !fresh().isEmpty()) && !windowHolds;
        if (stands && !m_inSpan) {
            const qint64 now = m_rig.sim->clockMs();
            m_spans.push_back({m_key, now, now, m_replyInAt, m_standMs - m_standOverMs});
        } else if (!stands && m_inSpan) {
            m_spans.back().toMs = m_rig.sim->clockMs();
        }
        m_inSpan = stands;
    }

    // The person closes what the control opened, from inside whatever waits for it: a popup by
    // leaving it, a window by its close box (again now and then, should a close wait), once it
    // has stood the time the walk gives it.
    void closeWhatOpened()
    {
        closePopups();
        for (QWidget *t : fresh())
            if (hasStood(t) && m_asked[t]++ % 200 == 0)
                person::closeBox(t);
        // An action that waits for the person on the window walked (its own dialog asked for
        // again) waits for that window's close.
        const bool standsOnIt = EventPump::actionRuns() && !EventPump::linkTaken() && fresh().isEmpty()
                                && m_rig.dialogs.openBoxes() == 0;
        m_standing = standsOnIt ? m_standing + 1 : 0;
        // Never the main window: its close is the program's end, and what runs on it (a cycle a
        // menu command runs, pausing with the link free) ends by itself.
        if (m_window && m_window != &m_p.window() && m_standing > 0 && m_standing % 500 == 0)
            person::closeBox(m_window);
    }
    // What the next control opens stands the interval now in force and the time over it.
    void standFor()
    {
        const double seconds = m_p.state().scale.SampleTime;
        const qint64 interval = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000) : 0;
        m_standMs = m_standOverMs > 0 && interval > 0 && interval <= MaxStandIntervalMs ? int(interval) + m_standOverMs : 0;
        m_rig.dialogs.answerAfterMs = m_standMs > 0 ? m_standMs : m_rigAnswerAfterMs;
    }
    // The window has stood the time the walk gives what a control opens.
    bool hasStood(QWidget *t)
    {
        if (m_standMs <= 0 || m_stood.contains(t))
            return true;
        if (!m_seen.contains(t)) {
            m_seen.insert(t);
            QTimer::singleShot(m_standMs, &m_standTimers, [this, t] { m_stood.insert(t); });
        }
        return false;
    }

    // What the control set going has ended, and the windows it opened are closed.
    bool settle()
    {
        return m_rig.waitFor([&] { return quiet() && fresh().isEmpty() && !QApplication::activePopupWidget(); }, 60)
               && loopTurned(m_rig.pump, 2)
               && m_rig.waitFor([&] { return quiet() && fresh().isEmpty() && !QApplication::activePopupWidget(); }, 60);
    }

    // What keeps a control from settling, for its finding.
    QString stillGoing() const
    {
        QStringList out;
        if (EventPump::linkTaken())
            out << QStringLiteral("the link taken");
        if (EventPump::actionRuns())
            out << QStringLiteral("an action runs");
        if (const int n = EventPump::waitingWork())
            out << QStringLiteral("%1 action(s) wait").arg(n);
        if (m_p.core().link().exchangeInFlight() || m_p.core().link().exchangesQueued() > 0)
            out << QStringLiteral("the link's owner has exchanges under way");
        if (const int n = m_rig.dialogs.openBoxes())
            out << QStringLiteral("%1 box(es) open").arg(n);
        if (m_p.core().loop().cycleWaiting())
            out << QStringLiteral("a cycle stands at a step");
        if (m_rig.timer1.heldOff())
            out << QStringLiteral("polling held off");
        for (QWidget *t : fresh())
            out << QStringLiteral("window %1 (\"%2\") stands").arg(t->objectName(), t->windowTitle());
        if (QWidget *popup = QApplication::activePopupWidget())
            out << QStringLiteral("popup %1 stands").arg(popup->objectName());
        return out.join(QStringLiteral(", "));
    }

    void give(QWidget *w, Control &c)
    {
        closePopups();
        m_before = shownWindows();
        m_before.insert(w);
        m_asked.clear();
        m_seen.clear();
        m_stood.clear();
        m_standing = 0;
        m_key = c.key;
        standFor();
        m_heldBefore = m_rig.timer1.heldOff();
        m_inSpan = false;
        m_replyInAt = -1;
        const int nested = EventPump::nestedExchanges();
        const int refused = m_p.state().link.RefusedAsBusy;
        const qsizetype busy = m_rig.busyBoxes().size();
        // The window may go while the person waits for it.
        QPointer<QWidget> window(w);
        const auto target = [&c] { return qobject_cast<QWidget *>(c.object.data()); };
        window->show();
        window->raise();
        person::activateGesture(window)(); // a click on its title bar
        person::delivered();
        if (QWidget *t = target())
            for (QWidget *a = t->parentWidget(); a; a = a->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(a))
                    area->ensureWidgetVisible(t);
        const bool inFront = m_rig.waitFor([&] {
            return !window || (window->windowHandle() && window->windowHandle()->isExposed() && QApplication::activeWindow() == window);
        }, 10);
        if (!window || !c.object)
            return;
        if (!inFront) {
            findings << c.key + QStringLiteral(": its window never came to the front");
            return;
        }
        if (c.prepare && !c.prepare()) {
            closePopups();
            return;
        }
        // A control that ended the link (Disconnect) leaves none to wait on: the person connects
        // again first, from the menu.
        if (m_p.state().link.CommStopped) {
            m_p.window().action(menu::cmdConnect)->trigger();
            if (!m_rig.waitFor([&] { return !m_p.state().link.CommStopped && quiet(); }, 30)) {
                findings << c.key + QStringLiteral(": the link never came back from the menu's Connect");
                return;
            }
        }
        walked << c.key;
        const qsizetype heardFrom = m_rig.sim->receivedLines().size();
        // A menu item acts once, after the wait it was given in (one that only opens a window, at
        // once): a choice lost or run twice fails the walk by itself.
        auto *item = c.key.contains(QLatin1String("/menu:")) ? qobject_cast<QAction *>(c.object.data()) : nullptr;
        int ran = 0, ranInside = 0;
        QMetaObject::Connection watch;
        if (item)
            watch = QObject::connect(item, &QAction::triggered, [&] {
                ++ran;
                ranInside += EventPump::insideAWait() && !InputGate::onlyOpens(item) ? 1 : 0;
            });
        const bool given = m_giver.give(m_rig, c.gesture());
        const bool settled = settle();
        const QString unsettled = settled ? QString() : stillGoing();
        if (m_inSpan) {
            m_spans.back().toMs = m_rig.sim->clockMs();
            m_inSpan = false;
        }
        QObject::disconnect(watch);
        m_giver.stop();
        m_before.clear();
        // Which control a walk that hangs stands at.
        if (qEnvironmentVariableIsSet("KV_WALK_TRACE"))
            std::cerr << "gave " << c.key.toStdString() << "\n";
        QStringList what;
        if (!given)
            what << QStringLiteral("no exchange began to give it in");
        const bool mainClosed = (m_rig.exits > 0 || m_rig.quits > 0) && w == &m_p.window()
                                && c.key == QLatin1String("close box");
        if (!settled && !mainClosed)
            what << QStringLiteral("what it set going never ended (a hang): ") + unsettled;
        if (EventPump::nestedExchanges() != nested)
            what << QStringLiteral("%1 began inside the wait, the last: %2")
                        .arg(EventPump::nestedExchanges() - nested)
                        .arg(EventPump::lastNestedExchange());
        if (m_p.state().link.RefusedAsBusy != refused)
            what << QStringLiteral("%1 command(s) refused as busy").arg(m_p.state().link.RefusedAsBusy - refused);
        if (item && given && ran != 1)
            what << QStringLiteral("the item's command ran %1 time(s)").arg(ran);
        if (ranInside > 0)
            what << QStringLiteral("the item's command ran inside the wait");
        if (m_rig.busyBoxes().size() != busy)
            what << QStringLiteral("a box said the link was busy: ") + m_rig.busyBoxes().constLast();
        if (!what.isEmpty())
            findings << c.key + QStringLiteral(": ") + what.join(QStringLiteral("; "));
        const bool programEnded = m_rig.exits > 0 || m_rig.quits > 0;
        // After a hang every control would wait out the same deadline.
        m_ended = programEnded || (!settled && !mainClosed);
        // The main window's close box may end the program; nothing else may.
        if (programEnded && (w != &m_p.window() || c.key != QLatin1String("close box")))
            findings << c.key + QStringLiteral(": the program ended");
        if (onGiven)
            onGiven(c, m_page, heardFrom);

    }

private:
    WalkRig &m_rig;
    Program &m_p;
    std::function<QWidget *()> m_open;
    Giver m_giver;
    QPointer<QWidget> m_window;
    QSet<QWidget *> m_before; // the windows shown before the control was given
    QHash<QWidget *, int> m_asked;
    // The windows the control opened: seen, and stood their time.
    QSet<QWidget *> m_seen, m_stood;
    QObject m_standTimers;
    int m_standing = 0;
    // The gap watch: spans on the unit's clock in which a box or window stood.
    struct Span {
        QString key;
        qint64 fromMs, toMs, floorMs, intervalMs;
    };
    int m_standOverMs = 0;
    int m_rigAnswerAfterMs;
    int m_standMs = 0; // how long what the control now walked opens stands; 0: as the rig answers
    std::vector<Span> m_spans;
    QString m_key;
    bool m_inSpan = false;
    bool m_heldBefore = false; // the walked window holds polling off while it stands
    qint64 m_replyInAt = -1;
    QSet<QString> m_done;
    int m_page = 0;
    bool m_ended = false;
};

// The program started against the unit, writing a log (the source viewer shows it), every
// question of the walk's declined after a person's time to read it.
inline bool started(WalkRig &rig, int latencyMs)
{
    if (!rig.unit())
        return false;
    rig.store("sample", "2"); // the shortest interval: 2 s
    // A lab on a slow link gives the unit the time it needs: the reply time-out is 0.4 x TermDelay.
    rig.store("TermDelay", QString::number(1.0 + latencyMs * 4 / 1000.0));
    if (!rig.start())
        return false;
    Program &p = *rig.program;
    p.window().show();
    rig.dialogs.queueFileName(rig.env.path(QStringLiteral("walk.txt")));
    p.window().action(menu::cmdsave)->trigger();
    if (!rig.waitFor([&] { return p.core().files().filelog; }, 20))
        return false;
    rig.dialogs.defaultAnswer = Msg::Cancel;
    // Declined as Esc declines it: a box without Cancel (the exit question) is answered No.
    rig.dialogs.standingAnswer = [](const MessageBoxRequest &r) -> std::optional<int> {
        if (r.timeoutSeconds > 0)
            return std::nullopt;
        return escapeAnswerOf(r);
    };
    return actionsSettled();
}

// The window shown as the walk opens it: the main window, or a form of the program's.
inline QWidget *openToWalk(Program &p, Form form)
{
    if (form == form::Main) {
        p.window().show();
        return &p.window();
    }
    QWidget *w = p.forms().showForm(form);
    // Configure Tavik's full view, as its service gesture opens it.
    if (w && form == form::ConfTK && actionsSettled())
        QMetaObject::invokeMethod(w, "OpenBD");
    return w;
}

inline std::string named(const QStringList &l) { return l.join(QStringLiteral("\n  ")).toStdString(); }

} // namespace kv::test::walk
