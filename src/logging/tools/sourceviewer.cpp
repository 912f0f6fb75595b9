/*
 * Keeps one log file's text in memory and writes the box's text out as an export file. The load
 * takes the filter ticks from the settings store and then goes through OpenSourceFile, which
 * replaces path, text, enciphered flag and caption together, and only after a read that succeeded.
 * The export works on the text handed to it, not on the stored source text, and runs the ticked
 * filters over it in a fixed order before a single write. The free functions for selections and
 * the points value keep no state.
 */
#include "logging/tools/sourceviewer.h"
#include "platform/wholefile.h"

#include "link/conversions.h"
#include "platform/dialogs.h"
#include "logging/documentsfolder.h"
#include "link/linkinterfaces.h"
#include "logging/logfiles.h"
#include "logging/mail/logfilters.h"
#include "logging/logformat.h"
#include "logging/logstate.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace kv {

namespace {

// A filter added to the enum without a case of its own here would store its tick under the
// tab-delimited key.
const QString &keyOf(SourceViewer::Filter f)
{
    switch (f) {
    case SourceViewer::Filter::HideComments:
        return HideCommentsKey;
    case SourceViewer::Filter::Translate:
        return TranslateTimesKey;
    case SourceViewer::Filter::Replace:
        return ReplaceMissingKey;
    case SourceViewer::Filter::TabDelimited:
        break;
    }
    return TabDelimitedKey;
}

// The first 12 characters as a time stamp: a "." and no blank, and a number.
std::optional<double> stampOf(const QString &twelve)
{
    // "40000.123456" passes; a line shorter than 12 characters, or a heading with blanks in it, is
    // turned away before the number conversion.
    if (twelve.size() < 12 || !twelve.contains(QLatin1Char('.')) || twelve.contains(QLatin1Char(' ')))
        return std::nullopt;
    return NumericValue(twelve);
}

} // namespace

SourceViewer::SourceViewer(const Parts &parts, Hooks hooks) : m_p(parts), m_hooks(std::move(hooks))
{
    hooks::report("SourceViewer", m_hooks.missing());
}

int StoredFilterPoints(const SettingsStore &settings)
{
    // A stored 0 or 40000 is out of range and counts as 1, which the export takes as no thinning.
    const std::optional<qint64> n = settings.getWhole(FilterPointsKey);
    return n && *n >= 1 && *n <= 32767 ? int(*n) : 1;
}

bool SourceViewer::filter(Filter f) const
{
    switch (f) {
    case Filter::HideComments:
        return m_hide;
    case Filter::Translate:
        return m_translate;
    case Filter::Replace:
        return m_replace;
    case Filter::TabDelimited:
        break;
    }
    return m_tabs;
}

void SourceViewer::toggle(Filter f)
{
    // The last branch takes whatever is left, so m_tabs answers for TabDelimited without a test of
    // its own.
    bool &flag = f == Filter::HideComments ? m_hide : f == Filter::Translate ? m_translate : f == Filter::Replace ? m_replace : m_tabs;
    flag = !flag;
    m_p.services.settings.saveFlag(keyOf(f), flag);
}

bool SourceViewer::load()
{
    SettingsStore &s = m_p.services.settings;
    const std::optional<qint64> points = s.getWhole(FilterPointsKey);
    m_filterPointsOn = points && *points > 1;
    m_hide = s.getFlag(HideCommentsKey).value_or(false);
    m_translate = s.getFlag(TranslateTimesKey).value_or(false);
    m_replace = s.getFlag(ReplaceMissingKey).value_or(false);
    m_tabs = s.getFlag(TabDelimitedKey).value_or(false);

    const LogFileState &f = m_p.files;
    // With neither flag set the name is empty, which makes OpenSourceFile ask the operator.
    OpenSourceFile(f.filelog || f.FileOpen ? f.FileName : QString());
    // Judged by m_path and not by the call's result: a viewer that already shows a file keeps it
    // when this read fails, and the answer is then still true.
    return !m_path.isEmpty();
}

QString SourceViewer::askFile()
{
    const QString filter = QStringLiteral("Text (*.txt);;Log Files (*.log)");
    const QString dir = m_path.isEmpty() ? GetFilePath(CSIDL_PERSONAL) : m_path;
    return m_p.services.dialogs.openFileName(QStringLiteral("Open Log File"), dir, filter);
}

bool SourceViewer::OpenSourceFile(const QString &name)
{
    QString path = name;
    if (path.isEmpty()) {
        path = askFile();
        if (path.isEmpty())
            return false;
    }
    // Busy goes on only after the file choice and off before any message, so the operator never
    // faces a dialog in the busy state.
    m_hooks.setBusy(true);
    // Read and deciphered in memory: the file on disk stays as it is, so a log being written
    // need not be closed and reopened around the reading.
    QString error;
    const std::optional<LogFiles::LogText> text = m_p.logs.ReadLogText(path, &error);
    m_hooks.setBusy(false);
    if (!text) {
        MsgBox(m_p.services.dialogs, error.isEmpty() ? path + QStringLiteral(" cannot be read.") : error + QLatin1Char('\n') + path,
               int(Msg::OkOnly) | Msg::Exclamation);
        return false;
    }
    m_path = path;
    m_sourceText = text->text;
    m_sourceEnciphered = text->enciphered;
    // A notice only: the plain file is shown all the same.
    if (!m_sourceEnciphered && m_p.files.FileEncryption)
        TimedMsgBox(m_p.services.dialogs, QStringLiteral("This file has not been encrypted."), 2,
                    int(Msg::OkOnly) | Msg::Information, QString());
    const QString session = m_hooks.sessionName();
    m_caption = session + QStringLiteral(" Source Data - ") + path;
    return true;
}

