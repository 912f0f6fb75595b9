#include "advanced/serviceterminal.h"

#include "advanced/backdoorsession.h"
#include "link/commandclass.h"
#include "link/commands.h"
#include "link/controllerlink.h"
#include "link/commandroutine.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

namespace kv {

namespace {
// The receive loop rests this long between passes.
constexpr double EchoPassSeconds = 0.02;
} // namespace

ServiceTerminal::KeyOutcome ServiceTerminal::SendTerminalKey(QChar c, const QString &boxText)
{
    KeyOutcome out;
    // No events run before the key is taken: the keys typed after it wait behind it, in order.
    if (c == QLatin1Char('#')) {
        out.startCode = true;
        m_s.CodeEntry = true;
        return out;
    }
    if (!m_s.CodeEntry) {
        if (m_link)
            m_link->discardPendingReply();
        stopPolling(m_p.timer1()); // until the box loses the focus
        if (c == QLatin1Char('\r'))
            out.clearBox = true;
        if (m_dropLine) {
            if (c == QLatin1Char('\r')) {
                m_dropLine = false;
                m_line.clear();
            }
            return out;
        }
        // How the panel takes such a character is not known (the access codes' mask cannot follow
        // it): it never goes out, and the box does not take it either.
        if (c != QLatin1Char('\r') && c != QChar(8) && HoldsForeignCharacter(QStringView(&c, 1))) {
            out.refused = true;
            TimedMsgBox(m_p.services.dialogs, TerminalCharacterNotice, 2, Msg::OkOnly,
                        QStringLiteral("Service Terminal"));
            return out;
        }
        if (c == QChar(8) && !m_held.isEmpty()) {
            m_held.chop(1);
            m_line.chop(1);
            return out;
        }
        const QString next = c == QChar(8) ? m_line.chopped(std::min<qsizetype>(1, m_line.size())) : m_line + c;
        // Read-only mode holds for the raw path too, by the link's own rule: a write shows by its
        // "=" at once, a Modbus frame by its function, whose keys wait here until it has come.
        bool frameOpen = false;
        if (m_p.state.link.ReadOnlyMode) {
            const qsizetype colon = next.lastIndexOf(QLatin1Char(':'));
            frameOpen = c != QLatin1Char('\r') && colon >= 0 && colon + 4 >= next.size();
            if (IsWriteCommand(frameOpen ? QStringView(next).left(colon) : QStringView(next))) {
                m_held.clear();
                if (c == QLatin1Char('\r'))
                    m_line.clear();
                else
                    m_dropLine = true;
                TimedMsgBox(m_p.services.dialogs, ReadOnlyNotice, 2, Msg::OkOnly, QStringLiteral("Read Only"));
                return out;
            }
        }
        m_line = next;
        if (frameOpen) {
            m_held += static_cast<char>(c.unicode());
            return out;
        }
        if (c == QLatin1Char('\r')) {
            // The panel access codes never show, in the answer as little as in a trace.
            m_replies.commandSent(m_line);
            m_line.clear();
        }
        const QByteArray byte = std::exchange(m_held, {}) + static_cast<char>(c.unicode());
        if (m_link) {
            if (m_link->serialOpen())
                m_link->writeSerial(byte);
            else if (m_link->tcpConnected())
                m_link->writeTcp(byte);
        }
        return out;
    }
    if (c == QLatin1Char('\r')) {
        const QString bare = m_code.startsWith(QLatin1Char('#')) ? m_code.mid(1) : m_code;
        if (!m_code.isEmpty() && (boxText == m_code || boxText == bare)) {
            m_s.CodeEntry = false;
            m_s.ServiceMode = true;
            out.codeAccepted = true;
        }
    }
    return out;
}

ServiceTerminal::BoxChange ServiceTerminal::KeyPressed(const QString &keyText, const QString &boxText)
{
    BoxChange box;
    if (keyText.size() != 1)
        return box;
    const KeyOutcome out = SendTerminalKey(keyText.front(), boxText);
    if (out.refused) {
        box.keyGoesIn = false;
        return box;
    }
    if (out.startCode) {
        box.look = BoxChange::CodeEntry;
        box.clear = true;
    } else if (out.clearBox) {
        box.clear = true;
    } else if (out.codeAccepted) {
        box.echoShown = true;
        box.text = ExtraFeaturesText;
        box.showServiceFields = true;
        box.keyGoesIn = false;
        return box;
    }
    box.cursorToEnd = true;
    return box;
}

ServiceTerminal::BoxChange ServiceTerminal::BoxPressed(const QString &boxText)
{
    BoxChange box;
    if (boxText == ExtraFeaturesText) {
        box.clear = true;
        box.look = BoxChange::Plain;
    }
    return box;
}

bool ServiceTerminal::TabStripKeys(const QString &keyText)
{
    bool opened = false;
    for (QChar c : keyText)
        opened = m_s.CollectServiceCode(c, serviceAccessCode(m_p.services.settings)) || opened;
    return opened;
}

QByteArray ServiceTerminal::takeArrived(bool &goOn)
{
    const QByteArray got = takeRaw(goOn);
    if (!got.isEmpty()) {
        m_quietPasses = 0;
        return m_replies.shown(got);
    }
    // A reply that never ends shows once the line has been quiet for a while.
    return ++m_quietPasses == QuietPasses ? m_replies.quiet() : QByteArray();
}

QByteArray ServiceTerminal::takeRaw(bool &goOn)
{
    goOn = true;
    if (m_link && m_link->tcpConnected()) {
        if (m_p.timer1().isEnabled())
            return {}; // the polling cycle's exchanges own the buffer then
        return m_link->takePendingReply();
    }
    if (!m_link || !m_link->serialOpen()) {
        goOn = false;
        return {};
    }
    return m_link->takeSerialInput();
}

void ServiceTerminal::EchoTerminal(bool run, QObject *context, std::function<void(const QByteArray &)> append)
{
    m_s.EchoRunning = run;
    if (!run || !context)
        return;
    // One loop: a press while it runs, or a stop and a start before its next pass, leaves the
    // newest running alone.
    const int loop = ++m_echoLoop;
    // Pass by pass, each an action of its own: between passes the link is not the loop's, and
    // what else was given runs meanwhile, the loop's own stop (the box left, the window closed)
    // among it.
    EventPump::repeat(context, [this, loop, append = std::move(append)] {
        if (loop != m_echoLoop || !m_s.EchoRunning || m_s.CancelForm || m_p.services.pump.shuttingDown())
            return false;
        bool goOn = true;
        const QByteArray got = takeArrived(goOn);
        if (!goOn)
            return false;
        if (!got.isEmpty() && append)
            append(got);
        return true;
    }, EchoPassSeconds);
}

QString ServiceTerminal::RunTestButton(int index)
{
    if (index < 0 || index >= int(TestButtons.size()) || !m_s.ServiceMode)
        return {};
    const TestButton &b = TestButtons[index];
    const QString r = m_p.queryPanel(QLatin1String(b.address));
    switch (b.shape) {
    case TestButton::ZeroFilled:
        return ZeroPad(r, 4) + QStringLiteral(" h");
    case TestButton::AsItCame:
        return r + QStringLiteral(" h");
    case TestButton::FirstTwo:
        return r.left(2) + QStringLiteral(" h");
    }
    return {};
}

} // namespace kv
