#pragma once
// A value box that commits when the operator leaves it: Enter, Tab, or a click into another
// control. The whole window losing the activation (a click on the main window, a message box
// coming up) is not leaving the box: nothing is committed then, and coming back does not count
// as entering it afresh. A commit runs after the focus has moved, so what the operator types
// into the next box meanwhile stays there; a commit asked for while one runs is dropped. A key
// that is one of the window's shortcuts goes to the window, not to the box's editing.
#include <QLineEdit>

namespace kv {

class LeaveCommitEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LeaveCommitEdit(const QString &name, QWidget *parent = nullptr);

    // Whether a focus change for this reason is the operator moving between controls.
    static bool operatorMove(Qt::FocusReason reason);
    // Commits now, as leaving would; the focus loss that follows does not commit again.
    void commitNow();
    bool committing() const { return m_committing; }

signals:
    // The operator came into the box (not the window becoming active again).
    void entered();
    void commitRequested();

protected:
    bool event(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void commit();

private:
    bool m_committing = false;
    bool m_leavePending = false;
    bool m_skipLeave = false;
};

} // namespace kv
