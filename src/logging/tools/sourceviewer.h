#pragma once
// The source-data window's logic: a log file's raw text, deciphered, with the export through the
// filters the operator ticks, and the in-place views of a selection (character codes, dates).
#include "platform/hookset.h"
#include <QString>
#include <functional>
#include <optional>

namespace kv {

struct LogFileState;
struct Services;
class LogFiles;
class AuditLogger;

class SourceViewer {
public:
    struct Parts {
        LogFileState &files;
        Services &services;
        LogFiles &logs;
        AuditLogger &audit;
    };
    struct Hooks {
        std::function<void(bool)> setBusy;
        std::function<QString()> sessionName; // "[name]" or empty

        QStringList missing() const
        {
            return hooks::unset<Hooks>({{"setBusy", bool(setBusy)}, {"sessionName", bool(sessionName)}});
        }
    };
    SourceViewer(const Parts &parts, Hooks hooks);

    // The window's load: the filter ticks from the store, then the file being logged or viewed,
    // or one the operator picks. False when no file is shown (cancelled, or not read): the
    // window closes.
    bool load();
    // Shows `name` (empty: asks for a file). False when nothing new is shown: a file that cannot
    // be read is told with the reader's reason, and what was shown stays, its path with it.
    bool OpenSourceFile(const QString &name);
    // Writes the export file of `boxText` (the box's text, CR LF lines). False on cancel or failure.
    bool ExportSourceData(const QString &boxText);

    enum class Filter { HideComments, Translate, Replace, TabDelimited };
    bool filter(Filter f) const;
    void toggle(Filter f); // turns the tick over and stores it
    bool filterPointsTicked() const { return m_filterPointsOn; }
    void setFilterPointsTicked(bool on) { m_filterPointsOn = on; }

    // The file shown: what Export, Print and their audit entries name. Its own, set only by a
    // read that succeeded.
    const QString &path() const { return m_path; }
    const QString &SourceText() const { return m_sourceText; }
    bool SourceEnciphered() const { return m_sourceEnciphered; }
    QString caption() const { return m_caption; }
    // Characters across the window is sized for.
    int widthInCharacters() const;

private:
    QString askFile();

    Parts m_p;
    Hooks m_hooks;
    QString m_path;
    QString m_sourceText;
    bool m_sourceEnciphered = false;
    QString m_caption;
    bool m_hide = false, m_translate = false, m_replace = false, m_tabs = false, m_filterPointsOn = false;
};

// Ctrl+T on a selection: characters below 47 or above 122 as "<" + hex code + ">".
QString CharacterCodesText(const QString &selection);
// A selection's day-number time stamps (the first 12 characters of each line) as dates.
QString TranslatedTimesText(const QString &selection);
// "Filter Points": the box's text as a whole number 1..32767 (halves to even), else nothing.
std::optional<int> FilterPointsValue(const QString &text);
// The stored "FilterPoints"; 1 when missing or unreadable.
int StoredFilterPoints(const class SettingsStore &settings);

} // namespace kv
