/*
 * Shows the name and password boxes and passes the button presses on to LoginController, which
 * calls back through the LoginView methods to fill the boxes, set the focus, hide the window or
 * mark it busy. The window itself decides nothing about a login. It registers as the controller's
 * view near the end of its construction and takes itself out when destroyed, and the controller
 * also says whether it may close.
 */
#include "security/loginwindow.h"
#include "link/formnames.h"

#include "windows/windowlife.h"
#include "platform/eventpump.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kv {

LoginWindow::LoginWindow(LoginController &controller, QWidget *parent) : QDialog(parent), m_c(controller)
{
    setObjectName(formName(form::Login));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("txtUserName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *userLabel = new QLabel(QStringLiteral("&User Name:"), this);
    userLabel->setBuddy(m_user);
    auto *passLabel = new QLabel(QStringLiteral("&Password:"), this);
    passLabel->setBuddy(m_password);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_logOut = new QPushButton(QStringLiteral("Log Out"), this);
    m_logOut->setObjectName(QStringLiteral("cmdLogOut"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(passLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_logOut);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));

    // Registered once the widgets exist, because the controller's calls reach straight into them.
    m_c.setView(this);
    // Checking a password reads the account file and may tell in a message box, which pumps events.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The controller sets m_busy for the length of a login, so a second press while a message
        // box pumps events starts no second check.
        const WindowHandler handler(this, command::cmdOK);
        if (handler && !m_busy)
            m_c.LogInUser(m_user->text(), m_password->text());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_c.cancel(); });
    connect(m_logOut, &QPushButton::clicked, this, [this] { m_c.LogOut(); });
}

LoginWindow::~LoginWindow()
{
    BusyPointer::set(this, false);
    m_c.dropView(this);
}

void LoginWindow::startUp() { m_c.windowStartUp(); }

void LoginWindow::setBoxes(const QString &userName, const QString &password)
{
    m_user->setText(userName);
    m_password->setText(password);
}

void LoginWindow::focusUserName() { m_user->setFocus(); }

void LoginWindow::focusPasswordSelected()
{
    m_password->setFocus();
    m_password->selectAll();
}

void LoginWindow::hideLogin() { hide(); }

void LoginWindow::setLogOutVisible(bool visible) { m_logOut->setVisible(visible); }

void LoginWindow::setBusy(bool busy)
{
    m_busy = busy;
    BusyPointer::set(this, busy);
}

// mayClose is asked before the event is accepted, and closed comes after, since it ends the
// program when the main window is not open.
void LoginWindow::closeEvent(QCloseEvent *e)
{
    if (!m_c.mayClose()) {
        e->ignore();
        return;
    }
    e->accept();
    m_c.closed();
}

// Esc would otherwise hide the dialog by itself; this way it follows the same rules as the Cancel
// button.
void LoginWindow::reject() { m_c.cancel(); }

} // namespace kv
