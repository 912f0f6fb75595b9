#pragma once
// The Security and User Access pages as widgets, for the advanced settings window's first two
// tabs.
#include "security/accessrights.h"
#include "security/accountseditor.h"
#include "security/auditviewer.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kv {

class SecurityPage : public QWidget {
    Q_OBJECT
public:
    SecurityPage(AccountsEditor &editor, AuditTrailActions &auditFiles, QWidget *parent = nullptr);

    QPushButton *cmdContinue() const { return m_continue; }
    QLineEdit *txtPassword() const { return m_password; }
    // Selects the option of the current ATRegen by code (no entry) and shows the current file.
    void showAuditFileOptions(int ATRegen);
    void setServiceMode(bool on); // shows "Erase AT Log"
    void MoveToUser(const QString &name);
    void refresh();

signals:
    void continued(); // the renewed password is stored: the window closes

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void collect();

    AccountsEditor &m_e;
    AuditTrailActions &m_at;
    QLineEdit *m_search, *m_first, *m_last, *m_user, *m_password;
    QSlider *m_level;
    QLabel *m_levelName, *m_date, *m_passwordExp, *m_atFile;
    QPushButton *m_nav[4];
    QPushButton *m_add, *m_submit, *m_delete, *m_cancel, *m_continue, *m_erase;
    QComboBox *m_session, *m_passwordList;
    QRadioButton *m_regen[3];
    bool m_filling = false;
    bool m_built = false; // the boxes show what the editor holds
    // The handle was moved since the row was shown: its level is the one chosen, also when it
    // came back to where it stood (it then names a level the row may not hold).
    bool m_levelMoved = false;
    bool m_showing = false;
};

class UserAccessPage : public QWidget {
    Q_OBJECT
public:
    UserAccessPage(AccessRightsEditor &editor, QWidget *parent = nullptr);
    QCheckBox *check(int i) const { return m_checks[size_t(i)]; }
    QSlider *sldLevel() const { return m_level; }
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AccessRightsEditor &m_e;
    QSlider *m_level;
    QLabel *m_description;
    std::array<QCheckBox *, 32> m_checks{};
    bool m_filling = false;
};

} // namespace kv
