#include "windows/leavecommitedit.h"
#include "platform/eventpump.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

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
        if (!m_insideWindowOnly || LeaveCommitEdit::leftInsideWindow(control, QApplication::focusWidget(), reason))
            EventPump::runWhenFree(control, m_act);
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
        if (!m_entry)
            m_unitValue = t;
    });
}

bool LeaveCommitEdit::leftInsideWindow(const QWidget *from, const QWidget *to, Qt::FocusReason reason)
{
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

void LeaveCommitEdit::showUnitValue(const QString &text)
{
    m_unitValue = text;
    if (m_entry || QLineEdit::text() == text)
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
    m_startText = QLineEdit::text();
    QTimer::singleShot(0, this, [this] {
        // Keys typed before this ran belong to the entry and are not typed over.
        if (hasFocus() && !m_entry)
            selectAll();
    });
    emit entered();
}

void LeaveCommitEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // Back into a box whose entry waited (the window was active elsewhere), or whose commit's
    // message box took the activation: the entry, or the commit, goes on.
    if (!m_entry && !m_committing)
        cameIn();
}

void LeaveCommitEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (!m_entry || m_committing || !leftInsideWindow(this, QApplication::focusWidget(), e->reason()))
        return;
    if (m_leaving == Leaving::DropsEntry) {
        dropEntry();
        return;
    }
    // Inside the focus change the next box has not been told it has the focus yet: a commit that
    // talks to the unit here would let its own entry reset what is typed into it meanwhile.
    if (m_leavePending)
        return;
    m_leavePending = true;
    // Never inside an exchange: the commit talks to the unit.
    EventPump::runWhenFree(this, [this] {
        m_leavePending = false;
        if (m_entry)
            commit();
    });
}

void LeaveCommitEdit::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_entry)
            commit();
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

void LeaveCommitEdit::commit()
{
    if (m_committing)
        return;
    // The entry is on its way: what the window shows of the unit from now on is shown here.
    m_entry = false;
    m_committing = true;
    QPointer<LeaveCommitEdit> self(this);
    emit commitRequested();
    if (!self)
        return;
    m_committing = false;
    if (!m_entry) {
        m_startText = QLineEdit::text();
        if (hasFocus())
            selectAll(); // Enter: the next value types over this one
    }
}

void LeaveCommitEdit::commitEntry()
{
    if (m_entry && !m_committing)
        commit();
}

void LeaveCommitEdit::commitLeftEntries(QWidget *window)
{
    if (!window)
        return;
    for (LeaveCommitEdit *box : window->findChildren<LeaveCommitEdit *>())
        if (box->m_leavePending && box->m_entry && !box->hasFocus())
            box->commit();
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
