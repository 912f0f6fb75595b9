#pragma once
// A scripted channel answers within the call: awaited, a command is the same call, its value taken
// from where SendCommand left it.
#include "link/linkinterfaces.h"
#include "link/programstate.h"

#include <QCoro/QCoroTask>

namespace kv::test {

inline QCoro::Task<Sent> answeredAtOnce(CommandChannel &channel, const LinkState &ls, QString cmd)
{
    const bool answered = channel.SendCommand(cmd);
    co_return Sent{answered, ls.Reply, ls.ReplyInFahrenheit};
}

} // namespace kv::test
