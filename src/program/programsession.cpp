#include "program/programsession.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "platform/sampletimer.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "link/services.h"

namespace kv {

ProgramSession::ProgramSession(ProgramState &state, LinkControl link_, Services &services, CommandChannel &channel,
                               AuditLogger &audit_, ProgramHooks hooks_)
    : st(state), link(link_), sv(services), ch(channel), audit(audit_), hooks(std::move(hooks_))
{
}

QString ProgramSession::reply() const { return st.link.Reply; }

int ProgramSession::ask(const QString &prompt, int style, const QString &title, GoAhead goAhead)
{
    const Nested nest(*this);
    return goAhead == GoAhead::DestroysData ? MsgBoxDestructive(sv.dialogs, prompt, style, title)
                                            : MsgBox(sv.dialogs, prompt, style, title);
}

QString ProgramSession::askSaveName(const QString &caption, const QString &dir, const QString &filter)
{
    const Nested nest(*this);
    return sv.dialogs.saveFileName(caption, dir, filter);
}

QString ProgramSession::askOpenName(const QString &caption, const QString &dir, const QString &filter)
{
    const Nested nest(*this);
    return sv.dialogs.openFileName(caption, dir, filter);
}

void ProgramSession::waitPumping(double seconds)
{
    const Nested nest(*this);
    sv.pump.Wait(seconds);
}

void ProgramSession::shortPause()
{
    const Nested nest(*this);
    sv.pump.ShortPause();
}

void ProgramSession::pumpOnce()
{
    const Nested nest(*this);
    sv.pump.pumpOnce();
}

bool ProgramSession::send(const QString &cmd)
{
    if (cmd.isEmpty()) {
        link.forgetReply();
        return false;
    }
    QString c = cmd;
    if (!c.endsWith(QLatin1Char('\r')))
        c += QLatin1Char('\r');
    const Nested nest(*this);
    return ch.SendCommand(c);
}

UnitWrite ProgramSession::unitWrite() const
{
    return UnitWrite(ch, audit, sv.dialogs, st.link, QStringLiteral("Program"));
}

WriteOutcome ProgramSession::sendStep(const QString &command, const WriteCheck &check)
{
    const Nested nest(*this);
    return unitWrite().send(command.endsWith(QLatin1Char('\r')) ? command : command + QLatin1Char('\r'), check);
}

void ProgramSession::setBusy(bool on)
{
    m_busy = on;
    m_view->setBusy(on);
}

void ProgramSession::progress(int i)
{
    const int last = std::max(1, model.SegmentCount - 1);
    m_view->setProgress(std::clamp(i * 100 / last, 0, 100));
}

void ProgramSession::setCaption(const QString &c)
{
    m_caption = c;
    m_view->captionChanged();
}

} // namespace kv
