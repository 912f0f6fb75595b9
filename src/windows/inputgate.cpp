#include "windows/inputgate.h"
#include "windows/leavecommitedit.h"
#include "windows/windowlife.h"
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QStyleHints>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <unordered_map>
#include <optional>

namespace kv {

namespace {

enum Kind { Text, Value, Real, When, Page };

// When the person last typed into each box, by the order of their keys.
int s_keySerial = 0;
std::unordered_map<const QObject *, int> s_typedAt;

QWidget *widgetOf(QObject *o) { return o && o->isWidgetType() ? static_cast<QWidget *>(o) : nullptr; }

// Whether `o` is one of the controls a window marked (a terminal box, a command that only opens).
template <typename T>
bool listed(const std::vector<QPointer<T>> &marked, const QObject *o)
{
    return o && std::any_of(marked.begin(), marked.end(), [o](const QPointer<T> &m) { return m == o; });
}

template <typename T>
T *within(QWidget *w)
{
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

// The window a menu belongs to: a popup is a window of its own.
QWidget *ownerWindow(QWidget *w)
{
    QWidget *win = w ? w->window() : nullptr;
    while (win && win->windowType() == Qt::Popup && win->parentWidget())
        win = win->parentWidget()->window();
    return win;
}

// The items a key names by their underlined letter, as a menu counts them.
QList<QAction *> namedBy(const QList<QAction *> &actions, const QString &text)
{
    QList<QAction *> out;
    if (text.size() != 1)
        return out;
    const int key = text.at(0).toUpper().unicode();
    for (QAction *a : actions)
        if (!a->isSeparator() && a->isVisible() && (QKeySequence::mnemonic(a->text())[0].toCombined() & 0xffff) == key)
            out << a;
    return out;
}

// The item that input to a menu or a menu bar chooses, as the menu takes it now: a click on the
// highlighted item, Return or Space on it, or the letter of the one item it names. Null when the
// input only opens a menu, moves in one or leaves it (looking), or chooses nothing.
QAction *chosenItem(QWidget *w, QEvent *event)
{
    QAction *item = nullptr;
    const auto *k = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
    const bool enter = k && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Select);
    const bool space = k && k->key() == Qt::Key_Space && w && w->style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, w);
    if (auto *menu = qobject_cast<QMenu *>(w)) {
        if (event->type() == QEvent::MouseButtonRelease) {
            QAction *at = menu->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            item = at == menu->activeAction() ? at : nullptr;
        } else if (enter || space) {
            item = menu->activeAction();
        } else if (k && (k->modifiers() & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier
                   && !(k->modifiers() == Qt::NoModifier && menu->style()->styleHint(QStyle::SH_Menu_KeyboardSearch, nullptr, menu))) {
            const QList<QAction *> named = namedBy(menu->actions(), k->text());
            item = named.size() == 1 ? named.front() : nullptr;
        }
    } else if (auto *bar = qobject_cast<QMenuBar *>(w)) {
        if (event->type() == QEvent::MouseButtonRelease)
            item = bar->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        else if (enter || (k && k->key() == Qt::Key_Space))
            item = bar->activeAction();
    }
    return item && !item->menu() && !item->isSeparator() && item->isEnabled() ? item : nullptr;
}

// A scroll bar that moves a view (scrolling, looking), not one that sets a value of its own.
bool scrollsAView(QWidget *w)
{
    QScrollBar *bar = within<QScrollBar>(w);
    QWidget *container = bar ? bar->parentWidget() : nullptr;
    return container && qobject_cast<QAbstractScrollArea *>(container->parentWidget());
}

// A box the person types into: its caret, selection and text are theirs, live.
bool typesText(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return !e->isReadOnly();
    QWidget *area = w && qobject_cast<QAbstractScrollArea *>(w->parentWidget()) ? w->parentWidget() : w;
    if (auto *t = qobject_cast<QPlainTextEdit *>(area))
        return !t->isReadOnly();
    if (auto *t = qobject_cast<QTextEdit *>(area))
        return !t->isReadOnly();
    return false;
}

bool multiLine(QWidget *w)
{
    QWidget *area = w && qobject_cast<QAbstractScrollArea *>(w->parentWidget()) ? w->parentWidget() : w;
    return qobject_cast<QPlainTextEdit *>(area) || qobject_cast<QTextEdit *>(area);
}

// A key that edits the text of a box or moves in it, as the platform's boxes take it.
bool editsText(const QKeyEvent *k, QWidget *w)
{
    const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    switch (k->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Insert:
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return multiLine(w);
    default:
        break;
    }
    if (mods == Qt::ControlModifier) {
        switch (k->key()) {
        case Qt::Key_A:
        case Qt::Key_C:
        case Qt::Key_V:
        case Qt::Key_X:
        case Qt::Key_Z:
        case Qt::Key_Y:
            return true;
        default:
            return false;
        }
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString t = k->text();
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isPrint(); });
}

bool onlyMovesOrChanges(const QKeyEvent *k)
{
    switch (k->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

// The top window of `o`'s place on screen: a widget's window, a shortcut's active window.
QWidget *windowFor(QObject *o)
{
    if (QWidget *w = widgetOf(o))
        return w->window();
    return QApplication::activeWindow();
}

QVariant readValue(QWidget *w, int kind)
{
    switch (kind) {
    case Text: return static_cast<QLineEdit *>(w)->text();
    case Value: return static_cast<QSpinBox *>(w)->value();
    case Real: return static_cast<QDoubleSpinBox *>(w)->value();
    case When: return static_cast<QDateTimeEdit *>(w)->dateTime();
    case Page: return static_cast<QTabBar *>(w)->currentIndex();
    default: return {};
    }
}

void writeValue(QWidget *w, int kind, const QVariant &v)
{
    const QSignalBlocker block(w);
    switch (kind) {
    case Text: static_cast<QLineEdit *>(w)->setText(v.toString()); break;
    case Value: static_cast<QSpinBox *>(w)->setValue(v.toInt()); break;
    case Real: static_cast<QDoubleSpinBox *>(w)->setValue(v.toDouble()); break;
    case When: static_cast<QDateTimeEdit *>(w)->setDateTime(v.toDateTime()); break;
    case Page:
        static_cast<QTabBar *>(w)->setCurrentIndex(v.toInt());
        // A tab widget's page is its stack's, which follows the bar only by its signal.
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget())) {
            if (auto *stack = tabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                const QSignalBlocker blockStack(stack);
                stack->setCurrentIndex(v.toInt());
            }
        }
        break;
    default: break;
    }
}

std::optional<int> kindOf(QWidget *w)
{
    if (!w->isEnabled())
        return std::nullopt;
    if (qobject_cast<QDoubleSpinBox *>(w))
        return Real;
    if (qobject_cast<QSpinBox *>(w))
        return Value;
    if (qobject_cast<QDateTimeEdit *>(w))
        return When;
    if (qobject_cast<QTabBar *>(w))
        return Page;
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        // A spin box's own line is its value's.
        if (e->isReadOnly() || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            return std::nullopt;
        return Text;
    }
    return std::nullopt;
}

void keepCaret(GivenScreen::Value &v)
{
    if (v.kind != Text)
        return;
    auto *e = static_cast<QLineEdit *>(v.widget.data());
    v.cursor = e->cursorPosition();
    v.selStart = e->selectionStart();
    v.selLength = int(e->selectedText().size());
    v.modified = e->isModified();
}

void restoreCaret(const GivenScreen::Value &v)
{
    if (v.kind != Text)
        return;
    auto *e = static_cast<QLineEdit *>(v.widget.data());
    const QSignalBlocker block(e);
    e->setModified(v.modified);
    if (v.selStart >= 0)
        e->setSelection(v.selStart, v.selLength);
    else
        e->setCursorPosition(v.cursor);
}

} // namespace

