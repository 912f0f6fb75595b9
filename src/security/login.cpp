/*
 * Decides who is logged in and what follows from it. windowStartUp fills the session from the
 * settings and may then call LogInUser itself, with empty boxes for a handed-over user or with
 * preset credentials; the OK button ends in the same method. LogInUser checks the account, counts
 * the attempt, updates the session, makes the audit entries and shows the main window through the
 * hooks. The session is the shared state, read through m_user, and m_ended stops further logins
 * once the program has been told to end.
 */
#include "security/login.h"

#include "link/settingkeys.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "platform/msgbox.h"
#include "security/passwordhash.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "security/useraccounts.h"
#include "link/userrights.h"

#include <QFileInfo>

namespace kv {

namespace {

const QString UserFileLostNotice = QStringLiteral(
    "The user account file has become inaccessible.  The file password may have been changed or the file may be "
    "missing.");

bool findAllUnits(const SettingsStore &settings)
{
    return settings.getFlag(settingkey::FindAllTaviks).value_or(false);
}

// The audit file the settings name, when it is a plain audit-file name in the data folder.
QString auditFileSetting(const SettingsStore &settings)
{
    const QString name = settings.get(QStringLiteral("ATLogFile")).trimmed();
    if (name.isEmpty() || QFileInfo(name).fileName() != name || name.startsWith(QLatin1Char('.'))
        || !name.endsWith(QStringLiteral(".atdb"), Qt::CaseInsensitive))
        return QStringLiteral("ATLog.atdb");
    return name;
}

} // namespace

// m_user refers to the state inside m_session, so m_session has to be initialised first; the order
// of the members in the class sees to that.
LoginController::LoginController(UserSession user, Services &services, AuditLogger &audit, LoginHooks hooks)
    : m_session(user), m_user(m_session.state()), m_sv(services), m_audit(audit), m_hooks(std::move(hooks))
{
    hooks::report("LoginController", m_hooks.missing());
}

// The mark is set before the hook runs, so a window closed by the hook finds mayClose true and
// closed does not end the program a second time.
void LoginController::end(int code)
{
    m_ended = true;
    m_hooks.endProgram(code);
}

// Data folder and audit file are filled in only while they are empty, so loading the window again
// keeps what the session has. The folder must be known before any login, because LogInUser opens
// the accounts in DataPath.
void LoginController::windowStartUp()
{
    const bool mainIsOpen = mainOpen();
    if (m_view)
        m_view->setLogOutVisible(mainIsOpen);
    if (mainIsOpen)
        m_hooks.foldInfoPanel();
    if (m_user.DataPath.isEmpty())
        m_session.useDataFolder(m_hooks.dataPath());
    SettingsStore &settings = m_sv.settings;
    if (m_user.AuditFile.isEmpty())
        m_session.nameAuditFile(auditFileSetting(settings));
    if (const auto regen = settings.getWhole(settingkey::ATRegen); regen && *regen >= 0 && *regen <= 2)
        m_session.setAuditRegeneration(int(*regen));
    LoadUserAccess(settings, m_session);
    // Empty boxes send LogInUser to the hand-over; without one it returns quietly and the operator
    // can type.
    if (!mainIsOpen && findAllUnits(settings))
        LogInUser(QString(), QString());
    // mainOpen is asked again, since the hand-over above may have opened the main window or ended
    // the program.
    if (!mainOpen() && !m_ended && !m_presetTried) {
        m_presetTried = true;
        const auto [name, password] = m_hooks.presetCredentials();
        if (!name.isEmpty()) {
            if (m_view)
                m_view->setBoxes(name, QString());
            LogInUser(name, password);
        }
    }
}

void LoginController::databaseFailure()
{
    MsgBox(m_sv.dialogs, UserFileLostNotice, int(Msg::OkOnly) | Msg::Critical);
    end(1);
}

void LoginController::noteLastUser()
{
    if (!m_user.CurrentUser.isEmpty()) {
        m_sv.settings.save(QStringLiteral("LastUser"), m_user.CurrentUser);
        m_sv.settings.sync();
    }
}

void LoginController::LogInUser(const QString &typedName, const QString &typedPassword)
{
    if (m_ended)
        return;
    struct Busy {
        LoginView *v;
        explicit Busy(LoginView *view) : v(view) { if (v) v->setBusy(true); }
        ~Busy() { if (v) v->setBusy(false); }
    } busy(m_view);

    UserAccounts accounts(m_user.DataPath, UserDatabase::Mode::ExistingOnly);
    if (!accounts.isOpen()) {
        databaseFailure();
        return;
    }

    QString name = typedName;
    QString password = typedPassword;
    // Only a copy proven to be started by a copy the operator logged into takes over that
    // copy's user; no other login goes by without a password.
    bool takenOver = false;
    if (!mainOpen() && findAllUnits(m_sv.settings) && name.trimmed().isEmpty()) {
        const QString handed = m_hooks.handedOverUser().trimmed();
        if (handed.isEmpty())
            return;
        m_session.claimName(handed);
        name = handed;
        // Only a stored digest makes the hand-over count. Without one the password stays as typed,
        // and if that is empty the notice below asks for name and password.
        if (const auto row = accounts.findByName(handed); row && IsPasswordHash(row->Password)) {
            takenOver = true;
            password = QStringLiteral("*"); // stands in for the password the previous copy checked
        }
        if (m_view)
            m_view->setBoxes(name, QString());
    }

    // The accounts page stores names and passwords without blanks around them, so none is lost here.
    name = name.trimmed();
    password = password.trimmed();
    if (name.isEmpty() || password.isEmpty()) {
        MsgBox(m_sv.dialogs, LoginRequiredNotice, int(Msg::OkOnly) | Msg::Information);
        return;
    }
    ++m_attempts;
    // A name is found in any letter case; what is recorded is the account as it is stored.
    const std::optional<UserRecord> account = accounts.findByName(name);
    if (account && !account->Username.isEmpty())
        name = account->Username;
    // This comes before the password check, so a failed try under another name still leaves the
    // earlier user logged out.
    if (name != m_user.CurrentUser && !m_user.CurrentUser.isEmpty())
        LogOutSilently();

    // A password put into the file by hand is no digest: whoever wrote it there knows it.
    const bool unusable = account && !account->Password.isEmpty() && !IsPasswordHash(account->Password);
    // The account is tested before its password is read, and a taken-over login skips
    // VerifyPassword because its password is only a placeholder.
    const bool matches = account && !unusable && (takenOver || VerifyPassword(password, account->Password));
    if (!matches) {
        // With a limit of 3, two wrong tries before the main window is open only bring a message,
        // and the third ends the program with code 0. Once the main window is open the count still
        // rises but ends nothing.
        if (!mainOpen() && m_attempts >= LoginAttemptsAtStart) {
            m_session.claimName(name);
            m_audit.AuditLog(LoginThirdFailureEntry);
            MsgBox(m_sv.dialogs, LoginThirdFailureNotice, Msg::OkOnly);
            noteLastUser();
            end(0);
            return;
        }
        MsgBox(m_sv.dialogs, unusable ? PasswordNeedsResetNotice : LoginInvalidNotice,
               unusable ? int(Msg::OkOnly) | Msg::Exclamation : int(Msg::OkOnly));
        if (m_view)
            m_view->focusPasswordSelected();
        m_session.claimName(name);
        m_audit.AuditLog(LoginFailedEntry);
        noteLastUser();
        return;
    }
    // A digest of fewer rounds than today's is made again while the password is at hand.
    if (!takenOver && NeedsRehash(account->Password, m_sv.passwordIterations))
        accounts.setPassword(account->id, HashPassword(password, m_sv.passwordIterations));

    SettingsStore &settings = m_sv.settings;
    const double now = m_sv.clock.now();
    // Lifetime and session length are set before PasswordExpired below reads the lifetime; a
    // missing or negative setting leaves the session's own value.
    if (const auto v = settings.getNumber(settingkey::PasswordExpiration); v && *v >= 0)
        m_session.setPasswordLifetime(*v);
    if (const auto v = settings.getNumber(QStringLiteral("Sessiontime")); v && *v >= 0)
        m_session.setSessionLength(*v);
    m_session.logIn(name, account->Level, now);
    m_audit.AuditLog(LoginSucceededEntry);

    const bool expired = PasswordExpired(*account, m_user.PasswordExpiration, now);
    if (expired) {
        // The login already stands here. Level 3 keeps it and goes to the page for a new password.
        // Any other level loses it: the program ends if the main window is not open, otherwise the
        // session is logged out and the rights withdrawn.
        if (account->Level == 3) {
            if (m_view) {
                m_view->setBoxes(QString(), QString());
            }
            MsgBox(m_sv.dialogs, PasswordExpiredNotice, int(Msg::OkOnly) | Msg::Exclamation);
            if (m_view)
                m_view->focusUserName();
            m_hooks.openExpiredPassword();
        } else {
            MsgBox(m_sv.dialogs, PasswordExpiredUserNotice, int(Msg::OkOnly) | Msg::Exclamation);
            if (!mainOpen()) {
                noteLastUser();
                end(0);
                return;
            }
            m_session.logOut();
            m_hooks.applyUserRights(-1);
        }
        noteLastUser();
        return;
    }

    if (m_view) {
        m_view->setBoxes(QString(), QString());
        m_view->focusUserName();
        m_view->hideLogin();
    }
    // The first showing runs the whole start-up, which may end the program; in that case no rights
    // are applied afterwards.
    m_hooks.showMainWindow();
    if (m_ended)
        return;
    m_hooks.applyUserRights(m_user.UserLevel >= 0 && m_user.UserLevel <= 3 ? m_user.UserLevel : -1);
    noteLastUser();
}

void LoginController::LogOut()
{
    if (mainOpen())
        m_hooks.beforeLogOut();
    // The level goes before the rights: the windows a log-out closes see nobody logged in.
    m_session.logOut();
    m_hooks.applyUserRights(-1);
    m_sv.dialogs.endSession();
    // logOut leaves CurrentUser readable, so the name is still there for this test and the
    // message; forgetName has to come last.
    if (!m_user.CurrentUser.isEmpty()) {
        TimedMsgBox(m_sv.dialogs, m_user.CurrentUser + QStringLiteral(" has logged out."), 5, Msg::OkOnly,
                    QStringLiteral("Logout"));
        m_audit.AuditLog(QStringLiteral("Logged out."));
    } else {
        TimedMsgBox(m_sv.dialogs, QStringLiteral("No user is currently logged in."), 5, Msg::OkOnly,
                    QStringLiteral("Logout"));
    }
    m_session.forgetName();
}

// Used when another name logs in: much the same steps as LogOut but without a message, and the
// entry is made before the name is forgotten.
void LoginController::LogOutSilently()
{
    // Before the main window exists there are no rights to withdraw and no window to close.
    if (mainOpen())
        m_hooks.beforeLogOut();
    m_session.logOut();
    if (mainOpen())
        m_hooks.applyUserRights(-1);
    m_sv.dialogs.endSession();
    m_audit.AuditLog(QStringLiteral("Logged out."));
    m_session.forgetName();
}

// Without a main window Cancel ends the program. With one, the login hides only while a user is
// named; otherwise it stays on screen.
void LoginController::cancel()
{
    if (m_view)
        m_view->focusUserName();
    if (!mainOpen()) {
        end(0);
        return;
    }
    if (!m_user.CurrentUser.isEmpty() && m_view)
        m_view->hideLogin();
}

// Refused only when the main window is open, the program is not ending and the level is below 0.
bool LoginController::mayClose() const { return m_ended || m_user.UserLevel >= 0 || !mainOpen(); }

void LoginController::closed()
{
    if (!m_ended && !mainOpen())
        end(0);
}

} // namespace kv
