#pragma once
// Fakes for the login, account and audit-viewer logic: a fake clock, scripted dialogs, settings
// and a data folder in a temporary folder, and an audit trail that records its entries.
#include "fakeservices.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "security/passwordhash.h"
#include "link/programstate.h"
#include "link/usersession.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "testenv.h"
#include "security/useraccounts.h"

#include <QDir>
#include <vector>

namespace kv::test {

struct AuditRecordSeen {
    QString user;
    QString entry;
};

class RecordingAudit : public AuditLogger {
public:
    explicit RecordingAudit(const UserState &user) : m_user(user) {}
    void AuditLog(const QString &entry) override { entries.push_back({m_user.CurrentUser, entry}); }
    std::optional<QString> actor() const override { return m_user.CurrentUser; }
    void AuditLogBy(const QString &entry, const QString &actor) override { entries.push_back({actor, entry}); }
    void AuditEvent(const QString &entry) override { entries.push_back({m_user.CurrentUser, entry}); }
    void SelectAuditTrailFile() override {}
    void CreateAuditTrailFile() override { ++created; }
    void ClearAuditTrail() override { ++cleared; }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &e : entries)
            out << e.entry;
        return out;
    }
    std::vector<AuditRecordSeen> entries;
    int created = 0, cleared = 0;

private:
    const UserState &m_user;
};

struct SecurityRig : FakeServices {
    Services &sv = services;
    UserState user;
    UserSession session{user}; // how the parts under test write the user state
    RecordingAudit audit{user};

    SecurityRig()
    {
        sv.passwordIterations = 10; // cheap digests keep the tests quick
        user.DataPath = env.path(QStringLiteral("data"));
        QDir().mkpath(user.DataPath);
        UserAccounts create(user.DataPath, UserDatabase::Mode::CreateIfMissing);
    }

    // Adds an account; the password is stored as the program stores it. Cheap digests keep the
    // tests quick.
    UserRecord addUser(const QString &name, const QString &password, int level, double passwordDate = -1)
    {
        UserAccounts a(user.DataPath);
        UserRecord r;
        r.firstname = name + QStringLiteral("-first");
        r.LastName = name + QStringLiteral("-last");
        r.Username = name;
        r.Password = HashPassword(password, 10);
        r.PasswordDate = passwordDate < 0 ? clock.now() : passwordDate;
        r.Level = level;
        r.Date = r.PasswordDate;
        a.add(r);
        return r;
    }
    QStringList prompts() const
    {
        QStringList out;
        for (const auto &m : dialogs.messages())
            out << m.prompt;
        return out;
    }
};

} // namespace kv::test
