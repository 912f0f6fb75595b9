#include "windows/leavecommitedit.h"
#include "platform/eventpump.h"
#include "windows/windowlife.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

namespace kv {

namespace {

// Runs `act` when the control it watches loses the focus, once the operator has left it inside its
// window or for any reason. After the focus change: what the next control does on getting the
// focus comes first, and a control destroyed meanwhile runs nothing.
class LeaveWatcher : public QObject {
public:
    LeaveWatcher(QWidget *control, bool insideWindowOnly, std::function<void()> act)
        : QObject(control), m_insideWindowOnly(insideWindowOnly), m_act(std::move(act))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusOut)
            return false;
        auto *control = static_cast<QWidget *>(watched);
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (!m_insideWindowOnly) {
            EventPump::personGives(control, m_act, {.waitsItsTurn = true});
        } else if (LeaveCommitEdit::leftInsideWindow(control, QApplication::focusWidget(), reason)) {
            // After the focus change, in its turn among the window's actions.
            QPointer<QWidget> window(control->window());
            QMetaObject::invokeMethod(control, [window, act = m_act] {
                if (window)
                    personGives(window, act);
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_insideWindowOnly;
    std::function<void()> m_act;
};

} // namespace

LeaveCommitEdit::LeaveCommitEdit(const QString &name, QWidget *parent, Leaving leaving)
    : QLineEdit(parent), m_leaving(leaving)
{
    setObjectName(name);
    // An edit the operator makes starts an entry; a text the program sets is the unit's.
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_entry = true;
        emit typed();
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_entry && !m_swapping)
            m_unitValue = t;
    });
}

bool LeaveCommitEdit::leftInsideWindow(const QWidget *from, const QWidget *to, Qt::FocusReason reason)
{
    if (ProgramMovesFocus::active())
        return false;
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        return false;
    default:
        break;
    }
    // The focus went nowhere (the window closed or was hidden), or into another window.
    if (!from || !to || to == from || to->window() != from->window())
        return false;
    return from->window()->isVisible();
}

void LeaveCommitEdit::showBeingRead()
{
    if (m_beingRead || m_entry || m_waiting > 0)
        return;
    m_beingRead = true;
    m_readOnlyBeforeRead = isReadOnly();
    setReadOnly(true);
    setPlaceholderText(BeingReadText);
    setText(QString());
    m_unitValue.clear();
}

void LeaveCommitEdit::showUnitValue(const QString &text)
{
    if (m_beingRead) {
        m_beingRead = false;
        setReadOnly(m_readOnlyBeforeRead);
        setPlaceholderText(QString());
    }
    m_unitValue = text;
    if (m_entry || m_waiting > 0 || QLineEdit::text() == text)
        return;
    setText(text);
    if (hasFocus()) {
        // The operator is in the box and has typed nothing: the value shown is the one to type over.
        selectAll();
        m_startText = text;
        emit entered();
    }
}

void LeaveCommitEdit::resetToUnitValue(const QString &text)
{
    m_entry = false;
    showUnitValue(text);
    m_startText = text;
}

void LeaveCommitEdit::cameIn()
{
    // Back into a box whose entry still waits to be written: the text is that entry, not a value
    // the box started from, and the waiting commit still compares itself with the one before.
    const bool entryWaits = m_waiting > 0;
    if (!entryWaits)
        m_startText = QLineEdit::text();
    QTimer::singleShot(0, this, [this] {
        // Keys typed before this ran belong to the entry and are not typed over.
        if (hasFocus() && !m_entry)
            selectAll();
    });
    if (!entryWaits)
        emit entered();
}

void LeaveCommitEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // Back into a box whose entry waited (the window was active elsewhere), or whose commit's
    // message box took the activation: the entry, or the commit, goes on.
    if (!m_entry && !m_committing && !ProgramMovesFocus::active())
        cameIn();
}

void LeaveCommitEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (!m_entry || !leftInsideWindow(this, QApplication::focusWidget(), e->reason()))
        return;
    if (m_leaving == Leaving::DropsEntry) {
        dropEntry();
        return;
    }
    // The commit takes its place among the window's actions now, before whatever the click that
    // moved the focus does; it runs from the event loop, once the focus change is over (the next
    // box has not been told it has the focus yet, and a commit here would reset what is typed
    // into it meanwhile).
    m_entry = false;
    ++m_waiting;
    giveCommit(QLineEdit::text(), Turn::Queued);
}

void LeaveCommitEdit::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_entry) {
            // The commit may run at once, and what waited behind it with it: the window stays
            // until this press is handled.
            const WindowHandler handler(window());
            m_entry = false;
            ++m_waiting;
            giveCommit(QLineEdit::text(), Turn::AtOnce);
            // The next value types over this one, also while this one is being written.
            if (m_waiting > 0)
                selectAll();
        }
        e->accept();
        return;
    case Qt::Key_Escape:
        if (e->modifiers() == Qt::NoModifier && m_entry) {
            dropEntry();
            e->accept();
            return;
        }
        break; // nothing to back out of: the window's own Esc
    default:
        break;
    }
    QLineEdit::keyPressEvent(e);
}

void LeaveCommitEdit::giveCommit(const QString &entry, Turn turn)
{
    // An action of the window: the text is the one the operator left, whatever is typed into the
    // box before its turn comes. Run or dropped with its window, it waits no more.
    struct Waiting {
        QPointer<LeaveCommitEdit> box;
        bool settled = false;
        void settle()
        {
            if (!std::exchange(settled, true) && box && box->m_waiting > 0)
                --box->m_waiting;
        }
        ~Waiting() { settle(); }
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->box = this;
    personGives(window(), turn == Turn::AtOnce ? Entry::AtOnce : Entry::WaitsItsTurn, [waiting, entry] {
        waiting->settle();
        if (waiting->box)
            waiting->box->commit(entry);
    });
}

void LeaveCommitEdit::commit(const QString &entry)
{
    m_committing = true;
    QPointer<LeaveCommitEdit> self(this);
    // A newer entry typed since this one was given stays the operator's; the commit sends its own.
    const QString newer = QLineEdit::text();
    const bool swapped = newer != entry;
    if (swapped) {
        m_swapping = true;
        setText(entry);
        m_swapping = false;
    }
    emit commitRequested();
    if (!self)
        return;
    if (swapped && m_entry) {
        m_swapping = true;
        setText(newer);
        m_swapping = false;
    }
    m_committing = false;
    if (!m_entry && m_waiting == 0) {
        m_startText = QLineEdit::text();
        if (hasFocus())
            selectAll(); // Enter: the next value types over this one
    }
}

void LeaveCommitEdit::commitEntry()
{
    if (m_entry && !m_committing) {
        m_entry = false;
        commit(QLineEdit::text());
    }
}

void LeaveCommitEdit::settleEntryIn(QWidget *window)
{
    auto *edit = qobject_cast<LeaveCommitEdit *>(QApplication::focusWidget());
    if (edit && window && window->isAncestorOf(edit))
        edit->giveEntry();
}

void LeaveCommitEdit::giveEntry()
{
    if (!m_entry || m_leaving == Leaving::DropsEntry)
        return;
    m_entry = false;
    ++m_waiting;
    giveCommit(QLineEdit::text(), Turn::AtOnce);
}


void LeaveCommitEdit::dropEntry()
{
    m_entry = false;
    setText(m_unitValue);
    m_startText = m_unitValue;
    if (hasFocus())
        selectAll();
    emit entryDropped();
}

void whenLeftInsideWindow(QWidget *control, std::function<void()> left)
{
    new LeaveWatcher(control, true, std::move(left));
}

void whenFocusLost(QWidget *control, std::function<void()> lost) { new LeaveWatcher(control, false, std::move(lost)); }

} // namespace kv
