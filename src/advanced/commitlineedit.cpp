#include "commitlineedit.h"

namespace kv {

CommitLineEdit::CommitLineEdit(const QString &name, QWidget *parent) : LeaveCommitEdit(name, parent)
{
    connect(this, &LeaveCommitEdit::entered, this, [this] { oldText = text(); });
    connect(this, &LeaveCommitEdit::commitRequested, this, &CommitLineEdit::committed);
}

} // namespace kv
