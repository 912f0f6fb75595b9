#pragma once
// Sees what the window system hands the widgets, without acting on it.
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

namespace kv::test {

// Calls `seen` with each widget below `watched` (or `watched` itself) as it receives an event of
// `type`, for as long as the watch lives: a Paint is what is on screen, a Show a window that came.
class WidgetWatch : public QObject {
public:
    WidgetWatch(QObject *watched, QEvent::Type type, std::function<void(QWidget *)> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == m_type && o->isWidgetType())
            m_seen(static_cast<QWidget *>(o));
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QWidget *)> m_seen;
};

} // namespace kv::test