std::shared_ptr<GivenScreen> GivenScreen::of(QWidget *window)
{
    if (!window)
        return nullptr;
    auto screen = std::make_shared<GivenScreen>();
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->window() != window)
            continue; // another window of its own (a dialog the window owns)
        if (const std::optional<int> kind = kindOf(w))
            screen->m_values.push_back({w, *kind, readValue(w, *kind), {}});
    }
    screen->m_givenAt = s_keySerial;
    screen->m_window = window;
    if (screen->m_values.empty())
        return nullptr;
    return screen;
}

void GivenScreen::present()
{
    // A page turned back hides the box being typed into, and the focus goes elsewhere: not the
    // person leaving it.
    const ProgramMovesFocus byTheProgram;
    QWidget *focus = QApplication::focusWidget();
    m_personsFocus = focus && focus->window() == m_window ? focus : nullptr;
    m_movedFocus = nullptr;
    for (Value &v : m_values) {
        v.swapped = false;
        if (!v.widget)
            continue;
        // Only what the person typed since the give is set aside: what earlier actions showed in
        // the box is what the person saw when they acted.
        const auto typed = s_typedAt.find(v.widget.data());
        if (typed == s_typedAt.end() || typed->second <= m_givenAt)
            continue;
        const QVariant live = readValue(v.widget, v.kind);
        if (live == v.given)
            continue;
        v.live = live;
        keepCaret(v);
        writeValue(v.widget, v.kind, v.given);
        v.swapped = true;
    }
    if (m_personsFocus && QApplication::focusWidget() != m_personsFocus)
        m_movedFocus = QApplication::focusWidget();
    else
        m_personsFocus = nullptr;
}

