/*
 * Puts a unit through two set-point entry modes and five control modes, and in each of the ten
 * combinations asks for the listed items and writes the answers back. RunTerminalTest opens the
 * report file, fills the shared table with headers and items, then switches modes and calls
 * TestTerminalPass once per combination. A pass sends through sendUntil, which reads replies from
 * the link state, and fills one query column and its write column. The table goes to the file once
 * the loops end, whether they finished, were stopped or met a refused mode.
 */
#include "configuration/selftest.h"
#include "platform/wholefile.h"

#include "link/controllerlink.h"

#include "platform/clock.h"
#include "link/commands.h"
#include "platform/datetime.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "link/services.h"
#include "link/unitnames.h"

#include <QFile>

namespace kv::conf {
namespace {

// Adjacent literals join into one string, so each piece but the last must end in a comma, or two
// addresses would fuse. The order here is also the order of the report rows.
constexpr const char *SelfTestPanelAddresses =
    "2000,2001,0014,B600,B602,B604,B606,B608,B60A,B60E,B612,B613,B614,B615,B617,B619,B61B,B61D,B61F,B623,B627,"
    "B628,B629,B62A,B62C,B62E,B630,B633,B635,B637,B639,B63B,B63D,B63F,B641,B643,C645,C647,B645,B647,B649,B64B,"
    "B64D,B64F,B651,B653,B655,B657,B659,B65B,B65E,B660,B662,B664,B666,B668,B66A,B66C,B66E,B670,B672,B674,B676,"
    "B678,B67A,B67C,B67E,B680,B682,B684,B686,B688,B68A,B68C,B68E,B690,B692,B694,B696,B698,B69A,B69C,B69E,B6A0,"
    "B6A2,B6A4,B6A6";

constexpr const char *ModeLetters = "CTDSO"; // column header letter of each control mode, in test order

} // namespace

CommandSelfTest::CommandSelfTest(CommandChannel &channel, LinkControl link, const UnitIdentity &unit, Services &services,
                                 std::function<void(const QString &)> statusAdded)
    : m_channel(channel), m_link(link), m_ls(link.state()), m_unit(unit), m_sv(services), m_statusAdded(std::move(statusAdded))
{
}

QStringList CommandSelfTest::Items()
{
    QStringList items = QString::fromLatin1(cmd::SelfTestList).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Empty parts are kept here, unlike in the mnemonic list, so a doubled comma among the
    // addresses would add a bare "MM " item that the pass would not skip.
    for (const QString &a : QString::fromLatin1(SelfTestPanelAddresses).split(QLatin1Char(',')))
        items << QStringLiteral("MM ") + a;
    return items;
}

QStringList CommandSelfTest::Headers()
{
    QStringList h{QStringLiteral(" ")};
    for (int m = 0; m < 5; ++m) {
        const QChar l = QLatin1Char(ModeLetters[m]);
        h << QStringLiteral("S%1?").arg(l) << QStringLiteral("P%1?").arg(l) << QStringLiteral("S%1=").arg(l)
          << QStringLiteral("P%1=").arg(l);
    }
    return h;
}

// An unsafe serial is left out, so the name then starts with the underscore. Serial "123" on 5
// March 2024 at 14:07 gives "123_3-5-24_1407": only the year, hour and minute are padded.
QString CommandSelfTest::ReportName(const QString &unitSN, const QDateTime &now)
{
    const QDate d = now.date();
    const QString prefix = IsSafeUnitName(unitSN) ? unitSN : QString();
    return prefix + QStringLiteral("_%1-%2-%3_").arg(d.month()).arg(d.day()).arg(d.year() % 100, 2, 10, QLatin1Char('0')) +
           now.time().toString(QStringLiteral("HHmm"));
}

// Sends at most three times, each from a fresh copy of the command, and stops at the first
// answered send whose reply satisfies `done`. The last reply is returned even when none did, so
// callers must judge it themselves.
QString CommandSelfTest::sendUntil(const QString &command, const std::function<bool(const QString &)> &done)
{
    for (int sends = 0; sends < 3; ++sends) {
        QString c = command;
        // An unanswered send is repeated as well, also when its empty value would match.
        if (m_channel.SendCommand(c) && done(m_ls.Reply))
            break;
    }
    return m_ls.Reply;
}

void CommandSelfTest::TestTerminalPass(int column)
{
    const QStringList headers = Headers();
    const auto addStatus = [this](const QString &line) {
        status << line;
        if (m_statusAdded)
            m_statusAdded(line);
    };
    for (int r = 1; r < table.size(); ++r) {
        const QString item = table[r].value(0);
        if (item.isEmpty())
            continue;
        // A step boundary: the screen keeps up and the sequence's own Cancel or close box is seen.
        m_sv.pump.pumpOnce();
        if (stopping())
            return;
        // sendUntil returns the stored reply even when no send was answered, so the previous
        // item's reply must be gone before this query starts.
        m_link.forgetReply();
        const QString query = cmd::QueryItem(item);
        const QString answer = sendUntil(query, [](const QString &a) { return !a.isEmpty(); });
        // An access code is tested like any word but shown and reported only masked.
        const QString write = cmd::WriteItem(item, answer);
        const bool secret = TouchesAccessCodes(query) || TouchesAccessCodes(write);
        // An empty value stays empty even for a code, so the report still shows that no answer
        // came.
        const auto shown = [secret](const QString &v) { return secret && !v.isEmpty() ? MaskedValue : v; };
        table[r][column] = shown(answer);
        addStatus(headers[column] + QStringLiteral(" - ") + query + QStringLiteral(" - ") + shown(answer));

        // The unit's answer goes back into a command: only as a plain value, never as a second command.
        QString echoed;
        // When the answer fails this check nothing is written to the unit, and the write cell
        // stays empty.
        if (cmd::IsWireSafe(answer))
            echoed = sendUntil(write, [&answer](const QString &a) { return a == answer; });
        table[r][column + 2] = shown(echoed);
        addStatus(headers[column + 2] + QStringLiteral(" - ") + MaskedCommandText(write) + QStringLiteral(" - ")
                  + shown(echoed));
    }
}

bool CommandSelfTest::RunTerminalTest()
{
    const EventPump::OwnLink sequence; // actions given meanwhile run after it
    const QString offered = ReportName(m_unit.UnitSN, fromDateSerial(m_sv.clock.now()));
    const QString path = m_sv.dialogs.saveFileName(QStringLiteral("Save As"), offered, SelfTestFilter);
    if (path.isEmpty())
        return false;
    QFile file(path);
    // Opened before the first exchange, so a path that cannot be written ends the test with the
    // unit's modes untouched. False is kept for a cancelled dialog.
    if (!OpenOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Truncate) || !file.setPermissions(OwnerOnly))
        return true; // ends without a message, as any failure of the test does

