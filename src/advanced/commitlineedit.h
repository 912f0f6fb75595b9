#pragma once
// A value box of the advanced settings window: it commits on Enter and again when it loses the
// focus, and on getting the focus selects its text and remembers it as the old text.
#include <QLineEdit>

namespace kv {

class CommitLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CommitLineEdit(const QString &name, QWidget *parent = nullptr);
    // The text the box had when it last got the focus (or was last set as the unit's value).
    QString oldText;
    // Commits now, as leaving the box would; the focus loss that follows does not commit again.
    void commitNow();

signals:
    void committed();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool m_skipFocusOut = false;
};

} // namespace kv
