// Reading data files: deciphering, CSV data, packed files.
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "logging/logfiles.h"
#include "logging/packagefile.h"
#include "link/services.h"
#include "platform/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace kv {

namespace {

const char *const DefaultZipPassword = "plumtreevalley";

// The whole content of a regular file; nullopt with the reason otherwise.
std::optional<QByteArray> readWholeFile(const QString &path, QString &reason)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        reason = QStringLiteral("The file does not exist.");
        return std::nullopt;
    }
    if (!info.isFile()) {
        reason = QStringLiteral("This is not a file.");
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reason = f.errorString();
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        reason = f.errorString();
        return std::nullopt;
    }
    if (bytes.isEmpty()) {
        reason = QStringLiteral("The file is empty.");
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QString LogFiles::zipPassword() const
{
    const SettingsStore &s = m_services.settings;
    return s.contains(QStringLiteral("ZipPassword")) ? s.get(QStringLiteral("ZipPassword"))
                                                     : QString::fromLatin1(DefaultZipPassword);
}

bool LogFiles::DeCrypt(QString &FileName, QString &FileDestination, bool &WasChanged)
{
    return readDataFile(FileName, FileDestination, WasChanged, true);
}

bool LogFiles::readDataFile(QString &FileName, QString &FileDestination, bool &WasChanged, bool plainOnDisk)
{
    m_window.setBusy(true);
    const auto unbusy = qScopeGuard([this] { m_window.setBusy(false); });
    WasChanged = false;
    m_files.HMIConvertPending = false;

    if (FileName.endsWith(QLatin1String(".kelm"))) {
        MsgBox(m_services.dialogs,
               QStringLiteral("Files of the type \".kelm\" are read by the maker's decoder program KelmDecoder.exe, "
                              "which does not exist for this system.\n%1 was not read.")
                   .arg(FileName),
               int(Msg::OkOnly) | Msg::Exclamation);
        return false;
    }

    QString readPath = FileName;
    std::optional<QTemporaryDir> unpacked;
    const bool package = FileName.endsWith(QLatin1String(".zip"));
    if (package) {
        const QString packagePath = FileName;
        FileName.chop(4);
        // The extractor writes into a folder of our own, never into the operator's folder.
        unpacked.emplace(QDir::temp().filePath(QStringLiteral("kelm-vantrel-XXXXXX")));
        readPath = unpacked->filePath(QFileInfo(FileName).fileName());
        const QString prefix = QStringLiteral("Unzip7z has encountered the following error: ");
        if (!unpacked->isValid()) {
            MsgBox(m_services.dialogs, prefix + unpacked->errorString());
        } else {
            const PackageExtractor::Result r = PackageExtractor().extract(packagePath, zipPassword(), unpacked->path());
            if (!r.started)
                MsgBox(m_services.dialogs, prefix + r.error);
            else if (r.exitCode != 0)
                QFile::remove(readPath); // a half-extracted file is no data
        }
        m_files.HMIConvertPending = true;
    }

    if (FileName.endsWith(QLatin1String(".csv")))
        m_files.HMIConvertPending = true;
    else if (m_files.HMIConvertPending && !QFileInfo::exists(readPath))
        MsgBox(m_services.dialogs, QStringLiteral("CSV File has not been created."));

    QString reason;
    std::optional<QByteArray> bytes = readWholeFile(readPath, reason);
    if (!bytes) {
        MsgBox(m_services.dialogs, reason + QLatin1Char('\n') + FileName);
        return false;
    }
    QByteArrayView plain(*bytes);
    if (LogCipher::isEnciphered(*bytes)) {
        WasChanged = true;
        // In place, behind the marker: week-long logs are read whole and no copy is needed.
        m_cipher.apply(bytes->data() + 1, bytes->size() - 1, 1);
        plain = QByteArrayView(*bytes).sliced(1);
        // Readers after us may read the file from disk; it goes back enciphered with EnCrypt, so
        // only a file EnCrypt takes is left plain (a failed rewrite leaves it enciphered).
        if (plainOnDisk && !package && readPath.right(3).toLower() == QLatin1String("log"))
            ReplaceFileContent(readPath, plain.toByteArray());
    }
    FileDestination = QString::fromLatin1(plain);
    return true;
}

std::optional<LogFiles::LogText> LogFiles::ReadLogText(const QString &path, QString *error) const
{
    QString reason;
    std::optional<QByteArray> bytes = readWholeFile(path, reason);
    if (!bytes) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    LogText t;
    t.enciphered = LogCipher::isEnciphered(*bytes);
    t.text = QString::fromLatin1(m_cipher.decipherWhole(*bytes));
    return t;
}

bool LogFiles::ReplaceLogText(const QString &path, const QString &text, bool enciphered, QString *error) const
{
    const QByteArray plain = text.toLatin1();
    return ReplaceFileContent(path, enciphered ? m_cipher.encipherWhole(plain) : plain, error);
}

} // namespace kv
