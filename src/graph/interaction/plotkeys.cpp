/*
 * Turns key presses on the plot into calls on the main window, and runs the bouncing dot. Typed
 * characters go through HandlePlotKey, while key-down codes, translated from Qt's by KeyDownCode,
 * go through PlotKeyDown. The dot is driven by an animation object whose frames call bounceStep;
 * BounceRunning is the state shared between the key that toggles it and those frames.
 */
#include "graph/interaction/plotkeys.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "graph/livegraph.h"
#include "link/programstate.h"
#include "link/userrights.h"
#include "graph/variableselection.h"

#include <QAbstractAnimation>
#include <QRandomGenerator>

namespace kv {

// The dot's state between frames: position in graph units, velocity, and c, the counter its colour
// is made from. Defining it here keeps Qt's animation classes out of the header.
struct PlotKeyMap::Bounce {
    // Runs until stopped, calling its step at each frame of Qt's animation clock.
    class FrameSteps : public QAbstractAnimation {
    public:
        explicit FrameSteps(std::function<void()> step) : m_step(std::move(step)) {}
        // Qt takes -1 as an undefined duration, so the animation does not end by itself.
        int duration() const override { return -1; }

    protected:
        // The elapsed time is ignored: the dot moves per frame, so its speed follows the frame
        // rate.
        void updateCurrentTime(int) override { m_step(); }

    private:
        std::function<void()> m_step;
    };

    explicit Bounce(std::function<void()> step) : frames(std::move(step)) {}
    FrameSteps frames;
    QRandomGenerator rng;
    double x = 0, y = 0, vx = 0.1, vy = 0.1, c = 0;
    double random(double top) { return rng.generateDouble() * top; }
};

int KeyDownCode(int qtKey)
{
    // Qt gives these keys the values of their upper-case ASCII characters, so they pass unchanged.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    // F6 becomes 112 + 5 = 117, the code PlotKeyDown tests for the login window.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    // Qt reports Shift+Tab as Backtab and the keypad's Enter apart from Return; each pair shares
    // one code here.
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

// The step captures this, which stays valid because the class cannot be copied and owns the
// animation.
PlotKeyMap::PlotKeyMap(const UserState &user, Dialogs &dialogs, EventPump &pump, LiveGraph &graph,
                       VariableSelection &selection, PlotKeyHost &host)
    : m_user(user), m_dialogs(dialogs), m_pump(pump), m_graph(graph), m_selection(selection), m_host(host),
      m_bounce(std::make_unique<Bounce>([this] { bounceStep(); }))
{
}

// Must be defined where Bounce is complete, since unique_ptr deletes it here.
PlotKeyMap::~PlotKeyMap() = default;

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
        // An upper of 0 means no upper-case form. The test for 0 keeps a key value of 0 from
        // matching the "r" entry, and "R" falls through to the switch below.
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
    // Other user levels get no message; the key simply does nothing.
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
    // A failed erase is reported, but the program ends all the same once the question was answered
    // with Yes.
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
    if (!BounceRunning) {
        m_bounce->frames.stop();
        return;
    }
    // The flag was already flipped above; it is taken back so that the next "*" tries to start
    // again.
    if (m_host.commandLineVisible() || m_pump.shuttingDown()) {
        BounceRunning = false;
        return;
    }
    Bounce &b = *m_bounce;
    // Mixes running milliseconds with the clock's day value turned into seconds, so runs differ.
    // Seeding must precede the first random call.
    b.rng.seed(static_cast<quint32>(m_pump.clock().elapsedMs() ^ static_cast<qint64>(m_pump.clock().now() * 86400)));
    b.x = b.random(100);
    b.y = b.random(100);
    b.vx = 0.1; // right and up
    b.vy = 0.1;
    b.c = 0;
    b.frames.start();
}

void PlotKeyMap::bounceStep()
{
    Bounce &b = *m_bounce;
    // The conditions that refuse a start also end a running dot, at its next frame.
    if (!BounceRunning || m_host.commandLineVisible() || m_pump.shuttingDown()) {
        BounceRunning = false;
        b.frames.stop();
        return;
    }
    // At 0.05 a frame, c needs about 5120 frames to pass 256 and start over.
    b.c += 0.05;
    if (b.c > 256)
        b.c = 0;
    // Outside the plot the velocity is drawn anew, below 0.8 and pointing back in. The position is
    // not clamped, so at x = 100.4 the dot is still drawn outside until its steps bring it back.
    if (b.x > 100)
        b.vx = -b.random(0.8);
    else if (b.x < 0)
        b.vx = b.random(0.8);
    if (b.y > 100)
        b.vy = -b.random(0.8);
    else if (b.y < 0)
        b.vy = b.random(0.8);
    b.x += b.vx * b.random(1);
    b.y += b.vy * b.random(1);
    // A frame may come while other code draws and waits for the unit: its pen is left as it was.
    PlotCanvas &canvas = m_graph.canvas();
    const int width = canvas.drawWidth();
    canvas.setDrawWidth(5);
    // The whole part of c lands in bits 16 and up, its fraction in the bits below: c = 1.5 gives
    // 98304, or 0x18000.
    canvas.dot(b.x, b.y, static_cast<quint32>(b.c * 65536.0));
    canvas.setDrawWidth(width);
    canvas.finish();
}

} // namespace kv
