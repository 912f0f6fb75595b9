#include "commitlineedit.h"

#include "toolwindow.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace kv {

CommitLineEdit::CommitLineEdit(const QString &name, QWidget *parent) : QLineEdit(parent)
{
    setObjectName(name);
    sizeToValue(this);
}

void CommitLineEdit::commitNow()
{
    m_skipFocusOut = hasFocus();
    emit committed();
}

void CommitLineEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_skipFocusOut = false;
    oldText = text();
    // After Qt's own placing of the caret, which would undo a selection made now.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            selectAll();
    });
}

void CommitLineEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (m_skipFocusOut) {
        m_skipFocusOut = false;
        return;
    }
    emit committed();
}

void CommitLineEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit committed();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace kv
