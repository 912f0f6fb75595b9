#pragma once
#include <QRegularExpression>
#include <QString>

namespace kv {

// A unit's serial number comes from the wire (any host on port 10001 can answer), so it names a
// file or a database row only when it is plainly a name.
inline bool IsSafeUnitName(const QString &sn)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,7}$"));
    return re.match(sn).hasMatch();
}

} // namespace kv
