/*
 * Relays focus from the base edit as gotFocus and emits keyTyped before the base handles each key
 * press.
 */
#include "operator/commitedit.h"

#include <QKeyEvent>

namespace kv {

CommitEdit::CommitEdit(const QString &name, QWidget *parent) : LeaveCommitEdit(name, parent)
{
    connect(this, &LeaveCommitEdit::entered, this, &CommitEdit::gotFocus);
}

void CommitEdit::keyPressEvent(QKeyEvent *e)
{
    emit keyTyped();
    LeaveCommitEdit::keyPressEvent(e);
}

} // namespace kv
