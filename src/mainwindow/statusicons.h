#pragma once
// Pictures of the main window's status icons, drawn here so that no image files are needed.
#include <QPixmap>
#include <QSize>

namespace kv {

enum class StatusPicture { Running, Standby, Logging, BrokenLog, LowTemp, Alarm, Stopwatch, ReadOnly };

QPixmap statusPicture(StatusPicture which, int size = 16);
// The program's window icon and the About window's product picture: a test chamber.
QPixmap chamberPicture(int size);
// The Name Session window's background.
QPixmap nameSessionBackground(const QSize &size);

} // namespace kv