void GivenScreen::withdraw()
{
    const ProgramMovesFocus byTheProgram;
    for (Value &v : m_values) {
        if (!v.widget)
            continue;
        // What the action's own code made of it is what it sees next time; what the person made
        // of it since the give stays on the screen.
        v.given = readValue(v.widget, v.kind);
        if (!v.swapped)
            continue;
        writeValue(v.widget, v.kind, v.live);
        restoreCaret(v);
        v.swapped = false;
    }
    // The focus back where the person had it, unless the action's own code moved it since.
    const QPointer<QWidget> back = std::exchange(m_personsFocus, nullptr);
    if (back && back->isVisible() && back->isEnabled() && QApplication::focusWidget() == m_movedFocus)
        back->setFocus(Qt::OtherFocusReason);
    m_movedFocus = nullptr;
}

namespace {
InputGate *s_gate = nullptr;
} // namespace

void InputGate::install()
{
    if (s_gate || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    s_gate = new InputGate;
    s_gate->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(s_gate);
}

void InputGate::keysTalk(QWidget *box)
{
    install();
    if (s_gate && box)
        s_gate->m_talkingBoxes.push_back(box);
}

void InputGate::opensAtOnce(QObject *command)
{
    install();
    if (s_gate && command)
        s_gate->m_openers.push_back(command);
}

bool InputGate::opensOnly(QObject *command) const { return listed(m_openers, command); }

void InputGate::changesTheLink(QWidget *window)
{
    install();
    if (s_gate && window)
        s_gate->m_linkChangers.push_back(window);
}

bool InputGate::waitsForTheCycle(QObject *target)
{
    // A widget of such a window; a shortcut is its command's, which says for itself when it runs.
    QWidget *w = widgetOf(target);
    QWidget *window = w ? w->window() : nullptr;
    return s_gate && window && listed(s_gate->m_linkChangers, window);
}

bool InputGate::inputWaits(QObject *target)
{
    QWidget *w = widgetOf(target);
    // The clock's cycle awaits the unit with the event loop at its top: what acts is given again
    // as it is inside an exchange's wait, with the screen of its give.
    if (!EventPump::insideAWait() && !(EventPump::clockTalks() && !EventPump::actionRuns())) {
        // No exchange waits, but an action owns the link and waits between its steps: what is
        // given there comes after it, never half-way through it. What its own code sends is its
        // own, and a menu it opened is answered in its loop.
        if (!EventPump::linkOwned() || EventPump::inActionsOwnCode())
            return false;
        if (s_gate && w && w->window()->windowType() == Qt::Popup && s_gate->ownerThatShowed(w->window()) == EventPump::owner())
            return false;
    }
    if (!s_gate)
        return true;
    // A box shown above the exchange that waits now is answered at once: its loop is on top.
    for (auto it = s_gate->m_modals.rbegin(); it != s_gate->m_modals.rend(); ++it) {
        QObject *m = it->window;
        if (!m)
            continue;
        bool inside = m == target;
        for (QWidget *p = w; p && !inside; p = p->parentWidget())
            inside = p == m;
        if (inside)
            return it->exchange != EventPump::innermostExchange();
    }
    return true;
}

bool InputGate::acts(QObject *target, QEvent *event)
{
    QWidget *w = widgetOf(target);
    switch (event->type()) {
    case QEvent::Shortcut:
        // A menu bar's key that opens one of its menus is looking, as a click on it is.
        if (auto *bar = qobject_cast<QMenuBar *>(w)) {
            const QKeySequence key = static_cast<QShortcutEvent *>(event)->key();
            for (QAction *a : bar->actions())
                if (a->menu() && a->isVisible() && QKeySequence::mnemonic(a->text()) == key)
                    return false;
        }
        return true;
    case QEvent::ContextMenu:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        if (!w || scrollsAView(w) || typesText(w))
            return false;
        // Opening a menu and moving in it is looking, as is turning to another page of tabs;
        // choosing an item is acting, a command that stands in the menu bar itself too.
        if (qobject_cast<QMenuBar *>(w) || qobject_cast<QMenu *>(w))
            return chosenItem(w, event) != nullptr;
        if (qobject_cast<QTabBar *>(w))
            return false;
        return true;
    }
    case QEvent::Wheel:
        return w && !scrollsAView(w)
               && (qobject_cast<QAbstractSlider *>(w) || within<QAbstractSpinBox>(w) || within<QComboBox>(w)
                   || qobject_cast<QTabBar *>(w));
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!w)
            return false;
        auto *k = static_cast<QKeyEvent *>(event);
        if (onlyMovesOrChanges(k))
            return false;
        // In a menu, a key chooses an item or moves, opens and leaves menus.
        if (qobject_cast<QMenu *>(w) || qobject_cast<QMenuBar *>(w))
            return chosenItem(w, event) != nullptr;
        if (!typesText(w))
            return true;
        if (s_gate && listed(s_gate->m_talkingBoxes, w))
            return true;
        // The box that commits when left takes its own Return and Esc as entries.
        if (qobject_cast<LeaveCommitEdit *>(w)
            && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape))
            return false;
        return !editsText(k, w);
    }
    default:
        return false;
    }
}

