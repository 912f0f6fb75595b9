#pragma once
#include <QDialog>
#include <functional>

class QLineEdit;

namespace kv {

struct MainWindowState;

// frmName: gives this copy of the program a session name shown before the title.
class NameSessionDialog : public QDialog {
    Q_OBJECT
public:
    // captionChanged: the session name changed, the main window's caption follows.
    NameSessionDialog(MainWindowState &state, std::function<void()> captionChanged);

    void NoName();
    void Accept();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    MainWindowState &m_state;
    std::function<void()> m_captionChanged;
    QLineEdit *m_txtName;
};

} // namespace kv