int SourceViewer::widthInCharacters() const
{
    const QStringList lines = m_sourceText.split(QStringLiteral("\r\n"));
    int n = 0;
    // The first line with "Time" in it is the heading, and the line three below stands for the
    // data. With the heading at index 4 and 80 characters at index 7 the result is 82; with no
    // heading, or too few lines after it, the least width of 61 applies.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(QLatin1String("Time"))) {
            n = i + 3 < lines.size() ? int(lines.at(i + 3).size()) + 2 : 0;
            break;
        }
    }
    return std::max(n, 61);
}

bool SourceViewer::ExportSourceData(const QString &boxText)
{
    Dialogs &dialogs = m_p.services.dialogs;
    const int n = StoredFilterPoints(m_p.services.settings);
    const QString proposedName = ExportFileName(m_path);
    const QString proposed = QDir(GetFilePath(CSIDL_PERSONAL)).filePath(QFileInfo(proposedName).fileName());
    const auto busy = [this](bool on) {
        m_hooks.setBusy(on);
    };
    const auto fail = [&](const QString &why) {
        busy(false);
        MsgBox(dialogs, why, int(Msg::OkOnly) | Msg::Exclamation);
        return false;
    };
    if (proposedName.isEmpty())
        return fail(m_path + QStringLiteral(" has no file extension to derive the export name from."));
    QString path;
    // A declined replacement comes round to the file dialog again; only a cancelled dialog leaves
    // without a path.
    for (;;) {
        path = dialogs.saveFileName(QStringLiteral("Export Data"), proposed, QStringLiteral("Text (*.txt);;All Files (*)"));
        if (path.isEmpty())
            return false;
        busy(true);
        m_p.audit.AuditLog(CutPathEntry(QStringLiteral("Log file exported: "), path));
        if (!QFileInfo::exists(path))
            break;
        if (MsgBoxDestructive(dialogs, path + QStringLiteral(" already exists.\rWould you like to replace it?"),
                   int(Msg::YesNo) | Msg::Exclamation, QStringLiteral("Save Settings"))
            == Msg::Yes)
            break;
        busy(false);
    }
    QString text = boxText;
    // The order counts, since each step reads what the one before left: missing values are filled
    // from the lines that remain after thinning and note removal, and the tabs are set before the
    // times become dates.
    if (n > 1)
        ThinLogText(text, n);
    if (m_hide)
        RemoveNoteLines(text);
    if (m_replace)
        FillMissingValues(text);
    if (m_tabs)
        LogTextToTabs(text);
    if (m_translate)
        NumericTimesToDates(text, true);
    QString error;
    if (!WriteWholeFile(path, (text + CRLF).toLatin1(), &error))
        return fail(path + QStringLiteral(": ") + error);
    busy(false);
    return true;
}

QString CharacterCodesText(const QString &selection)
{
    QString out;
    out.reserve(selection.size() * 2);
    for (const QChar c : selection) {
        const ushort code = c.unicode();
        // Kept are "/" (47) to "z" (122). A blank becomes "<20>" and a CR LF pair "<D><A>",
        // without padding, so a selection of several lines ends up as one. The brackets and hex
        // digits are themselves in the kept range, so a second run changes nothing it wrote.
        if (code > 122 || code < 47)
            out += QLatin1Char('<') + QString::number(code, 16).toUpper() + QLatin1Char('>');
        else
            out += c;
    }
    return out;
}

QString TranslatedTimesText(const QString &selection)
{
    QString text = selection;
    if (const std::optional<double> t = stampOf(text.left(12))) {
        const QString date = DateSerialText(*t);
        if (!date.isEmpty())
            text.replace(0, 12, date + QLatin1Char(' '));
    }
    qsizetype at = text.indexOf(CRLF);
    while (at >= 0) {
        const qsizetype start = at + 2;
        if (const std::optional<double> t = stampOf(text.mid(start, 12)); t && start + 12 < text.size()) {
            const QString date = DateSerialText(*t);
            if (!date.isEmpty())
                text.replace(start, 13, date + QLatin1Char(' '));
        }
        // start still marks the beginning of this line after the replacement, so a date of another
        // length than the stamp does not upset the search for the next break.
        at = text.indexOf(CRLF, start);
    }
    return text;
}

std::optional<int> FilterPointsValue(const QString &text)
{
    const std::optional<double> v = NumericValue(text);
    if (!v)
        return std::nullopt;
    const double r = std::nearbyint(*v); // the default rounding mode: halves to even
    // Tested after rounding and before the conversion to int: 0.5 rounds to 0 and is refused, 2.5
    // gives 2, and 32767.5 becomes 32768 and is refused.
    if (r < 1 || r > 32767)
        return std::nullopt;
    return int(r);
}

} // namespace kv
