#pragma once
// The Terminal Test page without its widgets: every command and listed panel address queried and
// written back in both set-point entry modes and all five control modes, into a tab-separated report.
#include "link/linkcontrol.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {
class CommandChannel;
struct LinkState;
struct UnitIdentity;
struct Services;
} // namespace kv

namespace kv::conf {

inline constexpr int SelfTestItemCount = 126;
inline constexpr int SelfTestColumns = 21;
inline const QString SelfTestFilter = QStringLiteral("Log (*.log);;All Files (*.*)");
inline const QString SelfTestStoppedText =
    QStringLiteral("The terminal test was stopped because its window was closed. The Tavik was left in %1 and "
                   "%2. The report holds the answers collected so far.");
inline const QString SelfTestModeRefusedText =
    QStringLiteral("The terminal test was stopped because the Tavik did not take the mode command %1. The Tavik "
                   "was left in %2 and %3. The report holds the answers collected so far.");

class CommandSelfTest {
public:
    CommandSelfTest(CommandChannel &channel, LinkControl link, const UnitIdentity &unit, Services &services,
                    std::function<void(const QString &)> statusAdded = {});

    // The 126 items in order: 39 mnemonics, then "MM " and each of 87 panel addresses.
    static QStringList Items();
    static QStringList Headers(); // row 0: " ", "SC?" .. "PO="
    // The name offered for the report: serial, "_M-D-YY_hhmm".
    static QString ReportName(const QString &unitSN, const QDateTime &now);

    // False when the operator cancelled the save dialog (nothing was sent).
    bool RunTerminalTest();
    void TestTerminalPass(int column);

    QList<QStringList> table; // rows 0..126, columns 0..20
    QStringList status;       // lstStatus
    // Asked between exchanges: true ends the test there (its window was closed).
    std::function<bool()> stopRequested;

private:
    bool stopping() const { return stopRequested && stopRequested(); }
    QString sendUntil(const QString &command, const std::function<bool(const QString &)> &done);

    CommandChannel &m_channel;
    LinkControl m_link;
    const LinkState &m_ls;
    const UnitIdentity &m_unit;
    Services &m_sv;
    std::function<void(const QString &)> m_statusAdded;
};

} // namespace kv::conf
