#include "commitedit.h"

#include <QKeyEvent>
#include <QTimer>

namespace kv {

CommitEdit::CommitEdit(const QString &name, QWidget *parent) : QLineEdit(parent) { setObjectName(name); }

void CommitEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // After the mouse press that brought the focus, or the selection would be undone.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
    emit gotFocus();
}

void CommitEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Leaving for a menu or another application is not leaving the box.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        emit commitRequested();
}

void CommitEdit::keyPressEvent(QKeyEvent *e)
{
    emit keyTyped();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit commitRequested();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace kv
