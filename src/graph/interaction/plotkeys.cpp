#include "graph/interaction/plotkeys.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "graph/livegraph.h"
#include "link/programstate.h"
#include "link/userrights.h"
#include "graph/variableselection.h"

#include <QRandomGenerator>

namespace kv {

int KeyDownCode(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    static const std::pair<int, int> named[] = {
        {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},       {Qt::Key_Backtab, 9},   {Qt::Key_Return, 13},
        {Qt::Key_Enter, 13},    {Qt::Key_Shift, 16},    {Qt::Key_Control, 17},  {Qt::Key_Alt, 18},
        {Qt::Key_Pause, 19},    {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},   {Qt::Key_Space, 32},
        {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},      {Qt::Key_Home, 36},
        {Qt::Key_Left, 37},     {Qt::Key_Up, 38},       {Qt::Key_Right, 39},    {Qt::Key_Down, 40},
        {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},
    };
    for (const auto &[key, code] : named)
        if (key == qtKey)
            return code;
    return 0;
}

PlotKeyMap::PlotKeyMap(const UserState &user, Dialogs &dialogs, EventPump &pump, LiveGraph &graph,
                       VariableSelection &selection, PlotKeyHost &host)
    : m_user(user), m_dialogs(dialogs), m_pump(pump), m_graph(graph), m_selection(selection), m_host(host)
{
}

void PlotKeyMap::HandlePlotKey(int KeyAscii)
{
    struct VariableKey {
        char lower, upper;
        int slot;
    };
    // "r" is variable 1; "R" is read-only mode.
    static constexpr VariableKey VariableKeys[] = {
        {'a', 'A', 0}, {'w', 'W', 2}, {'r', 0, 1}, {'i', 'I', 3}, {'t', 'T', 5},
        {'s', 'S', 4}, {'d', 'D', 11}, {'x', 'X', 8},
    };
    switch (KeyAscii) {
    case '!':
        m_host.DrawLiveGraph();
        return;
    case '@':
        m_graph.Label1Caption.clear();
        m_graph.options().RedrawTimeShown = !m_graph.options().RedrawTimeShown;
        m_host.redrawTimeLabelChanged();
        return;
    case '#':
        m_host.ToggleCommandLineWindow();
        return;
    case '$':
        m_host.moveMainWindowTopLeft();
        return;
    default:
        break;
    }
    for (const VariableKey &k : VariableKeys) {
        if (KeyAscii == k.lower || (k.upper != 0 && KeyAscii == k.upper)) {
            m_host.mnuPV_Click(k.slot);
            return;
        }
    }
    switch (KeyAscii) {
    case ' ':
        m_host.SelectAllVariables();
        return;
    case 'R':
        m_host.ToggleReadOnlyMode();
        return;
    case 127:
        if (HasRight(m_user, Right::SetupAccess)) {
            m_host.setBusy(true);
            m_host.ShowAdvancedSettings();
        }
        return;
    case 18:
        if (m_user.UserLevel == 3)
            deleteAllSettings();
        return;
    case '+':
    case '=':
        m_host.StartZoom();
        return;
    case '-':
    case '_':
        m_host.ZoomOut();
        return;
    case 27:
        m_selection.ZoomPending = false;
        m_host.setDefaultCursor();
        return;
    case '*':
        BounceDot();
        return;
    case 'q':
        m_host.ToggleQuickView();
        return;
    default:
        return;
    }
}

void PlotKeyMap::deleteAllSettings()
{
    const QString title = QStringLiteral("Delete Registry Components");
    if (MsgBoxDestructive(m_dialogs,
               QStringLiteral("Ctrl+Shift+r has been pressed.  This command will erase the Vantrel registry "
                              "components and exit the program.  Do you wish to continue?"),
               int(Msg::YesNo) | int(Msg::Critical), title)
        != Msg::Yes)
        return;
    const QString problem = m_host.DeleteAllSettings();
    if (!problem.isEmpty())
        MsgBox(m_dialogs, QStringLiteral("The registry components could not be erased.\r") + problem,
               int(Msg::OkOnly) | int(Msg::Critical), title);
    m_host.endProgramNow();
}

void PlotKeyMap::PlotKeyDown(int KeyCode, int Shift)
{
    Q_UNUSED(Shift)
    if (KeyCode == 117)
        m_host.showLoginWindow();
    if (KeyCode == 17)
        CtrlPressed = true;
}

void PlotKeyMap::BounceDot()
{
    BounceRunning = !BounceRunning;
    // A second "*" arrives inside the running loop's event processing and only stops it.
    if (!BounceRunning || m_bounceDepth > 0)
        return;
    ++m_bounceDepth;
    QRandomGenerator rng(static_cast<quint32>(m_pump.clock().elapsedMs() ^ static_cast<qint64>(m_pump.clock().now() * 86400)));
    const auto random = [&rng](double top) { return rng.generateDouble() * top; };
    double x = random(100), y = random(100);
    double vx = 0.1, vy = 0.1; // right and up
    double c = 0;
    while (!m_host.commandLineVisible() && !m_pump.shuttingDown()) {
        c += 0.05;
        if (c > 256)
            c = 0;
        if (!BounceRunning)
            break;
        if (x > 100)
            vx = -random(0.8);
        else if (x < 0)
            vx = random(0.8);
        if (y > 100)
            vy = -random(0.8);
        else if (y < 0)
            vy = random(0.8);
        x += vx * random(1);
        y += vy * random(1);
        m_pump.pumpOnce();
        if (!BounceRunning)
            break;
        PlotCanvas &canvas = m_graph.canvas();
        canvas.setDrawWidth(5);
        canvas.dot(x, y, static_cast<quint32>(c * 65536.0));
        canvas.setDrawWidth(1);
        canvas.finish();
    }
    BounceRunning = false;
    --m_bounceDepth;
}

} // namespace kv
