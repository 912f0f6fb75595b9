#pragma once
// The User Access page's rules without the page: the 32 boxes of the shown level's rights word,
// the two flags the administrator level keeps, and the default words.
#include "link/usersession.h"

#include <QString>
#include <array>

namespace kv {

class Dialogs;
class AuditLogger;

inline const std::array<QString, 25> RightsCaptions{
    QStringLiteral("File Menu"),      QStringLiteral("Open File"),         QStringLiteral("Log File"),
    QStringLiteral("AutoGen Files"),  QStringLiteral("Print"),             QStringLiteral("Config Menu"),
    QStringLiteral("Port Select"),    QStringLiteral("Units Select"),      QStringLiteral("Command Line"),
    QStringLiteral("Tavik"),          QStringLiteral("Alarms"),            QStringLiteral("View Menu"),
    QStringLiteral("Current Data"),   QStringLiteral("Change Set Points"), QStringLiteral("Log Source Data"),
    QStringLiteral("Tune"),           QStringLiteral("Program"),           QStringLiteral("Graph Menu"),
    QStringLiteral("Clear All"),      QStringLiteral("Graph Properties"),  QStringLiteral("Notes"),
    QStringLiteral("Setup Access"),   QStringLiteral("Close Program"),     QStringLiteral("Audit Trail Log"),
    QStringLiteral("Users")};
inline const QString AdministratorKeepsNotice = QStringLiteral("This feature must be accessible to administrator user");

class AccessRightsEditor {
public:
    AccessRightsEditor(UserSession user, Dialogs &dialogs, AuditLogger &audit);

    // sldLevel changed (and the window's load).
    void SelectRightsLevel(int level);
    int level() const { return m_level; }
    QString description() const; // lblUserDescription
    bool box(int i) const { return i >= 0 && i < 32 && m_boxes[size_t(i)]; }

    // A box changed to `checked` (by mouse, keyboard or code). Returns the state the box keeps.
    bool boxChanged(int i, bool checked);
    // A mouse press on a box: recorded whether or not the click changes it.
    void boxPressed();
    void defaultSetting();

private:
    void ShowAccessRights();
    void encode();

    UserSession m_session;
    const UserState &m_user;
    Dialogs &m_dialogs;
    AuditLogger &m_audit;
    int m_level = 0;
    std::array<bool, 32> m_boxes{};
};

} // namespace kv
