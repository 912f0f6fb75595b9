/*
 * Passes the link's trace lines to the command-line window while one is open. The calls ask
 * window() afresh, so a closed or already deleted window counts as none.
 */
#include "mainwindow/commandline/commandlinehub.h"

#include "mainwindow/commandline/commandlinewindow.h"

namespace kv {

CommandLineHub::CommandLineHub(LinkUi &inner, LinkControl link, Dialogs &dialogs)
    : m_inner(inner), m_log(link, dialogs)
{
}

void CommandLineHub::attachWindow(CommandLineWindow *window) { m_window = window; }

CommandLineWindow *CommandLineHub::window() const
{
    // A closed window lingers until its deferred deletion.
    return m_window && !m_window->isClosed() ? m_window.data() : nullptr;
}

bool CommandLineHub::isCommandLineOpen() const { return window() != nullptr; }

void CommandLineHub::clearList()
{
    if (CommandLineWindow *w = window())
        w->clearLiveList();
}

// A line that arrives while no window is open is dropped, not queued.
void CommandLineHub::addCommandLineLine(const QString &line)
{
    if (CommandLineWindow *w = window())
        w->addLine(line);
}

} // namespace kv
