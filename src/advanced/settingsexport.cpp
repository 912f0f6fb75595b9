#include "advanced/settingsexport.h"
#include "platform/wholefile.h"

#include "link/unitnames.h"

#include "platform/appinfo.h"
#include "platform/clock.h"
#include "link/commands.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/memorymap.h"
#include "link/programstate.h"
#include "link/services.h"
#include "link/unittext.h"
#include "platform/pollingoff.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {
constexpr int AuditPathLimit = 81;
constexpr int AuditPathTail = 80;
QString boolText(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }
} // namespace

QString SettingsExport::auditEntry(const QString &path)
{
    const QString head = QStringLiteral("Settings exported: ");
    return path.size() <= AuditPathLimit ? head + path : head + QLatin1Char('~') + path.right(AuditPathTail);
}

QStringList SettingsExport::reportLines(const ExportFields &f)
{
    QStringList l;
    l << QString::fromLatin1(AppTitle) + QStringLiteral(" Version ") + QString::number(AppVersionMajor) +
             QLatin1Char('.') + QString::number(AppVersionMinor) + QLatin1Char('.') + QString::number(AppVersionPatch);
    const QDateTime now = fromDateSerial(m_p.services.clock.now());
    l << dateTimeText(now);
    l << QStringLiteral("SN: ") + CleanUnitText(f.sn) << QStringLiteral("SV: ") + CleanUnitText(f.sv) << QStringLiteral("Temperature Offset: ") + f.offset
      << QStringLiteral("ASP-WSP min. diff.: ") + f.awsp << QStringLiteral("LT switch point: ") + f.ltsp
      << QStringLiteral("LT dead band: ") + f.ltdb << QStringLiteral("Aux LT set point: ") + f.ltSetPoint
      << QStringLiteral("Aux ST wsp offset: ") + f.ltOffset << QStringLiteral("ASP HL: ") + f.aspHL
      << QStringLiteral("ASP LL: ") + f.aspLL << QStringLiteral("WSP HL: ") + f.wspHL << QStringLiteral("WSP LL: ") + f.wspLL
      << QStringLiteral("RHSP HL: ") + f.rhspHL << QStringLiteral("RHSP LL: ") + f.rhspLL
      << QStringLiteral("CWSP HL: ") + f.cwspHL << QStringLiteral("CWSP LL: ") + f.cwspLL;

    // The tuning terms, while polling goes on.
    const auto terms = [this](const char *a, const char *b, const char *c) {
        QStringList r;
        for (const char *m : {a, b, c})
            r << (m_p.send(cmd::Query(QLatin1String(m))) ? CleanUnitValue(m_p.reply()) : QString());
        return r.join(QStringLiteral(" / "));
    };
    l << QStringLiteral("air pid: ") + terms("AH", "AR", "AD");
    l << QStringLiteral("wat pid: ") + terms("WH", "WR", "WD");
    l << QStringLiteral("rh  pid: ") + terms("RH", "RR", "RD");

    // The tune-menu masks, with the polling clock off.
    {
        PollingOff pause(m_p.timer1(), PollingOff::StartAtEnd);
        const std::pair<const char *, std::pair<const char *, const char *>> masks[] = {
            {"Cascade Mode Tune Menu: ", {"B635", "B637"}},
            {"Two Temp Tune Menu: ", {"B639", "B63B"}},
            {"Dry Mode Tune Menu: ", {"B63D", "B63F"}},
            {"Slow Damper Mode Tune Menu: ", {"B641", "B643"}},
        };
        // Each word on its own: a missing one shows as "----", never as its neighbour.
        const auto word = [this](const char *addr) {
            const QString w = m_p.queryPanel(QLatin1String(addr));
            return mem::isHexDigits(w, 4) ? w.toUpper() : QStringLiteral("----");
        };
        for (const auto &[caption, words] : masks) {
            // One read per statement: the first word is asked first.
            const QString first = word(words.first);
            const QString second = word(words.second);
            l << QLatin1String(caption) + first + QLatin1Char(' ') + second;
        }
    }
    for (int i = 0; i < 5; ++i)
        l << QStringLiteral("Fault%1 Label: '").arg(i + 1) + CleanUnitText(f.faults[i]) + QLatin1Char('\'');
    l << QStringLiteral("FWSP enabled: ") + boolText(f.fwsp) << QStringLiteral("RTD Cal enabled: ") + boolText(f.rtdCal)
      << QStringLiteral("Standby Mode enabled: ") + boolText(f.standby)
      << QStringLiteral("Auto Mode Change enabled: ") + boolText(f.autoMode);
    return l;
}

bool SettingsExport::valuesKnown(const ExportFields &fields) const
{
    // The window's fields hold the unit's reading only once its serial was read; the terms and
    // masks come from the unit now.
    return !m_p.state.link.LinkLost && !fields.sn.trimmed().isEmpty();
}

QString SettingsExport::ExportSettings(const ExportFields &fields, const QString &folder)
{
    Dialogs &dialogs = m_p.services.dialogs;
    const auto refuse = [&] {
        MsgBox(dialogs, ExportUnknownNotice, Msg::Exclamation, QStringLiteral("Export Settings"));
        return QString();
    };
    if (!valuesKnown(fields))
        return refuse();
    // The serial comes from the wire: it names the file only when it is plainly a name.
    const QString &sn = m_p.state.unit.UnitSN;
    QString proposal = QDir(folder).filePath(IsSafeUnitName(sn) ? sn + QStringLiteral(" settings.txt")
                                                                : QStringLiteral("settings.txt"));
    QString path;
    for (;;) {
        path = dialogs.saveFileName(QStringLiteral("Export Settings"), proposal,
                                    QStringLiteral("Text (*.txt);;All Files (*.*)"));
        if (path.isEmpty())
            return {};
        if (!QFileInfo(path).isFile())
            break;
        if (MsgBoxDestructive(dialogs, path + QStringLiteral(" already exists.") + QLatin1Char('\r') +
                                QStringLiteral("Would you like to replace it?"),
                   int(Msg::YesNo) | Msg::Exclamation, QStringLiteral("Save Settings"))
            == Msg::Yes)
            break;
        proposal = path;
    }
    const QStringList lines = reportLines(fields);
    // Lost while the terms were read: their fields would be empty.
    if (!valuesKnown(fields))
        return refuse();
    QByteArray text;
    for (const QString &line : lines)
        text += line.toLatin1() + "\r\n";
    // Written beside and renamed over: a failed write leaves an earlier file whole.
    if (!WriteWholeFile(path, text)) {
        MsgBox(dialogs, QStringLiteral("The settings could not be written to ") + path + QStringLiteral("."),
               Msg::Exclamation, QStringLiteral("Save Settings"));
        return {};
    }
    // Recorded once the file holds the settings: a refusal, a No or a failure exported nothing.
    m_p.log(auditEntry(path));
    return path;
}

} // namespace kv
