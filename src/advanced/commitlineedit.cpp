/*
 * Remembers the text a box held on entry and passes the base's commit request on as committed.
 */
#include "advanced/commitlineedit.h"

#include "windows/toolwindow.h"

namespace kv {

CommitLineEdit::CommitLineEdit(const QString &name, QWidget *parent) : LeaveCommitEdit(name, parent)
{
    sizeToValue(this);
    connect(this, &LeaveCommitEdit::entered, this, [this] { oldText = text(); });
    connect(this, &LeaveCommitEdit::commitRequested, this, &CommitLineEdit::committed);
}

} // namespace kv
