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
    // setCaption receives the main window's new caption.
    NameSessionDialog(MainWindowState &state, std::function<void(const QString &)> setCaption);

    void NoName();
    void Accept();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    MainWindowState &m_state;
    std::function<void(const QString &)> m_setCaption;
    QLineEdit *m_txtName;
};

} // namespace kv
