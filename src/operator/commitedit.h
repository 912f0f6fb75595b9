#pragma once
// A text box that tells when the operator came into it, when a key was typed and when its value
// is to be committed (Enter, or the operator leaving it).
#include "windows/leavecommitedit.h"

namespace kv {

class CommitEdit : public LeaveCommitEdit {
    Q_OBJECT
public:
    explicit CommitEdit(const QString &name, QWidget *parent = nullptr);

signals:
    void gotFocus();
    void keyTyped();

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace kv
