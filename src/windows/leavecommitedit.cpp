#include "windows/leavecommitedit.h"
#include "windows/toolwindow.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace kv {

LeaveCommitEdit::LeaveCommitEdit(const QString &name, QWidget *parent) : QLineEdit(parent) { setObjectName(name); }

bool LeaveCommitEdit::operatorMove(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        return false;
    default:
        return true;
    }
}

void LeaveCommitEdit::commit()
{
    if (m_committing)
        return;
    m_committing = true;
    QPointer<LeaveCommitEdit> self(this);
    emit commitRequested();
    if (self)
        m_committing = false;
}

void LeaveCommitEdit::commitNow()
{
    m_skipLeave = hasFocus();
    commit();
}

void LeaveCommitEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    if (!operatorMove(e->reason()))
        return;
    m_skipLeave = false;
    // After Qt's own placing of the caret, which would undo a selection made now.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            selectAll();
    });
    emit entered();
}

void LeaveCommitEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (!operatorMove(e->reason()))
        return;
    if (m_skipLeave) {
        m_skipLeave = false;
        return;
    }
    // Inside the focus change the next box has not been told it has the focus yet: a commit that
    // talks to the unit here would let its own entry reset what is typed into it meanwhile.
    if (m_leavePending)
        return;
    m_leavePending = true;
    QTimer::singleShot(0, this, [this] {
        m_leavePending = false;
        commit();
    });
}

bool LeaveCommitEdit::event(QEvent *e)
{
    // Selecting all or cutting a short value is worth less than what the window's shortcut for
    // the same key opens (Ctrl+A the alarms, Ctrl+X closing the log): the key goes to the window.
    if (e->type() == QEvent::ShortcutOverride && carriesShortcut(window(), static_cast<QKeyEvent *>(e))) {
        e->ignore();
        return true;
    }
    return QLineEdit::event(e);
}

void LeaveCommitEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        commit();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace kv