namespace {
// The same input: the event itself, or the copy Qt makes of a mouse event for each parent it
// passes it on to.
bool sameInput(const QEvent *a, const QEvent *b)
{
    if (!a || !b || a->type() != b->type())
        return false;
    if (a == b)
        return true;
    const auto *pa = dynamic_cast<const QSinglePointEvent *>(a);
    const auto *pb = dynamic_cast<const QSinglePointEvent *>(b);
    return pa && pb && pa->timestamp() == pb->timestamp() && pa->globalPosition() == pb->globalPosition();
}
} // namespace

bool InputGate::releaseWaits(const QObject *control) const
{
    return std::any_of(m_releaseWaits.begin(), m_releaseWaits.end(), [control](const auto &c) { return c == control; });
}

bool InputGate::eventFilter(QObject *watched, QEvent *event)
{
    // A press and its release are one click: with the press acted on and its release held, the
    // control's repeat would run on through the wait, a step or a click at each tick that nobody
    // gave. Its ticks are held back until the release ends it.
    if (event->type() == QEvent::Timer && !m_releaseWaits.empty() && releaseWaits(watched))
        return true;
    if (sameInput(event, m_replaying))
        return false;
    if (m_delivered) {
        // Passed on to the parent after its delivery, which took it to the parents already.
        QWidget *from = widgetOf(m_deliveredTo);
        if (from && watched == from->parentWidget() && event->type() == m_delivered->type()
            && (!event->isInputEvent()
                || static_cast<QInputEvent *>(event)->timestamp() == static_cast<QInputEvent *>(m_delivered.get())->timestamp())) {
            m_deliveredTo = watched;
            event->setAccepted(m_deliveredAccepted);
            return true;
        }
        m_delivered.reset();
    }
    switch (event->type()) {
    case QEvent::Show:
        if (QWidget *shown = widgetOf(watched); shown && shown->isWindow()) {
            std::erase_if(m_shownByOwner, [shown](const auto &e) { return !e.first || e.first == shown; });
            if (EventPump::owner() != 0)
                m_shownByOwner.emplace_back(shown, EventPump::owner());
        }
        noteModal(watched, event);
        return false;
    case QEvent::Hide:
        // A control in a window that closed before its release came back: its press holds
        // nothing back any more. (A page turned away and back under it hides it only a while.)
        if (QWidget *hidden = widgetOf(watched); hidden && hidden->isWindow() && !m_releaseWaits.empty())
            std::erase_if(m_releaseWaits, [hidden](const QPointer<QObject> &c) {
                QWidget *cw = widgetOf(c);
                return !cw || cw == hidden || hidden->isAncestorOf(cw);
            });
        noteModal(watched, event);
        return false;
    case QEvent::Close:
        // Every window's close goes by its one rule (windows/windowlife.h), the main window's too.
        if (QWidget *w = widgetOf(watched); w && w->isWindow())
            WindowLife::of(w);
        return false;
    default:
        break;
    }
    QWidget *w = widgetOf(watched);
    // The second click of a double click that closed what its first pressed (its window, or a
    // panel inside it), or pressed a button once, ends there: it is no double click of what lay
    // below, and no second command. Qt hands the second press as a double click to whatever is
    // under the pointer then, without asking where the first went.
    if (event->type() == QEvent::MouseButtonRelease && m_dropRelease && w) {
        m_dropRelease = false;
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick && w) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        // Its first press is the last one seen, within the double-click time; one long before, of
        // a widget gone since, is no part of it.
        const quint64 at = static_cast<QInputEvent *>(event)->timestamp();
        const bool firstPress = m_pressSeen && at >= m_lastPressAt
                                && at - m_lastPressAt <= quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        const bool closedByFirst = firstPress && w != m_lastPressed && (!m_lastPressed || !m_lastPressed->isVisible());
        if (closedByFirst || (button && !button->isCheckable() && w == m_lastPressed)) {
            m_dropRelease = true;
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && w) {
        m_lastPressed = w;
        m_lastPressAt = static_cast<QInputEvent *>(event)->timestamp();
        m_pressSeen = true;
    }
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QTabBar *>(w)) {
        // A page turned: an action given before sees the page it was given on.
        s_typedAt[w] = ++s_keySerial;
    }
    if (event->type() == QEvent::KeyPress && w && typesText(w) && !acts(watched, event)) {
        // Typed live into a box: an action given before sees the box without it.
        QWidget *box = qobject_cast<QAbstractSpinBox *>(w->parentWidget()) ? w->parentWidget() : w;
        s_typedAt[box] = ++s_keySerial;
    }
    const bool dragging = event->type() == QEvent::MouseMove && m_heldButtons > 0 && w
                          && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
    if (!dragging && !acts(watched, event))
        return false;
    // A command that only opens a window opens it now, from its shortcut or its menu item.
    if (event->type() == QEvent::Shortcut && opensOnly(watched))
        return false;
    QAction *chosen = chosenItem(w, event);
    if (chosen && opensOnly(chosen))
        return false;
    // A key to a box whose keys talk is an action of its own, also with the link free: in the
    // order typed, behind what was given before it, and never at a step of a cycle, whose next
    // command would go out in the middle of the line the keys make. Esc stops, as anywhere.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && listed(m_talkingBoxes, w)
        && !stopsTheOwner(watched, event)) {
        EventPump::Given how;
        how.betweenCycles = true;
        EventPump::personGives(watched, replay(watched, event), std::move(how));
        return true;
    }
    // A click whose press gave an action (the entry of the box it left) acts after that action,
    // not ahead of it, also with the link free.
    const bool behindGiven = !EventPump::insideAWait() && EventPump::actionsAhead()
                             && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick);
    // Given at a step of a cycle (or behind what waits), input that changes the link waits for
    // the cycle's end.
    const bool forTheCycle = !EventPump::inActionsOwnCode() && waitsForTheCycle(watched) && !EventPump::actsNow(true);
    if (!behindGiven && !forTheCycle && !inputWaits(watched)) {
        deliver(watched, event);
        return true;
    }
    if (chosen)
        takeChoice(w, event, chosen);
    else
        holdInput(watched, event);
    return true;
}

