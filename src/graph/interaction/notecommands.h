#pragma once
// The note store's commands: the note box beside a marker, saving a typed or given note (and
// its line in the log being written), the two delete commands and the note box's key and focus
// handlers. The store itself is the live graph's GraphNotes.
#include <QString>

namespace kv {

struct GraphScale;
class AuditLogger;
class Clock;
class Dialogs;
class GraphInteraction;
class LiveGraph;

inline const QString NotePlaceholder = QStringLiteral("[Type note here and double-click to save.]");

// What the notes need of the main window and of the log files; the program implements it all.
class NoteHost {
public:
    virtual ~NoteHost() = default;
    virtual bool fileOpen() const = 0; // a log file is viewed
    virtual bool fileLogging() const = 0; // a log file is being written
    virtual QString logFileName() const = 0; // dlg1.FileName
    virtual void InsertNoteInFile(const QString & /*text*/, double /*time*/, const QString & /*fileName*/) = 0;
    virtual void DeleteNoteFromFile(double /*time*/, const QString & /*fileName*/) = 0;
    virtual QString GetLogLabel() = 0;
    virtual void popUpNoteMenu() = 0; // mnuNote
    virtual void noteBoxChanged() = 0; // the note box widget follows the model
};

class NoteCommands {
public:
    NoteCommands(const GraphScale &scale, Clock &clock, Dialogs &dialogs, AuditLogger &audit, LiveGraph &graph,
                 GraphInteraction &mouse, NoteHost &host);

    void ShowNoteBox(int Index);
    void SaveNoteText();
    void Add_Note(const QString &InNote);
    void ShowNoteMenu(int Index);
    void DeleteNote();
    void DeleteAllNotes();

    // The note box (rtbNote). Its text lives in the store's NoteBox; the widget reports edits.
    void setBoxText(const QString &text);
    void NoteGotFocus();
    void NoteLostFocus();
    // Whether a typed character may change the text (a saved note's may not).
    bool NoteKeyPressAllowed() const;
    // Key codes as the platform gives them: 17 Ctrl, 32 Space.
    void NoteKeyDown(int KeyCode);

private:
    const GraphScale &m_scale;
    Clock &m_clock;
    Dialogs &m_dialogs;
    AuditLogger &m_audit;
    LiveGraph &m_graph;
    GraphInteraction &m_mouse;
    NoteHost &m_host;
    int m_lastNoteKey = 0;
};

} // namespace kv
