/*
 * Carries one command through the door given, awaited or blocking, and hands back either outcome
 * as a Sent.
 */
#include "link/door.h"

namespace kv {

QCoro::Task<Sent> through(CommandChannel &channel, const LinkState &ls, Door door, QString cmd, CallSite where)
{
    if (door == Door::Awaited)
        co_return co_await channel.send(std::move(cmd));
    const bool answered = channel.SendCommand(cmd, where);
    co_return Sent{answered, ls.Reply, ls.ReplyInFahrenheit};
}

} // namespace kv
