/*
 * Works out the link condition on request and signals when it differs from the last one told.
 */
#include "link/linksigns.h"

#include "link/programstate.h"
#include "platform/clock.h"

namespace kv {

LinkSigns::LinkSigns(const LinkState &link, const GraphScale &scale, const Clock &clock, QObject *parent)
    : QObject(parent), m_link(link), m_scale(scale), m_clock(clock)
{
}

LinkCondition LinkSigns::condition() const
{
    return linkCondition(m_link, m_clock.elapsedMs(), m_scale.SampleTime);
}

void LinkSigns::look()
{
    const LinkCondition c = condition();
    if (c == m_told)
        return;
    // Stored before the signal, so a slot that calls look() again does not repeat it.
    m_told = c;
    emit changed(c);
}

} // namespace kv
