// The login window and the user pages wired into the program.
#include "audittrail.h"
#include "login.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "program.h"
#include "termination.h"
#include "useraccounts.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace kv {

struct SecurityWiring {
    std::unique_ptr<LoginController> login;
    QPointer<LoginWindow> window;
    bool mainShown = false;

    ~SecurityWiring()
    {
        // The window forwards to the controller: it goes first.
        delete window.data();
    }
};

void Program::registerSecurityForms()
{
    m_security = std::make_shared<SecurityWiring>();
    SecurityWiring *sw = m_security.get();

    LoginHooks hooks;
    hooks.mainWindowOpen = [this, sw] { return sw->mainShown || m_window->isVisible(); };
    hooks.showMainWindow = [this, sw] {
        if (sw->mainShown) {
            m_window->show();
            m_window->raise();
            return;
        }
        sw->mainShown = true;
        runMainStartUp();
    };
    hooks.applyUserRights = [this](int level) {
        const int kept = m_st.user.UserLevel;
        m_st.user.UserLevel = level;
        applyUserRights();
        if (level < 0)
            m_st.user.UserLevel = kept;
    };
    hooks.foldInfoPanel = [this] {
        if (m_window->lblInfo() && m_window->lblInfo()->isVisible())
            m_window->QuickView();
    };
    hooks.openExpiredPassword = [this] {
        if (m_forms.hasFactory(QStringLiteral("frmUsers")))
            m_forms.showForm(QStringLiteral("frmUsers"));
    };
    hooks.endProgram = [this](int code) { m_opt.quit(code); };
    hooks.furtherCopy = [] { return IsFurtherCopy(); };
    hooks.dataPath = [] { return dataPath(); };
    sw->login = std::make_unique<LoginController>(m_st.user, m_sv, *m_audit, std::move(hooks));

    m_forms.registerForm(QStringLiteral("frmLogin"), [sw]() -> QWidget * {
        auto *w = new LoginWindow(*sw->login);
        sw->window = w;
        // The window's own start-up runs once it is on screen, as loading it does.
        QTimer::singleShot(0, w, [w] { w->startUp(); });
        return w;
    });
}

bool Program::startAtLogin()
{
    m_st.user.UserLevel = 0;
    m_st.user.CurrentUser.clear();
    {
        UserAccounts accounts(m_st.user.DataPath, UserDatabase::Mode::ExistingOnly);
        accounts.ensureFirstAdministrator(m_sv.settings, m_sv.clock.now());
    }
    m_forms.showForm(QStringLiteral("frmLogin"));
    return true;
}

} // namespace kv