    table.clear();
    table << Headers();
    for (const QString &item : Items()) {
        QStringList row(SelfTestColumns);
        row[0] = item;
        table << row;
    }
    status.clear();

    // A pass run under a mode the unit did not take would report answers of another mode.
    const auto sendMode = [this](const QString &c, double wait) {
        QString s = c;
        if (!m_channel.SendCommand(s))
            return false;
        m_sv.pump.Wait(wait);
        return true;
    };
    // Must keep the order of ModeLetters and modeNames, since one index picks the command, the
    // columns and the name.
    const cmd::ControlModeId modes[] = {cmd::ControlModeId::RhCascade, cmd::ControlModeId::TwoTemperature,
                                        cmd::ControlModeId::Dryer, cmd::ControlModeId::SlowDamper,
                                        cmd::ControlModeId::TempOnly};
    const char *modeNames[] = {"Rh Cascade", "Two Temperature", "Dryer", "Slow Damper", "Temp Only"};
    // What the test last switched the unit to, for the message when it is stopped.
    QString entryMode = QStringLiteral("the set-point entry mode it had");
    QString controlMode = QStringLiteral("the control mode it had");
    bool stopped = false;
    QString refused; // the mode command the unit did not take
    for (int programmable = 0; programmable < 2 && !stopped; ++programmable) {
        m_sv.pump.pumpOnce();
        if ((stopped = stopping()))
            break;
        const QString entry = cmd::SwitchProgramMode(programmable == 1);
        if (!sendMode(entry, 0.2)) {
            refused = entry;
            break;
        }
        entryMode = programmable ? QStringLiteral("Programmable set-point entry mode")
                                 : QStringLiteral("Steady State set-point entry mode");
        for (int m = 0; m < 5; ++m) {
            m_sv.pump.pumpOnce();
            if ((stopped = stopping()))
                break;
            const QString mode = cmd::SwitchControlMode(modes[m]);
            if (!sendMode(mode, 3.0)) {
                refused = mode;
                break;
            }
            controlMode = QString::fromLatin1(modeNames[m]) + QStringLiteral(" control mode");
            // Each mode owns four columns: two queries, then two writes. Dryer (m = 2) in
            // programmable entry gives 1 + 8 + 1 = 10, "PD?", and the pass puts its write results
            // in column 12, "PD=".
            TestTerminalPass(1 + 4 * m + programmable);
            m_sv.pump.pumpOnce();
            // A pass returns nothing, so a stop inside it is learned only by asking again;
            // stopRequested must therefore keep answering true once it has.
            if ((stopped = stopping()))
                break;
        }
        if (!refused.isEmpty())
            break;
    }

    // Rows not reached go out with blank cells. The header row passes the empty check because its
    // first cell is a space.
    for (const QStringList &row : table) {
        if (row.value(0).isEmpty())
            continue;
        file.write((row.join(QLatin1Char('\t')) + QStringLiteral("\r\n")).toLatin1());
    }
    // The file is still open when the desktop is asked to show it, so the buffered rows must be
    // pushed out first.
    file.flush();
    if (stopped) {
        MsgBox(m_sv.dialogs, SelfTestStoppedText.arg(entryMode, controlMode), Msg::Information);
        return true;
    }
    if (!refused.isEmpty()) {
        MsgBox(m_sv.dialogs, SelfTestModeRefusedText.arg(refused.trimmed(), entryMode, controlMode),
               Msg::Exclamation);
        return true;
    }
    MsgBox(m_sv.dialogs, QStringLiteral("Test Completed"));
    m_sv.desktop.openDocument(path);
    file.close();
    return true;
}

} // namespace kv::conf
