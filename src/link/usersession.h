#pragma once
// Who is logged in, at which level, with which rights, and where the audit trail goes: every
// write of UserState is one of these. A handle onto the user state, copied freely; only the core
// (and a test rig) can make one on the program's state, since only they reach the writable state.
// An audit entry names the user as it is written: a log-out drops the level, audits, and only
// then forgets the name.
#include "link/programstate.h"

namespace kv {

class UserSession {
public:
    static constexpr int AdministratorLevel = 3;

    explicit UserSession(UserState &state) : m_us(&state) {}

    const UserState &state() const { return *m_us; }

    // The folder of the user database and of the audit files.
    void useDataFolder(const QString &path) { m_us->DataPath = path; }

    // Until accounts exist: nobody named, with the given level's rights.
    void startWithoutLogin(int level)
    {
        m_us->CurrentUser.clear();
        m_us->UserLevel = level;
    }
    // The login window stands before anybody logged in: level 0, nobody named.
    void awaitFirstLogin()
    {
        m_us->UserLevel = 0;
        m_us->CurrentUser.clear();
    }
    // A name given at the login (typed, or handed over by the copy that started this one), before
    // or without a password that proves it: the audit entries name it, no level comes with it.
    void claimName(const QString &name) { m_us->CurrentUser = name; }
    // A proven login: the user's level from now, the session running for its length from `now`.
    void logIn(const QString &name, int level, double now)
    {
        m_us->SessionExpires = now + m_us->SessionTime;
        m_us->CurrentUser = name;
        m_us->UserLevel = level;
    }
    // The level goes (-1, no rights); the name stays until forgetName(), so that the log-out is
    // audited under it.
    void logOut() { m_us->UserLevel = -1; }
    void forgetName() { m_us->CurrentUser.clear(); }
    // The service pages opened before anybody logged in act with an administrator's level; the
    // name stays as it stands.
    void serveBeforeLogin() { m_us->UserLevel = AdministratorLevel; }

    // The operator's own input renews the session from `now`.
    void extendSession(double now) { m_us->SessionExpires = now + m_us->SessionTime; }
    // How long a session lasts without input, in days; 0: for ever.
    void setSessionLength(double days) { m_us->SessionTime = days; }
    // How long a password stays valid, in days; 0: for ever.
    void setPasswordLifetime(double days) { m_us->PasswordExpiration = days; }

    // The rights word of each level (8 hex digits), or of one.
    void setAccessWords(const std::array<QString, 4> &words) { m_us->UserAccess = words; }
    void setAccessWord(int level, const QString &word) { m_us->UserAccess[size_t(level)] = word; }
    // The rights the main window was last set to.
    void rightsApplied(const std::array<bool, 32> &flags) { m_us->UserRights = flags; }

    // The file of the audit folder the entries go to; empty: the general file.
    void nameAuditFile(const QString &name) { m_us->AuditFile = name; }
    // When a new audit file starts: 0 never, 1 monthly, 2 yearly.
    void setAuditRegeneration(int choice) { m_us->ATRegen = choice; }

private:
    UserState *m_us;
};

} // namespace kv