void InputGate::takeChoice(QWidget *where, QEvent *event, QAction *item)
{
    // The menu closes now, as Qt closes it after a choice, and the person may leave what still
    // seems open to them: given again later, the click or the key would find no menu and choose
    // nothing. Qt marks a checkable item as it chooses it; the command's own run marks it.
    QPointer<QAction> chosen(item);
    QPointer<QMenu> menu = qobject_cast<QMenu *>(where);
    const bool checked = item->isChecked();
    {
        const QSignalBlocker quiet(item);
        deliver(where, event);
    }
    if (!chosen)
        return;
    if (chosen->isChecked() != checked) {
        const QSignalBlocker quiet(chosen.data());
        chosen->setChecked(checked);
    }
    // A submenu may keep the release from its own press (the highlight it moved to in its
    // parent): the item was chosen all the same, and its menus close as after any choice.
    for (int n = 0; n < 8 && menu && menu->isVisible(); ++n)
        if (auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            open->hide();
    QPointer<QWidget> window = ownerWindow(where);
    EventPump::Given how;
    how.waitsItsTurn = true;
    how.screen = GivenScreen::of(window);
    how.betweenCycles = waitsForTheCycle(window);
    EventPump::personGives(chosen, [chosen, window] {
        const WindowHandler handler(window);
        if (chosen)
            chosen->activate(QAction::Trigger);
    }, std::move(how));
}

bool InputGate::onlyOpens(QObject *command) { return s_gate && s_gate->opensOnly(command); }

void InputGate::deliver(QObject *target, QEvent *event)
{
    // Pressed or let go at once: no held gesture goes on.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
        || event->type() == QEvent::MouseButtonRelease)
        m_holding.reset();
    // As one of its window's handlers: what the input runs may wait for the unit, and a close given
    // meanwhile deletes the window only once it has returned.
    const WindowHandler handler(windowFor(target));
    QEvent *was = std::exchange(m_replaying, event);
    QCoreApplication::sendEvent(target, event);
    m_replaying = was;
    // Delivered whole, to the target and to the parents it passed the event on to.
    m_delivered.reset(event->clone());
    m_deliveredTo = target;
    m_deliveredAccepted = event->isAccepted();
}

