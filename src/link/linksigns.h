#pragma once
// Tells every sign of the link (the LED, the words, the large values and the windows that show
// the unit's values) that the condition changed, at the moment the main window shows it: no
// sign keeps a reading the others have left.
#include "link/linkcondition.h"

#include <QObject>

namespace kv {

class Clock;
struct GraphScale;

class LinkSigns : public QObject {
    Q_OBJECT
public:
    LinkSigns(const LinkState &link, const GraphScale &scale, const Clock &clock, QObject *parent = nullptr);

    // The condition now, read afresh.
    LinkCondition condition() const;
    // Reads the condition again; `changed` when it is not the one told last.
    void look();

signals:
    void changed(kv::LinkCondition condition);

private:
    const LinkState &m_link;
    const GraphScale &m_scale;
    const Clock &m_clock;
    LinkCondition m_told = LinkCondition::Waiting;
};

} // namespace kv
