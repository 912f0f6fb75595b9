/*
 * Builds the selection, mouse and note handlers on top of GraphRig's graph, each handed the one
 * before it. The fake hosts answer from plain fields and record requests, so a test sets fields,
 * calls a handler and reads the counts.
 */
#pragma once
// The plot's mouse, notes and keys on a live graph with fakes around them: label texts measured
// one unit per character and two per line, a host that records what the handlers asked of the
// main window and of the log files.
#include "graph/interaction/graphinteraction.h"
#include "graphrig.h"
#include "graph/interaction/notecommands.h"
#include "nullgraphinteraction.h"
#include "nullvariablemenu.h"
#include "graph/interaction/plotkeys.h"
#include "graph/variableselection.h"
#include "stateaccess.h"

#include <QStringList>
#include <vector>

namespace kv::test {

// Its file flag is its own: GraphRig's host and FakeNoteHost each hold another. A test of an open
// file sets each one its handlers consult, and host.closeLogFile() clears only the first.
class FakeInteractionHost : public NullInteractionHost {
public:
    bool fahrenheitChecked() const override { return fahrenheit; }
    bool deleteNoteEnabled() const override { return notesAllowed; }
    bool propertiesEnabled() const override { return properties; }
    bool rightButtonDown() const override { return rightDown; }
    void showGraphProperties() override { ++propertiesShown; }
    void hideInfoPanel() override { ++infoHidden; }
    void setDefaultCursor() override { ++defaultCursor; }
    bool fileOpen() const override { return file; }
    int filePVCount() const override { return filePV; }
    // Past the end of the record the answer is a null string: with two values, index 2 gives one.
    QString recordValue(int i) const override { return i < record.size() ? record[i] : QString(); }

    // Notes and properties start allowed; a test of the refusing path turns them off.
    bool fahrenheit = false, notesAllowed = true, properties = true, rightDown = false, file = false;
    int filePV = 0, propertiesShown = 0, infoHidden = 0, defaultCursor = 0;
    QStringList record;
};

class FakeNoteHost : public NullNoteHost {
public:
    bool fileOpen() const override { return file; }
    bool fileLogging() const override { return logging; }
    // Fixed, whether or not file is set.
    QString logFileName() const override { return QStringLiteral("run.log"); }
    // Keeps the arguments in call order; no file is written.
    void InsertNoteInFile(const QString &text, double time, const QString &fileName) override
    {
        inserted.push_back({text, time, fileName});
    }
    QString GetLogLabel() override { return QStringLiteral("LABEL"); }
    void popUpNoteMenu() override { ++menus; }

    struct Insert {
        QString text;
        double time;
        QString file;
    };
    bool file = false, logging = false;
    int menus = 0;
    std::vector<Insert> inserted;
};

struct InteractionRig : GraphRig {
    InteractionRig()
        : selection(state.poll, scale, writableShown(state), clock, graph, host, menu), mouse(state, test::userSession(state), clock, graph, selection, ihost),
          notes(scale, clock, dialogs, audit, graph, mouse, nhost)
    {
        // Entries 0 and 1 fall within the count; entry 2 has a command but lies beyond it. Of the
        // two counted, GraphRig shows only variable 0.
        writablePoll(state).PVCount = 2;
        writablePoll(state).entries[0].command = QStringLiteral("?AP\r");
        writablePoll(state).entries[1].command = QStringLiteral("?RH\r");
        writablePoll(state).entries[2].command = QStringLiteral("?WT\r");
        // The same 0 to 100 that GraphRig gives the temperature axis.
        scale.RHLower = 0;
        scale.RHUpper = 100;
        graph.notes().markerWidth = 1;
        graph.notes().rtbNote.Width = 20;
    }

    CoordinatesLabel &label() { return mouse.overlay().lblcoordinates; }
    // Read-only here; the constructor sets sizes through graph.notes() instead.
    const GraphNotes &store() { return graph.notes(); }

    // Members are built in this order, whatever the initialiser list says: menu and selection come
    // before mouse, and mouse before notes, because each is passed to a later constructor.
    NullVariableMenuHost menu;
    VariableSelection selection;
    FakeInteractionHost ihost;
    FakeNoteHost nhost;
    GraphInteraction mouse;
    NoteCommands notes;
};

} // namespace kv::test
