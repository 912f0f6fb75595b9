/*
 * Carries out account browsing, search, adding, changing and deleting against the user database,
 * with the results held as field values and enable flags for a page to show. The shown account is
 * an index into a list of rows that is read again before browsing, searching or writing, so it is
 * matched by id and not by position. AddFlag decides whether SubmitUser adds a record or changes
 * the shown one; it stays set until the entry is stored or cancelled. The two list choosers change
 * the session's limits and store them as settings.
 */
#include "security/accountseditor.h"

#include "link/settingkeys.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "link/linkinterfaces.h"
#include "platform/msgbox.h"
#include "security/passwordhash.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/settingsstore.h"

#include <QLocale>
#include <cmath>

namespace kv {

// Compares with a tolerance because the values are fractions of a day that may not come back
// exactly. The closest two choices, "Never" at 0 and 5.0 / 1440 (about 0.0035), lie far more than
// 1e-6 apart, so at most one can match.
int ChoiceIndexOf(const std::array<ListChoice, 5> &choices, double value)
{
    for (size_t i = 0; i < choices.size(); ++i)
        if (std::abs(choices[i].value - value) < 1e-6)
            return int(i);
    return -1;
}

// Every character outside 0-9 counts as the other kind, punctuation and spaces included: "abc123"
// and "123-456" pass, while "123456", "abcdef" and an empty text fail.
bool HasLettersAndDigits(const QString &text)
{
    bool digit = false, other = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else
            other = true;
    }
    return digit && other;
}

// The initialisers depend on the members' declaration order: m_user is bound from m_session, and
// m_db is built from m_user.DataPath, so the session must stay declared first.
AccountsEditor::AccountsEditor(UserSession user, Services &services, AuditLogger &audit, int maxLevel)
    : m_session(user), m_user(m_session.state()), m_sv(services), m_audit(audit), m_db(m_user.DataPath), m_maxLevel(qBound(0, maxLevel, 3))
{
    reload();
    m_index = m_rows.isEmpty() ? -1 : 0;
    ShowUser();
}

// Keeps the same account selected when rows were added or removed around it: with id 7 at index 2
// and an earlier row now gone, m_index becomes 1. If the account itself is gone, m_index ends at
// -1.
void AccountsEditor::reload()
{
    const qint64 id = (m_index >= 0 && m_index < m_rows.size()) ? m_rows[m_index].id : -1;
    m_rows = m_db.rows();
    m_index = -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            m_index = i;
}

// Hands out a copy, so a caller can hold the shown account across a reload, which replaces m_rows.
std::optional<UserRecord> AccountsEditor::currentRow() const
{
    if (m_index < 0 || m_index >= m_rows.size())
        return std::nullopt;
    return m_rows[m_index];
}

QString AccountsEditor::dateText(double serial) const
{
    // Zero or less stands for no date and shows as blank.
    if (serial <= 0)
        return QString();
    return QLocale().toString(fromDateSerial(serial), QLocale::ShortFormat);
}

void AccountsEditor::showRow(const std::optional<UserRecord> &row)
{
    if (!row) {
        // The level and the expiry keep what they showed.
        m_f.firstName.clear();
        m_f.lastName.clear();
        m_f.userName.clear();
        m_f.password.clear();
        m_f.lblDate.clear();
        return;
    }
    m_f.firstName = row->firstname;
    m_f.lastName = row->LastName;
    m_f.userName = row->Username;
    m_f.password.clear(); // only a digest is kept: there is nothing to show
    // The lifetime is in days and 0 means passwords never expire, which leaves the label blank. A
    // password dated 45000 with a lifetime of 91.5 expires at 45091.5.
    m_f.lblPasswordExp =
        m_user.PasswordExpiration != 0 ? dateText(row->PasswordDate + m_user.PasswordExpiration) : QString();
    m_f.lblDate = dateText(row->Date);
    m_f.level = row->Level;
    m_f.userBoxesEnabled = true;
}

void AccountsEditor::ShowUser() { showRow(currentRow()); }

void AccountsEditor::moveFirst()
{
    reload();
    m_index = m_rows.isEmpty() ? -1 : 0;
    ShowUser();
}

void AccountsEditor::moveLast()
{
    reload();
    m_index = int(m_rows.size()) - 1;
    ShowUser();
}

