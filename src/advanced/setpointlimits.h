#pragma once
// The "SP Limits" page: eight panel words bounding the set points the panel accepts and the
// water set point its RH cascade may compute. Each box is written as soon as it is committed.
#include "advanced/backdoorparts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <array>
#include <functional>

namespace kv {

struct SetPointLimitBox {
    const char *name;    // control name
    const char *caption; // caption above the box
    bool entryLimit;     // "Set Point Entry Limits" (else "Rh Cascade Limits")
    const char *word;    // panel word
    const char *audit;   // entry written on every valid commit
};

inline constexpr std::array<SetPointLimitBox, 8> SetPointLimitBoxes{{
    {"txtAspHL", "ASP High Limit", true, "B69A", "High air SP limit changed."},
    {"txtAspLL", "ASP Low Limit", true, "B69C", "Low air SP limit changed."},
    {"txtWspHL", "WSP High Limit", true, "B69E", "High water SP limit changed."},
    {"txtWspLL", "WSP Low Limit", true, "B6A0", "Low water SP limit changed."},
    {"txtRhspHL", "RHSP High Limit", true, "B6A2", "High rh SP limit changed."},
    {"txtRhspLL", "RHSP Low Limit", true, "B6A4", "Low rh SP limit changed."},
    {"txtWU", "WSP High Limit", false, "B698", "High cascade wsp limit changed."},
    {"txtWL", "WSP Low Limit", false, "B696", "Low cascade wsp limit changed."},
}};

class SetPointLimits {
public:
    explicit SetPointLimits(const BackdoorParts &parts) : m_p(parts) {}

    // CommitSetPointLimit: the text the box shows afterwards. A valid limit (-50..99.9) is sent
    // and audited, changed or not; anything else is not sent and the box shows the unit's value.
    QString CommitSetPointLimit(int box, const QString &text);
    // The same through the door given. `stands` says whether the box's window and session are
    // still there to ask the unit's value for. Every argument by value: awaited, the caller may be
    // gone by the end.
    static QCoro::Task<QString> commit(BackdoorParts p, Door door, int box, QString text, std::function<bool()> stands);
    const BackdoorParts &parts() const { return m_p; }

private:
    BackdoorParts m_p;
};

// Text formatted with the pattern "00.00" when it is a number; otherwise unchanged.
QString FormatPattern00_00(const QString &text);

} // namespace kv
