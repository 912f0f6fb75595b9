#pragma once
// Two doors to one routine while the program moves to awaiting the link's owner. Through the
// bridge a routine's exchanges wait by running events below its caller, as every routine did; it
// then never suspends, so a synchronous caller has its result when the call returns. Through the
// awaited door it suspends at each exchange and the event loop goes on at its top. A routine is
// written once and takes the door its caller gives.
#include "link/callsite.h"
#include "link/linkinterfaces.h"
#include "link/programstate.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <utility>

namespace kv {

enum class Door { Bridge, Awaited };

// The result of a routine taken through the bridge door. Kept apart from the caller's frame, so
// a routine that suspended after all (a fault: asserted) writes nowhere it should not.
template <class T>
T completedNow(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
        *o = co_await t;
    }(std::move(task), out);
    Q_ASSERT_X(out->has_value(), "completedNow", "a routine suspended behind the bridge door");
    return out->has_value() ? std::move(**out) : T{};
}

inline void completedNow(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
        co_await t;
        *d = true;
    }(std::move(task), done);
    Q_ASSERT_X(*done, "completedNow", "a routine suspended behind the bridge door");
}

// One command through the door given: the bridge leaves its value in LinkState::Reply as it
// always did, and the value is taken from there at once; the awaited door returns it.
QCoro::Task<Sent> through(CommandChannel &channel, const LinkState &ls, Door door, QString cmd,
                          CallSite where = CallSite::current());

} // namespace kv
