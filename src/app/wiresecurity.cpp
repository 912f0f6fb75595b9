// The login window and the user pages wired into the program.
#include "advanced/advancedsettingswindow.h"
#include "link/formnames.h"
#include "security/auditlogwindow.h"
#include "security/auditprint.h"
#include "advanced/backdoorsession.h"
#include "link/audittrail.h"
#include "security/securitypages.h"
#include "security/login.h"
#include "security/loginwindow.h"
#include "mainwindow/mainwindow.h"
#include "windows/printdialog.h"
#include "app/program.h"
#include "app/termination.h"
#include "security/handover.h"
#include "security/sessionwatch.h"
#include "security/useraccounts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPrinter>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

// A variable's text, then gone from the environment. unsetenv only drops the C library's pointer:
// the bytes stay in the block the process was started with, which /proc/<pid>/environ shows to
// anyone who may read it, so they are overwritten there first.
QString takeFromEnvironment(const char *name)
{
    char *value = std::getenv(name);
    if (!value)
        return {};
    const QString text = QString::fromLocal8Bit(value);
    ::explicit_bzero(value, std::strlen(value));
    qunsetenv(name);
    return text;
}

// The editors behind the two user pages of one advanced settings window; they go with it.
class BackdoorUserPages : public QObject {
public:
    BackdoorUserPages(UserSession user, Services &sv, AuditLogger &audit, int maxLevel, QObject *owner)
        : QObject(owner), accounts(user, sv, audit, maxLevel), rights(user, sv.dialogs, audit), files(user, sv, audit)
    {
        setObjectName(QStringLiteral("userPages"));
    }
    AccountsEditor accounts;
    AccessRightsEditor rights;
    AuditTrailActions files;
    SecurityPage *security = nullptr;
};

} // namespace

struct SecurityWiring {
    std::unique_ptr<LoginController> login;
    std::unique_ptr<SessionWatch> session;
    std::unique_ptr<AuditTrailActions> auditFiles;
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
    hooks.applyUserRights = [this](int level) { applyUserRights(level); };
    hooks.foldInfoPanel = [this] {
        if (m_window->lblInfo() && m_window->lblInfo()->isVisible())
            m_window->QuickView();
    };
    hooks.openExpiredPassword = [this] {
        QWidget *w = m_forms.showForm(form::Backdoor);
        auto *pages = w ? w->findChild<BackdoorUserPages *>(QStringLiteral("userPages")) : nullptr;
        if (!pages || !pages->security)
            return;
        pages->security->cmdContinue()->show();
        pages->security->MoveToUser(m_st.user.CurrentUser);
        QObject::connect(pages->security, &SecurityPage::continued, w, &QWidget::close);
    };
    hooks.endProgram = [this](int code) { m_opt.quit(code); };
    hooks.beforeLogOut = [this] {
        if (m_settleMail)
            m_settleMail();
    };
    hooks.handedOverUser = [this] {
        return IsFurtherCopy() ? TakeHandover(m_st.user.DataPath, m_opt.furtherCopyInput) : QString();
    };
    hooks.dataPath = [] { return dataPath(); };
    hooks.presetCredentials = [] {
        // Read once and removed, so that no copy this one starts inherits the password.
        const std::pair<QString, QString> c{qEnvironmentVariable("KELM_LOGIN_USER"),
                                            takeFromEnvironment("KELM_LOGIN_PASSWORD")};
        qunsetenv("KELM_LOGIN_USER");
        return c;
    };
    sw->login = std::make_unique<LoginController>(m_core.userSession(), m_sv, m_core.audit(), std::move(hooks));

    sw->session = std::make_unique<SessionWatch>(
        m_core.userSession(), m_sv.clock,
        [this, sw] {
            return (sw->mainShown || m_window->isVisible()) && m_st.user.UserLevel >= 0
                && !m_st.user.CurrentUser.isEmpty();
        },
        [this, sw] {
            m_core.audit().AuditLog(SessionExpiredEntry);
            sw->login->LogOut();
        });
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(sw->session.get());
    sw->session->start();

    m_forms.registerForm(form::Login, [sw]() -> QWidget * {
        auto *w = new LoginWindow(*sw->login);
        sw->window = w;
        // The window's own start-up runs once it is on screen, as loading it does.
        QTimer::singleShot(0, w, [w] { w->startUp(); });
        return w;
    });

    fillBackdoorUserPages = [this](AdvancedSettingsWindow &win) {
        // From the Security menu the level slider stops below the administrator.
        const int maxLevel = m_ms.UsersLoading ? 2 : 3;
        auto *pages = new BackdoorUserPages(m_core.userSession(), m_sv, m_core.audit(), maxLevel, &win);
        pages->security = new SecurityPage(pages->accounts, pages->files, win.page(PageSecurity));
        win.page(PageSecurity)->layout()->addWidget(pages->security);
        win.page(PageUserAccess)->layout()->addWidget(new UserAccessPage(pages->rights, win.page(PageUserAccess)));
        pages->security->showAuditFileOptions(m_st.user.ATRegen);
    };
    backdoorServiceModeShown = [](AdvancedSettingsWindow &win) {
        if (auto *pages = win.findChild<BackdoorUserPages *>(QStringLiteral("userPages")); pages && pages->security)
            pages->security->setServiceMode(true);
    };

    sw->auditFiles = std::make_unique<AuditTrailActions>(m_core.userSession(), m_sv, m_core.audit());
    m_forms.registerForm(form::AuditLog, [this, sw]() -> QWidget * {
        AuditLogWindow::Hooks h;
        h.printAuditTrail = [this, sw] {
            PrintRequest req;
            req.showIncludeBoxes = false;
            req.showDuplex = true;
            askForPrinter(m_forms, m_ms, req, nullptr, [this, sw](const PrintChoiceResult &) {
                AuditPrintHooks ph;
                ph.makePrinter = [this] { return printerFor(m_ms.CurrentPrinter); };
                ph.duplex = [this] { return m_ms.PrintDuplex; };
                ph.setBusy = [this](bool on) { m_window->setBusyCursor(on); };
                PrintAuditTrail(m_st.user, m_sv, m_core.audit(), sw->auditFiles->currentFile(), ph);
            });
        };
        return new AuditLogWindow(*sw->auditFiles, std::move(h), m_window.get());
    });
}

bool Program::startAtLogin(bool userDatabaseMade)
{
    UserSession user = m_core.userSession();
    user.awaitFirstLogin();
    bool added = false;
    {
        UserAccounts accounts(m_st.user.DataPath, UserDatabase::Mode::ExistingOnly);
        added = accounts.ensureFirstAdministrator(m_sv.settings, m_sv.clock.now(), m_sv.passwordIterations);
    }
    // Whoever removed the user database (or emptied it) brought the first administrator back;
    // that is recorded where nobody's unit file can hide it: in the general audit file.
    if (added) {
        const QString kept = m_st.user.AuditFile;
        user.nameAuditFile(QString());
        m_core.audit().AuditLog(userDatabaseMade ? UserDatabaseMadeEntry : FirstAdministratorAddedEntry);
        user.nameAuditFile(kept);
    }
    m_forms.showForm(form::Login);
    return true;
}

} // namespace kv
