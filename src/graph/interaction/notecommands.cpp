/*
 * Keeps the note store and the log file in step while notes are shown, typed, saved and deleted.
 * ShowNoteBox makes a slot current and fills the box; SaveNoteText, DeleteNote and the key filter
 * then work on that CurrentIndex, so a slot must be selected first. Add_Note takes the same road
 * for a given text by simulating a click on the plot. The host is told after changes to the box so
 * that its widget can follow.
 */
#include "graph/interaction/notecommands.h"

#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "graph/graphcoords.h"
#include "graph/interaction/graphinteraction.h"
#include "graph/graphnotes.h"
#include "link/linkinterfaces.h"
#include "graph/livegraph.h"
#include "link/programstate.h"
#include "windows/datetext.h"

namespace kv {

// The mouse handler keeps a plain pointer to this object, so this object must live as long as
// clicks can reach it.
NoteCommands::NoteCommands(const GraphScale &scale, Clock &clock, Dialogs &dialogs, AuditLogger &audit, LiveGraph &graph,
                           GraphInteraction &mouse, NoteHost &host)
    : m_scale(scale), m_clock(clock), m_dialogs(dialogs), m_audit(audit), m_graph(graph), m_mouse(mouse), m_host(host)
{
    m_mouse.setNoteCommands(this);
}

void NoteCommands::ShowNoteBox(int Index)
{
    GraphNotes &n = m_graph.notes();
    if (!n.validSlot(Index))
        return;
    const NoteMarker &marker = n.shpMessage[static_cast<size_t>(Index)];
    NoteBox &box = n.rtbNote;
    // The box opens at the marker's right edge, and one already standing there is left alone, so
    // text being typed is not replaced. If c is 90 and the box 20 wide, only 10 units remain and
    // it flips to the left.
    double c = marker.Left + n.markerWidth / 2;
    if (box.visible && box.Left == c)
        return;
    box.text.clear();
    n.CurrentIndex = Index;
    const QString &text = n.NoteText[static_cast<size_t>(Index)];
    if (!text.isEmpty())
        box.text = generalDateText(n.NoteTime[static_cast<size_t>(Index)]) + QStringLiteral("\r\n") + text;
    else
        box.text = NotePlaceholder;
    // Near the right edge the box opens to the marker's left, inside the plot.
    if (100 - c < box.Width)
        c = marker.Left - n.markerWidth / 2 - box.Width;
    box.Left = c;
    box.Top = 100;
    box.visible = true;
    m_host.noteBoxChanged();
}

void NoteCommands::SaveNoteText()
{
    GraphNotes &n = m_graph.notes();
    NoteBox &box = n.rtbNote;
    const int current = n.CurrentIndex;
    // Only the newest slot can be saved; a text with no marker behind it (slot 0) is dropped.
    if (current != n.ndc || !n.validSlot(current)) {
        box.visible = false;
        m_host.noteBoxChanged();
        return;
    }
    const size_t k = static_cast<size_t>(current);
    // A slot that already holds text is saved: it is not overwritten, and the box stays open.
    if (!n.NoteText[k].isEmpty())
        return;
    const GraphScale &s = m_scale;
    NoteMarker &marker = n.shpMessage[k];
    // Marker.Left is a percentage of the graph's width and TimeLine is in hours: at Left 50 on a
    // 12-hour graph the note lies 6 hours, or 0.25 day, after GraphStart.
    const double t = s.GraphStart + s.TimeLine * marker.Left / 100.0 / 24.0;
    double when = t;
    // The limit to the present is applied last, so it wins should the first live time lie later
    // than now.
    const double first = m_graph.screenMemory().firstLiveTime();
    const double now = roundToSecond(m_clock.now());
    if (t < first)
        when = first;
    if (t > now)
        when = now;
    // Six decimals of a day, as the note line carries it.
    when = formatDateSerial(when).toDouble();
    const QString text = box.text;
    // The marker moves to the limited and rounded time, so marker, store and log line agree.
    marker.Left = XtoGraph(s, when);
    n.NoteTime[k] = when;
    n.NoteText[k] = text;
    box.visible = false;
    m_host.noteBoxChanged();
    if (m_host.fileLogging())
        m_host.InsertNoteInFile(text, when, m_host.logFileName());
    // With no slot current, a second save stores nothing.
    n.CurrentIndex = 0;
}

// Places the marker through the mouse handler, as Shift with the right button at the present time,
// then saves. Without a graph start there is no time axis to place it on, and the note is dropped.
void NoteCommands::Add_Note(const QString &InNote)
{
    const GraphScale &s = m_scale;
    if (s.GraphStart == 0)
        return;
    // The box has no size while the click and the save run; its real size must be put back
    // afterwards.
    NoteBox &box = m_graph.notes().rtbNote;
    const double height = box.Height, width = box.Width;
    box.Height = 0;
    box.Width = 0;
    box.visible = true;
    m_mouse.ClickPlot(2, 1, XtoGraph(s, m_clock.now()), 100);
    // SaveNoteText reads the box and accepts just the newest slot, so both the click and this text
    // must come before it.
    box.text = InNote;
    SaveNoteText();
    box.Height = height;
    box.Width = width;
    m_host.noteBoxChanged();
}

void NoteCommands::ShowNoteMenu(int Index)
{
    Q_UNUSED(Index)
    if (!m_host.fileOpen())
        m_host.popUpNoteMenu();
}

// Empties the current slot but leaves ndc alone, so the other notes keep their indices.
void NoteCommands::DeleteNote()
{
    if (m_host.fileOpen())
        return;
    GraphNotes &n = m_graph.notes();
    const int current = n.CurrentIndex;
    if (!n.validSlot(current))
        return;
    const size_t k = static_cast<size_t>(current);
    // The file's note is found by its time, so this must run before NoteTime is zeroed.
    m_host.DeleteNoteFromFile(n.NoteTime[k], m_host.logFileName());
    n.NoteText[k].clear();
    n.NoteTime[k] = 0;
    n.rtbNote.visible = false;
    n.shpMessage[k].visible = false;
    m_host.noteBoxChanged();
    m_audit.AuditLog(QStringLiteral("Note Deleted."));
}

void NoteCommands::DeleteAllNotes()
{
    if (m_host.fileOpen())
        return;
    if (MsgBoxDestructive(m_dialogs, QStringLiteral("This action will delete all saved notes.  Click OK to continue."),
               int(Msg::OkCancel) | int(Msg::Exclamation), QStringLiteral("Notes"))
        != Msg::Ok)
        return;
    GraphNotes &n = m_graph.notes();
    const QString fileName = m_host.logFileName();
    // The times are needed here, hence clearAll comes after the loop.
    for (int i = 1; i <= n.ndc && i <= GraphNotes::MaxSlots; ++i)
        m_host.DeleteNoteFromFile(n.NoteTime[static_cast<size_t>(i)], fileName);
    n.clearAll();
    n.rtbNote.visible = false;
    m_host.noteBoxChanged();
    m_audit.AuditLog(QStringLiteral("All notes deleted."));
}

void NoteCommands::setBoxText(const QString &text) { m_graph.notes().rtbNote.text = text; }

void NoteCommands::NoteGotFocus()
{
    NoteBox &box = m_graph.notes().rtbNote;
    if (box.text == NotePlaceholder) {
        box.text.clear();
        m_host.noteBoxChanged();
    }
}

// Hides the box without saving; its text and CurrentIndex stay as they are.
void NoteCommands::NoteLostFocus()
{
    m_graph.notes().rtbNote.visible = false;
    m_host.noteBoxChanged();
}

bool NoteCommands::NoteKeyPressAllowed() const
{
    const GraphNotes &n = m_graph.notes();
    return !n.validSlot(n.CurrentIndex) || n.NoteText[static_cast<size_t>(n.CurrentIndex)].isEmpty();
}

void NoteCommands::NoteKeyDown(int KeyCode)
{
    // Ctrl, then Space: the log label, whether or not Ctrl is still held.
    if (m_lastNoteKey == 17 && KeyCode == 32) {
        m_graph.notes().rtbNote.text = m_host.GetLogLabel();
        m_host.noteBoxChanged();
    }
    // Remembering just the latest key means that another key between Ctrl and Space cancels the
    // pair, and a repeated Space does not fetch the label again.
    m_lastNoteKey = KeyCode;
}

} // namespace kv
