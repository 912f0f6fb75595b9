#pragma once
// The login window "frmLogin": two boxes and three buttons that forward to LoginController.
#include "security/login.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kv {

class LoginWindow : public QDialog, public LoginView {
    Q_OBJECT
public:
    LoginWindow(LoginController &controller, QWidget *parent = nullptr);
    ~LoginWindow() override;

    QLineEdit *txtUserName() const { return m_user; }
    QLineEdit *txtPassword() const { return m_password; }
    QPushButton *cmdLogOut() const { return m_logOut; }

    // LoginView
    void setBoxes(const QString &userName, const QString &password) override;
    void focusUserName() override;
    void focusPasswordSelected() override;
    void hideLogin() override;
    void setLogOutVisible(bool visible) override;
    void setBusy(bool busy) override;

    // Runs the window's start-up once the event loop has it on screen.
    void startUp();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override; // Esc

private:
    LoginController &m_c;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_logOut;
    bool m_busy = false;
};

} // namespace kv
