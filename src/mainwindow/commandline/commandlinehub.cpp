#include "commandlinehub.h"

#include "commandlinewindow.h"

namespace kv {

CommandLineHub::CommandLineHub(LinkUi &inner, LinkState &link, Dialogs &dialogs)
    : m_inner(inner), m_log(link, dialogs)
{
}

void CommandLineHub::attachWindow(CommandLineWindow *window) { m_window = window; }

void CommandLineHub::clearList()
{
    if (m_window)
        m_window->clearLiveList();
}

void CommandLineHub::addCommandLineLine(const QString &line)
{
    if (m_window)
        m_window->addLine(line);
}

} // namespace kv