struct InputGate::GivenWhen {
    QPointer<WindowLife> life;
    QSet<Command> busy; // the window's commands that ran or waited at the give
    // Held input of the same window that waited at the give, and the commands each gave once given
    // again: they waited at this give too.
    std::vector<std::shared_ptr<GivenWhen>> ahead;
    QSet<Command> gave;
    bool givenAgain = false;
};

struct InputGate::HeldGesture {
    std::vector<std::pair<QPointer<QObject>, std::shared_ptr<QEvent>>> events;
    size_t sent = 0;
    std::shared_ptr<GivenWhen> given;
    // A check box or option pressed, and whether it showed checked when the press was given.
    QPointer<QAbstractButton> option;
    bool givenChecked = false;
    int givenAt = 0;
};

namespace {

// When a held click on each check box or option was last given again, in the order of the keys.
std::unordered_map<const QObject *, int> s_clickedAt;

// The buttons whose checked state goes with `b`'s: its group, or the options beside it (those a
// window keeps to one choice itself among them).
QList<QAbstractButton *> choiceOf(QAbstractButton *b)
{
    if (QButtonGroup *g = b->group())
        return g->buttons();
    QList<QAbstractButton *> out{b};
    if (qobject_cast<QRadioButton *>(b) && b->parentWidget())
        for (QRadioButton *s : b->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
            if (s != b && s->isCheckable() && !s->group())
                out << s;
    return out;
}

// The option shown checked or not, as it was at the give, telling no handler: they knew it so.
void showChecked(QAbstractButton *b, bool checked)
{
    const QList<QAbstractButton *> group = choiceOf(b);
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QAbstractButton *s : group)
        quiet.push_back(std::make_unique<QSignalBlocker>(s));
    // The one checked option of an exclusive set cannot be unchecked while the set is exclusive.
    QButtonGroup *g = b->group();
    const bool groupExclusive = g && g->exclusive();
    const bool autoExclusive = b->autoExclusive();
    if (!checked) {
        if (groupExclusive)
            g->setExclusive(false);
        b->setAutoExclusive(false);
    }
    b->setChecked(checked);
    if (!checked) {
        b->setAutoExclusive(autoExclusive);
        if (groupExclusive)
            g->setExclusive(true);
    }
}

} // namespace

