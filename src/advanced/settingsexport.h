#pragma once
// "Export Settings": a plain-text report of the unit's settings for people, written where the
// operator chooses. Most lines copy the window's fields; the tuning terms and the tune-menu masks
// are read from the unit while the report is built.
#include "advanced/backdoorparts.h"

#include <QString>
#include <QStringList>
#include <array>

namespace kv {

struct ExportFields {
    QString sn, sv, offset, awsp, ltsp, ltdb, ltSetPoint, ltOffset;
    QString aspHL, aspLL, wspHL, wspLL, rhspHL, rhspLL, cwspHL, cwspLL;
    std::array<QString, 5> faults;
    bool fwsp = false, rtdCal = false, standby = false, autoMode = false;
};

// Export Settings while the unit's values are not known: nothing is asked, written or recorded.
inline const QString ExportUnknownNotice = QStringLiteral(
    "The unit's settings are not known while it does not answer.  Nothing was exported.");

class SettingsExport {
public:
    explicit SettingsExport(const BackdoorParts &parts) : m_p(parts) {}

    // ExportSettings: returns the path written, or "" when nothing was written. Refused with
    // ExportUnknownNotice while the link is lost or the window holds no reading of the unit.
    QString ExportSettings(const ExportFields &fields, const QString &folder);
    // The 34 lines (without their line ends).
    QStringList reportLines(const ExportFields &fields);
    // The audit entry for a path: whole up to 81 characters, else "~" and its last 80.
    static QString auditEntry(const QString &path);

private:
    bool valuesKnown(const ExportFields &fields) const;
    BackdoorParts m_p;
};

} // namespace kv
