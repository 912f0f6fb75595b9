#include "configuration/memorybackup.h"
#include "platform/boundedfile.h"
#include "platform/wholefile.h"
#include "link/memorymap.h"

#include "link/accesscodes.h"

#include "link/audittrail.h"
#include "link/commands.h"
#include "link/controllermemory.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "link/unitwrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace kv::conf {
namespace {

// Far above the largest backup the page writes (a few kilobytes).
constexpr qint64 MaxBackupFileBytes = 1024 * 1024;

const QString RowSeparator = QStringLiteral(" = ");
const QString ErrorValue = QStringLiteral("Error");


bool isHex4(const QString &t)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    return re.match(t).hasMatch();
}

// nullopt when the line is not of the backup form.
std::optional<BackupLine> parseBackupLine(const QString &line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || !isHex4(line.left(4)) || !line.mid(4, eq - 4).trimmed().isEmpty())
        return std::nullopt;
    BackupLine b;
    b.address = line.left(4).toUpper();
    const QString value = line.mid(eq + 1).trimmed();
    if (value == ErrorValue)
        b.error = true;
    else if (value.isEmpty() || value == QLatin1String("-"))
        b.value.clear();
    else if (isHex4(value))
        b.value = value.toUpper();
    else
        return std::nullopt;
    return b;
}

// The rows of a list; a row that is not of the backup form cannot be written and counts as an error.
QList<BackupLine> rowsOfList(const QStringList &list)
{
    QList<BackupLine> rows;
    for (const QString &r : list) {
        if (auto b = parseBackupLine(r)) {
            rows << *b;
        } else {
            BackupLine bad;
            bad.address = r.left(4).toUpper();
            bad.error = true;
            rows << bad;
        }
    }
    return rows;
}

} // namespace

std::optional<QList<BackupLine>> ParseBackup(const QString &text, QString *problem)
{
    QList<BackupLine> rows;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const auto b = parseBackupLine(line);
        if (!b) {
            if (problem)
                *problem = QStringLiteral("Line %1 of the file is not a memory backup line (address = value). "
                                          "Nothing was written.")
                               .arg(i + 1);
            return std::nullopt;
        }
        rows << *b;
    }
    return rows;
}

bool InRestoreRange(const QString &address, bool panel)
{
    bool ok = false;
    const int a = address.size() == 4 ? address.toInt(&ok, 16) : -1;
    if (!ok)
        return false;
    if (!panel)
        return a >= 0x1001 && a <= BoardBackupLast;
    return a == 0x000A || a == 0x000E || a == 0x0014 || (a >= 0x2000 && a <= 0x208F) || (a >= 0xB600 && a <= 0xB6A7);
}

std::optional<QList<BackupLine>> ParseRestoreFile(const QString &text, bool panel, QString *problem)
{
    auto rows = ParseBackup(text, problem);
    if (!rows)
        return std::nullopt;
    const auto refuse = [problem](const QString &why) {
        if (problem)
            *problem = why + QStringLiteral(" Nothing was written.");
        return std::nullopt;
    };
    QSet<QString> seen;
    int values = 0;
    for (const BackupLine &b : *rows) {
        if (!InRestoreRange(b.address, panel))
            return refuse(QStringLiteral("Address %1 of the file is not %2 memory that this page restores.")
                              .arg(b.address, panel ? QStringLiteral("Tavik") : QStringLiteral("ORX")));
        if (seen.contains(b.address))
            return refuse(QStringLiteral("Address %1 appears more than once in the file.").arg(b.address));
        seen.insert(b.address);
        if (!b.value.isEmpty())
            ++values;
    }
    if (values == 0)
        return refuse(QStringLiteral("The file holds no value to write."));
    return rows;
}

QString RestoreReport(bool errors, int written, int values)
{
    return (errors ? WriteErrorsText : WriteCompleteText) +
           QStringLiteral("\r%1 of %2 values written.").arg(written).arg(values);
}

bool CarriesAccessCode(const QString &address)
{
    return TouchesAccessCodes(cmd::QueryMemory(cmd::Memory::Panel, address));
}

QString DisplayRow(const QString &row)
{
    const int eq = row.indexOf(QLatin1Char('='));
    const QString value = row.mid(eq + 1).trimmed();
    if (eq >= 0 && CarriesAccessCode(row.left(4)) && !value.isEmpty() && value != ErrorValue
        && value != AccessCodeRowText)
        return row.left(eq + 1) + QLatin1Char(' ') + MaskedValue;
    return row;
}

