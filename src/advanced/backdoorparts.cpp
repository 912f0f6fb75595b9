#include "advanced/backdoorparts.h"

#include "link/commands.h"
#include "link/door.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"

namespace kv {

bool BackdoorParts::send(const QString &cmd) const
{
    QString c = cmd;
    return channel.SendCommand(c);
}

QString BackdoorParts::queryPanel(const QString &addr) const
{
    send(cmd::QueryMemory(cmd::Memory::Panel, addr));
    return state.link.Reply;
}

QCoro::Task<QString> BackdoorParts::queryPanel(Door door, const QString &addr, CallSite where) const
{
    // Nothing of the parts is used once the command is awaited: they may be a copy that goes.
    CommandChannel &c = channel;
    const LinkState &ls = state.link;
    const QString cmd = cmd::QueryMemory(cmd::Memory::Panel, addr);
    co_return (co_await through(c, ls, door, cmd, where)).value;
}

const QString &BackdoorParts::reply() const { return state.link.Reply; }

SampleTimer &BackdoorParts::timer1() const { return services.timer1; }

void BackdoorParts::log(const QString &entry) const { audit.AuditLog(entry); }

} // namespace kv
