#include "advanced/backdoorparts.h"

#include "link/commands.h"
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

const QString &BackdoorParts::reply() const { return state.link.Reply; }

SampleTimer &BackdoorParts::timer1() const { return services.timer1; }

void BackdoorParts::log(const QString &entry) const { audit.AuditLog(entry); }

} // namespace kv