MemoryBackup::MemoryBackup(CommandChannel &channel, ControllerMemory &memory, const LinkState &link,
                           Services &services, AuditLogger &audit, MemoryHooks hooks)
    : m_channel(channel), m_memory(memory), m_ls(link), m_sv(services), m_audit(audit), m_hooks(std::move(hooks))
{
    hooks::report("MemoryBackup", m_hooks.missing());
}

void MemoryBackup::progress(double f)
{
    m_hooks.progress(f);
}

void MemoryBackup::busy(bool on)
{
    m_hooks.busyCursor(on);
}

std::optional<QString> MemoryBackup::chooseBackupFile(const QString &title, bool &noFile)
{
    noFile = false;
    const int answer = MsgBox(m_sv.dialogs, QStringLiteral("Save to a File?"), Msg::YesNoCancel, title);
    if (answer == Msg::Cancel)
        return std::nullopt;
    if (answer == Msg::No) {
        noFile = true;
        return QString();
    }
    for (;;) {
        const QString path = m_sv.dialogs.saveFileName(QStringLiteral("Save As"), QString(), BackupFilter);
        if (path.isEmpty())
            return std::nullopt;
        busy(true);
        m_audit.AuditLog(AuditPathEntry(QStringLiteral("Log file exported: "), path));
        if (!QFileInfo::exists(path))
            return path;
        const int replace = MsgBoxDestructive(m_sv.dialogs, path + QStringLiteral(" already exists.\rWould you like to replace it?"),
                                   int(Msg::YesNo) | Msg::Exclamation, QStringLiteral("Save Settings"));
        if (replace == Msg::Yes)
            return path;
    }
}

QString MemoryBackup::ReadMMVerified(const QString &address, int count)
{
    const QString first = m_memory.ReadPanelMemory(address, count);
    for (int i = 0; i < 3; ++i)
        if (m_memory.ReadPanelMemory(address, count) == first)
            return first;
    return ErrorValue;
}

QString MemoryBackup::ReadAMVerified(int reg)
{
    const QString first = m_memory.ReadBoardMemory(reg);
    for (int i = 0; i < 3; ++i)
        if (m_memory.ReadBoardMemory(reg) == first)
            return first;
    return ErrorValue;
}

void MemoryBackup::BackupFile::writeLine(const QString &line)
{
    if (!noFile && file.write((line + QStringLiteral("\r\n")).toLatin1()) < 0)
        writeFailed = true;
}

bool MemoryBackup::openBackupFile(const QString &title, BackupFile &out)
{
    const auto path = chooseBackupFile(title, out.noFile);
    if (!path)
        return false;
    out.file.setFileName(*path);
    // Unit memory is the owner's alone, also when an older file is written over.
    if (!out.noFile
        && (!OpenOwnerOnly(out.file, QIODevice::WriteOnly | QIODevice::Truncate) || !out.file.setPermissions(OwnerOnly))) {
        busy(false);
        MsgBox(m_sv.dialogs, out.file.errorString(), Msg::Exclamation);
        return false;
    }
    out.polling.emplace(m_sv.timer1, PollingOff::StartAtEnd);
    return true;
}

void MemoryBackup::finishBackup(BackupFile &out, bool errors)
{
    if (!out.noFile)
        out.file.close();
    out.polling.reset();
    busy(false);
    if (out.writeFailed || out.file.error() != QFileDevice::NoError)
        MsgBox(m_sv.dialogs, out.file.errorString(), Msg::Exclamation);
    else
        TimedMsgBox(m_sv.dialogs, errors ? ReadErrorsText : ReadCompleteText, 10, Msg::OkOnly,
                    QStringLiteral("Kelm Vantrel"));
}

void MemoryBackup::abandonBackup(BackupFile &out)
{
    // A part of a backup must never be restored as if it were the whole.
    if (!out.noFile) {
        out.file.close();
        out.file.remove();
    }
    out.polling.reset();
    busy(false);
    MsgBox(m_sv.dialogs, BackupStoppedText, Msg::Information);
}

