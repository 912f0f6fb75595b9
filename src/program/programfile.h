#pragma once
// Program files: the loop range, one line per segment as the panel reports it, and the
// Hold-For-Control block. A file comes from outside, so it is read whole and checked before
// anything of it reaches the panel or the window.
#include "program/programmodel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

inline const QString ProfileFileFilter = QStringLiteral("Text (*.txt);;All Files (*.*)");
inline const QString ProfileDefaultName = QStringLiteral("Program 01");
inline const QString HoldBlockTitle = QStringLiteral("Hold-For-Control Data");
inline const QString ProfileFileError =
    QStringLiteral("The selected file contains errors or is of an unrecognized format.");
inline constexpr qint64 MaxProfileFileBytes = 64 * 1024;

// The file text: range line (From, To, Start), the segment values, the hold block when any
// segment holds; lines end in CR LF.
QByteArray BuildProfileFile(const ProgramModel &m, const QStringList &segmentValues);

struct ProfileFileSegment {
    int segment = 0;
    double air = 0, ch2 = 0;
    int hours = 0, minutes = 0, seconds = 0;
    quint8 programChange = 0;
};
struct ProfileFileHold {
    int segment = 0;
    bool ch2 = false;
    float tolerance = 1.0f;
};
struct ProfileFileContents {
    int from = 0, to = 0, start = 0;
    std::vector<ProfileFileSegment> segments; // in file order
    std::vector<ProfileFileHold> holds;
    // Segments the reader passed through (their hold settings are cleared before the hold block).
    std::vector<int> passed;
};

// Reads a file for a panel of segmentCount segments. nullopt, with the line at fault in *why,
// when anything in it cannot be read.
std::optional<ProfileFileContents> ParseProfileFile(const QByteArray &data, int segmentCount, QString *why = nullptr);

} // namespace kv
