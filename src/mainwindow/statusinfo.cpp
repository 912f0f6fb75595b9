/*
 * Turns program state into what the status display shows: the text for a lamp colour, the quick
 * view's lines, and the timing test and height steps for that view; the functions keep nothing
 * between calls.
 */
#include "mainwindow/statusinfo.h"

#include "link/programstate.h"
#include "mainwindow/statusstrip.h"

namespace kv {

QString ledTooltip(quint32 fill, const QString &commPort)
{
    switch (fill) {
    case Led::Red: return QStringLiteral("Attempting connection on COM ") + commPort;
    case Led::Green: return QStringLiteral("Communicating on COM ") + commPort;
    case Led::DarkRed: return QStringLiteral("Not communicating with Tavik");
    default: return {};
    }
}

QStringList quickViewLines(const ProgramState &st)
{
    QString link;
    // Stopped is tested first, so it wins when the link is lost as well.
    if (st.link.CommStopped)
        link = QStringLiteral("  Unit not connected.");
    else if (st.link.LinkLost)
        link = QStringLiteral("  Attempting connection on COM ") + st.link.CommPort + QStringLiteral("...");
    else
        link = QStringLiteral("  Communicating on COM ") + st.link.CommPort;
    return {
        QStringLiteral(" Unit SN: ") + st.unit.UnitSN,
        QStringLiteral("  User: ") + st.user.CurrentUser,
        QStringLiteral("  Logged in: ") + generalDateText(st.user.SessionExpires - st.user.SessionTime),
        link,
        QStringLiteral("  ") + st.unit.ProgramMode + QLatin1Char(' ') + st.unit.ControlMode,
    };
}

bool quickViewAllowed(double now, double firstLiveTime)
{
    // Date serials carry whole seconds; the margin absorbs their rounding.
    return (now - firstLiveTime) * 86400.0 >= 2.0 - 1e-3;
}

std::vector<double> quickViewSteps(double targetHeight)
{
    std::vector<double> heights;
    // Each step is 2.1 larger than the last, so the growth speeds up. The last height passes the
    // target: for 10 the list is 2.1, 6.3, 12.6. The cap of 200 entries bounds the loop.
    double step = 0, top = 0;
    do {
        step += 2.1;
        top += step;
        heights.push_back(top);
    } while (top <= targetHeight && heights.size() < 200);
    return heights;
}

} // namespace kv
