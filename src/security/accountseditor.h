#pragma once
// The Security page's account editing without the page: browsing, search, add, change and
// delete under the password rules, the password-validity and session-time lists, and the
// renewal of an expired administrator password. The page shows fields() and forwards.
#include "link/usersession.h"
#include "security/useraccounts.h"

#include <QString>
#include <array>
#include <functional>

namespace kv {

struct Services;
class AuditLogger;

struct ListChoice {
    const char *item;
    double value;
    const char *auditEnd;
};
inline constexpr std::array<ListChoice, 5> SessionChoices{{{"Never", 0, "never."},
                                                           {"5 Minutes", 5.0 / 1440, "5 minutes."},
                                                           {"15 Minutes", 15.0 / 1440, "15 minutes."},
                                                           {"30 Minutes", 30.0 / 1440, "30 minutes."},
                                                           {"1 Hour", 1.0 / 24, "1 hour."}}};
inline constexpr std::array<ListChoice, 5> PasswordChoices{{{"Never", 0, "never."},
                                                            {"1 Month", 30.5, "every month."},
                                                            {"3 Months", 91.5, "every 3 months."},
                                                            {"6 Months", 183, "every 6 months."},
                                                            {"1 Year", 366, "every year."}}};
// The list item whose value is `value`; -1 for none.
int ChoiceIndexOf(const std::array<ListChoice, 5> &choices, double value);

bool HasLettersAndDigits(const QString &text);

inline const QString AccountNotFoundNotice = QStringLiteral("User account not found.");
inline const QString LastAdministratorNotice = QStringLiteral("One administrator account must remain.");
inline const QString AdminLevelKeptNotice =
    QStringLiteral("The level of an administrator account cannot be changed here. Nothing was stored.");
inline const QString AdminOnlyAccountNotice =
    QStringLiteral("Administrator accounts can only be changed by administrator users.");

class AccountsEditor {
public:
    struct Fields {
        QString firstName, lastName, userName, password; // the password box is never filled from a row
        int level = 0;
        QString lblDate, lblPasswordExp;
        bool navigationEnabled = true, addEnabled = true, deleteEnabled = true, cancelEnabled = false;
        bool userBoxesEnabled = true;
    };

    // maxLevel: 2 when opened from the Security menu, else 3.
    AccountsEditor(UserSession user, Services &services, AuditLogger &audit, int maxLevel = 3);

    Fields &fields() { return m_f; }
    bool AddFlag = false;
    bool saved() const { return m_saved; }
    int maxLevel() const { return m_maxLevel; }
    bool isOpen() const { return m_db.isOpen(); }

    void ShowUser();
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void search(const QString &text);
    void StartNewUser();
    void cancelEntry();
    void SubmitUser();
    void DeleteUser();
    void MoveToUser(const QString &name);
    // "Continue >>": true when the new password was stored and the window is to close.
    bool continueExpired();

    // The two lists. `m_listsTouched` follows the lists' focus.
    void listFocused() { m_listsTouched = true; }
    void choosePasswordExpiration(int index);
    void chooseSessionTime(int index);

    std::optional<UserRecord> currentRow() const;
    int sessionIndex() const;            // the list item of the current session time; -1 none
    int passwordExpirationIndex() const;

private:
    void reload();
    void showRow(const std::optional<UserRecord> &row);
    QString dateText(double serial) const;

    UserSession m_session;
    const UserState &m_user;
    Services &m_sv;
    AuditLogger &m_audit;
    UserAccounts m_db;
    int m_maxLevel;
    Fields m_f;
    QVector<UserRecord> m_rows;
    int m_index = -1;
    bool m_saved = false;
    bool m_listsTouched = false;
    int m_duplicates = 0;
};

} // namespace kv
