#pragma once
// What a person waits for says so once it takes a while: the busy pointer, until it ends.
#include "platform/busypointer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <memory>

namespace kv {

// How long an action may wait for the link before the pointer says that the program is busy.
inline constexpr int BusyCursorAfterMs = 300;

// A program without a screen (the tests of the logic) has no pointer to show.
inline bool hasScreen() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

// The busy pointer from BusyCursorAfterMs after it begins until it ends.
class RunsAWhile {
public:
    RunsAWhile() : m_alive(std::make_shared<bool>(true))
    {
        QTimer::singleShot(BusyCursorAfterMs, QCoreApplication::instance(), [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (!alive.expired())
                BusyPointer::set(this, true);
        });
    }
    ~RunsAWhile() { BusyPointer::set(this, false); }
    RunsAWhile(const RunsAWhile &) = delete;
    RunsAWhile &operator=(const RunsAWhile &) = delete;

private:
    std::shared_ptr<bool> m_alive;
};

} // namespace kv