void InputGate::holdInput(QObject *target, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        ++m_heldButtons;
    if (event->type() == QEvent::MouseButtonRelease)
        m_releaseWaits.emplace_back(target);
    // A click or a drag is held whole: given again press by release in separate actions, what
    // runs between them (another action's screen turning a page away and back) takes the focus
    // from the pressed control, which then drops the press, and the release clicks nothing.
    std::shared_ptr<HeldGesture> gesture;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_holding = std::make_shared<HeldGesture>();
        m_holding->given = givenNow(target);
        if (auto *b = qobject_cast<QAbstractButton *>(target); b && b->isCheckable()) {
            m_holding->option = b;
            m_holding->givenChecked = b->isChecked();
            m_holding->givenAt = s_keySerial;
        }
        [[fallthrough]];
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        gesture = m_holding;
        if (event->type() == QEvent::MouseButtonRelease)
            m_holding.reset();
        break;
    default:
        break;
    }
    QPointer<QWidget> window = windowFor(target);
    EventPump::Given how;
    how.waitsItsTurn = true;
    how.screen = GivenScreen::of(window);
    how.betweenCycles = waitsForTheCycle(target);
    if (stopsTheOwner(target, event))
        how.ownersInput = ownersInput(window);
    std::shared_ptr<GivenWhen> given = gesture ? nullptr : givenNow(target);
    EventPump::personGives(target, replay(target, event, std::move(gesture), std::move(given)), std::move(how));
}

std::shared_ptr<InputGate::GivenWhen> InputGate::givenNow(QObject *target)
{
    auto given = std::make_shared<GivenWhen>();
    QWidget *window = windowFor(target);
    given->life = window ? WindowLife::of(window) : nullptr;
    if (given->life)
        given->busy = given->life->busyCommands();
    std::erase_if(m_pending, [](const std::weak_ptr<GivenWhen> &p) {
        const auto held = p.lock();
        return !held || held->givenAgain;
    });
    for (const std::weak_ptr<GivenWhen> &p : m_pending)
        if (const auto held = p.lock(); held && held->life == given->life)
            given->ahead.push_back(held);
    m_pending.push_back(given);
    return given;
}

bool InputGate::commandTakes(WindowLife *life, Command command)
{
    GivenWhen *given = s_gate ? s_gate->m_givingAgain : nullptr;
    if (!given || !life || given->life != life)
        return true;
    const bool busy = given->busy.contains(command)
                      || std::any_of(given->ahead.begin(), given->ahead.end(),
                                     [command](const auto &a) { return a->gave.contains(command); });
    if (busy)
        return false;
    given->gave.insert(command);
    return true;
}

std::function<void()> InputGate::replay(QObject *target, QEvent *event, std::shared_ptr<HeldGesture> gesture,
                                       std::shared_ptr<GivenWhen> given)
{
    std::shared_ptr<QEvent> copy(event->clone());
    if (gesture) {
        gesture->events.emplace_back(target, copy);
        // The first of the gesture's actions gives what is held of it; the later ones, the rest.
        return [this, gesture] { replayGesture(*gesture); };
    }
    return [this, to = QPointer<QObject>(target), copy, given] {
        GivenWhen *was = std::exchange(m_givingAgain, given.get());
        send(to, copy.get());
        m_givingAgain = was;
        if (given) {
            given->givenAgain = true;
            given->ahead.clear();
        }
    };
}