void MemoryBackup::BackupPanelMemory()
{
    const EventPump::OwnLink sequence; // actions given meanwhile run after it
    lstReadMM.clear();
    BackupFile out;
    if (!openBackupFile(QStringLiteral("Read Tavik Memory"), out))
        return;
    QStringList addresses{QStringLiteral("000A"), QStringLiteral("000E"), QStringLiteral("0014")};
    // Every read that answers an access-code byte is left out (B60D answers B60E as well): a
    // backup never carries one, so a restore leaves them be.
    for (int a = 0x2000; a <= 0x208F; ++a)
        if (!CarriesAccessCode(mem::wordText(a)))
            addresses << mem::wordText(a);
    for (int a = 0xB600; a <= 0xB6A7; ++a)
        if (!CarriesAccessCode(mem::wordText(a)))
            addresses << mem::wordText(a);
    bool errors = false;
    for (int i = 0; i < addresses.size(); ++i) {
        // A step boundary: the screen keeps up and the sequence's own Cancel or close box is seen.
        m_sv.pump.pumpOnce();
        if (stopping())
            return abandonBackup(out);
        busy(true);
        const QString v = ReadMMVerified(addresses[i], 2);
        if (!v.isEmpty()) {
            const QString line = addresses[i] + RowSeparator + v;
            out.writeLine(line);
            lstReadMM << line;
            errors = errors || v == ErrorValue;
        }
        if (i >= 3)
            progress(double(i - 3) / double(addresses.size() - 4));
    }
    finishBackup(out, errors);
}

void MemoryBackup::BackupBoardMemory()
{
    const EventPump::OwnLink sequence; // actions given meanwhile run after it
    lstReadAM.clear();
    BackupFile out;
    if (!openBackupFile(QStringLiteral("Read ORX Memory"), out))
        return;
    for (int r = 0x1001; r <= BoardBackupLast; ++r) {
        m_sv.pump.pumpOnce();
        if (stopping())
            return abandonBackup(out);
        busy(true);
        const QString v = ReadAMVerified(r);
        const QString line = mem::wordText(r) + RowSeparator + v;
        out.writeLine(line);
        lstReadAM << (v.isEmpty() ? line + QLatin1Char('-') : line);
        progress(double(r - 0x1001) / 287.0);
        if (v.isEmpty())
            break;
    }
    progress(1.0);
    m_sv.pump.pumpOnce();
    finishBackup(out, false);
}

bool MemoryBackup::writeFromRows(const QList<BackupLine> &rows, QStringList &target, bool panel)
{
    const EventPump::OwnLink sequence; // actions given meanwhile run after it
    bool errors = false;
    int written = 0, values = 0;
    for (int i = 0; i < rows.size(); ++i) {
        m_sv.pump.pumpOnce();
        if (stopping()) {
            MsgBox(m_sv.dialogs,
                   RestoreStoppedText.arg(i).arg(rows.size()).arg(i > 0 ? rows[i - 1].address : QStringLiteral("-")),
                   Msg::Information);
            return false;
        }
        const BackupLine &b = rows[i];
        QString shown;
        if (panel && (b.address == QLatin1String("B62E") || b.address == QLatin1String("B630"))) {
            shown = QStringLiteral("TK FWV");
        } else if (!panel && (b.address == QLatin1String("1001") || b.address == QLatin1String("1002"))) {
            shown = QStringLiteral("ORX FWV");
        } else if (b.error) {
            errors = true; // no value was read: nothing to write
        } else if (panel && !b.value.isEmpty() && TouchesAccessCodes(cmd::WritePanelWord(b.address, b.value))) {
            // An older backup (or an edited one) may hold a line that reaches an access code.
            shown = AccessCodeRowText;
        } else if (!b.value.isEmpty()) {
            ++values;
            shown = panel ? m_memory.WritePanelMemory(b.address, b.value) : m_memory.WriteBoardMemory(b.address, b.value);
            if (shown.compare(b.value, Qt::CaseInsensitive) != 0) {
                // The unit stops taking writes: the rest is not sent into a link that lost it.
                target << b.address + RowSeparator + shown;
                MsgBox(m_sv.dialogs, RestoreReport(true, written, values) + RestoreRefusedText.arg(b.address),
                       Msg::Exclamation);
                return false;
            }
            ++written;
        }
        target << b.address + RowSeparator + shown;
        progress(rows.size() > 1 ? double(i) / (rows.size() - 1) : 1.0);
    }
    MsgBox(m_sv.dialogs, RestoreReport(errors, written, values));
    return !errors;
}

