// Reading data files: deciphering, CSV data, packed files.
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "logging/logfiles.h"
#include "logging/packagefile.h"
#include "link/services.h"
#include "platform/settingsstore.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <type_traits>

namespace kv {

namespace {

const char *const DefaultZipPassword = "plumtreevalley";

// A data file's text as its pieces arrive: deciphered when its first byte is the marker, kept
// as its bytes (Text = QByteArray) or as characters, each byte one Latin-1 character (QString).
// Nothing but the text and one piece is held, so a large file costs its text and no second copy.
template <typename Text>
class DataText : public DataSink {
public:
    explicit DataText(const LogCipher &cipher) : m_cipher(cipher) {}

    void begin(qint64 statedSize) override
    {
        if (statedSize > 0)
            m_text.reserve(qsizetype(statedSize));
    }
    void piece(QByteArrayView bytes) override
    {
        if (bytes.isEmpty())
            return;
        m_bytes += bytes.size();
        if (m_first) {
            m_first = false;
            m_enciphered = bytes.front() == LogCipher::Marker;
            if (m_enciphered)
                bytes = bytes.sliced(1);
        }
        if (m_enciphered) {
            m_buffer.resize(bytes.size());
            std::copy(bytes.begin(), bytes.end(), m_buffer.begin());
            m_cipher.apply(m_buffer.data(), m_buffer.size(), m_position);
            m_position += bytes.size();
            append(m_buffer);
        } else {
            append(bytes);
        }
    }

    bool enciphered() const { return m_enciphered; }
    qint64 bytes() const { return m_bytes; }
    Text take() { return std::exchange(m_text, {}); }

private:
    void append(QByteArrayView bytes)
    {
        if constexpr (std::is_same_v<Text, QString>)
            m_text.append(QLatin1StringView(bytes));
        else
            m_text.append(bytes);
    }

    const LogCipher &m_cipher;
    Text m_text;
    QByteArray m_buffer;
    qint64 m_position = 1; // the next data byte's place, for the key
    qint64 m_bytes = 0;
    bool m_first = true;
    bool m_enciphered = false;
};

// The reason a file was not read, as the operator is told; empty when it was.
QString failureText(const DataRead &r, const QString &path)
{
    switch (r.outcome) {
    case DataRead::Read:
        return {};
    case DataRead::NotFound:
        return QStringLiteral("The file does not exist.");
    case DataRead::Empty:
        return QStringLiteral("The file is empty.");
    case DataRead::TooLarge:
        return TooLargeText(path);
    case DataRead::Overpacked:
        return OverpackedText(path);
    case DataRead::NotOpened:
    case DataRead::Failed:
        return r.error;
    }
    return {};
}

} // namespace

QString LogFiles::zipPassword() const
{
    const SettingsStore &s = m_services.settings;
    return s.contains(QStringLiteral("ZipPassword")) ? s.get(QStringLiteral("ZipPassword"))
                                                     : QString::fromLatin1(DefaultZipPassword);
}

bool LogFiles::DeCrypt(QString &FileName, QByteArray &FileDestination, bool &WasChanged)
{
    return readDataFile(FileName, FileDestination, WasChanged, true);
}

bool LogFiles::readDataFile(QString &FileName, QByteArray &FileDestination, bool &WasChanged, bool plainOnDisk)
{
    m_window.setBusy(true);
    const auto unbusy = qScopeGuard([this] { m_window.setBusy(false); });
    flushWrites(); // a log being written is read with every line handed in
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

    DataText<QByteArray> text(m_cipher);
    DataRead read;
    const bool package = FileName.endsWith(QLatin1String(".zip"));
    if (package) {
        const QString packagePath = FileName;
        FileName.chop(4);
        // The entry is read into memory: nothing is unpacked into the operator's folder, or anywhere.
        read = PackageReader::readEntry(packagePath, zipPassword(), QFileInfo(FileName).fileName(), m_dataFileCap, text);
        if (read.outcome == DataRead::NotOpened) {
            MsgBox(m_services.dialogs, QStringLiteral("Unzip7z has encountered the following error: ") + read.error);
            read.outcome = DataRead::NotFound;
        } else if (read.outcome == DataRead::Failed || read.outcome == DataRead::TooLarge
                   || read.outcome == DataRead::Overpacked) {
            // A file that did not come out whole is no data: the reader's reason is the message.
            const QString entry = QFileInfo(FileName).fileName() + QStringLiteral(" in ") + packagePath;
            MsgBox(m_services.dialogs,
                   read.outcome == DataRead::TooLarge     ? TooLargeText(entry, m_dataFileCap)
                       : read.outcome == DataRead::Overpacked ? OverpackedText(entry)
                                                              : UnreadableEntryText(entry, read.error),
                   int(Msg::OkOnly) | Msg::Exclamation);
            return false;
        }
        m_files.HMIConvertPending = true;
    }

    if (FileName.endsWith(QLatin1String(".csv")))
        m_files.HMIConvertPending = true;
    else if (package && read.outcome == DataRead::NotFound)
        MsgBox(m_services.dialogs, QStringLiteral("CSV File has not been created."));

    if (!package)
        read = ReadDataFileInto(FileName, m_dataFileCap, text);
    if (read.outcome == DataRead::Read && text.bytes() == 0)
        read.outcome = DataRead::Empty;
    if (read.outcome != DataRead::Read) {
        const QString why = read.outcome == DataRead::TooLarge ? TooLargeText(FileName, m_dataFileCap) : failureText(read, FileName);
        MsgBox(m_services.dialogs, read.outcome == DataRead::TooLarge ? why : why + QLatin1Char('\n') + FileName);
        return false;
    }
    if (text.enciphered()) {
        WasChanged = true;
        FileDestination = text.take();
        // Readers after us may read the file from disk; it goes back enciphered with EnCrypt, so
        // only a file EnCrypt takes is left plain (a failed rewrite leaves it enciphered).
        if (plainOnDisk && !package && FileName.right(3).toLower() == QLatin1String("log"))
            ReplaceFileContent(FileName, FileDestination);
        return true;
    }
    FileDestination = text.take();
    return true;
}

std::optional<LogFiles::LogText> LogFiles::ReadLogText(const QString &path, QString *error) const
{
    flushWrites();
    DataText<QString> text(m_cipher);
    DataRead read = ReadDataFileInto(path, m_dataFileCap, text);
    if (read.outcome == DataRead::Read && text.bytes() == 0)
        read.outcome = DataRead::Empty;
    if (read.outcome != DataRead::Read) {
        if (error)
            *error = failureText(read, path);
        return std::nullopt;
    }
    LogText t;
    t.enciphered = text.enciphered();
    t.text = text.take();
    return t;
}

bool LogFiles::ReplaceLogText(const QString &path, const QString &text, bool enciphered, QString *error) const
{
    flushWrites();
    const QByteArray plain = text.toLatin1();
    return ReplaceFileContent(path, enciphered ? m_cipher.encipherWhole(plain) : plain, error);
}

} // namespace kv
