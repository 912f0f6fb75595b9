// Opening a file into the graph, and reading its records.
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "logging/documentsfolder.h"
#include "link/linkinterfaces.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "logging/logrecords.h"
#include "logging/oldformat.h"
#include "link/services.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace kv {

// A proposed path is used as it stands. Otherwise the dialog starts in the folder of the last
// opened file, then PrevPath, then the documents folder. The first filter listed is the one
// preselected, so FileEncryption decides whether logs or text files are offered first.
QString LogFiles::openDialog(const QString &proposed)
{
    const QString filter = m_files.FileEncryption
        ? QStringLiteral("Log Files (*.log);;Text (*.txt);;All Files (*)")
        : QStringLiteral("Text (*.txt);;Log Files (*.log);;All Files (*)");
    QString start = proposed;
    if (start.isEmpty())
        start = !m_files.LastOpenedFile.isEmpty() ? QFileInfo(m_files.LastOpenedFile).absolutePath()
            : !m_files.PrevPath.isEmpty()         ? m_files.PrevPath
                                                  : GetFilePath(CSIDL_PERSONAL);
    return m_services.dialogs.openFileName(QStringLiteral("Open"), start, filter);
}

// Loads the file into memory, converts an old format if needed and probes for a record; only then
// does it replace FileName and CurrentFile. Up to that point a return leaves the view that was
// open in place.
void LogFiles::OpenFile(const QString &FileInMind, bool asNewFile)
{
    // The log's path names the file viewed as well: opening one now would send the next data
    // lines into it.
    if (m_files.filelog) {
        MsgBox(m_services.dialogs, QStringLiteral("A log file is being written. Close it before opening another file."),
               int(Msg::OkOnly) | Msg::Information);
        return;
    }

    QString path = FileInMind;
    // A ".kelm" path is not opened directly but becomes the dialog's proposal.
    if (path.isEmpty() || path.endsWith(QLatin1String(".kelm"))) {
        path = openDialog(path);
        if (path.isEmpty())
            return;
    }

    // Taken now because setFileOpen(false) below would lose it. A view that was already open keeps
    // its chosen columns unless asNewFile is set.
    const bool wasShown = m_files.FileOpen && !asNewFile;
    m_window.setBusy(true);
    // Covers every return below. The explicit setBusy(false) calls come earlier so that the busy
    // state is gone before the user is asked for something.
    const auto unbusy = qScopeGuard([this] { m_window.setBusy(false); });

    m_audit.AuditLog(CutPathEntry(QStringLiteral("File opened: "), path));

    // Everything is read and checked before the view changes: a file that cannot be read leaves
    // the old view as it was. The view deciphers in memory; the file on disk is not rewritten.
    QString readName = path;
    QByteArray text;
    bool enciphered = false;
    if (!readDataFile(readName, text, enciphered, false))
        return;

    // The bytes go to the HMI conversion with the view closed, skipping the old-format test and
    // the record probe, which apply only to files shown directly.
    if (m_files.HMIConvertPending) {
        setFileOpen(false);
        m_files.FileName = path;
        m_files.setCurrentFile(text);
        m_window.setBusy(false);
        m_window.showHmiConversion();
        return;
    }

    bool encipherCopy = false;
    if (IsOldFormatText(text)) {
        if (MsgBox(m_services.dialogs,
                   path + QStringLiteral(" appears to be of an older Vantrel data format.\n"
                                         "The file will be copied and converted in the same folder."),
                   int(Msg::OkCancel) | Msg::Information, QStringLiteral("Open"))
            == Msg::Cancel)
            return; // unconverted, the file holds nothing the graph can show
        const QString copyPath = OldFormatCopyPath(path);
        if (!copyPath.isEmpty()) {
            m_window.setBusy(true);
            const std::optional<QString> converted = ConvertOldFormatText(text, path, fromDateSerial(m_services.clock.now()));
            QString error;
            QByteArray bytes = converted ? converted->toLatin1() : QByteArray();
            // path, text and encipherCopy change together, and only once the copy is on disk. If
            // converting or writing fails, the original text goes on to the record probe, which
            // decides whether it can be shown.
            if (converted && ReplaceFileContent(copyPath, bytes, &error)) {
                path = copyPath;
                text = std::move(bytes);
                encipherCopy = true; // as a log read from a deciphered file would be
            }
        }
    }

    // text already holds the converted plain bytes, so the view does not depend on what happens to
    // the copy on disk.
    if (encipherCopy)
        EnCrypt(path);

    {
        // Position and values are local, so the probe leaves Filex and RecordValues of the view
        // still open untouched. A time of 0 means no record was found.
        RecordValueArray probe{};
        double at = 1;
        if (ReadNextRecord(text, at, probe, 0) == 0) {
            MsgBox(m_services.dialogs, path + QStringLiteral(" holds no log records that can be read."),
                   int(Msg::OkOnly) | Msg::Exclamation);
            return;
        }
    }

    // Closed before the name and text are swapped; showOpenedFile opens it again at its end, and
    // the column callback relies on finding it closed.
    setFileOpen(false);
    m_files.FileName = path;
    m_files.setCurrentFile(text);
    m_window.setBusy(false);

    if (wasShown) {
        showOpenedFile(path);
        return;
    }
    m_window.chooseFileColumns([this, path] {
        // Another open or a close may have come while the columns were chosen.
        if (m_files.FileName == path && !m_files.FileOpen)
            showOpenedFile(path);
    });
}