void AccountsEditor::moveNext()
{
    reload();
    // When reload lost the shown account, m_index is -1 and this lands on the first row; at the
    // end it stays on the last.
    if (!m_rows.isEmpty())
        m_index = qMin(m_index + 1, int(m_rows.size()) - 1);
    ShowUser();
}

void AccountsEditor::movePrevious()
{
    reload();
    if (!m_rows.isEmpty())
        m_index = qMax(m_index - 1, 0);
    ShowUser();
}

void AccountsEditor::search(const QString &text)
{
    reload();
    // Names only: a search that tried the text as a password would let anyone who may search
    // test guesses against every account.
    std::optional<UserRecord> found;
    // The fields are tried in this order and the first hit wins, so a matching first name is
    // preferred to another account's matching user name.
    for (const char *field : {"firstname", "LastName", "Username"}) {
        found = m_db.findByField(QLatin1String(field), text);
        if (found)
            break;
    }
    if (!found) {
        TimedMsgBox(m_sv.dialogs, QStringLiteral("Query not found."), 4, Msg::OkOnly, QStringLiteral("User Search"));
        return;
    }
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == found->id)
            m_index = i;
    ShowUser();
}

// Only the form changes here: nothing is written until SubmitUser, and m_index still points at the
// account shown before.
void AccountsEditor::StartNewUser()
{
    m_f.userBoxesEnabled = true;
    m_f.level = 0;
    m_f.addEnabled = false;
    m_f.deleteEnabled = false;
    m_f.cancelEnabled = true;
    m_f.firstName.clear();
    m_f.lastName.clear();
    m_f.userName.clear();
    m_f.password.clear();
    m_f.lblDate.clear();
    AddFlag = true;
    m_f.navigationEnabled = false;
}

// Ends on the last account in the list, not on the one shown before the entry was started.
void AccountsEditor::cancelEntry()
{
    m_f.cancelEnabled = false;
    m_f.addEnabled = true;
    moveLast();
    m_audit.AuditLog(QStringLiteral("New user profile cancelled."));
    m_f.navigationEnabled = true;
    AddFlag = false;
}

