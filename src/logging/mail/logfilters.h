#pragma once
// Text-to-text filters over a log file's plain text (notes out, day numbers as dates, missing
// values filled from the line above, one line in N, blanks to tabs), and the roll-over export
// that writes a filtered copy of a closed log. Lines are separated by CR LF.
#include <QString>

namespace kv {

class SettingsStore;
class Dialogs;
class LogFiles;

// A day number as the system's short date and long time; the date alone for a whole number,
// the time alone below 1. Empty when the number is no date.
QString DateSerialText(double serial);

// Drops every note block (from the line of its opening "*" through the line of its closing
// "*"), the label block at the top included. A "*" without a partner ends the search.
void RemoveNoteLines(QString &text);
// Translates the time stamp at the start of each line and widens the "Time" header. The
// roll-over member (tabMode false) always separates with blanks; the viewer's member separates
// with tabs when the text already holds a tab.
void NumericTimesToDates(QString &text, bool viewerMember = false);
// Each "--.--" takes the value in its column of the nearest earlier line that holds a blank.
void FillMissingValues(QString &text);
// The head (through the line after the "Time" header line), then one complete line in every n.
void ThinLogText(QString &text, int n);
// Runs of three or more blanks in the header become one tab; every blank after it a tab.
void LogTextToTabs(QString &text);
// The time stamp at the start of one line, translated.
void NumericTimeToDateLine(QString &line);

// Settings that choose the filters.
inline const QString FiltersOnKey = QStringLiteral("FiltersOn");
inline const QString SendFiltersKey = QStringLiteral("SendFilters");
inline const QString FilterPointsKey = QStringLiteral("FilterPoints");
inline const QString HideCommentsKey = QStringLiteral("HideComments");
inline const QString TranslateTimesKey = QStringLiteral("TranslateTimes");
inline const QString ReplaceMissingKey = QStringLiteral("ReplaceMissing");
inline const QString TabDelimitedKey = QStringLiteral("TabDelimited");

struct LogFilterChoice {
    int filterPoints = 1;
    bool hideComments = false, translateTimes = false, replaceMissing = false, tabDelimited = false;
};
LogFilterChoice ReadLogFilterChoice(const SettingsStore &settings);
// The roll-over export's order: notes, times, missing values, thinning, tabs.
QString ApplyExportFilters(QString text, const LogFilterChoice &choice);

// The export file's name for a source path: up to its last "." then " exp.txt", or ".txt"
// when the path holds "exp". Empty when the file name has no ".".
QString ExportFileName(const QString &sourcePath);
// The roll-over's name: ExportFileName, except that a source that would be its own export (a
// plain log whose path holds "exp") gets " exp.txt" instead.
QString RollOverExportName(const QString &sourcePath);

// The roll-over export. When "FiltersOn" is set, writes the filtered copy of the closed log
// (plain, the log itself untouched) and, when "SendFilters" is set, points fileName at it.
// The source-data window's file is its own: the copy does not change it. Any failure
// leaves fileName as it was, so the log itself is mailed. Returns whether a copy was written.
// A log that cannot be read, or a copy that cannot be written, is told in a box through dialogs,
// when given.
bool ExportLogFile(QString &fileName, const SettingsStore &settings, const LogFiles &logs, Dialogs *dialogs = nullptr);

} // namespace kv
