#pragma once
// Waits in tests: for a state or a signal, each with a deadline, never for a stretch of time. A
// deadline only bounds a test that would otherwise hang; a loaded machine meets it late, not wrong.
#include "deadlines.h"
#include "platform/eventpump.h"

#include <QObject>
#include <QTest>
#include <functional>

namespace kv::test {

// Runs the event loop until `pred` holds; false when `ms` (stretched by the load) passed first.
[[nodiscard]] inline bool waitFor(const std::function<bool()> &pred, int ms = 10000) { return QTest::qWaitFor(pred, deadlineMs(ms)); }

// Runs `pump` (as an exchange's wait does) until `pred` holds.
[[nodiscard]] inline bool waitFor(EventPump &pump, const std::function<bool()> &pred, double seconds = 10.0)
{
    return pump.waitUntil(pred, deadlineSeconds(seconds));
}

// Everything queued for the link's coming free before now has run (the link is free now): what
// a fault queued there would have done, it has done by the time this returns true.
[[nodiscard]] inline bool queuedWorkRan(int ms = 10000)
{
    QObject marker;
    bool ran = false;
    EventPump::queueOwnWork(&marker, [&ran] { ran = true; });
    return QTest::qWaitFor([&ran] { return ran; }, deadlineMs(ms));
}

// What the operator gave has been carried out: the actions queued before now have run and none
// waits or runs. (`CommandBusy` is false between the steps of a sequence and before a queued
// action starts, so it cannot say this.)
[[nodiscard]] inline bool actionsSettled(int ms = 30000)
{
    return queuedWorkRan(ms) && QTest::qWaitFor(
                                    [] {
                                        return !EventPump::linkTaken() && !EventPump::actionRuns() &&
                                               EventPump::waitingWork() == 0;
                                    },
                                    deadlineMs(ms));
}

// The event loop has gone round `n` times through `pump`: what was already queued with the window
// system has been offered to it meanwhile.
[[nodiscard]] inline bool loopTurned(EventPump &pump, int n = 5)
{
    int turns = 0;
    QObject context;
    std::function<void()> again;
    again = [&] {
        if (++turns < n)
            QMetaObject::invokeMethod(&context, again, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&context, again, Qt::QueuedConnection);
    return pump.waitUntil([&turns, n] { return turns >= n; }, deadlineSeconds(10.0));
}

} // namespace kv::test