void InputGate::replayGesture(HeldGesture &g)
{
    GivenWhen *was = std::exchange(m_givingAgain, g.given.get());
    const auto restore = qScopeGuard([&] {
        m_givingAgain = was;
        // Given again whole once its release is: what it gave no longer waits for later input.
        if (g.given && !g.events.empty() && g.sent == g.events.size()
            && g.events.back().second->type() == QEvent::MouseButtonRelease) {
            g.given->givenAgain = true;
            g.given->ahead.clear();
        }
    });
    while (g.sent < g.events.size()) {
        const auto [to, event] = g.events[g.sent++];
        QPointer<QAbstractButton> option = g.option;
        const bool clicks = event->type() == QEvent::MouseButtonRelease && option && to == option.data();
        // A click acts on the option as it showed at the give, unless a click of the person's on
        // it or on its choice, given after the give or before it, ran in between: what the window
        // alone did to it meanwhile the person never saw.
        const auto clicked = s_clickedAt.find(option.data());
        const bool asGiven = clicks && option->isDown() && option->isChecked() != g.givenChecked
                             && (clicked == s_clickedAt.end() || clicked->second <= g.givenAt);
        const bool before = asGiven && option->isChecked();
        if (asGiven)
            showChecked(option, g.givenChecked);
        int clicksSeen = 0;
        QMetaObject::Connection watch;
        if (asGiven)
            watch = connect(option, &QAbstractButton::clicked, this, [&clicksSeen] { ++clicksSeen; });
        send(to, event.get());
        QObject::disconnect(watch);
        // A release that clicked nothing leaves the option as the window had made it.
        if (asGiven && option && clicksSeen == 0 && option->isChecked() != before)
            showChecked(option, before);
        if (clicks && option) {
            const int at = ++s_keySerial;
            for (QAbstractButton *b : choiceOf(option))
                s_clickedAt[b] = at;
        }
    }
}

void InputGate::send(QObject *target, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_heldButtons > 0)
        --m_heldButtons;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto it = std::find(m_releaseWaits.begin(), m_releaseWaits.end(), target);
        if (it != m_releaseWaits.end())
            m_releaseWaits.erase(it);
        std::erase_if(m_releaseWaits, [](const QPointer<QObject> &c) { return !c; });
    }
    if (!target)
        return;
    const WindowHandler handler(windowFor(target));
    QEvent *was = std::exchange(m_replaying, event);
    QCoreApplication::sendEvent(target, event);
    m_replaying = was;
}

bool InputGate::stopsTheOwner(QObject *target, QEvent *event)
{
    // Esc and a Cancel button stop what runs, as the close box does; any other control of the
    // window waits for its end like every other action.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    auto *button = qobject_cast<QAbstractButton *>(target);
    return button && button->text().remove(QLatin1Char('&')) == QLatin1String("Cancel");
}

std::function<bool()> InputGate::ownersInput(QWidget *window)
{
    const int shownBy = s_gate ? s_gate->ownerThatShowed(window) : 0;
    return [w = QPointer<QWidget>(window), shownBy] {
        // The window's own sequence owns the link, or the owner showed the window: its Cancel,
        // Esc and close box act at the owner's step.
        return w && EventPump::actionRuns()
               && (WindowLife::of(w)->running() > 0 || (shownBy != 0 && shownBy == EventPump::owner()));
    };
}

int InputGate::ownerThatShowed(QWidget *window) const
{
    for (const auto &[w, owner] : m_shownByOwner)
        if (w == window)
            return owner;
    return 0;
}

void InputGate::noteModal(QObject *watched, QEvent *event)
{
    // A window of the widgets' own, or a plain window shown as a box (the tests' standing box).
    QObject *window = nullptr;
    bool modal = false;
    if (QWidget *w = widgetOf(watched)) {
        if (!w->isWindow())
            return;
        window = w;
        modal = w->isModal();
    } else if (auto *win = qobject_cast<QWindow *>(watched)) {
        if (win->inherits("QWidgetWindow"))
            return;
        window = win;
        modal = win->modality() != Qt::NonModal;
    }
    if (!window || !modal)
        return;
    if (event->type() == QEvent::Show) {
        if (std::any_of(m_modals.begin(), m_modals.end(), [window](const Modal &m) { return m.window == window; }))
            return;
        // A box opened inside an exchange's wait holds that exchange until someone answers it. A
        // box's own window was counted as the box opened, one loop further out.
        if (!Dialogs::takeOpeningBox())
            EventPump::noteIfInsideAWait(QStringLiteral("dialog: ") + window->objectName());
        m_modals.push_back({window, EventPump::innermostExchange(), std::make_unique<EventPump::BoxStands>()});
        return;
    }
    const auto it = std::find_if(m_modals.begin(), m_modals.end(), [window](const Modal &m) { return m.window == window; });
    if (it != m_modals.end())
        m_modals.erase(it);
    // Boxes whose windows went without hiding stand no more.
    m_modals.erase(std::remove_if(m_modals.begin(), m_modals.end(), [](const Modal &m) { return !m.window; }),
                   m_modals.end());
}

} // namespace kv
