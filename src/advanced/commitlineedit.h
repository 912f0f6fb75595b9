#pragma once
// A value box of the advanced settings window: it commits on Enter and again when the operator
// leaves it, and on the operator coming into it selects its text and remembers it as the old text.
#include "windows/leavecommitedit.h"

namespace kv {

class CommitLineEdit : public LeaveCommitEdit {
    Q_OBJECT
public:
    explicit CommitLineEdit(const QString &name, QWidget *parent = nullptr);
    // The text the box had when the operator last came into it (or was last set as the unit's value).
    QString oldText;

signals:
    void committed();
};

} // namespace kv
