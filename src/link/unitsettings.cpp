/*
 * Gathers the graph scale, the shown poll slots and the log state into one row and stores it over
 * the unit's existing row in the user database. SaveUnitSettings drives it: BuildUnitSettingsRow
 * fills the row through the text builders without touching the database, then WriteUnitSettingsRow
 * opens the database and runs the update. The statement is an UPDATE alone, so a unit that has no
 * row is not given one.
 */
#include "link/unitsettings.h"

#include "platform/settingsstore.h"
#include "link/unitnames.h"
#include "link/userdb.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace kv {

QString GraphPropertiesText(const GraphScale &scale)
{
    // The position in this list is the only label a value has in the stored text. The last two are
    // multiplied by 60, so a TimeDivision of 0.5 is stored as 30.
    const double values[] = {scale.TempUpper, scale.TempLower,         scale.MinorDiv,
                             scale.RHUpper,   scale.RHLower,           scale.SampleTime,
                             scale.TimeDivision * 60.0, scale.TimeLine * 60.0};
    QStringList parts;
    for (double v : values)
        parts << SettingsStore::numberText(v);
    return parts.join(QLatin1Char(';'));
}

QString DisplayVariablesText(const PollList &poll, const ShownTraces &shown)
{
    QString text = QLatin1String(""); // empty, not NULL, in the row
    // PVCount is used as the last slot's index, not as a number of slots: 5 visits slots 0 to 5.
    // The bounds keep the index inside PVShown, and -1 skips the loop and leaves the text empty.
    const int last = qBound(-1, poll.PVCount, PollSlots - 1);
    for (int slot = 0; slot <= last; ++slot)
        if (shown.PVShown[size_t(slot)])
            text += QStringLiteral("%1;").arg(slot, 2, 10, QLatin1Char('0'));
    return text;
}

QString LogPathOf(const QString &fileName)
{
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QLatin1String("") : fileName.left(slash + 1);
}

UnitSettingsRow BuildUnitSettingsRow(const GraphScale &scale, const PollList &poll, const ShownTraces &shown,
                                     const UnitLogState &log, const LogFileFacts &files)
{
    UnitSettingsRow row;
    row.graphproperties = GraphPropertiesText(scale);
    row.displayvariables = DisplayVariablesText(poll, shown);
    row.AutoGenEnable = files.AutoGenEnable;
    row.AutoGenDay = log.AutoGenDay;
    row.AutoGenTime = log.AutoGenTime;
    row.AutoGenRollTime = log.AutoGenRollTime;
    row.AutoGenCounter = log.AutoGenCounter;
    row.LogPath = LogPathOf(files.FileName);
    row.logging = files.filelog;
    return row;
}

bool WriteUnitSettingsRow(const QString &dataPath, const QString &unitSN, const UnitSettingsRow &row)
{
    // The serial comes from the wire; anything but a plain name is no unit's row.
    if (!IsSafeUnitName(unitSN))
        return false;
    UserDatabase db(dataPath, UserDatabase::Mode::ExistingOnly);
    if (!db.isOpen())
        return false;

    // The placeholders are positional, so the binds below must follow the same order and the same
    // AutoGenEnable condition as the text built here.
    QString sql = QStringLiteral("UPDATE users SET graphproperties = ?, displayvariables = ?, AutoGenEnable = ?");
    if (row.AutoGenEnable)
        sql += QStringLiteral(", AutoGenDay = ?, AutoGenTime = ?, AutoGenRollTime = ?, AutoGenCounter = ?");
    sql += QStringLiteral(", LogPath = ?, logging = ?"
                          " WHERE id = (SELECT id FROM users WHERE Username = ? ORDER BY id LIMIT 1)");
    bool stored = false;
    {
        QSqlQuery q(db.database());
        if (!q.prepare(sql))
            return false;
        q.addBindValue(row.graphproperties);
        q.addBindValue(row.displayvariables);
        q.addBindValue(row.AutoGenEnable ? 1 : 0);
        if (row.AutoGenEnable) {
            q.addBindValue(row.AutoGenDay);
            q.addBindValue(UserDatabase::dateTimeText(row.AutoGenTime));
            q.addBindValue(UserDatabase::dateTimeText(row.AutoGenRollTime));
            q.addBindValue(row.AutoGenCounter);
        }
        q.addBindValue(row.LogPath);
        q.addBindValue(row.logging ? 1 : 0);
        q.addBindValue(unitSN);
        // An UPDATE that matches no row still executes without error, so the affected-row count is
        // what tells a stored row from a missing one.
        stored = q.exec() && q.numRowsAffected() == 1;
    }
    return stored;
}

void UnitSettingsWriter::SaveUnitSettings()
{
    WriteUnitSettingsRow(m_state.user.DataPath, m_state.unit.UnitSN,
                         BuildUnitSettingsRow(m_state.scale, m_state.poll, m_state.shown, m_log, m_files));
}

} // namespace kv
