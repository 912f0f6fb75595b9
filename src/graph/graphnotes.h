#pragma once
// The note store of the main window as the graph draws it: slots 1..20000 with text, time and a
// marker on the plot, and the note box. The note commands themselves build on this.
#include <QString>
#include <vector>

namespace kv {

struct NoteMarker {
    bool loaded = false;
    bool visible = false;
    double Left = 0; // graph units
    double Top = 100;
};

struct NoteBox {
    bool visible = false;
    double Left = 0;
    double Top = 100;
    double Width = 20;
    double Height = 12;
    QString text;
};

struct GraphNotes {
    static constexpr int MaxSlots = 20000;

    GraphNotes()
        : NoteText(MaxSlots + 1), NoteTime(MaxSlots + 1, 0.0), shpMessage(MaxSlots + 1)
    {
    }

    std::vector<QString> NoteText;
    std::vector<double> NoteTime;
    std::vector<NoteMarker> shpMessage;
    int ndc = 0;          // highest slot in use
    int CurrentIndex = 0; // slot whose box is open; 0 = none
    NoteBox rtbNote;
    double markerWidth = 1.0; // graph units; the plot widget keeps it in step with its size

    bool validSlot(int i) const { return i >= 1 && i <= MaxSlots; }

    // Every marker unloaded, every slot emptied, no note left.
    void clearAll()
    {
        for (int i = 1; i <= ndc && i <= MaxSlots; ++i) {
            shpMessage[static_cast<size_t>(i)] = NoteMarker{};
            NoteText[static_cast<size_t>(i)].clear();
            NoteTime[static_cast<size_t>(i)] = 0;
        }
        ndc = 0;
        CurrentIndex = 0;
    }
};

} // namespace kv