// Needs FileName and CurrentFile already set. Works out the time span first, then the scroll bar
// and layout, and draws last, since the graph depends on all of these.
void LogFiles::showOpenedFile(const QString &path)
{
    m_window.setBusy(true);
    const auto unbusy = qScopeGuard([this] { m_window.setBusy(false); });
    m_window.setLiveScrollBarVisible(false);
    m_window.setCaption(mainCaption() + QLatin1Char(' ') + path);
    // LastOpenedFile still names the previous file here; reopening the same one keeps its scroll
    // position.
    if (path != m_files.LastOpenedFile && m_window.fileScrollValue() != 0)
        m_window.setFileScrollValue(0);

    // Get_TimeString reads from Filex, so it must point at the start of the text (1-based) first.
    m_files.Filex = 1;
    m_files.FileStartTime = Get_TimeString();
    if (const std::optional<double> end = LastDatedLineTime(m_files.CurrentFile))
        m_files.FileEndTime = *end;
    // Times are in days: a span of 1.5 gives 36 hours.
    m_files.FileSpanHours = float((m_files.FileEndTime - m_files.FileStartTime) * 24.0);

    FileViewInfo info;
    info.path = path;
    info.start = m_files.FileStartTime;
    info.end = m_files.FileEndTime;
    info.spanHours = m_files.FileSpanHours;
    info.columns = m_files.FileVar;
    info.lastColumn = m_files.FilePVCount;

    if (!AnyFileVariable()) {
        // Nothing to draw; the view can still be closed from the File menu.
        m_window.setFileScrollBar(false, 0, 1, 10);
        m_window.LayoutMainWindow();
        setFileOpen(true);
        m_graph.clearNotes();
        m_graph.fileViewOpened(info);
        m_window.setFileMenu(true, false, true);
        m_files.LastOpenedFile = path;
        return;
    }

    const double timeLine = m_state.scale.TimeLine;
    const float span = m_files.FileSpanHours;
    if (timeLine > 0 && span > timeLine) {
        constexpr double r = FileScrollRange;
        // The bar's range leaves out one screenful, so its end shows the last TimeLine hours. With
        // a 24-hour span and a 6-hour screen, max is three quarters of r and the page step one
        // quarter. The page step stays at least 1 however long the file is.
        const int max = int(std::lround(r - r / (span / timeLine)));
        const int large = std::max(1, int(std::lround(timeLine / span * r)));
        m_window.setFileScrollBar(true, max, large, 10);
    } else {
        m_window.setFileScrollBar(false, 0, 1, 10);
    }
    m_window.LayoutMainWindow();
    setFileOpen(true);

    m_graph.clearNotes();
    m_graph.fileViewOpened(info);
    m_graph.ScrollFileView();

    m_files.AllVariablesToggle = true;
    // FilePVCount is the index of the last column, not a count. The clamp keeps the index inside
    // FileVar, and -1 means no pass at all.
    for (int k = 0; k <= std::clamp(m_files.FilePVCount, -1, PollSlots - 1); ++k)
        m_window.setVariableChecked(k, m_files.FileVar[size_t(k)]);
    m_window.setFileMenu(true, false, true);
    m_files.LastOpenedFile = path;
}

// Returns the record's time as a number, despite the name, and 0 when there is none. The record's
// values go into RecordValues.
double LogFiles::Get_TimeString()
{
    return ReadNextRecord(m_files.CurrentFile, m_files.Filex, m_files.RecordValues, m_files.FilePVCount);
}

// False also when FilePVCount is -1, that is, with no columns; showOpenedFile then opens the view
// without drawing.
bool LogFiles::AnyFileVariable() const
{
    for (int k = 0; k <= std::clamp(m_files.FilePVCount, -1, PollSlots - 1); ++k)
        if (m_files.FileVar[size_t(k)])
            return true;
    return false;
}

// The same test for the live graph, over the polled values and their PVShown flags instead of the
// file's columns.
bool LogFiles::AnyVariableShown() const
{
    for (int k = 0; k <= std::clamp(m_state.poll.PVCount, -1, PollSlots - 1); ++k)
        if (m_state.shown.PVShown[size_t(k)])
            return true;
    return false;
}

} // namespace kv
