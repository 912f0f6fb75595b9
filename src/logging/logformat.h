#pragma once
// The log-file text: data lines, note lines, the label block, the column header and the names the
// writer proposes. Pure functions; the one place where that format is written.
#include "link/programstate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv {

// Lines dated before 2 September 2002 are no records (the header, label lines, stray numbers).
inline constexpr double FirstLogDate = 37501;

inline const QString CRLF = QStringLiteral("\r\n");

// "00000.000000": data lines and the label block.
QString FormatLogTime(double serial);
// "0.000000": note lines (the same 12 characters for any five-digit day number).
QString FormatNoteTime(double serial);

// A reply value as it may stand in a data line: printable 8-bit text without blanks, "*" or
// control characters; anything else (also an empty text) is "--.--".
QString SafeLogValue(const QString &value);
// A reply as it may stand in a label or a note: "*" and control characters dropped.
QString SafeLabelText(const QString &text);

// One data line, without its line end: the time, then " " and each value of slots 0..PVCount.
QString BuildLogRecord(double time, const PollList &poll, const SampleValues &values);
// What follows the time in a data line: " " and each value of slots 0..PVCount.
QString BuildLogValues(const PollList &poll, const SampleValues &values);

// The time stamps of one log's data lines strictly increase, as a reader that sorts or joins
// by time expects. A stamp has a step of a millionth of a day (86.4 ms), so two cycles close
// together (a late one and the next) can round to the same stamp, or the clock can step back:
// such a line is stamped one step after the last, unless it repeats the last line's moment and
// values exactly, when it records nothing new and is left out.
class RecordStamps {
public:
    struct Line {
        QString text; // without its line end; empty: left out
        qint64 step = 0;
        QString values;
        double time() const { return double(step) / 1e6; } // the stamp, as a date serial
    };
    Line lineFor(double time, const QString &values) const;
    // The line reached the file.
    void written(const Line &line)
    {
        m_last = line.step;
        m_values = line.values;
    }
    void restart() { m_last = -1; }

private:
    qint64 m_last = -1; // millionths of a day of the last line written; -1: none yet
    QString m_values;
};
// Data not taken from `time` on: a data line whose every value is "--.--", without its line end.
// Every reader takes it as a sample missing in each column, so a trace parts there.
QString BuildMissingRecord(double time, const PollList &poll);
// What follows the time in that record.
QString BuildMissingValues(const PollList &poll);
// The log's record of the data not taken from `firstMissed` on (the stamp of the first line that
// could not be written), with its line end, put in just before `nextLine`, the first line written
// after them: a data line of as many "--.--" values as that line has. Called on the writer's thread.
QString DataNotTakenRecord(double firstMissed, const QString &nextLine);
// One note record, without its line end: time, " *", text, "*".
QString BuildNoteLine(double time, const QString &text);
// The label block: a note record of the label lines, closed by "*" and an empty line.
QString BuildLogLabel(double time, const QStringList &lines);
// The column header, without its line end.
QString GetLogHeader(const PollList &poll, const SampleValues &values);

// "<serial>_MM-dd-yy_HHmm.log" (or ".txt"); a serial that is no safe name is left out.
QString ProposedLogName(const QString &unitSN, const QDateTime &now, bool encrypted);
// The name with "i" before its last four characters (".log" -> "i.log").
QString WithExtraI(const QString &path);

// An audit entry that names a path, at most 100 characters: label + path, or label + "~" + the
// end of the path.
QString CutPathEntry(const QString &label, const QString &path);

} // namespace kv
