#pragma once
// The panel words that hold access codes: the operator's and the advanced code (2066..2069) and
// the factory setup code (B60E..B611). Every place that shows, traces, lists, backs up or reports
// panel memory asks here, so a word added to the list is kept out of all of them at once.
#include <QRegularExpression>
#include <QString>

namespace kv {

inline bool IsAccessCodeAddress(int addr)
{
    return (addr >= 0x2066 && addr <= 0x2069) || (addr >= 0xB60E && addr <= 0xB611);
}

// True when [first, last] holds an access-code word.
inline bool SpansAccessCode(int first, int last)
{
    for (int a = first; a <= last && a <= 0xFFFF; ++a)
        if (IsAccessCodeAddress(a))
            return true;
    return false;
}

// A panel memory command ("?MM addr" or "=MM addr value") as the panel reads it: blanks may
// stand before and between the parts, letter case does not count and the address may carry
// leading zeros. Captures: 1 the "?" or "=", 2 the address, 3 the value (may be empty).
inline const QRegularExpression &PanelMemoryCommand()
{
    static const QRegularExpression re(QStringLiteral("^\\s*([?=])\\s*[Mm][Mm][ \\t]+([0-9A-Fa-f]+)(?:[ \\t]+([^\\r\\n]*?))?[ \\t]*(?:\\r|\\n|$)"));
    return re;
}

} // namespace kv
