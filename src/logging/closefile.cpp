// Ending a log or a file view.
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "logging/logfiles.h"
#include "logging/logformat.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/pollingoff.h"

#include <algorithm>

namespace kv {

void LogFiles::CloseFileOrLog()
{
    if (m_files.filelog) {
        if (m_files.AutoGenEnable) {
            TimedMsgBox(m_services.dialogs,
                        QStringLiteral("Log autogeneration is enabled.  Log files must be closed from the Autogeneration window."),
                        20, int(Msg::OkOnly) | Msg::Information, QStringLiteral("Kelm Vantrel"));
        } else {
            if (MsgBoxDestructive(m_services.dialogs, QStringLiteral("Are you sure you wish to quit logging?"), Msg::YesNo) != Msg::Yes)
                return;
            CloseLogFile();
        }
    } else if (m_files.FileOpen) {
        CloseLogFile();
    }
    m_window.LoadPollList();
}

void LogFiles::setFileOpen(bool open)
{
    const bool changed = m_files.FileOpen != open;
    m_files.FileOpen = open;
    if (changed)
        m_graph.fileViewChanged(open);
}

void LogFiles::CloseLogFile(LogClose how)
{
    const bool viewed = m_files.FileOpen;
    // A closed log is whole: the operator (or the roll-over's export and mail) may take it at once.
    if (m_files.filelog)
        flushWritesTo(m_files.FileName);
    // Whatever ends a log or a view records it as Close File does, naming the file as it is now.
    if ((viewed || m_files.filelog) && how == LogClose::Ends && !m_files.FileName.isEmpty())
        m_audit.AuditEvent(CutPathEntry(viewed ? QStringLiteral("File closed: ") : QStringLiteral("Log closed: "),
                                      m_files.FileName));
    m_files.FileName.clear();
    m_files.setCurrentFile(QByteArray());
    m_files.Filex = 0;

    if (viewed) {
        m_window.setAllVariablesCaption(QStringLiteral("All &Variables"));
        const int last = std::clamp(m_state.poll.PVCount, -1, PollSlots - 1);
        for (int k = 0; k <= last; ++k)
            m_window.setVariableChecked(k, false);
        m_graph.hideVariables(last);
    }
    m_window.setFileScrollBar(false, 0, 1, 10);
    if (viewed) {
        m_graph.DrawGrid();
        m_graph.endFileView();
        m_graph.clearNotes();
        m_graph.hideNoteBox();
    }
    setFileOpen(false);
    m_files.filelog = false;
    m_window.setFileMenu(true, true, false);
    m_window.setCaption(mainCaption());
    startPolling(m_services.timer1); // the live graph comes back once no file is shown
    m_graph.clearFileEndFlag();
    m_window.LayoutMainWindow();
    m_files.AllVariablesToggle = false;
}

} // namespace kv
