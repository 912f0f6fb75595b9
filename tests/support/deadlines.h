#pragma once
// Deadlines in tests bound only a test that would otherwise hang; they stretch with the load.
#include <QFile>
#include <QThread>
#include <algorithm>

namespace kv::test {

// How far deadlines stretch now: by the machine's load per core, between 1 and 3 times. A loaded
// machine meets a state late, not wrong; the cap keeps a deadline that must stay short of some
// program time-out (a 60-s mail limit against a 15-s deadline) below it.
inline double deadlineScale()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return 1.0;
    const double load = f.readLine().split(' ').value(0).toDouble();
    return std::clamp(load / std::max(1, QThread::idealThreadCount()), 1.0, 3.0);
}
inline int deadlineMs(int ms) { return int(ms * deadlineScale()); }
inline double deadlineSeconds(double seconds) { return seconds * deadlineScale(); }

} // namespace kv::test
