#pragma once
// A text box that tells when it got the focus, when a key was typed and when its value is to be
// committed (Enter, or the focus leaving it).
#include <QLineEdit>

namespace kv {

class CommitEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CommitEdit(const QString &name, QWidget *parent = nullptr);

signals:
    void gotFocus();
    void keyTyped();
    void commitRequested();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace kv
