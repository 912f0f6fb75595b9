#pragma once
// What the login window does, without the window: the start-up of the window, checking a user
// against the accounts, expiry, the attempt count before the main window exists, log-outs and
// the audit entries of each. The window (loginwindow.h) shows the two boxes and forwards.
#include "link/usersession.h"
#include "platform/hookset.h"
#include <QString>
#include <functional>
#include <utility>

namespace kv {

struct Services;
class AuditLogger;

inline const QString LoginRequiredNotice = QStringLiteral("A username and password are required for access to Vantrel.");
inline const QString LoginInvalidNotice = QStringLiteral("Invalid entry.  Check your username and password and try again.");
inline const QString LoginThirdFailureNotice =
    QStringLiteral("Invalid Entry.  Check with your administrator for correct username and password.");
inline const QString LoginThirdFailureEntry = QStringLiteral("Third unsuccessful login attempt:  closing Vantrel.");
inline const QString LoginFailedEntry = QStringLiteral("Login unsuccessful.");
inline const QString LoginSucceededEntry = QStringLiteral("Login successful.");
inline const QString PasswordExpiredNotice = QStringLiteral("Your password has expired.");
inline const QString PasswordExpiredUserNotice =
    QStringLiteral("Your password has expired.  Passwords can only be changed by administrator users.");
inline const QString PasswordNeedsResetNotice = QStringLiteral(
    "The password of this account was not stored by Vantrel and cannot be used.  An administrator must set a new "
    "password for it.");
inline constexpr int LoginAttemptsAtStart = 3;

// The window's side of a login: its two boxes, focus and visibility.
class LoginView {
public:
    virtual ~LoginView() = default;
    virtual void setBoxes(const QString &userName, const QString &password) = 0;
    virtual void focusUserName() = 0;
    virtual void focusPasswordSelected() = 0;
    virtual void hideLogin() = 0;
    virtual void setLogOutVisible(bool visible) = 0;
    virtual void setBusy(bool busy) = 0;
};

struct LoginHooks {
    std::function<bool()> mainWindowOpen;        // the main window has been shown
    std::function<void()> showMainWindow;        // the first time runs its whole start-up
    std::function<void(int)> applyUserRights;    // a level, or -1 for the logged-out state
    std::function<void()> foldInfoPanel;         // QuickView while lblInfo is shown
    std::function<void()> openExpiredPassword;   // the Security page for CurrentUser, "Continue >>" shown
    std::function<void(int)> endProgram;
    // The user a proven hand-over from the copy that started this one names (handover.h);
    // empty: none.
    std::function<QString()> handedOverUser;
    std::function<QString()> dataPath;
    // Name and password handed to the program by whoever started it (unattended runs); empty
    // name: none. Asked once, at the first start-up of the window; checked like typed ones.
    std::function<std::pair<QString, QString>()> presetCredentials;
    // Before a log-out while the main window is open: what the leaving user started is settled.
    std::function<void()> beforeLogOut;

    QStringList missing() const
    {
        return hooks::unset<LoginHooks>({
            {"mainWindowOpen", bool(mainWindowOpen)}, {"showMainWindow", bool(showMainWindow)},
            {"applyUserRights", bool(applyUserRights)}, {"foldInfoPanel", bool(foldInfoPanel)},
            {"openExpiredPassword", bool(openExpiredPassword)}, {"endProgram", bool(endProgram)},
            {"handedOverUser", bool(handedOverUser)}, {"dataPath", bool(dataPath)},
            {"presetCredentials", bool(presetCredentials)}, {"beforeLogOut", bool(beforeLogOut)}
        });
    }
};

class LoginController {
public:
    LoginController(UserSession user, Services &services, AuditLogger &audit, LoginHooks hooks);

    void setView(LoginView *view) { m_view = view; }
    // A window going away lets go only of itself: a newer login window may already be the view.
    void dropView(LoginView *view)
    {
        if (m_view == view)
            m_view = nullptr;
    }

    // Each time the window is loaded; may log in by itself (one-instance-per-unit mode).
    void windowStartUp();
    // The OK button, with the boxes as typed.
    void LogInUser(const QString &userName, const QString &password);
    void LogOut();
    void LogOutSilently();
    // The Cancel button.
    void cancel();
    // Whether the window may close now; an allowed close while the main window is not open ends
    // the program.
    bool mayClose() const;
    void closed();

    int attempts() const { return m_attempts; }

private:
    void databaseFailure();
    void noteLastUser();
    bool mainOpen() const { return m_hooks.mainWindowOpen(); }
    void end(int code);

    UserSession m_session;
    const UserState &m_user;
    Services &m_sv;
    AuditLogger &m_audit;
    LoginHooks m_hooks;
    LoginView *m_view = nullptr;
    int m_attempts = 0;
    bool m_ended = false;
    bool m_presetTried = false;
};

} // namespace kv
