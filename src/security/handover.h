#pragma once
// One-instance-per-unit mode: a copy the operator is logged into starts the copy for the next
// unit, and that copy takes over the user. Only the starting copy can prove it started the new
// one: it leaves a short-lived owner-only file holding a random token in the data folder and
// writes the file's name and the token into the new copy's standard input. Nothing a person
// can set by hand (an environment variable, a flag, a setting) is such a proof.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kv {

// Seconds a hand-over file stays good after it was written.
inline constexpr int HandoverLifetimeSeconds = 60;

// Writes the hand-over file for `userName`; the line for the new copy's standard input, empty
// when the file could not be written.
QByteArray PrepareHandover(const QString &dataPath, const QString &userName);
// Removes the file of a hand-over whose copy never started.
void DiscardHandover(const QString &dataPath, const QByteArray &line);
// The user handed over by `line`, or empty when it proves nothing: it must name a fresh
// owner-only hand-over file of the data folder holding the same token. The file is used up
// whatever the outcome.
QString TakeHandover(const QString &dataPath, const QByteArray &line,
                     const QDateTime &now = QDateTime::currentDateTimeUtc());
// The first line of `fd` (a new copy's standard input), waiting at most `waitMs` for it.
QByteArray ReadHandoverLine(int fd, int waitMs);

} // namespace kv
