/*
 * Edits one user level's access rights as 32 on/off boxes. Selecting a level decodes its stored
 * word into the boxes, and a box change re-encodes all of them into the session at once, so there
 * is no separate save step. Level 3 cannot lose the SetupAccess and CloseProgram flags.
 */
#include "security/accessrights.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "security/useraccounts.h"
#include "link/userrights.h"

namespace kv {

AccessRightsEditor::AccessRightsEditor(UserSession user, Dialogs &dialogs, AuditLogger &audit)
    : m_session(user), m_user(m_session.state()), m_dialogs(dialogs), m_audit(audit)
{
}

QString AccessRightsEditor::description() const
{
    return QStringLiteral("User access for ") + LevelNames[size_t(m_level)] + QLatin1Char('.');
}

void AccessRightsEditor::SelectRightsLevel(int level)
{
    m_level = qBound(0, level, 3);
    ShowAccessRights();
}

void AccessRightsEditor::ShowAccessRights()
{
    const RightsFlags flags = DecodeRightsWord(m_user.UserAccess[size_t(m_level)]);
    // All boxes are filled before the check below, because boxChanged writes the whole set back
    // and would otherwise mix in the previous level's flags.
    for (int i = 0; i < 32; ++i)
        m_boxes[size_t(i)] = flags[size_t(i)];
    // Showing counts as a change of each box: a stored administrator word without the two
    // flags gets them back, with the notice.
    for (int i : {Right::SetupAccess, Right::CloseProgram})
        if (!m_boxes[size_t(i)])
            boxChanged(i, false);
}

// Returns the state the box ends up in, which is true when clearing it was refused; an index
// outside 0 to 31 changes nothing.
bool AccessRightsEditor::boxChanged(int i, bool checked)
{
    if (i < 0 || i >= 32)
        return false;
    if ((i == Right::SetupAccess || i == Right::CloseProgram) && m_level == 3 && !checked) {
        m_boxes[size_t(i)] = true;
        encode();
        MsgBox(m_dialogs, AdministratorKeepsNotice);
        return true;
    }
    m_boxes[size_t(i)] = checked;
    encode();
    return checked;
}

void AccessRightsEditor::encode()
{
    // The first box of each half is its highest bit: boxes 0 and 31 alone give "8000" and "0001",
    // stored as "80000001".
    auto half = [this](int from) {
        quint32 v = 0;
        for (int i = 0; i < 16; ++i)
            if (m_boxes[size_t(from + i)])
                v |= 1u << (15 - i);
        return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
    };
    m_session.setAccessWord(m_level, half(0) + half(16));
}

void AccessRightsEditor::boxPressed()
{
    m_audit.AuditLog(QStringLiteral("Level ") + QString::number(m_level) + QStringLiteral(" user access changed."));
}

void AccessRightsEditor::defaultSetting()
{
    m_session.setAccessWord(m_level, DefaultRightsWords()[size_t(m_level)]);
    SelectRightsLevel(m_level);
}

} // namespace kv