void MemoryBackup::restore(bool panel)
{
    const int answer = MsgBoxDestructive(m_sv.dialogs, QStringLiteral("Write data from a file?"), Msg::YesNoCancel,
                              panel ? QStringLiteral("Write Tavik memory") : QStringLiteral("Write ORX memory"));
    if (answer == Msg::Cancel)
        return;
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    QStringList &target = panel ? lstWriteMM : lstWriteAM;
    target.clear();
    if (answer == Msg::Yes) {
        const QString path = m_sv.dialogs.openFileName(QStringLiteral("Open"), QString(), BackupFilter);
        if (!path.isEmpty()) {
            QString problem;
            std::optional<QList<BackupLine>> rows;
            FileRead read;
            const std::optional<QByteArray> bytes = ReadWholeFile(path, MaxBackupFileBytes, &read);
            if (read.outcome == FileRead::TooLarge)
                problem = QStringLiteral("The file is too large to be a memory backup. Nothing was written.");
            else if (!bytes)
                problem = (read.error.isEmpty() ? QStringLiteral("The file cannot be read.") : read.error)
                    + QStringLiteral(" Nothing was written.");
            else
                rows = ParseRestoreFile(QString::fromLatin1(*bytes), panel, &problem);
            if (rows)
                writeFromRows(*rows, target, panel);
            else
                MsgBox(m_sv.dialogs, problem, Msg::Exclamation);
        }
    } else {
        const QStringList &source = panel ? lstReadMM : lstReadAM;
        if (source.isEmpty())
            MsgBox(m_sv.dialogs, NoDataText);
        else
            writeFromRows(rowsOfList(source), target, panel);
    }
}

void MemoryBackup::RestorePanelMemory() { restore(true); }
void MemoryBackup::RestoreBoardMemory() { restore(false); }

void MemoryBackup::ReadCalibrationPoints()
{
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    m_hooks.programMonitor(false);
    lstReadCal.clear();
    for (int reg : {0x1016, 0x1017, 0x1018, 0x1019, 0x101B, 0x101C, 0x101D, 0x101E}) {
        const bool firstBlock = reg <= 0x1019;
        // A register that never answers in full is asked five times, then shown as it answered last.
        for (int sends = 0; sends < 5; ++sends) {
            QString c = cmd::QueryBoardWord(reg);
            const bool answered = m_channel.SendCommand(c);
            m_sv.pump.Wait(0.1);
            const int n = static_cast<int>(m_ls.Reply.size());
            if (answered && (firstBlock ? n >= 4 : n == 4))
                break;
        }
        lstReadCal << mem::wordText(reg) + RowSeparator + m_ls.Reply + QLatin1Char('\r');
    }
    polling.startPolling();
    m_hooks.programMonitor(true);
}

void MemoryBackup::StoreCalibrationPoints()
{
    PollingOff polling(m_sv.timer1, PollingOff::StartAtEnd);
    lstWriteCal.clear();
    writeFromRows(rowsOfList(lstReadCal), lstWriteCal, false);
}

void MemoryBackup::ReinitPanelMemory()
{
    const int a = MsgBoxDestructive(m_sv.dialogs,
                         QStringLiteral("Warning:  This command will erase all settings in Tavik memory, including set "
                                        "points, tuning values, profiles, and many other unit-specific features."),
                         int(Msg::OkCancel) | Msg::Critical, QStringLiteral("Memory Reinitialize"));
    if (a != Msg::Ok)
        return;
    UnitWrite unit(m_channel, m_audit, m_sv.dialogs, m_ls, QStringLiteral("Memory Reinitialize"));
    unit.tell(unit.send(cmd::PanelMemoryErase()));
}

void MemoryBackup::ReinitBoardMemory()
{
    const int a = MsgBoxDestructive(m_sv.dialogs,
                         QStringLiteral("Warning:  This command will erase all settings in ORX memory, including RTD "
                                        "calibrations and any unit-specific features."),
                         int(Msg::OkCancel) | Msg::Critical, QStringLiteral("Memory Reinitialize"));
    if (a != Msg::Ok)
        return;
    UnitWrite unit(m_channel, m_audit, m_sv.dialogs, m_ls, QStringLiteral("Memory Reinitialize"));
    unit.tell(unit.send(cmd::BoardMemoryReinit()));
}

} // namespace kv::conf
