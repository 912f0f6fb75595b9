#pragma once
// The plot's mouse, keys, notes and sample-set picking put into the program: the hosts that
// reach the main window and the log files, and the Qt connections of the plot and the note box.
#include "graph/interaction/graphinteraction.h"
#include "graph/interaction/notecommands.h"
#include "logging/notelogwriter.h"
#include "graph/interaction/plotkeys.h"
#include "graph/interaction/samplesetpicker.h"

#include <QObject>
#include <memory>

class QKeyEvent;

namespace kv {

class Program;

class GraphInteractionWiring : public QObject {
public:
    explicit GraphInteractionWiring(Program &p);
    ~GraphInteractionWiring() override;

    GraphInteraction &mouse() { return m_mouse; }
    NoteCommands &notes() { return m_notes; }
    PlotKeyMap &keys() { return m_keys; }
    NoteLogWriter &noteLog() { return m_noteLog; }

    // The Tune window's statistics over picked points: the pick is a state of the client's window.
    void startPick(SampleSetClient &client, SampleSetPicker::Picked picked) { m_picker.start(client, std::move(picked)); }
    void endPick() { m_picker.end(); }

    // The note box widget to the model's place, size, text and visibility; and the model's size
    // from the widget.
    void pushNoteBox();
    void pullNoteBoxSize();
    void refreshNoteBox(int index);
    void placeNoteBox(); // place and visibility only

    // For the polling cycle's notes.
    void ClickPlot(int button, int shift, double x, double y);
    void setNoteText(const QString &text);
    void SaveNoteText();
    void Add_Note(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class MouseHost;
    class NotesHost;
    class KeysHost;
    class PickView;

    bool plotKey(QKeyEvent *event);
    void setNoteBoxVisible(bool shown);
    bool noteBoxEvent(QEvent *event);

    Program &m_p;
    std::unique_ptr<MouseHost> m_mouseHost;
    std::unique_ptr<NotesHost> m_notesHost;
    std::unique_ptr<KeysHost> m_keysHost;
    std::unique_ptr<PickView> m_pickView;
    GraphInteraction m_mouse;
    NoteLogWriter m_noteLog;
    NoteCommands m_notes;
    PlotKeyMap m_keys;
    SampleSetPicker m_picker;
    bool m_pushing = false;
};

} // namespace kv