void AccountsEditor::SubmitUser()
{
    const QString name = m_f.userName.trimmed();
    const QString password = m_f.password.trimmed();
    const double now = m_sv.clock.now();
    // A refused new entry stays a new entry: only storing it or "Cancel Entry" ends it, so a
    // retry can never fall through to writing over the account shown before.
    const bool adding = AddFlag;
    // Runs at every return below and reads AddFlag at that moment: a refused new entry keeps
    // navigation off, while a stored one has cleared the flag and gets it back.
    struct End {
        AccountsEditor &e;
        ~End()
        {
            if (!e.AddFlag)
                e.m_f.navigationEnabled = true;
        }
    } end{*this};

    // A change always writes the row on show, found again by its id: never another row that
    // happens to carry the typed name.
    const qint64 shownId = currentRow() ? currentRow()->id : -1;
    reload();
    std::optional<UserRecord> row;
    if (!adding) {
        for (const UserRecord &r : m_rows)
            if (r.id == shownId)
                row = r;
        if (!row) {
            // Deleted by another copy since it was shown: what was typed stays in the boxes.
            MsgBox(m_sv.dialogs, AccountNotFoundNotice, Msg::OkOnly);
            return;
        }
    }
    // An empty password box on an existing account means "leave the password alone", since the box
    // is never filled from the row. A new account has to have one.
    const bool keepPassword = !adding && password.isEmpty();

    if (name.isEmpty() || (password.isEmpty() && !keepPassword)) {
        MsgBox(m_sv.dialogs, QStringLiteral("Username and password are required fields."), Msg::OkOnly);
        return;
    }
    if (!keepPassword && password.size() < 6) {
        MsgBox(m_sv.dialogs, QStringLiteral("Passwords must be at least six characters long"), Msg::Exclamation);
        m_f.password.clear();
        return;
    }
    // Once the password has expired, neither an empty box nor the old password is accepted. Before
    // that, both may be submitted.
    if (row && PasswordExpired(*row, m_user.PasswordExpiration, now)
        && (keepPassword || VerifyPassword(password, row->Password))) {
        MsgBox(m_sv.dialogs, QStringLiteral("Your new password must be different from the existing password."),
               Msg::Exclamation);
        ShowUser();
        return;
    }
    if (!keepPassword && !HasLettersAndDigits(password)) {
        MsgBox(m_sv.dialogs, QStringLiteral("Passwords must contain letters and numbers."), Msg::Information);
        m_f.password.clear();
        return;
    }
    // From the Security menu only an administrator reaches an administrator account, and nobody
    // makes one there.
    const bool adminAccount = row && row->Level == 3;
    // With a maximum level of 2, a level 2 user is refused on an administrator's row, and a new
    // entry set to level 3 is refused for everyone. With a maximum of 3 the whole test is skipped.
    if (m_maxLevel < 3 && ((adminAccount && m_user.UserLevel != 3) || (!adminAccount && m_f.level > m_maxLevel))) {
        MsgBox(m_sv.dialogs, AdminOnlyAccountNotice, Msg::Information);
        ShowUser();
        return;
    }
    // The slider here stops below the administrator level: another level chosen for an
    // administrator account is one this page cannot store, and is not stored as something else.
    if (m_maxLevel < 3 && adminAccount && m_f.level != 3) {
        MsgBox(m_sv.dialogs, AdminLevelKeptNotice, Msg::Information);
        return;
    }
    // Case is ignored so that changing "bob" to "Bob" is not a rename; otherwise the account could
    // be counted as a duplicate of itself.
    const bool renamed = row && row->Username.compare(name, Qt::CaseInsensitive) != 0;
    m_duplicates = (adding || renamed) ? m_db.countByName(name) : 0;
    if (m_duplicates >= 1) {
        MsgBox(m_sv.dialogs, QStringLiteral("The username, ") + m_f.userName + QStringLiteral(", already exists."),
               Msg::Information);
        m_duplicates = 0;
        if (adding) {
            m_f.firstName.clear();
            m_f.lastName.clear();
            m_f.userName.clear();
            m_f.password.clear();
        }
        return;
    }

    // A change starts from the stored row, so its id and, when the password is kept, its digest
    // carry over.
    UserRecord r = adding ? UserRecord{} : *row;
    r.firstname = m_f.firstName.trimmed();
    r.LastName = m_f.lastName.trimmed();
    r.Username = name;
    if (!keepPassword)
        r.Password = HashPassword(password, m_sv.passwordIterations);
    r.PasswordDate = now;
    r.Level = qBound(0, m_f.level, 3);
    r.Date = now;
    if (adding) {
        if (!m_db.add(r))
            return;
    } else {
        // The database has the last word, as the row may have changed since the reload above; any
        // result but Done leaves the typed text in the boxes.
        switch (m_db.update(r)) {
        case UserAccounts::Write::Done:
            break;
        case UserAccounts::Write::NotFound:
            MsgBox(m_sv.dialogs, AccountNotFoundNotice, Msg::OkOnly);
            return;
        case UserAccounts::Write::LastAdministrator:
            MsgBox(m_sv.dialogs, LastAdministratorNotice, Msg::Information);
            return;
        case UserAccounts::Write::Failed:
            return;
        }
    }
    // Must be cleared before the function returns, because End looks at it to release navigation.
    AddFlag = false;
    m_f.cancelEnabled = false;
    m_f.deleteEnabled = true;
    m_f.addEnabled = true;
    m_saved = true;
    reload();
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == r.id)
            m_index = i;
    ShowUser();
    // Uses the copy taken at the start, as AddFlag is already false for both cases here.
    m_audit.AuditLog(QLatin1Char('\'') + name
                     + (adding ? QStringLiteral("' user account created.") : QStringLiteral("' user information updated.")));
}

void AccountsEditor::DeleteUser()
{
    m_f.navigationEnabled = true;
    // Remembered before reload so that the account on show is the one deleted, even if positions
    // have shifted.
    const std::optional<UserRecord> shown = currentRow();
    const QString name = shown ? shown->Username : QString();
    reload();
    const QString lastName = m_rows.isEmpty() ? QString() : m_rows.back().Username;
    const QString firstName = m_rows.isEmpty() ? QString() : m_rows.front().Username;
    std::optional<UserRecord> row;
    for (const UserRecord &r : m_rows)
        if (shown && r.id == shown->id)
            row = r;
    if (!row || row->Username.isEmpty()) {
        MsgBox(m_sv.dialogs, AccountNotFoundNotice, Msg::OkOnly);
        return;
    }
    if (m_maxLevel < 3 && row->Level == 3 && m_user.UserLevel != 3) {
        MsgBox(m_sv.dialogs, AdminOnlyAccountNotice, Msg::Information);
        return;
    }
    // With a single row, first and last are the same record, so the only account cannot be
    // deleted.
    if (firstName == lastName) {
        MsgBox(m_sv.dialogs, QStringLiteral("One user account must remain."), Msg::Information);
        return;
    }
    if (row->Level == 3 && m_db.administratorCount() <= 1) {
        MsgBox(m_sv.dialogs, LastAdministratorNotice, Msg::Information);
        return;
    }
    if (MsgBoxDestructive(m_sv.dialogs, QStringLiteral("Are you sure you wish to delete the user: ") + name + QLatin1Char('?'),
               int(Msg::YesNo) | Msg::Question, QStringLiteral("Delete Record"))
        != Msg::Yes)
        return;
    // The question above can stay open for a while, so the outcome is checked again. Done and
    // NotFound go on to refresh the list; the other two leave the account on show.
    switch (m_db.remove(row->id)) {
    case UserAccounts::Write::Done:
        m_audit.AuditLog(QStringLiteral("User account ") + name + QStringLiteral(" deleted."));
        break;
    case UserAccounts::Write::NotFound:
        MsgBox(m_sv.dialogs, AccountNotFoundNotice, Msg::OkOnly);
        break;
    case UserAccounts::Write::LastAdministrator:
        MsgBox(m_sv.dialogs, LastAdministratorNotice, Msg::Information);
        return;
    case UserAccounts::Write::Failed:
        return;
    }
    moveLast();
}

// An unknown name leaves m_index at -1, and ShowUser then empties the name boxes, unlike search,
// which leaves them as they were.
void AccountsEditor::MoveToUser(const QString &name)
{
    reload();
    m_index = -1;
    if (const auto row = m_db.findByName(name))
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].id == row->id)
                m_index = i;
    ShowUser();
}

// SubmitUser has many refusals and returns nothing, so m_saved is reset first; a save made earlier
// would otherwise count as this one.
bool AccountsEditor::continueExpired()
{
    m_saved = false;
    SubmitUser();
    return m_saved;
}

int AccountsEditor::sessionIndex() const { return ChoiceIndexOf(SessionChoices, m_user.SessionTime); }

int AccountsEditor::passwordExpirationIndex() const
{
    return ChoiceIndexOf(PasswordChoices, m_user.PasswordExpiration);
}

void AccountsEditor::choosePasswordExpiration(int index)
{
    if (index < 0 || index >= int(PasswordChoices.size()))
        return;
    const ListChoice &c = PasswordChoices[size_t(index)];
    // Set before the expiry label is worked out below, which reads the lifetime from m_user.
    m_session.setPasswordLifetime(c.value);
    m_sv.settings.saveNumber(settingkey::PasswordExpiration, c.value);
    // Only a choice made after a list has had the focus is audited, so a selection set by code
    // beforehand leaves no entry.
    if (m_listsTouched)
        m_audit.AuditLog(QStringLiteral("Passwords will expire ") + QLatin1String(c.auditEnd));
    // The expiry date shown changes; what is typed into the boxes stays.
    if (const auto row = currentRow(); row && !AddFlag)
        m_f.lblPasswordExp = m_user.PasswordExpiration != 0 ? dateText(row->PasswordDate + m_user.PasswordExpiration)
                                                            : QString();
}

void AccountsEditor::chooseSessionTime(int index)
{
    if (index < 0 || index >= int(SessionChoices.size()))
        return;
    const ListChoice &c = SessionChoices[size_t(index)];
    m_session.setSessionLength(c.value);
    if (m_listsTouched)
        m_audit.AuditLog(QStringLiteral("Session expiration changed to ") + QLatin1String(c.auditEnd));
    m_sv.settings.saveNumber(QStringLiteral("SessionTime"), c.value);
    // Comes after setSessionLength, so the running session is extended from now under the new
    // length.
    m_session.extendSession(m_sv.clock.now());
}

} // namespace kv
